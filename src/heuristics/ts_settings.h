#pragma once
// TS.DAT: the tabu-search layer over the genetic algorithm (OP2) and simulated annealing (OP3),
// plus three settings used elsewhere: subset optimization, the soft decision bound factor and the
// smallest meaningful pumping and diversion rates. The tolerances are entered as fractions of the
// mean bound range and become rates in scaleTolerances.
#include <array>
#include <string>

namespace valto {

struct RunContext;
struct GaSettings;

// A maximum rate change of this size or more means no limit. TSFAC6 entered as 0 becomes exactly
// this value, which scaling and relaxation leave alone.
inline constexpr double kNoStepLimit = 1.0e38;
// The step limit of a run that does not read TS.DAT: multiplied like any other value, it stays
// larger than any rate change.
inline constexpr double kUnsetStepLimit = 1.0e307;
// Rejections of one kind after which the tolerances of that kind are relaxed one step.
inline constexpr long kRejectionsPerRelaxation = 2000;

struct TabuSettings {
    bool read = false;  // TS.DAT has been read in this program session

    int NTOP = 0;  // TS elites; 0 switches the rank-dependent tolerances of the best off
    // 100 x the entered value when positive (percentage of tabu generations); the entered value
    // when negative (tabu generations start at startGeneration).
    double activation = 0;
    double savedActivation = 0;
    int startGeneration = 0;
    double tsCrossover = 0, tsMutation = 0;
    double W = 0;                   // percentage of worst strategies (bottom group)
    double TSFAC1 = 0, TSFAC2 = 0;  // closeness and step of the NTOP best, in tabu generations
    double TSFAC3 = 0, TSFAC4 = 0;  // closeness and step of the worst W percent
    double TSFAC5 = 0, TSFAC6 = kUnsetStepLimit;        // every other pumping-block parent
    double divTSFAC5 = 0, divTSFAC6 = kUnsetStepLimit;  // diversion blocks, whatever the rank
    double enteredTSFAC2 = 0, enteredTSFAC5 = 0, enteredTSFAC6 = 0;

    // Subset optimization of OP2.
    int subsetOption = 0;
    int multiPeriodFlag = 0;
    bool patternForAllPeriods = false;
    int subsetStartGeneration = 0;
    int feasibilitySubsets = 0;
    int objectiveSubsets = 0;

    double minRelaxFactor = 0;  // soft decision bound factor
    bool softBound = false;
    double softBoundFactor = 0;
    double MMRP = 0, MMRD = 0;  // smallest meaningful pumping and diversion rates

    int autoGaTs = 0;  // 0..3
    int advanced = 0;  // 1: the automatic settings are re-tuned during the run
    int adjustmentWindow = 0;
    int maxAdjustments = 0;
    std::array<double, 9> P{};  // P[1]..P[8]

    double enteredMMRP = 0;

    bool tabuGeneration = false;
    int closenessRelaxations = 0;
    int stepRelaxations = 0;

    // The advanced option's record of the run: the best objective at the last improvement, the
    // generations of the last improvement and of the last check, the adjustments made.
    double lastBest = 0;
    int lastImprovement = 1, lastCheck = 1, adjustments = 0;
};

// Which operation reads TS.DAT, and G: the number of OP2 generations, or the largest number of
// SA trials for OP3 (the start generation of a negative activation is G - int(-f x G)).
struct TsReadRequest {
    int operation = 2;
    int generations = 0;
};

// Reads TS.DAT into ts (once per program session: a second call returns at once) and applies the
// AutoGA-TS presets. GA.DAT's settings take the presets' probabilities and elites; the adjustment
// window is shared with the adaptive GA (last read wins). Every refusal names TS.DAT and the
// table.
void readTsDat(RunContext& s, TabuSettings& ts, GaSettings* ga, const TsReadRequest& request);

// The start generation of a negative activation f for G generations.
int tabuStartGeneration(double f, int generations);

// Turns the tolerances into rates: B and D are the mean bound ranges of the pumping and the
// diversion blocks.
void scaleTolerances(TabuSettings& ts, int operation, int NWB, int NDB, double B, double D);

// Decides whether generation (or SA trial) r is a tabu generation and sets the flag; inSubset
// makes every generation tabu for a negative activation. Returns the flag.
template <typename Flip>
bool startTabuGeneration(TabuSettings& ts, int r, bool inSubset, Flip flip) {
    const double T = ts.activation;
    if (T > 0)
        ts.tabuGeneration = flip(T / 100.0);
    else if (T < 0)
        ts.tabuGeneration = r >= ts.startGeneration || inSubset;
    else
        ts.tabuGeneration = false;
    return ts.tabuGeneration;
}

struct Tolerance {
    double closeness = 0;
    double maxChange = 0;
};

// The pumping-block tolerances for a parent (or row) of rank k among N ranked strategies.
Tolerance tolerancesForRank(const TabuSettings& ts, int k, int N);

enum class ParentTest : int { Acceptable = 0, TooClose = 1, TooLargeStep = 2 };

// rates are NPER x (NWB + NDB), period by period, pumping blocks before diversion blocks.
ParentTest testAgainstParent(const TabuSettings& ts, const double* child, const double* parent,
                             int nper, int nwb, int ndb, int k, int N);
void clampToParent(const TabuSettings& ts, double* child, const double* parent, int nper, int nwb,
                   int ndb, int k, int N);

enum class RelaxKind { Closeness = 1, Step = 2 };
// One relaxation step of the kind; the count of that kind grows by one. B as in scaling.
void relaxTolerances(TabuSettings& ts, RelaxKind kind, double B);

// The automatic modes: Set (fractions of B, scaled afterwards) and Re-scale (rates).
struct TabuPreset {
    int a = 0;
    double activation = 0, crossover = 0, mutation = 0, W = 0;
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0;
};
void setTabu(TabuSettings& ts, int& NELITE, const TabuPreset& p, int generations);
void rescaleTabu(TabuSettings& ts, const TabuPreset& factors, int generations, double B);

// What the AutoGA-TS preset (advanced option 0) changes in GA.DAT's settings, applied again
// whenever GA.DAT is read during the run; with the advanced option, the shared adjustment window.
void presetGaSettings(const TabuSettings& ts, GaSettings& ga);

// The preset of AutoGA-TS 1..3 (advanced option 0). smallestRange: the smallest bound range of
// the pumping blocks.
void applyAutoPreset(TabuSettings& ts, GaSettings& ga, int generations, double smallestRange);

// The advanced option (AutoGA-TS 1 or 2 with advanced option 1), before generation r of G.
struct AdvancedRun {
    int generations = 0;  // G
    int operation = 2;
    int NWB = 0, NDB = 0;
    double B = 0, D = 0;       // mean bound ranges
    double smallestRange = 0;  // s: the smallest bound range of the pumping blocks
};
void advancedSchedule(TabuSettings& ts, GaSettings& ga, int r, const AdvancedRun& run);

// After generation r < G: the stagnation check, which may re-tune the settings. REF is the best
// objective of generation 1, best the best so far, feasible whether it is feasible, and
// adjustmentGenerations G' = (NSIMS - N1) / POP + 1. Returns the log lines it wrote (none: "").
std::string stagnationCheck(TabuSettings& ts, GaSettings& ga, int r, double REF, bool feasible,
                            int adjustmentGenerations, double B);

}  // namespace valto
