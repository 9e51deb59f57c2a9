#pragma once
// The heads the head map shows: those of the best strategy of the last run. The best strategy is
// the first of the run's objective list (STIR_OBJ.OUT beside its STIR.OUT) on feasibility, then
// on objective; its binary head file is kept only in the "Best Strategy" folders (best-strategy
// files option 1), and the data folder's head file is the last simulation's. A head file counts
// as the best strategy's only when its heads at the head control locations are the ones its
// STIR row recorded. Nothing here depends on Qt.
#include <string>
#include <vector>

#include "app/gui/head_file.h"

namespace valto {

struct Folders;

struct BestStrategy {
    std::string name;        // its STIR row name ("37_4")
    std::string simulation;  // the simulation number the name gives, or the name itself
    double objective = 0;
    bool feasible = false;
    std::string objectiveList;   // the STIR_OBJ.OUT it was taken from
    std::vector<double> values;  // its STIR row (NPER x NV)
};

// The best strategy of the newest objective list of the work folder and its result folders
// (OP0 to OP4). False with the reason when there is none or its row cannot be read.
bool findBestStrategy(const std::string& workFolder, const StirLayout& layout, BestStrategy& best,
                      std::string& why);

// The head the best strategy's row recorded at head control location i (0-based) in period p.
double recordedHead(const HeadMapProblem& problem, const BestStrategy& best, size_t location,
                    int period);

// Whether saved heads are the best strategy's: at every head control location and in every
// period both hold, the saved head equals the recorded one (relative 1e-5, as single precision
// and the row's digits allow). False when no location can be compared.
bool headsAreOf(const SavedHeads& heads, const HeadMapProblem& problem, const BestStrategy& best);

struct MapHeads {
    bool haveBest = false;
    BestStrategy best;
    SavedHeads heads;    // empty when no head file is shown
    std::string source;  // the head file shown
    std::string note;    // what is shown, or why the best strategy's heads are not
};

// The best strategy and its heads when a head file holds them; without a best strategy, the
// last simulation's heads (the note says so).
MapHeads mapHeads(const HeadMapProblem& problem, const Folders& folders);

}  // namespace valto
