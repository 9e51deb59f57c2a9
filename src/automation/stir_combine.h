#pragma once
// Joining the STIR files of earlier runs ("STIR_temp%d.$$$", written with the FLAG1 option of
// CONSTRAINTS.DAT) into one target, STIR.OUT or STIR.$$$. The sources are checked before the
// target changes; the former target is kept as STIR_beforeMerge.$$$ and the new one replaces it
// in one rename, so that a failed or interrupted combine never leaves a half-written target.
#include <string>

namespace valto {

struct RunContext;

inline constexpr const char* kStirBeforeMerge = "STIR_beforeMerge.$$$";

// "STIR_temp%d.$$$" with k.
std::string stirTempName(int k);

// Joins STIR_temp<first> .. STIR_temp<last> (in that order, each in file order) into target in the
// work folder. Every row is written as its name in "%9s" and its values through the line feeder;
// a Minimum/Maximum trailer of a source passes on as two ordinary rows. With progress the window
// shows the file in hand. First greater than last gives an empty target.
// Stops before anything is written when a source is missing ("%s does not exist") or holds a
// row whose number of values differs from a strategy of the problem.
void combineStirFiles(RunContext& s, const std::string& target, int first, int last, bool progress);

}  // namespace valto
