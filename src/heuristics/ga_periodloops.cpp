// The periodloop steps of OP2 (file actions before and after each periodloop) and the report of
// the best strategy at the end of a run or periodloop.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/front_end.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "formats/decision_index.h"
#include "formats/stir_file.h"
#include "heuristics/best_strategy.h"
#include "heuristics/decision_vector.h"
#include "heuristics/ga_kernel.h"
#include "heuristics/ga_settings.h"
#include "heuristics/genetic_algorithm.h"
#include "heuristics/group_check.h"
#include "heuristics/input_echo.h"
#include "heuristics/tabu.h"
#include "heuristics/ts_settings.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/simulation_journal.h"
#include "models/simulators.h"
#include "models/well_package.h"
#include "parallel/simulation_batch.h"
#include "results/reports.h"
#include "strategies/campaign.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"
#include "strategies/random_strategies.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_writer.h"

namespace valto {

// Passes the master update entries as (action, file) pairs, in file order, together with the phase
// and the well file, to the shared periodloop routine working in the simulation folder. Phase 1 is
// used after a best update or after the best strategy is simulated again, and phase 2 at the end
// of a periodloop.
void GeneticAlgorithm::fileActions(int phase) {
    std::vector<std::pair<std::string, std::string>> actions;
    for (const UpdateEntry& u : s_.problem.master.updates) actions.emplace_back(u.action, u.file);
    periodloopFileActions(s_, sim_.folder, phase, actions, st_.wellFile);
}

// Writes the total and the current loop number to LoopStatus.$$$. In the first periodloop the
// existing wells are copied to WellsAllActivated.$$$, so that the appends made in endPeriodloop
// start from them.
void GeneticAlgorithm::startPeriodloop() {
    const std::string& work = s_.folders.work;
    File status = openOrStop(work, "LoopStatus.$$$", "wt");
    status.printf("Total number of loops: \n %5d \nCurrent loop No:\n %5d",
                  s_.problem.master.periodloops, periodloop_);
    status.close();
    if (periodloop_ == 1 && fileExists(work, "WellExisting.$$$"))
        copyFile(work, "WellExisting.$$$", work, "WellsAllActivated.$$$");
}

// The files of the periodloop file actions, from the work folder or else the data folder.
void GeneticAlgorithm::keepPeriodloopFiles() {
    const std::string& work = s_.folders.work;
    // For example, periodloop 3 gets the folder "Period Loop #3" in the work folder; a creation
    // error is only stored in ec, so a folder that already exists does not stop the copy.
    const std::string target = joinPath(work, format("Period Loop #%d", periodloop_));
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    for (const UpdateEntry& u : s_.problem.master.updates) {
        // Entries without a file, or with the file "none", have nothing to keep.
        if (u.file.empty() || u.file == "none") continue;
        if (fileExists(work, u.file))
            copyFile(work, u.file, target, u.file);
        else if (fileExists(s_.folders.data, u.file))
            copyFile(s_.folders.data, u.file, target, u.file);
    }
}

// Takes the well file and WellsJustActivated.$$$ back from the update subfolder. When wells were
// activated, they are appended to the cumulative list and kept under a numbered name, for example
// WellsJustActivated003.$$$ for periodloop 3. OPT.OUT is kept as HO3.OUT and shown, then the phase
// 2 file actions run.
void GeneticAlgorithm::endPeriodloop() {
    const std::string& work = s_.folders.work;
    const std::string update = joinPath(work, "update");
    copyFile(update, st_.wellFile, work, st_.wellFile);
    copyFile(update, "WellsJustActivated.$$$", work, "WellsJustActivated.$$$");
    if (fileExists(work, "WellsJustActivated.$$$")) {
        appendStirFile(joinPath(work, "WellsAllActivated.$$$"),
                       joinPath(work, "WellsJustActivated.$$$"), 1, work);
        copyFile(work, "WellsJustActivated.$$$", work,
                 format("WellsJustActivated%03d.$$$", periodloop_));
    }
    copyFile(work, "OPT.OUT", work, format("HO%d.OUT", periodloop_));
    s_.ui().showFile(joinPath(work, format("HO%d.OUT", periodloop_)));
    fileActions(2);
}

void GeneticAlgorithm::report() {
    const std::string& work = s_.folders.work;
    if (periodloop_ > 0) keepPeriodloopFiles();
    int position = 1;
    std::string file = "STIR_001_RANK.$$$";
    // Simulations first_ .. first_ + N1 - 1 are generation 1 and each later generation has POP
    // numbers. For example, with first_ 1, N1 100, POP 50 and best simulation 180: (180 - 1 - 100)
    // / 50 + 2 = 3, and the position is (180 - 100 - 1) % 50 + 1 = 30, the 30th row of
    // STIR_003.$$$.
    const int bestGeneration =
        bestSimulation_ < first_ + ga_.N1 ? 1 : (bestSimulation_ - first_ - ga_.N1) / ga_.POP + 2;
    if (bestGeneration > 1) {
        file = generationFile(bestGeneration);
        position = (bestSimulation_ - ga_.N1 - first_) % ga_.POP + 1;
    }
    // A best found in generation 1 is read from the first row of the ranked generation-1 file. The
    // row is copied to the working STIR file, and RHS.DAT is preprocessed and read again before
    // the row is evaluated.
    copyFile(work, file, work, kStirWorking);
    preprocess(s_, "RHS.DAT", "RHS.001");
    readRhsDat(s_, 3);
    StirReader reader(joinPath(work, kStirWorking), layout_, true);
    StirRow row;
    // Rows are read up to the best's position; a file with fewer rows ends the run.
    for (int k = 1; k <= position; ++k)
        if (reader.next(row) != StirReader::Next::Row)
            errorAndEnd("Error occurs while reading STIR.$$$");
    // The row is evaluated again with penalty coefficient C and its realization term; the result
    // model built from it is what OPT.OUT receives.
    Evaluation v = evaluateStrategy(s_.problem, e_, row.values, ValueSource::StirRow, ga_.C);
    addRealizationTerm(e_, bestSimulation_, v);
    ResultModel results =
        resultModel(s_, row.values, v.feasibility, v.penalized, v.objectiveValues);
    if (session_.realizations.active())
        session_.realizations.report(bestSimulation_, row.values, results);
    writeOptOut(results, work);
    if (periodloop_ == 1 && bestGeneration == 1) {
        // No child improved on generation 1, so no best update saved the model files the next
        // periodloop starts from: the best strategy is simulated again for them, by the
        // analysis step where the engine has one.
        const bool analyzed = session_.analyzeBest != nullptr;
        if (analyzed) {
            session_.analyzeBest(sim_);
        } else {
            Individual best = makeIndividual(g_);
            setRates(best, row.values);
            const BlockRates rates = ratesOfIndividual(best);
            SimulationRequest request;
            request.rates = &rates;
            request.number = bestSimulation_;
            simulateStrategy(sim_, request);
        }
        fileActions(1);
        // Archives are deleted only when the strategy was simulated here and keepATF is not 1; the
        // analysis step handles its own files.
        if (!analyzed && s_.problem.master.keepATF != 1) deleteArchives(work, bestSimulation_);
    }
    // A periodloop keeps OPT.OUT under a numbered name in endPeriodloop; a plain run replaces any
    // earlier HO.out with OPT.OUT.
    if (periodloop_ > 0) {
        endPeriodloop();
        return;
    }
    deleteFile(work, "HO.out");
    std::filesystem::rename(joinPath(work, "OPT.OUT"), joinPath(work, "HO.out"));
    s_.ui().showFile(joinPath(work, "HO.out"));
}

}  // namespace valto
