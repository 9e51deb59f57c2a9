#pragma once
// Results for other tools: STIR files and their objective lists as CSV tables with named
// columns, and the convergence of an optimization run (per GA generation or SA trial) as a CSV
// table built from the files the run leaves in the work folder.
#include <string>
#include <vector>

#include "formats/stir_file.h"

namespace valto {

struct ProblemModel;
struct RunServices;

// The problem definition of the data folder (STIMULI.DAT, CONSTRAINTS.DAT and what they pull
// in), read in a scratch folder so that the work folder of a run is not touched.
ProblemModel readProblemForExport(RunServices& base);

// One name per value of a STIR row, in row order: decision variables by block and stress
// period ("WB3_SP1", "DB1_SP2"), state variables by kind, location and stress period
// ("HD2_L1_R5_C7_SP1", "GRD1_HD3_HD4_SP1", "SFL1_SEG2_RCH3_SP1", "CMAX1_SPC1_ZONE2_SP1", ...).
std::vector<std::string> stirColumnNames(const ProblemModel& problem);

// One line of an objective list: name (empty for lists without names), penalized objective,
// feasibility flag.
struct ListedObjective {
    std::string name;
    double objective = 0;
    int feasible = 0;
};
// The entries of an objective list in file order. A line that is not "[name] objective flag"
// stops with a message naming the file and the line.
std::vector<ListedObjective> readObjectiveList(const std::string& path,
                                              const std::string& displayName);

// The objective list written beside a STIR file of the work folder ("STIR.OUT" ->
// "STIR_OBJ.OUT", "STIR_ranked.OUT" -> "STIR_ranked_OBJLIST.OUT", "STIR_007.$$$" ->
// "STIR_007_OBJ.$$$"); empty when there is none by convention.
std::string objectiveListFor(const std::string& stirName);

// Rows as read from a STIR file, with or without names; "auto" reads names unless the first
// token is a number.
enum class RowNames { Auto, Named, Unnamed };

struct StirCsvRequest {
    std::string stirPath;
    std::string stirDisplayName;
    RowNames names = RowNames::Auto;
    // Joined row by row; when given, its length and names must match the STIR file's rows.
    const std::vector<ListedObjective>* objectives = nullptr;
    std::string objectivesDisplayName;
};

// The CSV text: a header "row,name,simulation,<value columns>,objective,feasible" and one line
// per strategy (a Minimum/Maximum trailer is not a strategy and is left out). Values keep the
// digits of the file; objective and feasible are empty without an objective list.
std::string stirCsv(const StirLayout& layout, const std::vector<std::string>& columns,
                    const StirCsvRequest& request, int* rowsWritten = nullptr);

// One line of the convergence table.
struct ConvergenceStep {
    int step = 0;              // generation or trial
    int simulations = 0;       // simulations recorded in this step
    int simulationsSoFar = 0;  // simulations recorded up to the end of this step
    int feasible = -1;         // feasible simulations of this step (-1: not known)
    int feasibleSoFar = -1;
    bool hasBest = false;  // smallest penalized objective so far
    double best = 0;
    bool hasBestFeasible = false;  // smallest objective of a feasible strategy so far
    double bestFeasible = 0;
    bool hasAverageFitness = false;  // the population's average fitness (GA)
    double averageFitness = 0;
};

struct Convergence {
    const char* unit = "generation";  // "generation" or "trial"
    std::vector<ConvergenceStep> steps;
};

// The convergence of the last OP2 or OP3 run of a work folder: OP2 from the objective files of
// its generations (STIR_001_OBJ.$$$, STIR_002_OBJ.$$$, ...) and the average fitness lines of the
// run log, OP3 from the STIR files of its trials (STIR_001.$$$, ...) and the best-strategy lines
// of Updates.$$$. Stops with a message when the folder holds neither.
Convergence readConvergence(const std::string& workFolder, const StirLayout& layout);
std::string convergenceCsv(const Convergence& c);

}  // namespace valto

namespace valto {

// `valto export`: what to write and where.
struct ExportOptions {
    std::string file;          // a STIR file (a name of the work folder, or a path)
    std::string output;        // the CSV file; default: the file's name with ".csv", work folder
    std::string objectives;    // the objective list; default: the conventional one; "none"
    bool convergence = false;  // the convergence table of the last OP2/OP3 run instead
};

// Writes the CSV (atomically, never over its own input) and returns the line to show the user.
std::string exportResults(RunServices& s, const ExportOptions& options);

}  // namespace valto
