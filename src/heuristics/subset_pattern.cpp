/*
 * Reads the subset summary files, orders the turns of the subset phase from the two rankings, and
 * zeroes the bounds of the decision variables a chosen record switches off. Records from
 * readSubsetSummary feed chooseSubsets, and a chosen record's pattern then goes to
 * applySubsetPattern.
 */
#include "heuristics/subset_pattern.h"

#include <algorithm>

#include "core/folders.h"
#include "core/format.h"
#include "core/scanner.h"
#include "input/run_context.h"

namespace valto {

std::vector<SubsetSummary> readSubsetSummary(const std::string& folder, const std::string& name) {
    std::vector<SubsetSummary> records;
    if (!fileExists(folder, name)) return records;
    File f = openOrStop(folder, name, "rt");
    Scanner in = Scanner::fromFile(f.path());
    for (;;) {
        int number = 0, subset = 0, count = 0;
        SubsetSummary r;
        // The number, subset number and strategy count are read only to get past them and are then
        // dropped. Reading stops at the first field that fails, so a partial last record is lost.
        if (!in.readInt(number) || !in.readInt(subset) || !in.readWord(r.perPeriod) ||
            !in.readWord(r.allPeriods) || !in.readInt(count))
            return records;
        records.push_back(r);
    }
}

std::vector<SubsetChoice> chooseSubsets(const std::string& folder,
                                        const std::vector<SubsetSummary>& feasible,
                                        const std::vector<SubsetSummary>& byObjective,
                                        int byFeasibility, int byObjectiveCount) {
    std::vector<SubsetChoice> turns;
    int nf = 0;  // feasibility subsets taken
    // Only a shortfall in this ranking adds an empty turn, and only once. nf counts the
    // feasibility records taken, which the duplicate test below searches.
    for (int k = 1; k <= byFeasibility; ++k) {
        if (static_cast<int>(feasible.size()) < k) {
            turns.push_back({});
            break;
        }
        turns.push_back(
            {format("STIR_RankOnFeasible%04d.$$$", k), feasible[static_cast<size_t>(k - 1)]});
        nf = k;
    }
    const auto ranFeasible = [&](const SubsetSummary& r) {
        for (int k = 1; k <= nf; ++k)
            if (feasible[static_cast<size_t>(k - 1)].perPeriod == r.perPeriod) return true;
        return false;
    };
    // r is the rank in the objective ranking, and it names the file, not the turn. With objective
    // patterns A, B, C and A already taken by feasibility, the turns use files 0002 and 0003; a
    // third turn finds r = 4 beyond the list and ends with an empty turn.
    int r = 0;
    for (int k = 1; k <= byObjectiveCount; ++k) {
        ++r;
        while (r <= static_cast<int>(byObjective.size()) &&
               ranFeasible(byObjective[static_cast<size_t>(r - 1)]))
            ++r;
        const std::string file = format("STIR_RankOnOBJ%04d.$$$", r);
        if (r > static_cast<int>(byObjective.size()) || !fileExists(folder, file)) {
            turns.push_back({});
            break;
        }
        turns.push_back({file, byObjective[static_cast<size_t>(r - 1)]});
    }
    return turns;
}

void applySubsetPattern(RunContext& s, const SubsetSummary& record, bool allPeriods) {
    StimuliModel& st = s.problem.stimuli;
    RhsModel& rhs = s.problem.rhs;
    const int ndv = st.NDV();
    const std::string& pattern = allPeriods ? record.allPeriods : record.perPeriod;
    for (int p = 1; p <= st.NPER; ++p)
        for (int j = 1; j <= ndv; ++j) {
            // With the all-periods pattern one character per variable serves every period;
            // otherwise the character sits at (p - 1) x NDV + j - 1. Characters other than '0',
            // and positions past the pattern's end, leave the bounds alone.
            const size_t at = static_cast<size_t>(allPeriods ? j - 1 : (p - 1) * ndv + j - 1);
            if (at >= pattern.size() || pattern[at] != '0') continue;
            if (j <= st.NWB) {
                rhs.WBLO(j, p) = rhs.WBUP(j, p) = 0;
                if (st.LOWBRATE.allocated()) st.LOWBRATE(j, p) = st.UPWBRATE(j, p) = 0;
            } else {
                rhs.DBLO(j - st.NWB, p) = rhs.DBUP(j - st.NWB, p) = 0;
            }
        }
}

}  // namespace valto
