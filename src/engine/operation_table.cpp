/*
 * Maps each OP code to the function that runs that operation, and wires each optimizer's branch
 * runner to the session's campaign, housekeeping and re-read steps through lambdas that capture
 * the session by reference. runOperationBranch finds the code in a table that is built once, then
 * calls that entry's branch.
 */
#include "engine/operation_table.h"

#include <string>

#include "core/stop.h"
#include "core/preprocess.h"
#include "engine/housekeeping.h"
#include "engine/run_steps.h"
#include "input/stimuli_reader.h"
#include "models/model_input.h"
#include "engine/session.h"
#include "heuristics/op2.h"
#include "heuristics/sa.h"
#include "strategies/campaign.h"

namespace valto {

namespace {

// Both lambdas capture s by reference, so these steps are valid only while the session lives; each
// caller hands them straight to a branch runner.
CampaignSteps campaignSteps(Session& s) {
    return {[&s] { runStochasticModel(s); }, [&s] { runStirCreationStep(s); }};
}

void op0(Session& s) {
    runOp0Branch(s, campaignSteps(s));
}

void op1(Session& s) {
    runOp1Branch(s, campaignSteps(s));
    housekeepingEnd(s);
}

void op2(Session& s) {
    Op2Steps steps;
    steps.periodloopHousekeeping = [&s](int n) { housekeepingPeriodloop(s, n); };
    // The GA branch calls this to parse STIMULI.DAT again, turning announcing back on and writing
    // the model files as the first read did.
    steps.rereadProblem = [&s] {
        preprocess(s, "STIMULI.DAT", "STIMULI.001");
        s.announce = true;
        readStimuliDat(s, {writeModelSuperfile, writeModelFiles});
    };
    steps.beforeSubsetHousekeeping = [&s] { housekeepingBeforeSubset(s); };
    steps.subsetHousekeeping = [&s](int n) { housekeepingSubset(s, n); };
    runOp2Branch(s, s.heuristics, steps);
    housekeepingEnd(s);
}

void op3(Session& s) {
    runOp3Branch(s, s.heuristics);
    housekeepingEnd(s);
}

}  // namespace

// The static vector is built on the first call and the same object is returned after that. Codes 0
// to 4 each have a branch, and OP4 uses its cycle driver directly.
const std::vector<OperationEntry>& operationTable() {
    static const std::vector<OperationEntry> table = {
        {0, "OP0 (user-defined strategies)", op0},
        {1, "OP1 (random strategies)", op1},
        {2, "OP2 (genetic algorithm optimization)", op2},
        {3, "OP3 (simulated annealing optimization)", op3},
        {4, "OP4 (Intelligent Space Tube Optimization)", runOp4CycleDriver},
    };
    return table;
}

// Searches in order and uses the first entry whose code matches. A null branch ends the run
// through stopNotAvailable, naming its capability. A code with no entry returns without running
// anything.
void runOperationBranch(Session& s, int op) {
    for (const OperationEntry& entry : operationTable()) {
        if (entry.op != op) continue;
        if (!entry.branch) stopNotAvailable(entry.capability);
        entry.branch(s);
        return;
    }
}

}  // namespace valto
