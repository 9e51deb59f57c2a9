#pragma once
// The summary of the problem size and search settings that the run log gets before OP2 or OP3
// starts searching, so that a log always shows with which settings a result was obtained.
namespace valto {

struct RunContext;
struct GaSettings;

// The number of generations of an OP2 run: (NSIMS - FIRST - N1 + 1) / POP + 1 in integer
// arithmetic (0 when POP is 0).
int gaGenerations(int nsims, int first, const GaSettings& ga);

// Writes the echo for OP2 to the open run log. Tabu search is not read yet, so the tabu block is
// the line that says it is not used.
void writeInputEchoOp2(RunContext& s, const GaSettings& ga);

// Writes the echo for OP3, reading the head of SA.DAT (preprocessed anew into SA.001) itself.
// Returns the number of simulations of the run, moves per trial x trials.
int writeInputEchoOp3(RunContext& s);

}  // namespace valto
