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

// The previous run's results (STIR.OUT, SIM.OUT, Msg.$$$) held aside in this subfolder of the
// work folder while a new run reads its input, so that a run that fails on bad input leaves
// them in place.
inline constexpr const char* kHeldResultsFolder = "Held_results";
void holdPreviousResults(Session& s);
// The input was read without error: the held results go.
void releaseHeldResults(Session& s);
// The run failed: every held result the run has not replaced comes back, and the run log of the
// failed run follows the previous one in Msg.$$$.
void restoreHeldResults(Session& s);

// The archive of OP0 / OP1 (end step 13) into the result folder of op, with the previous-run
// folders moved back and the archive-inputs option.
void archiveSimulationRun(Session& s, int op);

// Subset optimization of OP2: before the subsets, the run's STIR results, report and best
// strategy into "BeforeSubsetHO"; after subset n, its STIR results and report HO<n>.OUT into
// "Subset#n" (kept in STIR_ALL.OUT as well), then the common archive.
void housekeepingBeforeSubset(Session& s);
void housekeepingSubset(Session& s, int n);

// The step after periodloop n of an OP2 run: its STIR results and report into "Periodloop #n",
// then the common archive (Updates.$$$, the kept archives and generation files).
void housekeepingPeriodloop(Session& s, int n);

}  // namespace valto
