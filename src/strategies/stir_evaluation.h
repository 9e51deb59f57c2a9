#pragma once
// Evaluating whole STIR files: the objective lists, the ranking by penalized objective, the
// search for the best simulation, the elites of a GA generation, and the evaluation sequence
// that ends OP0 and OP1 runs with objectives.
#include <string>
#include <vector>

#include "formats/stir_file.h"
#include "strategies/objective.h"

namespace valto {

struct RunContext;
class StrategyDatabase;

inline constexpr const char* kRankedStir = "STIR_ranked.$$$";
inline constexpr const char* kRankedObjectiveList = "STIR_ranked_ObjList.$$$";
inline constexpr const char* kElites = "STIR_ELITES.$$$";
inline constexpr const char* kEliteObjectives = "STIR_ELITES_OBJ.$$$";

// One line of an objective list.
struct ObjectiveEntry {
    int position = 0;  // 1-based position of the strategy in the evaluated file
    std::string name;  // empty for files without names
    double objective = 0;
    int feasible = 0;
};

// Sorts by ascending objective with the exchange sort of the rankings: for each position i, every
// later entry j whose objective is strictly smaller is swapped into i. Equal objectives end in the
// order this gives, which is not always their file order.
void exchangeSort(std::vector<ObjectiveEntry>& entries);

// Evaluate and rank. Kinds: 1 rows with names, no ranking; 2 with names, ranked; 3 without names,
// no ranking; 4 without names, ranked; 6 rank the first `rows` lines of an existing objective
// list (with names) without evaluating again.
struct RankRequest {
    std::string folder;    // every file of the call lives here
    std::string stirFile;  // the evaluated STIR file
    int kind = 2;
    std::string objectiveList;   // written (kinds 1 to 4) or read (kind 6)
    int rows = 0;                // kind 6 only
    bool statistics = false;     // fill the scratch database and write its report
    std::string statisticsFile;  // empty: STIR_statistic.$$$
    bool subsetFiles = false;
    StrategyDatabase* runDatabase = nullptr;  // filled as well when given
    bool allPeriodsSetting = false;           // the pattern-for-all-periods option of TS.DAT
};
// Returns the number of strategies.
int evaluateAndRank(const ProblemModel& problem, EvaluationState& e, const RankRequest& request);

// The best and worst simulation of a scan.
struct BestSimulation {
    double best = kLargestPenalized;
    double worst = -kLargestPenalized;
    int position = 0;           // of the best row, 1-based
    std::vector<double> rates;  // the best row's decision variables, NPER x NDV
    double pureObjective = 0;   // of the best row, without penalties (OP2 and OP3)
    bool started = false;       // mode 3 keeps the values of earlier calls once started
};
// Modes 1, 2 and 5 scan STIR.$$$ with NSIMS rows, mode 3 `rows` rows of STIR.$$$ (or all of them
// with restartMode3), mode 4 STIR.001 (its own count in OP3, else the larger of n1 and it).
// Returns the number of feasible rows among those scanned.
struct BestRequest {
    std::string folder;
    int mode = 1;
    bool strict = false;
    int operation = 0;  // OP flag
    int nsims = 0;
    int rows = 0;  // mode 3
    bool restartMode3 = false;
    int n1 = 0;  // mode 4 outside OP3
};
int findBestSimulation(const ProblemModel& problem, EvaluationState& e, const BestRequest& request,
                       BestSimulation& best);

// The first nelite rows and objective lines of the last ranking, into STIR_ELITES.$$$ and
// STIR_ELITES_OBJ.$$$. After generation 1 STIR.$$$ is evaluated and ranked first.
void selectElites(const ProblemModel& problem, EvaluationState& e, const std::string& folder,
                  int generation, int nelite);
// Appends the elite rows to STIR.$$$ and their objective lines to objectiveFile; the objective
// file is then copied to STIR_OBJList_GASimulation_temp.$$$.
void appendElites(const StirLayout& layout, const std::string& folder,
                  const std::string& objectiveFile);

// STIR.OUT of the folder evaluated into STIR_OBJ.OUT and ranked into STIR_RANK.OUT and
// STIR_RANK_OBJ.OUT, with its statistics in STIR_STAT.OUT: the end of a run.
void rankStirOut(const ProblemModel& problem, EvaluationState& e, const std::string& folder,
                 bool subsetFiles = false, bool allPeriods = false);

// The end of OP0 and OP1 runs with the compute-objectives option: objective scale and best
// simulation of STIR.$$$, STIR.OUT, its objective list, statistics and rankings, OPT.OUT of the
// best strategy shown as SIM.OUT.
void runStirEvaluationSequence(RunContext& s);

}  // namespace valto
