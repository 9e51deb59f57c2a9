#pragma once
// OP3: simulated annealing over simulated strategies. The run starts from the best strategy of
// STIR.DAT, makes neighbours of the current strategy by a uniform step in every decision
// variable, repairs, screens, simulates and evaluates each, accepts it by the Metropolis rule at
// a temperature that falls from trial to trial, records every simulated neighbour in the STIR
// files and reports the best strategy at the end.
#include "heuristics/op2.h"

namespace valto {

struct RunContext;

// Penalized costs below this many unqualified simulations go on; the next one ends the run.
inline constexpr int kSaUnqualifiedLimit = 2500;
// Neighbours in a row that repeat strategies already simulated, after which the run gives up.
inline constexpr long kSaRejectionsInRow = 20000;

inline constexpr const char* kSaTooManyUnqualifiedFlow =
    "Too many strategies have been disqualified. A simulation is unqualified if: a) MODFLOW "
    "simulation has a large volume balance errors; b) MT3DMS simulation has a large mass balance "
    "errors; or c) One of the simulation models did not properly converge. \t\t\t\t\tPlease "
    "check the decision variables and the related constraints. Also check the MODFLOW and MT3DMS "
    "input files.";
inline constexpr const char* kSaTooManyUnqualifiedTransport =
    "Too many strategies have been disqualified. A simulation is unqualified if: a) MODFLOW "
    "simulation has a large volume balance errors; b) MT3DMS simulation has a large mass balance "
    "errors; or c) One of the simulation models did not properly converge. \t\t\t\t\t\tPlease "
    "check the decision variables and the related constraints. Also check the MODFLOW and MT3DMS "
    "input files.";
inline constexpr const char* kSaCannotCreateNeighbours =
    "Simulated annealing is unable to create new strategies (neighbours). Check all decision "
    "variable related constraints and the step sizes of SA.DAT. The optimization problem might be "
    "too tightly formulated.";

// The OP3 branch of the run driver, up to the end-of-run housekeeping, which the driver does.
void runOp3Branch(RunContext& s, HeuristicsSession& session);

}  // namespace valto
