#pragma once
// The end step of an OP4 run: scratch files deleted, the run archived into the result folder
// "OP4" with the best strategy's OPT.OUT written there.
namespace valto {

struct Session;
struct ResultModel;

void archiveOp4Run(Session& s, const ResultModel& best);

// Subset cycling. Before the first subset the ranking of STIR.DAT's strategies moves into
// "BeforeSubsetOuput".
inline constexpr const char* kBeforeSubsetCycling = "BeforeSubsetOuput";
void housekeepingOp4BeforeSubsetCycling(Session& s);
// After subset n, whose cycles numbered 1 .. cycles: STIR.OUT joins "STIR_AllSubsets.$$$", and
// the subset's results and per-cycle files move into "Subset#n", so that the next subset starts
// in a work folder without them.
inline constexpr const char* kAllSubsets = "STIR_AllSubsets.$$$";
void housekeepingOp4Subset(Session& s, int n, int cycles);

}  // namespace valto
