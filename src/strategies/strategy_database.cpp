/*
 * Holds the strategies a run has simulated, drops exact repeats by hashing their values, and gives
 * each one a subset number from the registry file in the work folder. The registry's lines are
 * kept in memory per path behind a mutex and are read again when the file's identity changes. add
 * fills the database. sortAndGroup must run before the reports and lookups: writeStatistics takes
 * the worst objective from the last strategy, the ranking files read the subsets it builds, and
 * rankOf and checkDistance treat positions as ranks.
 */
#include "strategies/strategy_database.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/file_identity.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"

namespace valto {

namespace {

// A closeness or step tolerance at or below this counts as switched off.
constexpr double kOff = 0.00001;
// A step tolerance above this counts as no step limit, just like one at or below kOff.
constexpr double kNoStep = 1.0e37;

// One registry line in the order it is written: record number, per-period pattern, subset number,
// all-periods pattern.
struct RegistryLine {
    int record = 0;
    std::string perPeriod;
    int subset = 0;
    std::string allPeriods;
};

// A file that cannot be read gives an empty registry. Reading stops at the first line that lacks
// any of the four fields, and that partial line is not kept.
std::vector<RegistryLine> readRegistry(const std::string& path) {
    std::vector<RegistryLine> lines;
    std::string text;
    if (!readWholeFile(path, text)) return lines;
    Scanner in(text);
    RegistryLine l;
    while (in.readInt(l.record) && in.readWord(l.perPeriod) && in.readInt(l.subset) &&
           in.readWord(l.allPeriods))
        lines.push_back(l);
    return lines;
}

// readRegistry reads these fields back by whitespace, so the widths only align the columns.
void writeRegistryLine(File& f, const RegistryLine& l) {
    f.printf("%8d %s %5d %s\n", l.record, l.perPeriod.c_str(), l.subset, l.allPeriods.c_str());
}

// Objective formats of the statistics report, chosen by the worst objective.
enum class ObjectiveFormat { Fixed10, Fixed6, Fixed3, Exponent };

// worst is the largest objective shown. For example, 2.5e5 gives Fixed3 and 1e16 gives Exponent. A
// worst of 50 gives Fixed6 only for the subset table under the all-periods setting, and Fixed10
// otherwise.
ObjectiveFormat objectiveFormat(double worst, bool subsetTable, bool allPeriodsSetting) {
    if (worst >= 1.0e15) return ObjectiveFormat::Exponent;
    if (worst >= 100000) return ObjectiveFormat::Fixed3;
    return subsetTable && allPeriodsSetting ? ObjectiveFormat::Fixed6 : ObjectiveFormat::Fixed10;
}

// Every format is 17 characters wide, so the report's columns line up whichever one is chosen.
void writeObjective(File& f, ObjectiveFormat k, double v) {
    switch (k) {
        case ObjectiveFormat::Fixed10:
            f.printf("%17.10lf", v);
            break;
        case ObjectiveFormat::Fixed6:
            f.printf("%17.6lf", v);
            break;
        case ObjectiveFormat::Fixed3:
            f.printf("%17.3lf", v);
            break;
        case ObjectiveFormat::Exponent:
            f.printf("%17.10le", v);
            break;
    }
}

// A row of the subset ranking files: "%9s" name and the values through the line feeder.
void writeRankingRow(File& f, const StirLayout& layout, const StrategyRecord& r) {
    f.printf("%9s", r.name.c_str());
    LineFeeder feeder(f);
    // The values are written in the layout's row order with a default StirFormat.
    writeRowValues(feeder, layout, r.values, StirFormat{});
    f.printf("\n");
}

// Equal values (0 and -0 included) give equal hashes.
size_t valuesHash(const std::vector<double>& values) {
    // Seeding with the count keeps vectors of different lengths apart even when they start with
    // equal values.
    size_t h = values.size();
    for (double v : values) {
        // 0.0 and -0.0 compare equal with ==, which add uses for its full comparison, but their
        // std::hash values need not match, so both are hashed as 0.0.
        const size_t x = std::hash<double>{}(v == 0 ? 0.0 : v);
        // This mixing step uses the golden-ratio constant of the common hash_combine recipe, so
        // the order of the values changes the hash.
        h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

}  // namespace

// The per-period pattern runs period by period with each period's variables inside, so character
// p*ndv+i stands for period p+1, variable i+1. For example, nper 2 and ndv 3 with on-flags 1,0,1
// then 0,0,1 give "101001". A NaN rate reads as off because fabs(NaN) > 0 is false.
void activityPatterns(const StirLayout& layout, const std::vector<double>& values,
                      std::string& perPeriod, std::string& allPeriods) {
    const int ndv = layout.dvPerPeriod();
    perPeriod.clear();
    for (int p = 1; p <= layout.nper; ++p)
        for (int i = 1; i <= ndv; ++i)
            perPeriod += std::fabs(values[layout.index(p, i)]) > 0 ? '1' : '0';
    if (perPeriod.size() != static_cast<size_t>(layout.nper * ndv))
        errorAndEnd("Subset Code was not created, contact developer.");
    // The all-periods pattern ORs the periods together, so "101001" gives "101".
    allPeriods.assign(static_cast<size_t>(ndv), '0');
    for (int p = 0; p < layout.nper; ++p)
        for (int i = 0; i < ndv; ++i)
            if (perPeriod[static_cast<size_t>(p * ndv + i)] == '1')
                allPeriods[static_cast<size_t>(i)] = '1';
}

namespace {

// The registry's lines as last read or written, by path, with the file's identity at that
// moment. A database adds thousands of strategies, and reading the registry anew for each was
// most of the cost of ranking a long run. A file that was deleted, moved, replaced or written
// by anything else no longer matches and is read again.
struct KeptRegistry {
    FileIdentity identity;
    std::vector<RegistryLine> lines;
};

// The mutex guards the map and the kept lines, and it is held through the whole of
// registeredSubset, file writes included, so two calls on the same folder cannot interleave their
// appends.
std::mutex keptRegistriesMutex;
std::unordered_map<std::string, KeptRegistry> keptRegistries;

}  // namespace

int registeredSubset(const std::string& folder, const std::string& perPeriod,
                     const std::string& allPeriods, bool allPeriodsSetting) {
    const std::string path = joinPath(folder, kSubsetRegistry);
    std::lock_guard<std::mutex> lock(keptRegistriesMutex);
    // The first use of a path creates an entry with a default identity, which forces a read below.
    KeptRegistry& kept = keptRegistries[path];
    const FileIdentity now = fileIdentity(path);
    // A negative size clears the kept lines, so the registry counts as empty and the next line
    // appended starts it at record 1.
    if (now.size < 0) {
        kept = KeptRegistry{};
    } else if (now != kept.identity) {
        kept.lines = readRegistry(path);
        kept.identity = now;
    }
    std::vector<RegistryLine>& lines = kept.lines;
    // The file is closed before its identity is taken, so the kept identity matches the written
    // file and the next call does not read it again.
    const auto written = [&](File& f, const RegistryLine& line) {
        writeRegistryLine(f, line);
        f.close();
        kept.identity = fileIdentity(path);
    };
    // A pattern whose length differs from the registry's first line means a different layout. The
    // registry is then rewritten with this pattern alone as record 1, subset 1, and 1 is returned
    // under either setting.
    if (!lines.empty() && lines.front().perPeriod.size() != perPeriod.size()) {
        lines.assign(1, {1, perPeriod, 1, allPeriods});
        File f = openOrStop(folder, kSubsetRegistry, "wt");
        written(f, lines.front());
        return 1;
    }
    // An exact per-period match returns its existing number. sameAll keeps the subset of the last
    // line sharing the all-periods pattern, and largest keeps the highest subset number seen.
    int largest = 0, sameAll = 0;
    for (const RegistryLine& l : lines) {
        largest = std::max(largest, l.subset);
        if (l.perPeriod == perPeriod) return allPeriodsSetting ? l.subset : l.record;
        if (l.allPeriods == allPeriods) sameAll = l.subset;
    }
    // For example, take lines (1,"101001",1,"101") and (2,"010000",2,"010"). The new pattern
    // "001101" shares the all-periods "101", so it gets record 3 and subset 1. The new pattern
    // "011000" shares nothing, so it gets record 3 and subset 3.
    RegistryLine added{1, perPeriod, 1, allPeriods};
    if (!lines.empty()) {
        added.record = lines.back().record + 1;
        added.subset = sameAll != 0 ? sameAll : largest + 1;
    }
    lines.push_back(added);
    File f = openOrStop(folder, kSubsetRegistry, "at");
    written(f, added);
    return allPeriodsSetting ? added.subset : added.record;
}

StrategyDatabase::StrategyDatabase(const StirLayout& layout, int capacity,
                                   std::string registryFolder)
    : layout_(layout), capacity_(capacity), folder_(std::move(registryFolder)) {}

// A duplicate is dropped silently and the first copy is kept with its own name and objective.
// Every other check failure ends the run.
void StrategyDatabase::add(StrategyRecord record, bool allPeriodsSetting) {
    if (record.values.size() > static_cast<size_t>(kDatabaseMaxValues))
        errorAndEnd(
            format("A strategy of %zu values exceeds the %d values a strategy of the "
                   "database can hold.",
                   record.values.size(), kDatabaseMaxValues));
    // All strategies must have the length of the first one held.
    if (!strategies_.empty() && record.values.size() != strategies_.front().values.size())
        errorAndEnd(
            "The strategies in the existing database do not match with newly added "
            "strategy.");
    const size_t hash = valuesHash(record.values);
    // A hash hit alone is not proof, so the held values are scanned for an exact match. Hashes
    // that collide but differ fall through and are added.
    if (valueHashes_.count(hash) > 0)
        for (const StrategyRecord& held : strategies_)
            if (held.values == record.values) return;
    // Capacity is checked after the duplicate test, so repeating a held strategy at full capacity
    // does not end the run.
    if (count() + 1 > capacity_)
        errorAndEnd(
            "The maximum allowable number of strategies in the database has been "
            "reached.");
    // Patterns are computed only when the per-period one is empty. A caller that fills it must
    // also supply the all-periods pattern.
    if (record.perPeriodPattern.empty())
        activityPatterns(layout_, record.values, record.perPeriodPattern, record.allPeriodsPattern);
    // Each strategy that is kept touches the registry, which appends a line when its pattern is
    // new.
    record.subset = registeredSubset(folder_, record.perPeriodPattern, record.allPeriodsPattern,
                                     allPeriodsSetting);
    // The hash is inserted in step with strategies_, so the multiset describes exactly the held
    // records.
    valueHashes_.insert(hash);
    strategies_.push_back(std::move(record));
}

void StrategyDatabase::sortAndGroup(bool allPeriodsSetting) {
    const size_t n = strategies_.size();
    // An exchange sort, ascending by penalized objective, so the best strategy comes first. It is
    // not stable: for objectives 2a, 2b, 1 the result is 1, 2b, 2a.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (strategies_[j].objective < strategies_[i].objective)
                std::swap(strategies_[i], strategies_[j]);

    // Subsets are built anew from the ranked strategies at every call.
    subsets_.clear();
    feasible_ = 0;
    std::vector<double> sums;
    // The grouping key follows the setting, so subsets merge strategies across periods only under
    // the all-periods setting.
    auto patternOf = [allPeriodsSetting](const auto& r) -> const std::string& {
        return allPeriodsSetting ? r.allPeriodsPattern : r.perPeriodPattern;
    };
    // Subsets are created in the order their patterns first appear among the ranked strategies.
    // Each subset therefore takes its number from its best strategy.
    for (const StrategyRecord& r : strategies_) {
        size_t k = 0;
        while (k < subsets_.size() && patternOf(subsets_[k]) != patternOf(r)) ++k;
        if (k == subsets_.size()) {
            // This starts the subset with zero feasible strategies and a zero count; the lines
            // below fill the counts.
            subsets_.push_back({r.perPeriodPattern, r.allPeriodsPattern, 0, 0, r.subset, 0});
            sums.push_back(0);
        }
        ++subsets_[k].strategies;
        sums[k] += r.objective;
        // Only a feasible flag of exactly 1 counts.
        if (r.feasible == 1) {
            ++subsets_[k].feasible;
            ++feasible_;
        }
    }
    for (size_t k = 0; k < subsets_.size(); ++k)
        subsets_[k].averageObjective = sums[k] / subsets_[k].strategies;

    const size_t m = subsets_.size();
    // The first pass sorts the subsets by descending feasible count. The bubble passes then
    // reorder by ascending average objective, but swap only neighbours with equal feasible counts.
    // For example, subsets (2 feasible, avg 5), (3, 9), (2, 1) end as (3, 9), (2, 1), (2, 5).
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 1; j < m; ++j)
            if (subsets_[j].feasible > subsets_[i].feasible) std::swap(subsets_[i], subsets_[j]);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < m; ++i)
            if (subsets_[i].feasible == subsets_[i + 1].feasible &&
                subsets_[i].averageObjective > subsets_[i + 1].averageObjective) {
                std::swap(subsets_[i], subsets_[i + 1]);
                swapped = true;
            }
    }
    for (size_t i = 0; i + 1 < m; ++i)
        if (subsets_[i].feasible < subsets_[i + 1].feasible)
            errorAndEnd("Error occurs related to subset ranking. Contact Developer.");
}

