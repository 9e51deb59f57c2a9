/*
 * Evaluates the strategy rows of a STIR file, ranks them by penalized objective and derives the
 * files the later steps read. evaluateAndRank reads each row with StirReader, scores it with
 * evaluateStrategy, writes an objective list, then (for ranking kinds) orders the entries with
 * exchangeSort, writes STIR_ranked_ObjList.$$$ and STIR_ranked.$$$ in rank order and can load
 * those back into strategy databases for a statistics report. findBestSimulation tracks the lowest
 * penalized value in an EvaluationState-driven scan, selectElites and appendElites move the top
 * ranked rows back into STIR.$$$, and runStirEvaluationSequence chains scaling, best search,
 * ranking of STIR.OUT and the final SIM.OUT report.
 */
#include "strategies/stir_evaluation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "input/problem.h"
#include "input/run_context.h"
#include "results/reports.h"
#include "strategies/strategy_database.h"

namespace valto {

namespace {

// The campaign STIR file: findBestSimulation reads it outside mode 4, selectElites ranks it and
// appendElites appends to it.
constexpr const char* kCampaignStir = "STIR.$$$";

std::string pathIn(const std::string& folder, const std::string& name) {
    return joinPath(folder, name);
}

File createOrStop(const std::string& folder, const std::string& name, const char* mode) {
    return openOrStop(folder, name, mode);
}

// Reads an objective list with names: name, objective, flag per line.
std::vector<ObjectiveEntry> readObjectiveList(const std::string& path, int rows,
                                              const char* failure) {
    std::string text;
    if (!readWholeFile(path, text)) stopWith("Cannot open " + path + ".", 1);
    Scanner in(text);
    std::vector<ObjectiveEntry> entries;
    // Exactly `rows` entries are read; positions are numbered 1..rows in read order, not taken
    // from the file, and a short or unparsable entry ends the run with the caller's message.
    for (int k = 1; k <= rows; ++k) {
        ObjectiveEntry e;
        e.position = k;
        if (!in.readWord(e.name) || !in.readDouble(e.objective) || !in.readInt(e.feasible))
            errorAndEnd(failure);
        entries.push_back(std::move(e));
    }
    return entries;
}

// STIR_ranked_ObjList.$$$ and STIR_ranked.$$$ in rank order. `all` holds the STIR file's rows
// in file order (ranked entries point into it by position) when the caller has read them.
void writeRankedFiles(const RankRequest& r, const StirLayout& layout, bool named,
                      const std::vector<ObjectiveEntry>& ranked, std::vector<StirRow> all) {
    File list = createOrStop(r.folder, kRankedObjectiveList, "wt");
    File rows = createOrStop(r.folder, kRankedStir, "wt");
    const StirFormat f;
    // When the caller kept no rows (kind 6 reads a stored objective list instead), the STIR file
    // is read again in file order so that positions index it.
    if (all.empty()) {
        StirReader reader(pathIn(r.folder, r.stirFile), layout, named);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row) all.push_back(row);
    }
    for (const ObjectiveEntry& e : ranked) {
        // Positions are 1-based into `all`: with 5 rows, an entry at position 6 ends the run.
        if (e.position < 1 || e.position > static_cast<int>(all.size())) {
            if (named)
                errorAndEnd(
                    "Error occurs evaluating an sorting objective values while "
                    "evaluating the STIR file. Check this file");
            errorAndEnd(
                "Error occurs evaluating the STIR file while ranking the strategies. "
                "Check this file");
        }
        const StirRow& source = all[static_cast<size_t>(e.position - 1)];
        // In named mode the list line takes the entry's name and the row line the STIR row's own
        // name.
        if (named) {
            list.printf("%6s ", e.name.c_str());
            rows.printf("%6s ", source.name.c_str());
        } else {
            list.printf("%6d ", e.position);
            rows.printf("%6d ", e.position);
        }
        list.printf(" %*.*lg ", f.width, f.precision, e.objective);
        list.printf("%7d\n", e.feasible);
        // Long rows are split as in STIR.OUT, each period starting on a new line.
        LineFeeder feeder(rows);
        writeRowValues(feeder, layout, source.values, f);
        // The blank line separates one ranked row from the next.
        rows.printf("\n\n");
    }
    list.close();
    rows.close();
}

// Fills the scratch database (and the run database) from the ranked files and writes the
// statistics report.
void fillDatabases(const RankRequest& r, const StirLayout& layout, int n) {
    StrategyDatabase scratch(layout, n, r.folder);
    const char* failure =
        "Error occurs while reading STIR_ranked.$$$ for statistical analysis of generated "
        "simulations.";
    // Both ranked files were written in the same rank order, so the k-th list entry pairs with the
    // k-th row of STIR_ranked.$$$.
    const std::vector<ObjectiveEntry> list =
        readObjectiveList(pathIn(r.folder, kRankedObjectiveList), n, failure);
    // Read as named: in unnamed mode the ranked rows carry their position number in the name
    // column, which then becomes the record name.
    StirReader reader(pathIn(r.folder, kRankedStir), layout, true);
    StirRow row;
    for (int k = 1; k <= n; ++k) {
        if (reader.next(row) != StirReader::Next::Row) stopWith(failure, -1);
        StrategyRecord record;
        record.name = list[static_cast<size_t>(k - 1)].name;
        record.objective = list[static_cast<size_t>(k - 1)].objective;
        // Any flag other than 1 counts as infeasible.
        record.feasible = list[static_cast<size_t>(k - 1)].feasible == 1 ? 1 : 0;
        record.position = k;
        record.values = row.values;
        activityPatterns(layout, record.values, record.perPeriodPattern, record.allPeriodsPattern);
        // The run database gets its copy before the record is moved into the scratch database.
        if (r.runDatabase) r.runDatabase->add(record, r.allPeriodsSetting);
        scratch.add(std::move(record), r.allPeriodsSetting);
    }
    // An empty statistics file name falls back to the default report name.
    const std::string stats = r.statisticsFile.empty() ? kDefaultStatisticsFile : r.statisticsFile;
    // Both databases are sorted and grouped before the statistics are written from the scratch
    // one.
    scratch.sortAndGroup(r.allPeriodsSetting);
    if (r.runDatabase) r.runDatabase->sortAndGroup(r.allPeriodsSetting);
    scratch.writeStatistics(pathIn(r.folder, stats), r.subsetFiles, r.allPeriodsSetting, n);
}

}  // namespace

