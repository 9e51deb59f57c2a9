// The automated operations and the STIR file creation step, as the engine runs them: the run
// driver, the table of operations and the housekeeping handed to the automation layer.
#include <ctime>
#include <string>

#include "automation/automated_operations.h"
#include "automation/stir_combine.h"
#include "automation/stir_creation.h"
#include "core/preprocess.h"
#include "core/run_services.h"
#include "engine/housekeeping.h"
#include "engine/operation_table.h"
#include "engine/operations.h"
#include "engine/run_steps.h"
#include "engine/session.h"
#include "formats/stir_file.h"

namespace valto {

namespace {

// OP4 has a driver of its own; it counts as available once the table of operations holds it.
constexpr const char* kOp4Capability = "OP4 (Intelligent Space Tube Optimization)";

std::string unavailableOperation(int op) {
    for (const OperationEntry& entry : operationTable())
        if (entry.op == op) return entry.branch ? "" : entry.capability;
    return op == 4 ? kOp4Capability : "";
}

void runStepOperation(Session& s, int op) {
    s.log.open(s.folders.work);
    if (op == 4)
        runOp4(s);
    else
        runDriver(s);
    if (s.log.isOpen()) s.log.close();
}

}  // namespace

void runAutomatedOperations(Session& s) {
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    readRunHeader(s, s.problem.stimuli);
    AutomatedSteps steps;
    steps.unavailable = unavailableOperation;
    steps.housekeepingStart = [&s] { housekeepingStart(s); };
    steps.runOperation = [&s](int op) { runStepOperation(s, op); };
    try {
        runAutomatedSequence(s, steps);
    } catch (...) {
        // A failure before the first operation has read its input gives back what the start
        // step held aside.
        restoreHeldResults(s);
        throw;
    }
}

void runStirCreationStep(Session& s) {
    // Inside an OP0 / OP1 run (FLAG2 = 1) the branch asks only for the combine into STIR.OUT.
    if (s.category != kCategoryPreOptimization) {
        const ConstraintsModel& c = s.problem.constraints;
        combineStirFiles(s, kStirOut, c.flag2First, c.flag2Last, true);
        return;
    }
    s.log.open(s.folders.work);
    s.log.printf("\n **VALTO starts running the STIR FILE CREATION step at:\t\t\t%s",
                 calendarText(std::time(nullptr)).c_str());
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    readRunHeader(s, s.problem.stimuli);
    runStirCreationSteps(s, {[&s] { housekeepingEnd(s); }});
}

}  // namespace valto
