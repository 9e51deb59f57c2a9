#pragma once
// The soft decision bound of OP2 and OP3. Once the best strategy found so far is feasible, a
// candidate is simulated only when its objective predicted without simulation and without
// penalties (from its decision variables, and the user-defined state variables of the soft-bound
// programs) lies below the best objective by more than the bound. The bound starts at
// |MinRelaxFactor x u|, u the objective without penalties of the best strategy the run starts
// from, is lowered by 10 percent of itself whenever the tries limit of rejections is reached, and
// is switched off once it falls to 0.5 percent of its start. It is on only when every objective
// can be predicted so (the objectives switch of OBJECTIVES.DAT).
#include <string>

#include "strategies/objective.h"

namespace valto {

struct RunContext;
struct SimulationContext;
struct TabuSettings;
struct Individual;

inline constexpr long kSoftBoundTriesInterval = 200;
inline constexpr double kSoftBoundReduction = 0.1;
inline constexpr double kSoftBoundSmallestFraction = 0.005;

struct SoftDecisionBound {
    bool on = false;
    double start = 0;     // the bound at the set-up
    double smallest = 0;  // at or below this the bound is switched off
    long triesLimit = kSoftBoundTriesInterval;
    long tries = 0;  // rejections since the bound was set up or last lowered
    int reductions = 0;
    // The test's state: the best objective so far, the bound (its tolerance) and the candidates
    // it refused in the run.
    SoftBound test;
};

// The set-up: on when the factor of TS.DAT is above 0 (softBound) and the objectives allow it.
// configuredTries is the maximum convergence iterations of the run configuration; 0 (not set)
// means the tries interval of 200. Returns the run-log line ("" when the bound stays off).
std::string setUpSoftBound(SoftDecisionBound& b, const TabuSettings& ts, bool objectivesAllow,
                           double pureObjective, int configuredTries);

// A candidate refused: the tries count; at the tries limit the bound is lowered by 10 percent of
// itself (and the count starts again), and at 0.5 percent of its start or below it is switched
// off. Returns the run-log line of a change ("" otherwise).
std::string softBoundRefused(SoftDecisionBound& b);

// Whether the candidate may be simulated: always while the bound is off or the best so far is
// not feasible; otherwise the test of the objective predicted without penalties against
// bestObjective - bound. With user-defined state variables their soft-bound programs run first,
// on the candidate's stress input written into the simulation's folder. A refused candidate is
// counted and passed to softBoundRefused, whose line goes to the run log.
bool softBoundAccepts(RunContext& s, SoftDecisionBound& b, EvaluationState& e, int operation,
                      SimulationContext& sim, const Individual& candidate, double bestObjective,
                      bool bestFeasible);

}  // namespace valto