void exchangeSort(std::vector<ObjectiveEntry>& entries) {
    // Without equal objectives the exchange sort's order is the sorted order, which a run of
    // thousands of strategies reaches far sooner; ties keep the exchange sort's own order.
    std::vector<ObjectiveEntry> sorted = entries;
    const auto less = [](const ObjectiveEntry& a, const ObjectiveEntry& b) {
        return a.objective < b.objective;
    };
    // A NaN objective sends the entries to the exchange sort, since std::sort needs an ordering
    // that NaN breaks.
    bool distinct = std::none_of(sorted.begin(), sorted.end(),
                                 [](const ObjectiveEntry& e) { return std::isnan(e.objective); });
    if (distinct) {
        std::sort(sorted.begin(), sorted.end(), less);
        // After sorting, equal neighbours mean a tie somewhere in the list.
        distinct = std::adjacent_find(sorted.begin(), sorted.end(),
                                      [](const ObjectiveEntry& a, const ObjectiveEntry& b) {
                                          return a.objective == b.objective;
                                      }) == sorted.end();
    }
    if (distinct) {
        entries = std::move(sorted);
        return;
    }
    // The exchange sort itself, on (objective, index) pairs: the same swaps as on the entries,
    // without moving names in the inner loop.
    std::vector<std::pair<double, size_t>> keys(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) keys[i] = {entries[i].objective, i};
    // For each i the scan carries the smallest value seen so far in `held`, swapping it with any
    // smaller key, so keys[i] ends as the minimum of i..end. Example [2a, 2b, 1]: at i = 0, 2b <
    // 2a fails, 1 < 2a swaps, giving [1, 2b, 2a], so tied entries can change order.
    for (size_t i = 0; i < keys.size(); ++i) {
        std::pair<double, size_t> held = keys[i];
        for (size_t j = i + 1; j < keys.size(); ++j)
            if (keys[j].first < held.first) std::swap(held, keys[j]);
        keys[i] = held;
    }
    std::vector<ObjectiveEntry> ordered;
    ordered.reserve(entries.size());
    // Each original index appears once in keys, so every entry is moved exactly once.
    for (const auto& k : keys) ordered.push_back(std::move(entries[k.second]));
    entries = std::move(ordered);
}

