#include "app/gui/campaign_feed.h"

#include <QTemporaryDir>

#include "core/folders.h"
#include "core/stop.h"
#include "formats/stir_file.h"
#include "input/problem.h"

namespace valto {

void CampaignFeed::reset() {
    problem_.reset();
    tried_ = false;
    why_.clear();
    judged_ = feasible_ = 0;
    haveBest_ = false;
    best_ = 0;
    evaluation_ = {};
}

bool CampaignFeed::start(const RunServices& run) {
    reset();
    tried_ = true;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        why_ = "no scratch folder for reading the problem";
        return false;
    }
    try {
        problem_ = readProblemCopy(run, scratch.path().toStdString(), true);
    } catch (const Stop& stop) {
        why_ = stop.text;
        return false;
    }
    const int op = problem_->problem().stimuli.OP;
    if (op != 0 && op != 1) {
        why_ = "not a campaign";
    } else if (!problem_->haveRhs) {
        why_ = "no RHS.DAT: feasibility is not judged";
    } else {
        layout_ = stirLayout(problem_->problem());
        return true;
    }
    problem_.reset();
    return false;
}

RunProgress CampaignFeed::judged(const RunProgress& progress, const RunServices& run) {
    if (progress.unit != RunProgress::Unit::Simulation || progress.feasibleCount >= 0)
        return progress;
    // A later campaign of the same operation (an automated sequence) starts counting again.
    if (!tried_ || progress.simulationsDone < judged_) start(run);
    if (!problem_) return progress;
    try {
        // The rows up to the one reported are whole: the report comes after its row is written.
        StirReader reader(joinPath(run.folders.work, kStirWorking), layout_, true);
        StirRow row;
        for (int n = 1; n <= progress.simulationsDone; ++n) {
            if (reader.next(row) != StirReader::Next::Row) break;
            if (n <= judged_) continue;
            bool feasible = false;
            double objective = 0;
            try {
                // The bounds are judged only with a penalty coefficient; its size changes the
                // penalized objective alone, which is not drawn.
                const Evaluation v =
                    evaluateStrategy(problem_->problem(), evaluation_, row.values,
                                     ValueSource::StirRow, kDefaultPenaltyCoefficient);
                feasible = v.feasibility == kFeasible;
                objective = v.objective;
            } catch (const Stop&) {
                // An evaluation out of range counts as infeasible, as in the ranking.
            }
            ++judged_;
            if (!feasible) continue;
            ++feasible_;
            if (problem_->haveObjectives && (!haveBest_ || objective < best_)) best_ = objective;
            haveBest_ = haveBest_ || problem_->haveObjectives;
        }
    } catch (const Stop& stop) {
        why_ = stop.text;
        return progress;
    }
    RunProgress p = progress;
    // Rows the file does not hold yet are left for the next report.
    p.simulationsDone = judged_;
    p.feasibleCount = feasible_;
    p.hasBest = haveBest_;
    p.bestObjective = best_;
    return p;
}

}  // namespace valto
