#pragma once
// Automated operations: the sequence of operations that MASTER.DAT lists (a count N, N operation
// codes and, for N > 1, N batch-file names), run one after another, each seeded with the
// strategies of the one before. The batch files are programs of the program folder that run in
// the work folder before the first operation and between operations, for example to switch
// the model to another stress-period set.
#include <functional>
#include <string>

namespace valto {

struct RunContext;

inline constexpr const char* kBatchFailed = "Error running Dos batch file for automated operations";

// What the sequence needs from the run driver above it.
struct AutomatedSteps {
    // The capability named in the "not available" message when operation op cannot run in this
    // version; empty when it can.
    std::function<std::string(int op)> unavailable;
    std::function<void()> housekeepingStart;
    // Runs operation op (the run driver for 0 to 3, the OP4 entry for 4) with the run log open.
    std::function<void(int op)> runOperation;
};

// Reads MASTER.DAT (the header of STIMULI.001 has been read) and runs its sequence. Everything
// that can be checked before the first operation is checked before the housekeeping start step:
// the sequence itself, every operation code against what this version can run, and every batch
// file. A failure inside an operation ends the run as that operation specifies; the results of
// the operations before it stay in their result folders.
void runAutomatedSequence(RunContext& s, const AutomatedSteps& steps);

// Runs batch file name of the program folder in the work folder; stops with kBatchFailed when
// it cannot be started or returns a non-zero status (the run log, when open, gets the details).
void runBatchFile(RunContext& s, const std::string& name);

}  // namespace valto
