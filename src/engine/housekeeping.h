#pragma once
// Work-folder housekeeping: what a run deletes, moves into which result folder and keeps for the
// next run, at fixed points of the run. The start and end steps are declared with the run steps
// (engine/run_steps.h); this header holds the pieces they are made of.
#include <string>

namespace valto {

struct Session;

// The result folder of an operation in the work folder ("OP0" .. "OP4").
std::string resultFolderName(int op);

// Deletes the files of folder and of the listed subfolders (deepest first) and removes the
// folders that became empty. Failures are skipped.
void emptyAndRemove(const std::string& folder, std::initializer_list<const char*> subfolders);

// The start step after MASTER.DAT has been read: KeepPreviousRuns 0, 1 or 2 as the run options
// say (nothing when the STIR-creation flag is 2).
void prepareWorkFolder(Session& s);

// The archive of OP0 / OP1 (end step 13) into the result folder of op, with the previous-run
// folders moved back and the archive-inputs option.
void archiveSimulationRun(Session& s, int op);

}  // namespace valto
