#pragma once
// The command-line front end: progress as printed lines (a single live line on a terminal),
// warnings on standard error, OK/Cancel asked on a terminal.
#include <chrono>
#include <string>

#include "core/front_end.h"

namespace valto {

class CliFrontEnd : public FrontEnd {
  public:
    explicit CliFrontEnd(bool cancelOnWarning);

    void setTitle(const std::string& text) override { title_ = text; }
    void setStatus(int line, const std::string& text) override;
    void setProgressRange(int lower, int upper) override;
    void setProgressPosition(int value) override { position_ = value; }
    void refresh() override;
    bool warnOrCancel(const std::string& caption, const std::string& text) override;
    void notice(const std::string& caption, const std::string& text) override;
    void showFile(const std::string& path) override;
    // On a terminal the live line shows the run's progress; otherwise a plain line is printed
    // at the end of each generation, trial or cycle.
    void progressUpdate(const RunProgress& progress) override;

    // Ends a live progress line before other output.
    void endLiveLine();

  private:
    bool cancelOnWarning_;
    bool terminal_;
    bool liveLine_ = false;
    std::string title_, shownTitle_;
    std::string status_[3], shownStatus_[3];
    int lower_ = 0, upper_ = 0, position_ = 0, shownPosition_ = -1;
    // The run's progress, and when and where this process started counting (a resumed run
    // counts its rate from the simulations it runs itself).
    bool haveRun_ = false;
    RunProgress run_;
    std::chrono::steady_clock::time_point runStart_;
    int runStartDone_ = 0;
};

// "37 of 200 simulations, 2.5 per minute, about 1 h 05 min left, best objective -1064.94":
// the rate and the time left once some simulations were timed (seconds since doneAtStart).
std::string progressText(const RunProgress& p, double seconds, int doneAtStart);

}  // namespace valto
