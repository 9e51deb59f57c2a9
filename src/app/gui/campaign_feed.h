#pragma once
// What the convergence chart draws for OP0 and OP1. Their reports after each simulation carry
// no objective and no feasibility (the campaign judges its strategies only at its end), so the
// window judges the rows the run has recorded in STIR.$$$ itself, with the run's bounds and
// objectives read a second time and the engine's evaluation: feasible and infeasible counts, and
// the best objective of the feasible strategies when OBJECTIVES.DAT is there. The run's files
// are only read, on the run's thread when it reports (the rows it reports are in STIR.$$$ then;
// the file is gone once the campaign ends).
#include <memory>
#include <string>

#include "app/gui/problem_copy.h"
#include "core/front_end.h"
#include "strategies/objective.h"

class QTemporaryDir;

namespace valto {

class CampaignFeed {
  public:
    CampaignFeed();
    ~CampaignFeed();
    // Forget the run judged so far (a new operation starts).
    void reset();
    // The report with what the rows 1 to simulationsDone show. A report of another unit, or of a
    // run that is no campaign or whose input cannot be read again, is returned as it came.
    RunProgress judged(const RunProgress& progress, const RunServices& run);
    // Why the last report could not be judged (empty when it was).
    const std::string& why() const { return why_; }

  private:
    bool start(const RunServices& run);
    void judge(const StirRow& row);

    std::unique_ptr<ProblemCopy> problem_;
    std::unique_ptr<QTemporaryDir> scratch_;  // the problem's working copies, the new rows
    size_t offset_ = 0;                       // of STIR.$$$ judged so far
    bool tried_ = false;
    std::string why_;
    StirLayout layout_;
    EvaluationState evaluation_;
    int judged_ = 0, feasible_ = 0;
    int lastReported_ = 0;  // simulationsDone of the last report of the operation
    bool haveBest_ = false;
    double best_ = 0;
};

}  // namespace valto
