#pragma once
// User-defined state variables: after the simulators of a simulation, the programs of the
// option-1 variables run in the simulation folder and write each variable's value file; the
// other variables are extracted from the simulation's output by the definition file
// "userSVs.dat" (user_language.h). The values are archived per simulation in
// "UserOBJ%06d.ATF", from which the STIR rows take them.
#include <string>
#include <vector>

#include "formats/stir_file.h"

namespace valto {

struct RunContext;
struct SimulationContext;

// Text of a program field that means "no program" (also an empty field for the soft-bound one).
bool isNoProgram(const std::string& program);

// After the simulators: when the problem has user-defined variables, installs their archive
// writer and forgets the values of the previous simulation; when `simulatorsQualified`, runs
// the programs and then the definition file. Returns false (after a run-log line naming the
// variable and the program) when a program could not be started, failed, passed its time limit
// or left no value: the simulation is then unqualified. Errors of the definition file end the
// run.
bool runUserDefinedVariables(SimulationContext& c, bool simulatorsQualified);

// Writes "<archiveName>%06d.ATF" for simulation n: "%5d %25.8g" per variable that has a value,
// and copies each program's archived output file and "userSVs.out" under n.
void writeUserArchive(SimulationContext& c, const std::string& archiveName, int n);

// The N values of simulation q from "UserOBJ%06d.ATF", in variable order. A variable without
// its line is logged as a warning and counts as 0.
std::vector<double> readUserArchive(SimulationContext& c, int q);

// The soft-bound run of the soft decision bound test: runs the variables with each soft-bound
// program in place of its program and returns the values read from the value files (the
// marginal values, 1..N at 0..N-1; reading stops at the first variable without a program or
// value file). A program that fails or a value file without a number ends the run.
std::vector<double> softBoundRun(SimulationContext& c);

// The soft-bound run for the soft decision bound test: puts the marginal values into the
// user-defined positions of every stress period of `values` (STIR order), where the evaluation
// without penalties takes them. Variables after the last marginal value keep theirs. OP2, OP3
// and OP4 pass it as the test's runUserPrograms:
//   softDecisionBoundTest(problem, e, op, bound, values,
//                         [&] { softBoundValues(sim, layout, values); });
void softBoundValues(SimulationContext& c, const StirLayout& layout, std::vector<double>& values);

}  // namespace valto