int evaluateAndRank(const ProblemModel& problem, EvaluationState& e, const RankRequest& r) {
    const StirLayout layout = stirLayout(problem);
    // Kinds 1, 2 and 6 carry row names; kinds 2, 4 and 6 produce ranked files. Kind 6 reuses a
    // stored list of r.rows entries instead of evaluating.
    const bool named = r.kind == 1 || r.kind == 2 || r.kind == 6;
    const bool ranked = r.kind == 2 || r.kind == 4 || r.kind == 6;
    std::vector<ObjectiveEntry> entries;
    std::vector<StirRow> rows;
    if (r.kind == 6) {
        entries = readObjectiveList(pathIn(r.folder, r.objectiveList), r.rows,
                                    "Error occurs evaluating an sorting objective values while "
                                    "evaluating the STIR file. Check this file");
    } else {
        // The old objective list is removed before it is written again from scratch.
        deleteFile(r.folder, r.objectiveList);
        File list = createOrStop(r.folder, r.objectiveList, "wt");
        StirReader reader(pathIn(r.folder, r.stirFile), layout, named);
        StirRow row;
        // Positions count rows from 1 in file order; a row cut short ends the run.
        for (int position = 1;; ++position) {
            const StirReader::Next next = reader.next(row);
            if (next == StirReader::Next::End) break;
            if (next == StirReader::Next::Short) {
                if (named)
                    errorAndEnd(
                        format("Error occurs while reading %s in STIR file for "
                               "determining obj. values",
                               row.name.c_str()));
                errorAndEnd("Error occurs while evaluating the STIR file. Check this file");
            }
            if (named) list.printf("%6s ", row.name.c_str());
            Evaluation v = evaluateStrategy(problem, e, row.values, ValueSource::StirRow,
                                            e.penaltyCoefficient);
            // Realization terms are only added for named rows.
            if (named) addRealizationTerm(e, row.name, v);
            const int feasible = v.feasibility == kFeasible ? 1 : 0;
            list.printf(" %*.*lg ", kStirWidth, kStirPrecision, v.penalized);
            list.printf("%5d\n", feasible);
            entries.push_back({position, row.name, v.penalized, feasible});
            // Rows are kept only when ranking, so writeRankedFiles need not read the file a second
            // time.
            if (ranked) rows.push_back(row);
        }
        list.close();
    }
    const int n = static_cast<int>(entries.size());
    // Unranked kinds stop after the objective list and return the number of rows evaluated.
    if (!ranked) return n;
    exchangeSort(entries);
    writeRankedFiles(r, layout, named, entries, std::move(rows));
    if (r.statistics) fillDatabases(r, layout, n);
    return n;
}

