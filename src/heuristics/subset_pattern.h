#pragma once
// Subsets of decision variables: the summary records of the subset ranking
// ("STIR_RankOnFeasible_sum.$$$", "STIR_RankOnOBJ_sum.$$$") and the on/off pattern of a record
// laid onto the bounds, shared by the subset runs of OP2 and the subset cycling of OP4.
#include <string>
#include <vector>

namespace valto {

struct RunContext;

// One record of a subset summary: number, subset number, per-period and all-periods pattern,
// number of strategies.
struct SubsetSummary {
    std::string perPeriod, allPeriods;
};

// The first records of a summary file in folder that have all five fields (none when the file
// is missing).
std::vector<SubsetSummary> readSubsetSummary(const std::string& folder, const std::string& name);

// One turn of the subset phase: the subset's STIR file of strategies and its summary record, or
// an empty file name for a turn that finds no further subset in the ranking (the phase of that
// ranking then ends; OP2 still counts and logs the turn).
struct SubsetChoice {
    std::string file;
    SubsetSummary record;
};
// The turns in order: up to `byFeasibility` subsets ranked on feasibility, then up to
// `byObjectiveCount` subsets ranked on objective value, passing over those whose pattern is
// already among the former.
std::vector<SubsetChoice> chooseSubsets(const std::string& folder,
                                        const std::vector<SubsetSummary>& feasible,
                                        const std::vector<SubsetSummary>& byObjective,
                                        int byFeasibility, int byObjectiveCount);

// The bounds of every decision variable marked '0' in the pattern become 0.
void applySubsetPattern(RunContext& s, const SubsetSummary& record, bool allPeriods);

}  // namespace valto
