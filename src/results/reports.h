#pragma once
// The result reports of a run: OPT.OUT with the best strategy, the result exchange file
// VALTO.SIM, and the realization section of ANALYSIS.OUT. The reports read a result model that
// holds, per decision variable, group and state variable, the bounds, the value, the second value
// (marginal, or the re-simulated value in an analysis) and the constraint flag.
#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/text_file.h"

namespace valto {

struct RunContext;

struct ObjectiveResult {
    int type = 0;
    double lo = 0, value = 0, weight = 0, up = 0, marginal = 0;
};

// Rates with bounds per item and period (items 1..count).
struct RateResults {
    int count = 0;
    Mat<double> LO, OBJ, UP, MARG;                   // (item, period)
    std::vector<std::vector<double>> memberWeights;  // of each block's cells or diversions
};

struct GroupResults {
    int count = 0;
    std::vector<std::vector<int>> members;  // pumping groups: m > 0 well m, m <= 0 block -m
    std::vector<std::vector<int>> diversionMembers;  // flow groups only
    Mat<double> LO, UP, MARG;
    Mat<int> FLAG;
};

// The values of one state-variable kind at its locations (i, time index).
struct KindResults {
    int count = 0;
    Mat<double> LO, UP, OBJ, MARG;
    Mat<int> FLAG;
    std::vector<Mat<double>> realizationOBJ;  // MR...OBJ of realizations 2.. (index r - 2)
    Mat<int> ANN;                             // network-accuracy flags, when allocated
};

struct ResultModel {
    std::string dataFolder;
    int status = 1;  // model status code
    double objective = 0;
    int operation = 0;
    int qern = 3;
    int nper = 0;
    bool stochastic = false;
    int realizations = 1;
    std::vector<double> realizationObjectives;
    std::vector<ObjectiveResult> objectives;
    Mat<double> wells, diversions;  // rates (item, period); NW = ND = 0 in practice
    RateResults pumpingBlocks, diversionBlocks;
    GroupResults pumpingGroups, diversionGroups, flowGroups;
    std::array<KindResults, 15> kinds;
    std::vector<int> gradientPoint1, gradientPoint2;  // head locations of each gradient
    bool accuracyTracking = true;                     // off: every compared network flag is cleared
};

// The result model of a strategy (NPER x NV values in STIR order) with the problem's bounds,
// flags and the objective values of its evaluation (objective i at i - 1); second values are 0.
ResultModel resultModel(const RunContext& s, const std::vector<double>& values, int status,
                        double objective, const std::vector<double>& objectiveValues);

// OPT.OUT in folder (VALTO.SIM first when the QERN flag is 3 or 4).
void writeOptOut(const ResultModel& m, const std::string& folder);
void writeValtoSim(const ResultModel& m, const std::string& folder);
// OPT.OUT of OP4 over realizations with networks of their own (realization handling 2): the
// strategy's rates and groups once (summary: its status, objective and rates), then per
// realization its objective, objective functions and state-variable tables.
void writeStochasticOptOut(const ResultModel& summary, const std::vector<ResultModel>& realizations,
                           double averageObjective, const std::string& folder);
// Reads VALTO.SIM back into the values and second values; a field that cannot be read raises
// message code 601.
void readValtoSim(RunContext& s, ResultModel& m, const std::string& folder);
// The rate summaries at the end of OPT.OUT.
void writeRateSummaries(File& f, const ResultModel& m);

// The ANALYSIS.OUT section of one realization in folder: the value in optimization is OBJ, the
// simulated value MARG. Without the stochastic model the file is written anew for realization 1.
// Clears network-accuracy flags of rows that differ too much. Returns whether a bound was
// violated.
bool writeAnalysisSection(ResultModel& m, const std::string& folder, int realization);

// Monte Carlo accumulators of one kind per location and time index (ANMIN, ANMAX, ANAVG holding
// the sum, ANVAR the sum of squares, ANFAIL the simulations outside the bounds).
struct MonteCarloKind {
    Mat<double> ANMIN, ANMAX, ANAVG, ANVAR;
    Mat<int> ANFAIL;
};
// Appends the Monte Carlo section to the ANALYSIS.OUT at path: per kind minimum, maximum,
// average, standard deviation and reliability over `simulations` runs, then the estimated
// reliability in percent.
void appendMonteCarloSection(const ResultModel& m, const std::array<MonteCarloKind, 15>& kinds,
                             int simulations, double reliabilityPercent, const std::string& path);

}  // namespace valto