int findBestSimulation(const ProblemModel& problem, EvaluationState& e, const BestRequest& r,
                       BestSimulation& best) {
    const StirLayout layout = stirLayout(problem);
    std::string file = kCampaignStir;
    int n = r.nsims;
    // In mode 3 without a restart, a best already started is carried over, so it holds the best
    // across successive calls.
    const bool keep = r.mode == 3 && best.started && !r.restartMode3;
    // A mode 3 restart counts the rows actually present; otherwise the caller's row count is used.
    if (r.mode == 3)
        n = r.restartMode3 ? countStirRows(pathIn(r.folder, file), layout, true) : r.rows;
    if (r.mode == 4) {
        file = "STIR.001";
        const int count = countStirRows(pathIn(r.folder, file), layout, true);
        // Outside operation 3 at least n1 rows are read, so a STIR.001 shorter than n1 reaches a
        // missing row.
        n = r.operation == 3 ? count : std::max(r.n1, count);
    }
    if (!keep) best = BestSimulation{};
    best.started = true;

    StirReader reader(pathIn(r.folder, file), layout, true);
    StirRow row;
    int feasible = 0;
    for (int j = 1; j <= n; ++j) {
        // A missing row counts as a row that cannot be read.
        if (reader.next(row) != StirReader::Next::Row) {
            // Without strict checking the scan stops early and returns the feasible count so far.
            if (!r.strict) return feasible;
            stopWith(
                "The total number of simulations defined in STIMULI.DAT file is larger "
                "than the number of simulations in STIR.$$$",
                -1);
        }
        Evaluation v =
            evaluateStrategy(problem, e, row.values, ValueSource::StirRow, e.penaltyCoefficient);
        addRealizationTerm(e, row.name, v);
        if (v.feasibility == kFeasible) ++feasible;
        // Only a strictly lower value replaces the best, so of equal values the earlier row stays.
        if (v.penalized < best.best) {
            best.best = v.penalized;
            best.position = j;
            best.rates.clear();
            // Only the first dvPerPeriod values of each period are kept, period by period.
            for (int p = 1; p <= layout.nper; ++p)
                for (int i = 1; i <= layout.dvPerPeriod(); ++i)
                    best.rates.push_back(row.values[layout.index(p, i)]);
            // The pure objective is stored only for operations 2 and 3.
            if (r.operation == 2 || r.operation == 3) best.pureObjective = v.objective;
        }
        // The worst value is tracked over every row read, not only improving ones.
        best.worst = std::max(best.worst, v.penalized);
    }
    return feasible;
}

void selectElites(const ProblemModel& problem, EvaluationState& e, const std::string& folder,
                  int generation, int nelite) {
    if (nelite <= 0) return;
    const StirLayout layout = stirLayout(problem);
    // From the second generation STIR.$$$ is ranked again; in generation 1 the ranked files
    // already present are used.
    if (generation > 1) {
        RankRequest r;
        r.folder = folder;
        r.stirFile = kCampaignStir;
        r.kind = 2;
        r.objectiveList = "STIR_OBJ_temp.$$$";
        evaluateAndRank(problem, e, r);
    }
    File rows = createOrStop(folder, kElites, "wt");
    StirReader reader(pathIn(folder, kRankedStir), layout, true);
    StirRow row;
    const int nv = layout.valuesPerPeriod();
    for (int k = 1; k <= nelite; ++k) {
        if (reader.next(row) != StirReader::Next::Row)
            stopWith("Error while reading STIR file", 0, Icon::Warning, kWarningCaption);
        rows.printf("%12s", row.name.c_str());
        for (int p = 1; p <= layout.nper; ++p) {
            // Later periods start with a 12-wide blank field so their values line up under the
            // first period.
            if (p > 1) rows.printf("%12s", "     ");
            for (int i = 1; i <= nv; ++i)
                rows.printf("%*.*lg ", kStirWidth, kStirPrecision, row.values[layout.index(p, i)]);
            rows.printf("\n");
        }
    }
    rows.close();
    // The first nelite ranked objectives match the elite rows just written, since both files are
    // in rank order.
    const std::vector<ObjectiveEntry> list =
        readObjectiveList(pathIn(folder, kRankedObjectiveList), nelite,
                          "Error occurs while reading STIR_ELITES.$$$ file in generation 1.");
    File objectives = createOrStop(folder, kEliteObjectives, "wt");
    for (const ObjectiveEntry& entry : list)
        objectives.printf("%12s%26.15e%5d\n", entry.name.c_str(), entry.objective, entry.feasible);
    objectives.close();
}

