#pragma once
// The strategies simulated in a run, held in memory and ranked by penalized objective, grouped
// into subsets of strategies that switch on the same decision variables. Tabu search asks it for
// ranks, simulated annealing for the distance of a neighbour to what was simulated, and the
// subset optimization of OP2 reads the statistics and subset ranking files written from it.
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/stir_file.h"

namespace valto {

inline constexpr int kDatabaseCapacity = 5000;   // strategies of the run database
inline constexpr int kDatabaseMaxValues = 6000;  // values of one strategy
inline constexpr const char* kSubsetRegistry = "SubsetRecord.$$$";
inline constexpr const char* kDefaultStatisticsFile = "STIR_statistic.$$$";

struct StrategyRecord {
    std::string perPeriodPattern;   // '1'/'0' per decision variable, period after period
    std::string allPeriodsPattern;  // '1' where the variable is on in any period
    std::string name;
    int feasible = 0;
    double objective = 0;        // penalized
    std::vector<double> values;  // NPER x NV in STIR order
    int subset = 0;
    int position = 0;  // rank when added (1 = best)
};

struct SubsetRecord {
    std::string perPeriodPattern, allPeriodsPattern;
    int feasible = 0;
    int strategies = 0;
    int subset = 0;  // that of its first, best strategy
    double averageObjective = 0;
};

// The activity patterns of a strategy's decision variables (|rate| > 0 is on). A per-period
// pattern of the wrong length ends the run with "Subset Code was not created, contact
// developer.".
void activityPatterns(const StirLayout& layout, const std::vector<double>& values,
                      std::string& perPeriod, std::string& allPeriods);

// The registry SubsetRecord.$$$ in folder: the subset number of a per-period pattern (the subset
// number of its all-periods pattern with the pattern setting, else its record number), appending
// a line for a pattern not yet registered.
int registeredSubset(const std::string& folder, const std::string& perPeriod,
                     const std::string& allPeriods, bool allPeriodsSetting);

// Tolerances of CheckDistance: closeness and step of the middle, top and bottom groups, for
// pumping blocks and for diversion blocks.
struct DistanceTolerances {
    double c5 = 0, m5 = 0, c1 = 0, m1 = 0, c3 = 0, m3 = 0;
    double dc5 = 0, dm5 = 0, dc1 = 0, dm1 = 0, dc3 = 0, dm3 = 0;
};
enum class Distance : int { NotClose = 0, TooClose = 1, BeyondReach = 2 };

class StrategyDatabase {
  public:
    // The registry lives in registryFolder (the work folder).
    StrategyDatabase(const StirLayout& layout, int capacity, std::string registryFolder);

    // Adds a strategy unless an equal one is held; gives it its subset number.
    void add(StrategyRecord record, bool allPeriodsSetting);
    // Ranks the strategies by objective and builds the subsets anew.
    void sortAndGroup(bool allPeriodsSetting);
    // The statistics report (and, with subsetFiles, the subset ranking files in the registry
    // folder). reportedTotal is the "Total number of strategies" of the report.
    void writeStatistics(const std::string& path, bool subsetFiles, bool allPeriodsSetting,
                         int reportedTotal) const;

    // The first position (1 = best) whose objective is larger than x, compared in single
    // precision; 1 when none is larger.
    int rankOf(double x) const;
    int count() const { return static_cast<int>(strategies_.size()); }
    int feasibleCount() const { return feasible_; }
    int capacity() const { return capacity_; }
    const std::vector<SubsetRecord>& subsets() const { return subsets_; }
    // A copy of the record at position (1-based).
    StrategyRecord strategyAt(int position) const { return strategies_.at(position - 1); }

    // The candidate's rates (NPER x NDV, period by period) against the held strategies.
    Distance checkDistance(const std::vector<double>& candidate, DistanceTolerances t, int ntop,
                           double worstPercentage, bool tabuGeneration) const;

  private:
    void writeFeasibleRanking() const;
    void writeObjectiveRanking() const;
    StirLayout layout_;
    int capacity_;
    std::string folder_;
    std::vector<StrategyRecord> strategies_;
    std::vector<SubsetRecord> subsets_;
    // Hashes of the held strategies' values: only a matching hash needs the full comparison.
    std::unordered_multiset<size_t> valueHashes_;
    int feasible_ = 0;
};

}  // namespace valto
