#pragma once
// Repair of a strategy's rates before it is simulated: the constraints that involve decision
// variables alone (group totals and the number of active members of a group, the total pumping
// of every stress period, the smallest meaningful rates and the activation rules across stress
// periods) are made to hold period by period, steering group totals and the total pumping toward
// what one of the parents had. The genetic algorithm repairs a child with its two mates; simulated
// annealing repairs a neighbour with itself as both parents.
#include "heuristics/ga_kernel.h"
#include "input/run_context.h"

namespace valto {

// Abandoned group steps and abandoned total-pumping periods; the caller keeps them for the whole
// program session, and the 2000th of either ends the program.
struct RepairCounters {
    long abandonedGroupSteps = 0;
    long abandonedTotalPeriods = 0;
};

// The smallest meaningful pumping and diversion rates (MMRP and MMRD of TS.DAT; 0 in a run
// without tabu search) and whether tabu search is working in a subset (the activation rules are
// then not applied).
struct RepairSettings {
    double MMRP = 0;
    double MMRD = 0;
    bool inSubset = false;
};

enum class RepairMode { Child = 1, Neighbour = 2 };

// Repairs the child's rates in place; RepairMode::Child then encodes its chromosome. Returns false
// when a group step abandoned: the child keeps the rates changed so far and is not encoded. The
// decision variables are the pumping blocks 1..NWB, then the diversion blocks.
bool repairStrategy(RunContext& s, RepairCounters& counters, const RepairSettings& settings,
                    const GaLayout& g, const GaBounds& b, Individual& child,
                    const Individual& parent1, const Individual& parent2, RepairMode mode);

enum class Direction { Down, Up };

// Whether one rate v may move by d in the given direction. d is the requested change on entry and
// the change that may be applied on a yes (cut at the bounds lo and up). timesChosen above 9 lets
// any change through; otherwise a change that leaves a rate between zero and the meaningful size
// is refused when activitySign > 0, and turned into a change that stops at the meaningful size
// when activitySign < 0 (the rate must stay active).
bool singleVariableChange(double v, double& d, int timesChosen, int activitySign, double lo,
                          double up, Direction direction, double meaningful);

inline constexpr const char* kRuleError = "Error occurs in singleVariable_Modificable()";
inline constexpr const char* kForcedMembers =
    "The number of decision variables activated in a group is larger than expected. Check the "
    "group constraints.";
inline constexpr const char* kTooManyActivations =
    "Maximum number of block activations in a group is larger than total number of items in the "
    "group.";
inline constexpr const char* kActivationOption1 =
    "Error occurs with ActivationOptionForMultiPeriod =1, contact developer.";
inline constexpr const char* kNegativeNpmax = "Negative NPMAX violation. Contact the developer.";
inline constexpr const char* kGroupDifficulty =
    "VALTO has difficulty in satisfying the group constraint. Make sure that the bounds on "
    "constraints that are related to decision variables are not conflicting";
inline constexpr const char* kTotalDifficulty =
    "VALTO has difficulty in satisfying the total pumping constraint. Make sure that the bounds on "
    "constraints that are related to decision variables are not conflicting";
inline constexpr const char* kTotalViolated =
    "Total pumping constraint is violated in adjust_chroms().";
inline constexpr const char* kSpreadDifficulty =
    "VALTO has difficulty to find a strategy to satisfy all the constraints (check group "
    "constraints and total pumping constraints.";
inline constexpr const char* kEirat1 = "Option EIRAT = 1 cannot be used. Enter 0 or 999";
inline constexpr const char* kEiratMinus1 = "Option EIRAT = -1 cannot be used. Enter 0 or 999";
inline constexpr const char* kParentTotalOutside =
    "\n!The average grounp values from the parent is outside of the total pumping constrain.";

}  // namespace valto
