/*
 * Turns a run's results into CSV text. The problem definition is first read into a scratch work
 * folder to learn the STIR row layout and to build one column name per value. Then either a STIR
 * file's rows, with an optional objective list checked against them, become one CSV row each, or
 * the generation or trial files of a GA or SA run become a convergence table with running totals.
 * exportResults picks the input and output paths, refuses to write over the input, and writes the
 * CSV atomically.
 */
#include "results/export.h"

#include <stdlib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "core/checkpoint.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/run_services.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/stimuli_reader.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

// ---- Reading the problem definition ----

// Removes the scratch folder however the reading ends.
struct ScratchFolder {
    // Made by mkdtemp, which replaces the XXXXXX with a unique name and creates the folder;
    // failure stops the run before any reading.
    std::string path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "valto-export-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            stopWith("VALTO cannot make a scratch folder to read the problem definition in.", 1);
        path = pattern;
    }
    // Errors are ignored so that removal never stops a run that is already ending; copying is
    // deleted so that only one object removes the folder.
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Given to readStimuliDat for both model-file callbacks, so the export reads only the problem
// files.
void noModelFiles(RunContext&) {}

// ---- Column names ----

template <typename T>
bool has(const Vec<T>& v, int i) {
    // False for an unallocated vector, so each name part below is left out instead of being read
    // out of range.
    return v.allocated() && i >= v.lo() && i <= v.hi();
}

// Empty unless all three indices exist; layer 1, row 10, column 5 gives "_L1_R10_C5".
std::string cellPart(const Vec<int>& lay, const Vec<int>& row, const Vec<int>& col, int i) {
    if (!has(lay, i) || !has(row, i) || !has(col, i)) return "";
    return format("_L%d_R%d_C%d", lay[i], row[i], col[i]);
}

std::string reachPart(const Vec<int>& seg, const Vec<int>& rch, int i) {
    if (!has(seg, i) || !has(rch, i)) return "";
    return format("_SEG%d_RCH%d", seg[i], rch[i]);
}

std::string speciesPart(const Vec<int>& species, int i) {
    return has(species, i) ? format("_SPC%d", species[i]) : std::string();
}

// A zone of -1 stands for every zone and gives "_ZONEALL"; zone 3 gives "_ZONE3".
std::string zonePart(const Vec<int>& zone, int i) {
    if (!has(zone, i)) return "";
    return zone[i] == -1 ? std::string("_ZONEALL") : format("_ZONE%d", zone[i]);
}

// Letters, digits and underscores only, so that the column name is a plain identifier.
std::string identifier(const std::string& text) {
    // Each other byte, non-ASCII ones included, becomes one underscore: "my-prog.exe" gives
    // "my_prog_exe".
    std::string out;
    for (char ch : text) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                           (ch >= '0' && ch <= '9') || ch == '_';
        out += plain ? ch : '_';
    }
    return out;
}

// The program's name is used when the option is 1, otherwise the given name; when both are missing
// or empty, the part is empty.
std::string userPart(const ConstraintsModel& c, int i) {
    std::string name;
    if (has(c.UserSVoption, i) && c.UserSVoption[i] == 1 && has(c.UserSVProgram, i))
        name = c.UserSVProgram[i];
    else if (has(c.UserSVName, i))
        name = c.UserSVName[i];
    return name.empty() ? std::string() : "_" + identifier(name);
}

// The location part of the name of state variable i of a kind ("" when the problem does not
// say where it is).
std::string locationOf(const ConstraintsModel& c, SvKind kind, int i) {
    // Kinds not listed here, such as the group kinds, get no location part.
    switch (kind) {
        case SvKind::Head:
            return cellPart(c.HDLAY, c.HDROW, c.HDCOL, i);
        case SvKind::Gradient:
            return has(c.HDGRD1, i) && has(c.HDGRD2, i)
                       ? format("_HD%d_HD%d", c.HDGRD1[i], c.HDGRD2[i])
                       : std::string();
        case SvKind::StreamFlow:
            return reachPart(c.SFLSEG, c.SFLRCH, i);
        case SvKind::StreamStage:
            return reachPart(c.STGSEG, c.STGRCH, i);
        case SvKind::Drain:
            return cellPart(c.DRILAY, c.DRIROW, c.DRICOL, i);
        case SvKind::River:
            return cellPart(c.RVILAY, c.RVIROW, c.RVICOL, i);
        case SvKind::StreamSeepage:
            return reachPart(c.STISEG, c.STIRCH, i);
        case SvKind::Cmax:
            return speciesPart(c.CMAXSPC, i) + zonePart(c.CMAXDMN, i);
        case SvKind::ResidualMass:
            return speciesPart(c.RESMASSPC, i) + zonePart(c.RESMASDMN, i);
        case SvKind::Concentration:
            return speciesPart(c.CRSPC, i) + cellPart(c.CRLAY, c.CRROW, c.CRCOL, i);
        case SvKind::MassRemoval:
            return speciesPart(c.MassRemovalSPC, i);
        case SvKind::UserDefined:
            return userPart(c, i);
        default:
            return "";
    }
}

