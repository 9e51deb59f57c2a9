#pragma once
// Objective function and penalty evaluation: one strategy (its decision-variable and
// state-variable values in STIR row order) becomes an objective value, a penalized objective
// and a feasibility state. Smaller is better everywhere.
#include <functional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "formats/stir_file.h"

namespace valto {

struct ProblemModel;
struct RunContext;
struct BlockRates;

// Where the state-variable values of an evaluation come from.
enum class ValueSource : int {
    Networks = 1,    // predicted by the neural networks for the strategy's scaled rates
    StirRow = 2,     // the values loaded from a STIR row
    StirRowAlt = 3,  // the same as StirRow
    Simulation = 4,  // the current strategy's values after its simulation
    NoPenalty = 5,   // as Simulation, without any penalty
};

// Feasibility states written by an evaluation.
inline constexpr int kFeasible = 1;
inline constexpr int kBoundViolated = 0;
inline constexpr int kObjectiveBoundViolated = 11;
inline constexpr int kRuleViolatedKind1 = 12;
inline constexpr int kRuleViolatedKind2 = 13;

inline constexpr double kDefaultPenaltyCoefficient = 10.0;
inline constexpr double kActiveRate = 0.00001;      // |rate| above this: the DV is active
inline constexpr double kBoundTolerance = 0.00001;  // per value, per group member
inline constexpr double kGroupPenaltyWeight = 0.45;
inline constexpr double kLargestPenalized = 1.0e307;

// Fills the state-variable values of `values` (STIR order) from the networks. Set by the network
// part; an evaluation from source 1 without it ends the run.
using NetworkPrediction = std::function<void(std::vector<double>& values)>;

struct EvaluationState;
// Under the stochastic model in OP2: the term a strategy adds to its penalized objective for the
// violations of its other realizations; sets `violated` when one of them violates a bound. The
// strategy is named by its key: the simulation number of a simulated strategy ("12" for rows
// named "12_mr_1" or "12_4"), the row name of a strategy the user supplied.
using RealizationTerm =
    std::function<double(const std::string& key, const EvaluationState& e, bool& violated)>;

// The run state the evaluation keeps between calls.
struct EvaluationState {
    double penaltyCoefficient = kDefaultPenaltyCoefficient;  // C of the optimizer in use
    // The objective scale S and offset O; set once per operation from a STIR file.
    double scale = 1.0;
    double offset = 0.0;
    int feasibility = kFeasible;  // state of the last evaluation
    bool ruleViolation = false;   // some fixed-amount rule or DV bound was violated in the run
    bool objectiveOnly = false;   // set by the stochastic model while it re-evaluates
    bool inSubset = false;        // tabu search works in a subset: no late-activation rule
    NetworkPrediction predict;
    RealizationTerm realizationTerm;
    // Penalty weights of decision and state variables (per item and period in the data model;
    // no input file provides them, so one value applies to all).
    double dvPenaltyWeight = 1.0;
    double svPenaltyWeight = 1.0;
};

// The result of one evaluation.
struct Evaluation {
    double objective = 0;  // with objective-bound penalties, without constraint penalties
    double penalized = 0;  // objective plus constraint penalties
    int feasibility = kFeasible;
    // Per objective i (at i - 1): its value, weighted when the bound penalties apply.
    std::vector<double> objectiveValues;
};

// The penalty factor F derived from the objective scale: the absolute midpoint of the observed
// objective range, or, when that is about 0, the largest observed value but at least 0.8.
double penaltyFactor(const EvaluationState& e);

// Group totals of one stress period, formed from the decision variables of a strategy.
struct GroupTotals {
    std::vector<double> pumping;     // per group of pumping blocks (g - 1)
    std::vector<int> activeMembers;  // members with |rate| above 0.00001
    std::vector<double> diversion;   // per group of diversions: members absent, always 0
    std::vector<double> flow;        // per group of wells and diversions: always 0
};
GroupTotals groupTotals(const ProblemModel& problem, const StirLayout& layout,
                        const std::vector<double>& values, int period);

// Evaluates a strategy whose values (NPER x NV, STIR order) are given. Stores each objective's
// value in OBJVAL, sets e.feasibility and returns the three results. Sources 1 to 5 as above;
// c is the penalty coefficient to use. A penalized objective above 1.0E307 ends the run.
Evaluation evaluateStrategy(const ProblemModel& problem, EvaluationState& e,
                            const std::vector<double>& values, ValueSource source, double c);

// The key of the strategy a STIR row names (see RealizationTerm).
std::string strategyKey(const std::string& rowName);
// Adds the realization term of simulation n, or of the strategy a row names, (when there is one)
// to an evaluation; a violation in another realization makes it infeasible.
void addRealizationTerm(const EvaluationState& e, int n, Evaluation& v);
void addRealizationTerm(const EvaluationState& e, const std::string& rowName, Evaluation& v);

// The penalty of the state-variable bound violations alone of a strategy (the penalty rule of
// the evaluation with coefficient c and the current objective scale).
double statePenalty(const ProblemModel& problem, const EvaluationState& e,
                    const std::vector<double>& values, double c);

// Sets S and O from the smallest and largest objective (source 2, C = 0) of every strategy of a
// STIR file with names: S = 1.6 / range, O = -0.8 - smallest x S (range 0 counts as 0.00001).
void setObjectiveScale(const ProblemModel& problem, EvaluationState& e,
                       const std::string& stirPath);

// Soft decision bound test: runs the user-defined state-variable programs (runUserPrograms),
// evaluates the strategy without penalties and accepts it when bestSoFar - tolerance is larger
// than its objective; a refused strategy is counted in `rejected`. Only OP2, OP3 and OP4 use it.
struct SoftBound {
    double bestSoFar = kLargestPenalized;  // of OP2 or OP4; of OP3 in OP3
    double tolerance = 0;
    int rejected = 0;
};
bool softDecisionBoundTest(const ProblemModel& problem, EvaluationState& e, int operation,
                           SoftBound& bound, const std::vector<double>& values,
                           const std::function<void()>& runUserPrograms);

// The second set of rate arrays an optimizer keeps to go back after a trial strategy.
struct SavedRates {
    Mat<double> Prate2, Drate2;    // single wells and diversions (NW = ND = 0: empty)
    Mat<double> WBrate2, DBrate2;  // (block, period)
};
void saveRates(const BlockRates& current, SavedRates& saved);
void restoreRates(const SavedRates& saved, BlockRates& current);

// With the KeepZV option, copies the zone violation file of the last simulation in folder to
// "ZoneViolation%06d.out" (simulation number n). Returns whether a copy was made.
bool keepZoneViolationFile(const RunContext& s, const std::string& folder, int n);

}  // namespace valto