void StrategyDatabase::writeStatistics(const std::string& path, bool subsetFiles,
                                       bool allPeriodsSetting, int reportedTotal) const {
    File f = File::open(path, "wt");
    if (!f) stopWith("Cannot open " + path + ".", 1);
    // The worst objective is the last one, which relies on sortAndGroup having run. An empty
    // database gives 0.
    const double worst = strategies_.empty() ? 0 : strategies_.back().objective;
    const ObjectiveFormat objFormat = objectiveFormat(worst, false, allPeriodsSetting);
    // The subset averages get Fixed6 under the all-periods setting, while the strategy objectives
    // stay at Fixed10 for the same magnitude.
    const ObjectiveFormat subsetFormat = objectiveFormat(worst, true, allPeriodsSetting);
    auto patternOf = [allPeriodsSetting](const auto& r) -> const char* {
        return (allPeriodsSetting ? r.allPeriodsPattern : r.perPeriodPattern).c_str();
    };

    // The total comes from the caller and can differ from count(), while the feasible total is the
    // one sortAndGroup counted.
    f.printf("Total number of strategies:%6d ", reportedTotal);
    f.printf("\nTotal number of feasible strategies:%6d ", feasible_);
    f.printf("\n\nStrategy with nonzero pumping block indices: ");
    f.printf("\n\t              (tens)   1         2");
    f.printf("\n               12345678901234567890");
    if (!strategies_.empty()) {
        // The best and worst lines appear only when some strategy is held.
        f.printf("\nBest strategy: %s, OBJ(with penalty):", patternOf(strategies_.front()));
        writeObjective(f, objFormat, strategies_.front().objective);
        f.printf("\nWorst strategy:%s, OBJ(with penalty):", patternOf(strategies_.back()));
        writeObjective(f, objFormat, strategies_.back().objective);
    }

    f.printf("\n\nRanked subsets having the most feasible strategies:");
    f.printf("\n           total      No. of");
    if (allPeriodsSetting)
        f.printf("\nSubset#  strategies  feasible       Avg. OBJ       Subset");
    else
        f.printf("\nSubset#  strategies  feasible       Avg. OBJ              Subset");
    for (const SubsetRecord& k : subsets_) {
        f.printf("\n%5d %7d %12d ", k.subset, k.strategies, k.feasible);
        writeObjective(f, subsetFormat, k.averageObjective);
        if (allPeriodsSetting)
            f.printf("  %s", patternOf(k));
        else
            f.printf("     %s", patternOf(k));
    }

    f.printf("\n\nRanked strategies having the best objective function value:");
    if (allPeriodsSetting)
        f.printf("\nRank Subset#   Sim#   OBJ(with penalty)          Subset");
    else
        f.printf("\nRank Subset#   Sim#      OBJ(with penalty)          Subset");
    int rank = 0;
    for (const StrategyRecord& r : strategies_) {
        // The record's name fills the Sim# column.
        f.printf("\n%4d%6d %8s ", ++rank, r.subset, r.name.c_str());
        writeObjective(f, objFormat, r.objective);
        f.printf("      %s", patternOf(r));
    }

    f.printf("\n\nRanked strategiess on OBJ with more details:");
    f.printf(
        "\nRank Subset#    OBJ(with penalty)           Subset            detailed "
        "Strategy-->");
    f.printf("\n%30s      (tens)   1         2", "");
    f.printf("\n%30s      12345678901234567890", "");
    rank = 0;
    const int ndv = layout_.dvPerPeriod();
    for (const StrategyRecord& r : strategies_) {
        f.printf("\n%4d%6d ", ++rank, r.subset);
        writeObjective(f, objFormat, r.objective);
        f.printf("        %s", patternOf(r));
        // A new LineFeeder for each strategy calls forcedFeed once per period before writing that
        // period's values.
        LineFeeder feeder(f);
        for (int p = 1; p <= layout_.nper; ++p) {
            feeder.forcedFeed();
            for (int i = 1; i <= ndv; ++i) feeder.value(r.values[layout_.index(p, i)], {});
        }
    }
    // The report is closed before any ranking file is opened.
    f.close();

    if (subsetFiles) {
        writeFeasibleRanking();
        writeObjectiveRanking();
    }
}

