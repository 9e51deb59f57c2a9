/*
 * Sets up the simulation journal of an optimization run and hands it to the run context. A fresh
 * run deletes the checkpoint folder and, when the problem allows it, starts a journal whose base
 * holds the operation, the input checksums and the random state. A resumed run must pass three
 * checks in turn (the problem can be journaled, the operation matches, no input changed); any
 * failure stops the run with code 1. It then restores the random state and reopens the journal.
 * s.journal points at the journal only while this object lives.
 */
#include "results/run_checkpoint.h"

#include <algorithm>
#include <filesystem>

#include "core/checkpoint.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "models/simulation_journal.h"
#include "results/checkpoint.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

// Why the journal cannot stand in for this problem's simulations; empty when it can.
std::string notJournaled(const RunContext& s) {
    // The reasons are checked in this order, and the first that applies is returned. Transport
    // concentration files block the journal only when QERN3_flag is not 2.
    const StimuliModel& st = s.problem.stimuli;
    if (st.mt3dmsFileCount > 0 && st.QERN3_flag != 2)
        return "the transport model's concentration files are read between simulations";
    if (s.problem.constraints.NUserDefinedVariable > 0)
        return "the user-defined state variables are read between simulations";
    if (s.problem.master.periodloops > 0) return "the periodloops of MASTER.DAT change model files";
    return "";
}

// The inputs of OP1 and every input file of the data folder: GA.DAT, SA.DAT, TS.DAT, STIR.DAT,
// ANN.DAT and the other optimizer settings.
std::vector<std::pair<std::string, std::string>> optimizationInputs(const RunContext& s) {
    // Starts from the run's own inputs; the data folder's .DAT files are added after them.
    std::vector<std::pair<std::string, std::string>> inputs = runInputs(s);
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, an unreadable folder adds no names instead of throwing.
    for (const auto& entry : fs::directory_iterator(s.folders.data, ec)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The .DAT suffix is matched without regard to case, and a name must be longer than the
        // suffix itself.
        if (entry.is_regular_file(ec) && upper.size() > 4 &&
            upper.compare(upper.size() - 4, 4, ".DAT") == 0)
            names.push_back(name);
    }
    // Sorting gives the added names the same order on every run, whatever order the directory
    // listing returns.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const bool listed = std::any_of(inputs.begin(), inputs.end(),
                                        [&](const auto& input) { return input.first == name; });
        // A file that runInputs already lists keeps its entry and is not added a second time.
        if (!listed) inputs.emplace_back(name, fileChecksum(joinPath(s.folders.data, name)));
    }
    return inputs;
}

}  // namespace

OptimizationCheckpoint::OptimizationCheckpoint(RunContext& s) : s_(s) {
    const std::string folder = joinPath(s.folders.work, kCheckpointFolder);
    const int op = s.problem.stimuli.OP;
    const std::string reason = notJournaled(s);
    std::error_code ec;
    // The old folder is removed even when no journal follows, so a stale checkpoint never outlives
    // a fresh run. A problem that cannot be journaled leaves s.journal untouched.
    if (!s.resume) {
        fs::remove_all(folder, ec);
        if (!reason.empty()) return;
        fs::create_directories(folder, ec);
        Checkpoint base;
        base.operation = op;
        base.inputs = optimizationInputs(s);
        base.randomState = s.random.state();
        journal_ = std::make_unique<SimulationJournal>(folder, std::move(base), false);
        // journal_ owns the journal; the context gets only a pointer to it.
        s.journal = journal_.get();
        return;
    }
    const Checkpoint& c = *s.resume;
    // The journal-ability check comes first, because such a checkpoint cannot hold what the run
    // reads between simulations.
    if (!reason.empty())
        stopWith("--resume cannot continue this OP" + std::to_string(op) + " run: " + reason +
                     ", which its checkpoint does not hold.",
                 1);
    if (c.operation != op)
        stopWith(format("--resume continues the interrupted run of the checkpoint in %s, which is "
                        "of OP%d; this run is OP%d.",
                        folder.c_str(), c.operation, op),
                 1);
    const std::string changed = changedInput(c, optimizationInputs(s));
    if (!changed.empty())
        stopWith("The checkpoint in " + folder + " cannot be resumed from: " + changed +
                     ". Start the run anew (without --resume).",
                 1);
    // The random state saved in the checkpoint is restored before the journal is reopened for the
    // continued run.
    s.random.seed(c.randomState);
    journal_ = std::make_unique<SimulationJournal>(folder, c, true);
    s.journal = journal_.get();
    s.log.printf(
        "\nResumed from the checkpoint: %lld simulations of the interrupted run are "
        "taken from its journal.",
        journal_->entriesOnResume());
}

// The pointer is cleared only when this object set it, so s.journal never points at a destroyed
// journal.
OptimizationCheckpoint::~OptimizationCheckpoint() {
    if (journal_) s_.journal = nullptr;
}

}  // namespace valto