// Indexed by the SvKind value, so the order must follow the kinds' numbering, which is also the
// order of the columns within a period.
constexpr const char* kKindPrefix[kSvKinds] = {"HD",     "GRD",    "SFL",    "STG",     "DRI",
                                               "DRIGRP", "RVI",    "RVIGRP", "STI",     "STIGRP",
                                               "CMAX",   "RESMAS", "CONC",   "MASSREM", "USER"};

// ---- CSV text ----

std::string csvField(const std::string& text) {
    // Quoted only when the text holds a comma, a quote or a line break; inner quotes are doubled,
    // so a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

// The shortest text that reads back as the same number, so that the file's digits are kept.
std::string number(double v) {
    // std::to_chars without a precision gives the shortest round-trip form, so 0.1 gives "0.1",
    // not 0.10000000000000001; 32 bytes fit any double.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// The whole token must parse, so "12_4", "+3", " 3" and "" are not numbers.
bool isNumber(const std::string& token) {
    double v = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), v);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

// The simulation number a row name starts with ("  12_4" -> 12); empty when there is none.
std::string simulationOf(const std::string& name) {
    // The digits must be followed by the end or '_': "12_4" gives "12", "007" gives "7", and "S12"
    // or "12a" give "".
    int n = 0;
    const char* end = name.data() + name.size();
    const auto result = std::from_chars(name.data(), end, n);
    if (result.ec != std::errc() || (result.ptr != end && *result.ptr != '_')) return "";
    return std::to_string(n);
}

std::vector<std::string> tokensOf(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Only the first 4096 characters are split, which is enough for the first word; an unreadable file
// gives "".
std::string firstToken(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, text)) return "";
    const std::vector<std::string> tokens = tokensOf(text.substr(0, 4096));
    return tokens.empty() ? std::string() : tokens.front();
}

// The row object is reused for each read and copied into the vector; a row that ends early stops
// the export with its 1-based position and, when it has one, its name.
std::vector<StirRow> readRows(const std::string& path, const std::string& displayName,
                              const StirLayout& layout, bool named) {
    if (!fs::exists(path)) stopWith("VALTO cannot find " + displayName + ".", 1);
    StirReader reader(path, layout, named);
    std::vector<StirRow> rows;
    StirRow row;
    for (;;) {
        const StirReader::Next next = reader.next(row);
        if (next == StirReader::Next::End) return rows;
        if (next == StirReader::Next::Short) {
            std::string where = format("strategy %zu", rows.size() + 1);
            if (!row.name.empty()) where += " (" + row.name + ")";
            stopWith(format("%s does not fit the problem definition of the data folder: %s ends "
                            "before its %d values are read (%d stress periods of %d values). "
                            "Nothing was exported.",
                            displayName.c_str(), where.c_str(), layout.valuesPerRow(), layout.nper,
                            layout.valuesPerPeriod()),
                     1);
        }
        rows.push_back(row);
    }
}

}  // namespace

// The work folder points at the scratch folder, so anything the readers write there is removed
// when this returns. CONSTRAINTS.DAT is read here only if reading the stimuli did not already read
// it and the file exists.
ProblemModel readProblemForExport(RunServices& base) {
    ScratchFolder scratch;
    RunContext s(base.ui());
    s.folders = base.folders;
    s.folders.work = scratch.path;
    s.config = base.config;
    s.readingAhead = true;
    readStimuliDat(s, {noModelFiles, noModelFiles});
    if (!s.problem.constraints.read && fileExists(s.folders.data, "CONSTRAINTS.DAT"))
        readConstraintsDat(s);
    return std::move(s.problem);
}