// One file is written per subset, in the feasible ranking of subsets_, numbered from 0001. Each
// file lists the held strategies whose subset number matches, in objective order. The summary
// gives the file number, subset, patterns and rows written. With no subsets, only an empty summary
// is written.
void StrategyDatabase::writeFeasibleRanking() const {
    File summary = openOrStop(folder_, "STIR_RankOnFeasible_sum.$$$", "wt");
    int number = 0;
    for (const SubsetRecord& k : subsets_) {
        File f = openOrStop(folder_, format("STIR_RankOnFeasible%04d.$$$", ++number), "wt");
        int written = 0;
        for (const StrategyRecord& r : strategies_)
            if (r.subset == k.subset) {
                writeRankingRow(f, layout_, r);
                ++written;
            }
        f.close();
        summary.printf("%10d %10d %s %s %10d\n", number, k.subset, k.perPeriodPattern.c_str(),
                       k.allPeriodsPattern.c_str(), written);
    }
    summary.close();
}

// The objective ranking groups strategies by subset in the order each subset first appears among
// the ranked strategies. printed makes sure each strategy is written once. For example, subsets 3,
// 1, 3, 2 by rank put positions 1 and 3 in file 0001, position 2 in 0002 and position 4 in 0003.
void StrategyDatabase::writeObjectiveRanking() const {
    File summary = openOrStop(folder_, "STIR_RankOnOBJ_sum.$$$", "wt");
    std::vector<bool> printed(strategies_.size(), false);  // "StrategiesRankOnOBJPrinted"
    int number = 0;
    for (size_t i = 0; i < strategies_.size(); ++i) {
        const StrategyRecord& first = strategies_[i];
        // The walk stops at the first record with an empty per-period pattern, so later records
        // appear in no file.
        if (first.perPeriodPattern.empty()) break;
        if (printed[i]) continue;
        File f = openOrStop(folder_, format("STIR_RankOnOBJ%04d.$$$", ++number), "wt");
        int written = 0;
        for (size_t j = i; j < strategies_.size(); ++j)
            if (!printed[j] && strategies_[j].subset == first.subset) {
                writeRankingRow(f, layout_, strategies_[j]);
                printed[j] = true;
                ++written;
            }
        f.close();
        summary.printf("%10d %10d %s %s %d\n", number, first.subset, first.perPeriodPattern.c_str(),
                       first.allPeriodsPattern.c_str(), written);
    }
    summary.close();
}

