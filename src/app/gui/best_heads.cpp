/*
 * Picks the best strategy of the newest objective list and looks for a head file whose heads match
 * the ones that strategy's STIR row recorded. findBestStrategy chooses a line from STIR_OBJ.OUT
 * and then reads the row of that name from the STIR.OUT beside it. recordedHead indexes into that
 * row. headsAreOf compares the row's heads with saved heads at each head control location and
 * period. mapHeads chains these steps: it gathers candidate head files, kept "Best Strategy"
 * copies before the work and data folders' files, returns the first that passes, and otherwise
 * explains in its note why none does.
 */
#include "app/gui/best_heads.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/folders.h"
#include "core/format.h"
#include "strategies/objective.h"

namespace valto {

namespace {

namespace fs = std::filesystem;

// The folders a run leaves its objective list in: the work folder and the result folders.
std::vector<std::string> resultFolders(const std::string& work) {
    std::vector<std::string> folders{work};
    // The work folder comes first and OP0 to OP4 follow, six folders in all, and this order
    // settles ties in newestObjectiveList.
    for (int op = 0; op <= 4; ++op) folders.push_back(joinPath(work, format("OP%d", op)));
    return folders;
}

// The newest STIR_OBJ.OUT that has a STIR.OUT beside it (the work folder on a tie).
std::string newestObjectiveList(const std::string& work) {
    std::string newest;
    fs::file_time_type newestTime{};
    for (const std::string& folder : resultFolders(work)) {
        if (!fileExists(folder, "STIR_OBJ.OUT") || !fileExists(folder, "STIR.OUT")) continue;
        std::error_code ec;
        const std::string path = joinPath(folder, "STIR_OBJ.OUT");
        const fs::file_time_type time = fs::last_write_time(path, ec);
        if (ec) continue;
        // The first usable list is always taken, and after that only a strictly newer time
        // replaces it, so on equal times the folder met first, the work folder, stays.
        if (newest.empty() || time > newestTime) {
            newest = path;
            newestTime = time;
        }
    }
    return newest;
}

bool sameHead(double saved, double recorded) {
    // The tolerance is relative to the recorded head, with a floor of 1. A recorded 250.0 allows a
    // difference up to 0.0025, while a recorded 0.3 allows only 1e-5.
    return std::fabs(saved - recorded) <= 1e-5 * std::max(1.0, std::fabs(recorded));
}

}  // namespace

bool findBestStrategy(const std::string& work, const StirLayout& layout, BestStrategy& best,
                      std::string& why) {
    const std::string list = newestObjectiveList(work);
    if (list.empty()) {
        why =
            "No best strategy is known: no STIR_OBJ.OUT with its STIR.OUT in the work folder "
            "or its result folders (a run that computes objectives writes them).";
        return false;
    }
    std::ifstream in(list);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        double objective = 0;
        int feasibility = 0;
        // Lines that do not parse as a name, a number and an integer, such as a header, are
        // skipped.
        if (!(fields >> name >> objective >> feasibility)) continue;
        const bool feasible = feasibility == kFeasible;
        // Feasible before infeasible, then the smaller objective; the first of equals.
        if (found && (best.feasible && !feasible)) continue;
        // With equal feasibility only a strictly smaller objective replaces the best, so the first
        // of equals stays. For rows (A 5 feasible), (B 3 infeasible), (C 5 feasible), A is kept: B
        // loses on feasibility and C only ties.
        if (found && best.feasible == feasible && objective >= best.objective) continue;
        best.name = name;
        best.objective = objective;
        best.feasible = feasible;
        found = true;
    }
    if (!found) {
        why = list + " lists no strategy.";
        return false;
    }
    best.objectiveList = list;
    best.simulation = strategyKey(best.name);
    // The row comes from the STIR.OUT in the folder of the chosen list; newestObjectiveList
    // accepted that folder only if this file exists there.
    const std::string stir = joinPath(fs::path(list).parent_path().string(), "STIR.OUT");
    // A reader that throws falls through to the same "no readable row" reason as a name that no
    // row carries.
    try {
        StirReader reader(stir, layout, true);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row) {
            // The first row with the best name is taken and its values are moved into best.
            if (row.name != best.name) continue;
            best.values = std::move(row.values);
            return true;
        }
    } catch (const std::exception&) {
    }
    why = format("The best strategy %s of %s has no readable row in %s.", best.name.c_str(),
                 list.c_str(), stir.c_str());
    return false;
}

double recordedHead(const HeadMapProblem& problem, const BestStrategy& best, size_t location,
                    int period) {
    // The row holds NPER x NV values; svIndex gives the position of the period's first head, and
    // the location is an offset from it. An index past the row gives NaN, which headsAreOf treats
    // as not comparable.
    const size_t k = problem.stirLayout.svIndex(period, SvKind::Head) + location;
    return k < best.values.size() ? best.values[k] : std::nan("");
}