// For each stress period, in this order: wells, diversions, pumping blocks, diversion blocks, then
// the state variables of every kind, e.g. "W2_SP1", "WB7_SP1" or "HD1_L1_R10_C5_SP3". The order
// must match the order of the values in a STIR row.
std::vector<std::string> stirColumnNames(const ProblemModel& problem) {
    const StirLayout l = stirLayout(problem);
    const StimuliModel& st = problem.stimuli;
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(l.valuesPerRow()));
    for (int p = 1; p <= l.nper; ++p) {
        for (int i = 1; i <= l.wells; ++i) names.push_back(format("W%d_SP%d", i, p));
        for (int i = 1; i <= l.diversions; ++i) names.push_back(format("D%d_SP%d", i, p));
        for (int b = 1; b <= l.pumpingBlocks; ++b)
            names.push_back(format("WB%d_SP%d", has(st.WBNUM, b) ? st.WBNUM[b] : b, p));
        for (int b = 1; b <= l.diversionBlocks; ++b)
            names.push_back(format("DB%d_SP%d", has(st.DBNUM, b) ? st.DBNUM[b] : b, p));
        for (int k = 0; k < kSvKinds; ++k) {
            const SvKind kind = static_cast<SvKind>(k);
            for (int i = 1; i <= l.count(kind); ++i)
                names.push_back(format("%s%d%s_SP%d", kKindPrefix[k], i,
                                       locationOf(problem.constraints, kind, i).c_str(), p));
        }
    }
    return names;
}

// Each non-blank line holds an objective and a 0 or 1 feasibility flag, with a name in front when
// it has three words: "s12 153.2 1" gives the name s12, objective 153.2 and feasible 1. Line
// numbers in messages count blank lines too.
std::vector<ListedObjective> readObjectiveList(const std::string& path,
                                              const std::string& displayName) {
    std::string text;
    if (!readWholeFile(path, text)) stopWith("VALTO cannot find " + displayName + ".", 1);
    std::vector<ListedObjective> entries;
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> t = tokensOf(text.substr(start, end - start));
        start = end + 1;
        if (t.empty()) continue;
        ListedObjective e;
        const size_t at = t.size() == 3 ? 1 : 0;
        if (t.size() == 3) e.name = t[0];
        int flag = -1;
        // The flag must parse in full, so "1x" or "2" stops the export; the objective was checked
        // by isNumber, so the parse below cannot fail.
        const bool ok =
            (t.size() == 2 || t.size() == 3) && isNumber(t[at]) &&
            std::from_chars(t[at + 1].data(), t[at + 1].data() + t[at + 1].size(), flag).ptr ==
                t[at + 1].data() + t[at + 1].size() &&
            (flag == 0 || flag == 1);
        if (!ok)
            stopWith(format("Line %d of %s is not an objective list line ([name] objective "
                            "feasibility flag). Nothing was exported.",
                            line, displayName.c_str()),
                     1);
        std::from_chars(t[at].data(), t[at].data() + t[at].size(), e.objective);
        e.feasible = flag;
        entries.push_back(e);
    }
    return entries;
}

// The name is compared in upper case. Only a three-digit generation file matches the last pattern:
// "stir_007.$$$" is 12 characters and gives "STIR_007_OBJ.$$$", while "STIR_7.$$$" is 10
// characters and gives "".
std::string objectiveListFor(const std::string& stirName) {
    std::string upper;
    for (char ch : stirName)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper == "STIR.OUT") return "STIR_OBJ.OUT";
    if (upper == "STIR_RANKED.OUT") return "STIR_ranked_OBJLIST.OUT";
    if (upper == "STIR_SUBSET.OUT") return "STIR_Subset_OBJ.OUT";
    int r = 0;
    char tail = 0;
    if (std::sscanf(upper.c_str(), "STIR_%d.$$$%c", &r, &tail) == 1 && upper.size() == 12)
        return format("STIR_%03d_OBJ.$$$", r);
    return "";
}

