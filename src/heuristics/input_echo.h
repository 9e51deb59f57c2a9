#pragma once
// The summary of the problem size and search settings that the run log gets before OP2 or OP3
// starts searching, so that a log always shows with which settings a result was obtained.
namespace valto {

struct RunContext;
struct GaSettings;
struct TabuSettings;

// The number of generations of an OP2 run: (NSIMS - FIRST - N1 + 1) / POP + 1 in integer
// arithmetic (0 when POP is 0).
int gaGenerations(int nsims, int first, const GaSettings& ga);

// Writes the echo for OP2 to the open run log; ts is null when TS.DAT is not in use (the tabu
// block is then the line that says so).
void writeInputEchoOp2(RunContext& s, const GaSettings& ga, const TabuSettings* ts = nullptr);

// Writes the echo for OP3, reading the head of SA.DAT (preprocessed anew into SA.001) itself.
// Returns the number of simulations of the run, moves per trial x trials.
int writeInputEchoOp3(RunContext& s, const TabuSettings* ts = nullptr);

}  // namespace valto