int StrategyDatabase::rankOf(double x) const {
    // Both sides are rounded to float, so objectives equal in single precision are not larger. For
    // example, with objectives 1, 2, 3 and x = 2, the first larger one is at position 3, which is
    // returned.
    const float fx = static_cast<float>(x);
    for (size_t i = 0; i < strategies_.size(); ++i)
        if (static_cast<float>(strategies_[i].objective) > fx) return static_cast<int>(i) + 1;
    return 1;
}

Distance StrategyDatabase::checkDistance(const std::vector<double>& candidate, DistanceTolerances t,
                                         int ntop, double worstPercentage,
                                         bool tabuGeneration) const {
    // t is a copy, so taking absolute values leaves the caller's tolerances unchanged.
    for (double* v :
         {&t.c5, &t.m5, &t.c1, &t.m1, &t.c3, &t.m3, &t.dc5, &t.dm5, &t.dc1, &t.dm1, &t.dc3, &t.dm3})
        *v = std::fabs(*v);
    auto noStep = [](double m) { return m <= kOff || m > kNoStep; };
    int worst = static_cast<int>(worstPercentage);
    // A group is switched off when both of its closeness tolerances are at or below kOff and
    // neither step tolerance sets a limit. Switching off the top or bottom group zeroes its size.
    if (t.c1 <= kOff && t.dc1 <= kOff && noStep(t.m1) && noStep(t.dm1)) ntop = 0;
    if (t.c3 <= kOff && t.dc3 <= kOff && noStep(t.m3) && noStep(t.dm3)) worst = 0;
    const bool middleOn = t.c5 > kOff || t.dc5 > kOff || !noStep(t.m5) || !noStep(t.dm5);
    // With every group off, no strategy is compared.
    if (ntop == 0 && worst == 0 && !middleOn) return Distance::NotClose;

    const int ndv = layout_.dvPerPeriod();
    // Per-period variables from this index on are diversion blocks and use the dc/dm tolerances.
    const int firstDiversion = layout_.wells + layout_.diversions + layout_.pumpingBlocks + 1;
    const int n = count();
    bool compared = false, reachable = false;
    for (int i = 1; i <= n; ++i) {
        double c, m, dc, dm;
        // The top ntop ranks get their own tolerances only when tabuGeneration is set; otherwise
        // they fall into the middle or bottom group.
        if (i <= ntop && tabuGeneration) {
            c = t.c1, m = t.m1, dc = t.dc1, dm = t.dm1;
        } else if (worst == 0 || n * (1 - worst / 100.0) > i) {
            if (!middleOn) continue;
            c = t.c5, m = t.m5, dc = t.dc5, dm = t.dm5;
        } else {
            c = t.c3, m = t.m3, dc = t.dc3, dm = t.dm3;
        }
        // A chosen group whose closeness tolerance is exactly zero ends the check with NotClose at
        // once, without looking at later strategies.
        if (c == 0) return Distance::NotClose;
        compared = true;
        const StrategyRecord& r = strategies_[static_cast<size_t>(i - 1)];
        bool close = true, reach = true;
        for (int p = 1; p <= layout_.nper; ++p)
            for (int k = 1; k <= ndv; ++k) {
                const double held = r.values[layout_.index(p, k)];
                // The candidate is read as one contiguous block per period, while held values go
                // through layout_.index.
                const double cand = candidate[static_cast<size_t>((p - 1) * ndv + k - 1)];
                // The difference is compared in single precision.
                const float d = static_cast<float>(std::fabs(held - cand));
                const bool diversion = k >= firstDiversion;
                // The candidate is close only if every difference is within its closeness
                // tolerance.
                if (d > (diversion ? dc : c)) close = false;
                // The step test of diversion blocks runs the other way; with the zero tolerances
                // simulated annealing passes for diversions it always holds.
                if (diversion ? !(d >= dm) : d > m) reach = false;
            }
        // The first close strategy ends the check with TooClose.
        if (close) return Distance::TooClose;
        if (reach) reachable = true;
    }
    // This also ends the run when the database is empty, or when every position falls in a
    // switched-off middle group.
    if (!compared)
        errorAndEnd(
            "The optimization problem has been defined too tightly or inputs are "
            "contradicting. Check those inputs that control decision variables or the "
            "development of a new strategy (GA/SA/TS input parameters).");
    // BeyondReach means no compared strategy had all of its step tests hold.
    return reachable ? Distance::NotClose : Distance::BeyondReach;
}

}  // namespace valto