// With automatic names, a file whose first word is a number is read as unnamed first; if that does
// not fit the layout, it is read again as named. When an objective list is given, its length and
// its names must match the rows.
std::string stirCsv(const StirLayout& layout, const std::vector<std::string>& columns,
                    const StirCsvRequest& request, int* rowsWritten) {
    bool named = request.names != RowNames::Unnamed;
    std::vector<StirRow> rows;
    if (request.names == RowNames::Auto && isNumber(firstToken(request.stirPath))) {
        // A file without names, or a ranked file that names its rows by their positions.
        named = false;
        // A stop during the unnamed read is caught here only to try the named reading, so a
        // numeric first name still gets its file read.
        try {
            rows = readRows(request.stirPath, request.stirDisplayName, layout, false);
        } catch (const Stop&) {
            named = true;
        }
    }
    if (named) rows = readRows(request.stirPath, request.stirDisplayName, layout, true);

    const std::vector<ListedObjective>* objectives = request.objectives;
    if (objectives && objectives->size() != rows.size())
        stopWith(format("%s lists %zu strategies but %s holds %zu. Export without the objective "
                        "list (--objectives none) or name the list that belongs to it. Nothing "
                        "was exported.",
                        request.objectivesDisplayName.c_str(), objectives->size(),
                        request.stirDisplayName.c_str(), rows.size()),
                 1);

    std::string out = "row,name,simulation";
    for (const std::string& c : columns) out += "," + csvField(c);
    out += ",objective,feasible\n";
    for (size_t k = 0; k < rows.size(); ++k) {
        const StirRow& row = rows[k];
        if (objectives) {
            const std::string& listed = (*objectives)[k].name;
            // Names are compared only when the rows are named and the list gives a name; a
            // two-word line is matched by its position alone.
            if (named && !listed.empty() && listed != row.name)
                stopWith(format("Line %zu of %s names strategy %s where %s holds %s. Nothing was "
                                "exported.",
                                k + 1, request.objectivesDisplayName.c_str(), listed.c_str(),
                                request.stirDisplayName.c_str(), row.name.c_str()),
                         1);
        }
        out += std::to_string(k + 1) + "," + csvField(row.name) + "," + simulationOf(row.name);
        // Values follow the order of the columns in the header.
        for (double v : row.values) out += "," + number(v);
        if (objectives)
            out += "," + number((*objectives)[k].objective) + "," +
                   std::to_string((*objectives)[k].feasible) + "\n";
        else
            out += ",,\n";
    }
    if (rowsWritten) *rowsWritten = static_cast<int>(rows.size());
    return out;
}