bool headsAreOf(const SavedHeads& heads, const HeadMapProblem& problem, const BestStrategy& best) {
    int compared = 0;
    for (size_t i = 0; i < problem.headLocations.size(); ++i) {
        const MapCell& c = problem.headLocations[i].cell;
        for (int period = 1; period <= problem.nper; ++period) {
            const HeadLayer* layer = heads.find(period, c.layer);
            const double recorded = recordedHead(problem, best, i, period);
            // A location is skipped, rather than failing the match, when its layer was not saved,
            // when its cell lies past the saved grid, or when its recorded head is missing.
            if (!layer || c.row > layer->nrow || c.column > layer->ncol || std::isnan(recorded))
                continue;
            // A single differing head rejects the whole file.
            if (!sameHead(layer->at(c.row, c.column), recorded)) return false;
            ++compared;
        }
    }
    // A file in which nothing could be compared is not accepted, so a match needs at least one
    // head that agrees.
    return compared > 0;
}

MapHeads mapHeads(const HeadMapProblem& problem, const Folders& folders) {
    MapHeads shown;
    // This note is set before any search; later branches either replace it or keep it and prepend
    // to it.
    if (problem.binaryFiles.empty()) {
        shown.note =
            "The model saves no heads: list a DATA(BINARY) file in data table 2 of STIMULI.DAT "
            "and save heads to its unit in the output control file.";
    }
    std::string why;
    shown.haveBest = findBestStrategy(folders.work, problem.stirLayout, shown.best, why);

    // The head files that may hold the best strategy's heads, the kept ones first.
    std::vector<std::string> kept, last;
    // For each binary file name, each result folder's "Best Strategy" subfolder adds a kept
    // candidate. The work folder and then the data folder add last candidates.
    for (const std::string& name : problem.binaryFiles) {
        for (const std::string& folder : resultFolders(folders.work)) {
            const std::string best = joinPath(folder, "Best Strategy");
            if (fileExists(best, name)) kept.push_back(joinPath(best, name));
        }
        for (const std::string* folder : {&folders.work, &folders.data})
            if (fileExists(*folder, name)) last.push_back(joinPath(*folder, name));
    }
    std::vector<std::string> unreadable;
    // Reads one head file and records its error text when it yields no layers; every such text is
    // appended to the note at the end.
    auto read = [&](const std::string& path) {
        std::string error;
        SavedHeads heads = readSavedHeads(path, error);
        if (heads.layers.empty()) unreadable.push_back(error);
        return heads;
    };

    if (!shown.haveBest) {
        // No best strategy to show: the last simulation's heads, said to be so.
        for (const std::string& path : last) {
            SavedHeads heads = read(path);
            if (heads.layers.empty()) continue;
            shown.heads = std::move(heads);
            shown.source = path;
            // This replaces any earlier note, including the one about no binary files.
            shown.note = why + " Shown: the heads of the last simulation, " + path + ".";
            return shown;
        }
        // When no last file could be read, the note about no binary files stays if it was set;
        // otherwise the note is findBestStrategy's reason.
        if (shown.note.empty()) shown.note = why;
        for (const std::string& e : unreadable) shown.note += "\n" + e;
        return shown;
    }

    const BestStrategy& best = shown.best;
    const std::string which =
        format("the best strategy (simulation %s, objective %.8g, %s)", best.simulation.c_str(),
               best.objective, best.feasible ? "feasible" : "infeasible");
    const bool checkable = !problem.headLocations.empty();
    // Kept files are tried before last ones, so a matching kept copy wins over a matching
    // data-folder file.
    for (const std::vector<std::string>* files : {&kept, &last}) {
        for (const std::string& path : *files) {
            SavedHeads heads = read(path);
            if (heads.layers.empty()) continue;
            // Without head control locations nothing tells whose heads a file holds: only the
            // kept files of the best strategy are taken then.
            if (checkable ? !headsAreOf(heads, problem, best) : files != &kept) continue;
            shown.heads = std::move(heads);
            shown.source = path;
            shown.note = "Heads of " + which + ", " + path +
                         (checkable ? "."
                                    : " (not checked: the problem has no head control "
                                      "locations).");
            return shown;
        }
    }
    // An empty note here means binary files are listed but none matched, as opposed to the model
    // saving no heads at all.
    if (shown.note.empty())
        shown.note = "The heads of " + which +
                     " are not kept: no head file holds the heads its row in STIR.OUT recorded. "
                     "Set the best-strategy files option of MASTER.DAT (data table 4) to 1 to "
                     "keep them (OP2, OP3).";
    else
        shown.note = "The heads of " + which + " are not kept. " + shown.note;
    // This sentence is added only when locations exist, since those markers come from the recorded
    // row, not from a head file.
    if (checkable) shown.note += " The head control locations are marked from its recorded heads.";
    for (const std::string& e : unreadable) shown.note += "\n" + e;
    return shown;
}

}  // namespace valto
