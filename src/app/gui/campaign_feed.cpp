#include "app/gui/campaign_feed.h"

#include <QTemporaryDir>
#include <fstream>
#include <iterator>

#include "core/folders.h"
#include "core/stop.h"
#include "formats/stir_file.h"
#include "input/problem.h"

namespace valto {

namespace {

// The bytes of a file from offset on; false when it cannot be read.
bool readFrom(const std::string& path, size_t offset, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(std::streamoff(offset))) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

CampaignFeed::CampaignFeed() = default;
CampaignFeed::~CampaignFeed() = default;

void CampaignFeed::reset() {
    problem_.reset();
    scratch_.reset();
    offset_ = 0;
    tried_ = false;
    why_.clear();
    judged_ = feasible_ = lastReported_ = 0;
    haveBest_ = false;
    best_ = 0;
    evaluation_ = {};
}

bool CampaignFeed::start(const RunServices& run) {
    reset();
    tried_ = true;
    scratch_ = std::make_unique<QTemporaryDir>();
    if (!scratch_->isValid()) {
        why_ = "no scratch folder for reading the problem";
        return false;
    }
    try {
        problem_ = readProblemCopy(run, scratch_->path().toStdString(), true);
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

void CampaignFeed::judge(const StirRow& row) {
    bool feasible = false;
    double objective = 0;
    try {
        // The bounds are judged only with a penalty coefficient; its size changes the penalized
        // objective alone, which is not drawn.
        const Evaluation v = evaluateStrategy(problem_->problem(), evaluation_, row.values,
                                              ValueSource::StirRow, kDefaultPenaltyCoefficient);
        feasible = v.feasibility == kFeasible;
        objective = v.objective;
    } catch (const Stop&) {
        // An evaluation out of range counts as infeasible, as in the ranking.
    }
    ++judged_;
    if (!feasible) return;
    ++feasible_;
    if (!problem_->haveObjectives) return;
    if (!haveBest_ || objective < best_) best_ = objective;
    haveBest_ = true;
}

RunProgress CampaignFeed::judged(const RunProgress& progress, const RunServices& run) {
    if (progress.unit != RunProgress::Unit::Simulation || progress.feasibleCount >= 0)
        return progress;
    // A later campaign of the same operation (a step of an automated sequence, with input of
    // its own) counts from its start again.
    const bool again = tried_ && progress.simulationsDone <= lastReported_;
    if (!tried_ || again) start(run);
    lastReported_ = progress.simulationsDone;
    if (!problem_) return progress;
    try {
        // The rows written since the last report, alone: reading the whole file again at every
        // report would cost the run time that grows with the square of its simulations. The run
        // waits while its report is judged, so the file ends with the row just recorded.
        const std::string stir = joinPath(run.folders.work, kStirWorking);
        std::string added;
        if (!readFrom(stir, offset_, added)) stopWith("Cannot open " + stir + ".", 1);
        if (!added.empty()) {
            const std::string rows = scratch_->filePath(QStringLiteral("rows")).toStdString();
            if (!(std::ofstream(rows, std::ios::binary | std::ios::trunc) << added))
                stopWith("Cannot write " + rows + ".", 1);
            offset_ += added.size();
            StirReader reader(rows, layout_, true);
            StirRow row;
            while (reader.next(row) == StirReader::Next::Row) judge(row);
        }
    } catch (const Stop& stop) {
        why_ = stop.text;
        problem_.reset();
        return progress;
    }
    RunProgress p = progress;
    p.simulationsDone = judged_;
    p.feasibleCount = feasible_;
    p.hasBest = haveBest_;
    p.bestObjective = best_;
    return p;
}

}  // namespace valto