namespace {

// The average fitness of each generation of the last GA run in the run log.
std::map<int, double> averageFitnessFromLog(const std::string& workFolder) {
    // Only the last run in the log counts: the search starts at the last "random generation" line,
    // which gives generation 1, and each later "generation r: v" line sets r, with a repeated r
    // keeping its last value.
    std::map<int, double> fitness;
    std::string text;
    if (!readWholeFile(joinPath(workFolder, "Msg.$$$"), text)) return fitness;
    const std::string first = "The average fitness for the random generation is:";
    const size_t start = text.rfind(first);
    if (start == std::string::npos) return fitness;
    double v = 0;
    if (std::sscanf(text.c_str() + start + first.size(), "%lf", &v) == 1) fitness[1] = v;
    const std::string later = "Average fitness of generation ";
    for (size_t at = text.find(later, start); at != std::string::npos;
         at = text.find(later, at + 1)) {
        int r = 0;
        if (std::sscanf(text.c_str() + at + later.size(), "%d: %lf", &r, &v) == 2) fitness[r] = v;
    }
    return fitness;
}

// Reads generation files STIR_001_OBJ.$$$, STIR_002_OBJ.$$$ and so on up to the first missing
// number. Each step starts as a copy of the one before, so the totals and the best objectives
// carry over, and a generation's best objective is the best found so far.
Convergence gaConvergence(const std::string& workFolder, const std::string& filesFolder) {
    Convergence c;
    c.unit = "generation";
    // The run log goes with the result folder of a finished run.
    const std::map<int, double> fitness =
        averageFitnessFromLog(fileExists(filesFolder, "Msg.$$$") ? filesFolder : workFolder);
    std::set<std::string> seen;
    ConvergenceStep total;
    total.feasibleSoFar = 0;
    for (int r = 1;; ++r) {
        const std::string name = format("STIR_%03d_OBJ.$$$", r);
        if (!fileExists(filesFolder, name)) break;
        ConvergenceStep step = total;
        step.step = r;
        step.simulations = 0;
        step.feasible = 0;
        // Elites carried over are listed again in a generation's list; only new names count.
        for (const ListedObjective& e : readObjectiveList(joinPath(filesFolder, name), name)) {
            // The set is shared across all generations, so a name listed again in a later
            // generation adds neither a simulation nor a feasible count.
            if (!seen.insert(e.name).second) continue;
            ++step.simulations;
            step.feasible += e.feasible;
            if (!step.hasBest || e.objective < step.best) step.best = e.objective;
            step.hasBest = true;
            if (e.feasible == 1 && (!step.hasBestFeasible || e.objective < step.bestFeasible)) {
                step.bestFeasible = e.objective;
                step.hasBestFeasible = true;
            }
        }
        step.simulationsSoFar += step.simulations;
        step.feasibleSoFar += step.feasible;
        const auto f = fitness.find(r);
        step.hasAverageFitness = f != fitness.end();
        step.averageFitness = step.hasAverageFitness ? f->second : 0;
        c.steps.push_back(step);
        total = step;
    }
    return c;
}

// SA keeps no objective list per trial: the best comes from Updates.$$$, the simulations from
// the trial's STIR file.
Convergence saConvergence(const std::string& filesFolder, const std::string& workFolder,
                          const StirLayout& layout) {
    // For trial k the best cost is that of the last update at or before k. The loop stops at the
    // first later trial, so updates are taken to be in increasing trial order, as they appear in
    // the file.
    Convergence c;
    c.unit = "trial";
    std::vector<std::pair<int, double>> updates;  // (trial, cost) in file order
    std::string text;
    const std::string updatesFolder =
        fileExists(filesFolder, "Updates.$$$") ? filesFolder : workFolder;
    if (readWholeFile(joinPath(updatesFolder, "Updates.$$$"), text)) {
        const std::string key = "Best Strategy: Simulation No.";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            int n = 0, k = 0;
            double cost = 0;
            if (std::sscanf(text.c_str() + at + key.size(), "%d, Cost: %lf Trial No. %d", &n, &cost,
                            &k) == 3)
                updates.emplace_back(k, cost);
        }
    }
    ConvergenceStep total;
    for (int k = 1;; ++k) {
        const std::string name = format("STIR_%03d.$$$", k);
        if (!fileExists(filesFolder, name)) break;
        ConvergenceStep step = total;
        step.step = k;
        // Counted as named rows, the way the SA trial files are read here.
        step.simulations = countStirRows(joinPath(filesFolder, name), layout, true);
        step.simulationsSoFar += step.simulations;
        for (const auto& [trial, cost] : updates) {
            if (trial > k) break;
            step.best = cost;
            step.hasBest = true;
        }
        c.steps.push_back(step);
        total = step;
    }
    return c;
}

// Absent values give empty CSV cells instead of a 0 that could be taken for a result.
std::string optional(bool present, double v) {
    return present ? number(v) : std::string();
}
// A negative count gives an empty cell.
std::string count(int v) {
    return v >= 0 ? std::to_string(v) : std::string();
}

}  // namespace

// The work folder is tried first, then its OP2 and OP3 folders; in each folder GA files are looked
// for before SA files. The run log and the update list fall back to the work folder when the
// result folder lacks them.
Convergence readConvergence(const std::string& workFolder, const StirLayout& layout) {
    // A run in progress (or interrupted) has them in the work folder; a finished run moved them
    // into its result folder, where they stay with the KeepGenTrialCycleFiles option.
    for (const char* sub : {"", "OP2", "OP3"}) {
        const std::string folder = *sub ? joinPath(workFolder, sub) : workFolder;
        if (fileExists(folder, "STIR_001_OBJ.$$$")) return gaConvergence(workFolder, folder);
        if (fileExists(folder, "STIR_001.$$$")) return saConvergence(folder, workFolder, layout);
    }
    stopWith("The work folder " + workFolder +
                 " holds no generation or trial files of an OP2 or OP3 run (STIR_001_OBJ.$$$ or "
                 "STIR_001.$$$, in the work folder or its OP2 or OP3 folder; a finished run keeps "
                 "them with the KeepGenTrialCycleFiles option of MASTER.DAT). Nothing was "
                 "exported.",
             1);
}