void appendElites(const StirLayout& layout, const std::string& folder,
                  const std::string& objectiveFile) {
    // Without an elites file nothing is appended and the objective file is left as it is.
    if (!fileExists(folder, kElites)) return;
    // The elite rows are appended with the wider field of the elite appender.
    File out = createOrStop(folder, kCampaignStir, "at");
    StirReader reader(pathIn(folder, kElites), layout, true);
    StirRow row;
    const StirFormat wide{20, kStirPrecision};
    LineFeeder feeder(out);
    while (reader.next(row) == StirReader::Next::Row) {
        out.printf("%6s   \n", row.name.c_str());
        for (int p = 1; p <= layout.nper; ++p) {
            // Each period restarts the line feeder so it begins on a fresh line.
            feeder.restart();
            for (int i = 1; i <= layout.valuesPerPeriod(); ++i)
                feeder.value(row.values[layout.index(p, i)], wide);
            // Periods are separated by newlines; the one after the loop ends the row's last
            // period.
            if (p < layout.nper) out.printf("\n");
        }
        out.printf("\n");
    }
    out.close();
    // The elite objectives are appended to the objective list, which is then copied to the GA
    // temporary list.
    appendStirFile(pathIn(folder, objectiveFile), pathIn(folder, kEliteObjectives), 1, folder);
    copyFile(folder, objectiveFile, folder, "STIR_OBJList_GASimulation_temp.$$$");
}

void rankStirOut(const ProblemModel& problem, EvaluationState& e, const std::string& folder,
                 bool subsetFiles, bool allPeriods) {
    // Kind 2 is both named and ranked; with statistics on, the ranked files are also loaded into
    // databases before being copied to the STIR_RANK names.
    RankRequest rank;
    rank.folder = folder;
    rank.stirFile = kStirOut;
    rank.kind = 2;
    rank.objectiveList = "STIR_OBJ.OUT";
    rank.statistics = true;
    rank.statisticsFile = "STIR_STAT.OUT";
    rank.subsetFiles = subsetFiles;
    rank.allPeriodsSetting = allPeriods;
    evaluateAndRank(problem, e, rank);
    copyFile(folder, kRankedStir, folder, "STIR_RANK.OUT");
    copyFile(folder, kRankedObjectiveList, folder, "STIR_RANK_OBJ.OUT");
}

void runStirEvaluationSequence(RunContext& s) {
    const ProblemModel& problem = s.problem;
    const std::string& work = s.folders.work;
    EvaluationState e;
    e.penaltyCoefficient = problem.master.penaltyCoefficient;
    e.inSubset = s.inSubset;

    // The objective scale is set from STIR.$$$ before any row is evaluated with it.
    setObjectiveScale(problem, e, pathIn(work, kCampaignStir));
    BestRequest bestRequest;
    bestRequest.folder = work;
    bestRequest.mode = 1;
    bestRequest.operation = s.problem.stimuli.OP;
    bestRequest.nsims = problem.stimuli.NSIMS;
    BestSimulation best;
    findBestSimulation(problem, e, bestRequest, best);

    // STIR.OUT is a copy of the campaign file so that the ranking works on it, not on STIR.$$$.
    copyFile(work, kCampaignStir, work, kStirOut);
    rankStirOut(problem, e, work);

    // The best row of STIR.$$$, evaluated again so that the objective values are its own.
    const StirLayout layout = stirLayout(problem);
    StirReader reader(pathIn(work, kCampaignStir), layout, true);
    StirRow row;
    // The reader advances to the best row; with position 0 no row is read.
    for (int j = 1; j <= best.position; ++j)
        if (reader.next(row) != StirReader::Next::Row)
            errorAndEnd("Error while reading STIR.$$$ while determining the best simulation.");
    // When no row became the best, an all-zero row of the full row length is evaluated instead.
    if (best.position == 0) row.values.assign(static_cast<size_t>(layout.valuesPerRow()), 0.0);
    const Evaluation v =
        evaluateStrategy(problem, e, row.values, ValueSource::StirRow, e.penaltyCoefficient);
    const ResultModel results =
        resultModel(s, row.values, v.feasibility, v.penalized, v.objectiveValues);
    // OPT.OUT is written, copied to SIM.OUT, shown, and then removed, leaving SIM.OUT as the
    // report.
    writeOptOut(results, work);
    copyFile(work, "OPT.OUT", work, "SIM.OUT");
    s.ui().showFile(pathIn(work, "SIM.OUT"));
    deleteFile(work, "OPT.OUT");
}

}  // namespace valto
