#pragma once
// The STIR file creation step: a STIR file built from simulations that already exist, without
// optimizing. Either the rows of simulations F .. NSIMS are written anew from the archives that
// earlier OP0 / OP1 runs left in the work folder (keep-ATF option), or the STIR_temp files of
// earlier runs are combined (FLAG2 of CONSTRAINTS.DAT). For problems set up for OP2 and above,
// the strategies of "contvar.$$$" are then evaluated and ranked.
#include <functional>

namespace valto {

struct RunContext;

inline constexpr const char* kContvar = "contvar.$$$";
inline constexpr const char* kContvarObjectives = "contvar_objList.$$$";
inline constexpr const char* kContvarStatistics = "Contvar_Statistics.$$$";

struct StirCreationSteps {
    std::function<void()> housekeepingEnd;  // the end-of-run housekeeping (OP0 and OP1)
};

// Everything after the start line of the run log, which the caller has opened and written: the
// input files (MASTER.DAT, STIMULI.DAT, CONSTRAINTS.DAT and, as the OP flag asks, RHS.DAT and
// OBJECTIVES.DAT), the STIR file, the evaluation of contvar.$$$, the run log closed and the
// housekeeping. The header of STIMULI.001 (QERN and OP flag) has been read.
void runStirCreationSteps(RunContext& s, const StirCreationSteps& steps);

// Stops with "Cannot open %s." naming the first missing archive of simulations first .. last,
// before any row is written.
void requireArchives(RunContext& s, int first, int last);

}  // namespace valto