// The first column is named after the unit, "generation" or "trial"; a step with no best feasible
// objective gives a row such as "3,20,55,4,9,12.5,,0.8".
std::string convergenceCsv(const Convergence& c) {
    std::string out = format(
        "%s,simulations,simulations_so_far,feasible,feasible_so_far,best_objective,"
        "best_feasible_objective,average_fitness\n",
        c.unit);
    for (const ConvergenceStep& s : c.steps)
        out += format("%d,%d,%d,", s.step, s.simulations, s.simulationsSoFar) + count(s.feasible) +
               "," + count(s.feasibleSoFar) + "," + optional(s.hasBest, s.best) + "," +
               optional(s.hasBestFeasible, s.bestFeasible) + "," +
               optional(s.hasAverageFitness, s.averageFitness) + "\n";
    return out;
}

}  // namespace valto

namespace valto {

namespace {

// A name holding a '/' is taken relative to the current directory and normalized; a plain name
// such as STIR.OUT is taken from the work folder.
std::string inWorkFolder(const RunServices& s, const std::string& name) {
    if (name.find('/') != std::string::npos) return fs::absolute(name).lexically_normal().string();
    return joinPath(s.folders.work, name);
}

// The stem ends at the first dot, so "STIR_001.$$$" gives "STIR_001.csv" and ".hidden" keeps its
// whole name and gives ".hidden.csv". The CSV goes into the work folder even when the input is
// elsewhere.
std::string defaultOutput(const RunServices& s, const std::string& input) {
    std::string stem = fs::path(input).filename().string();
    const size_t dot = stem.find('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    return joinPath(s.folders.work, stem + ".csv");
}

}  // namespace

// Reads the problem definition, builds the convergence CSV or the STIR CSV, then writes it and
// returns a one-line summary of what was exported.
std::string exportResults(RunServices& s, const ExportOptions& options) {
    if (!s.folders.dataSet)
        stopWith(
            "You must first specify the data folder location by clicking on the Data Files "
            "Location button!",
            0);
    if (!options.convergence && options.file.empty())
        stopWith("Name the STIR file to export (for example STIR.OUT), or ask for --convergence.",
                 1);
    const ProblemModel problem = readProblemForExport(s);
    const StirLayout layout = stirLayout(problem);
    std::string input, csv, what;
    if (options.convergence) {
        input = joinPath(s.folders.work, "convergence");
        const Convergence c = readConvergence(s.folders.work, layout);
        csv = convergenceCsv(c);
        what = format("%zu %ss", c.steps.size(), c.unit);
    } else {
        input = inWorkFolder(s, options.file);
        StirCsvRequest request;
        request.stirPath = input;
        request.stirDisplayName = options.file;
        std::vector<ListedObjective> objectives;
        std::string listName = options.objectives;
        // With no list named, the companion list of the STIR file is used if it exists beside the
        // input; "none" exports without a list; any other name is found like the STIR file.
        if (listName.empty()) {
            listName = objectiveListFor(fs::path(input).filename().string());
            if (!listName.empty() && !fileExists(fs::path(input).parent_path().string(), listName))
                listName.clear();
            if (!listName.empty())
                listName = joinPath(fs::path(input).parent_path().string(), listName);
        } else if (listName == "none") {
            listName.clear();
        } else {
            listName = inWorkFolder(s, listName);
        }
        if (!listName.empty()) {
            request.objectivesDisplayName = fs::path(listName).filename().string();
            objectives = readObjectiveList(listName, request.objectivesDisplayName);
            request.objectives = &objectives;
        }
        int rows = 0;
        csv = stirCsv(layout, stirColumnNames(problem), request, &rows);
        what = format("%d strategies", rows);
        if (request.objectives) what += " with " + request.objectivesDisplayName;
    }
    const std::string output = options.output.empty()
                                   ? defaultOutput(s, input)
                                   : fs::absolute(options.output).lexically_normal().string();
    std::error_code ec;
    // The check runs only when the output already exists, so that equivalent has two files to
    // compare; it keeps an --output such as STIR.OUT from overwriting the input.
    if (fs::exists(output) && fs::equivalent(output, input, ec))
        stopWith("The CSV file would replace " + options.file + ". Name another --output.", 1);
    // Written atomically, so an existing CSV is never left half written.
    writeFileAtomically(output, csv);
    return "Exported " + what + " to " + output;
}

}  // namespace valto
