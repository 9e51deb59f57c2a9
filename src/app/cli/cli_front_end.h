#pragma once
// The command-line front end: progress as printed lines (a single live line on a terminal),
// warnings on standard error, OK/Cancel asked on a terminal.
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

    // Ends a live progress line before other output.
    void endLiveLine();

private:
    bool cancelOnWarning_;
    bool terminal_;
    bool liveLine_ = false;
    std::string title_, shownTitle_;
    std::string status_[3], shownStatus_[3];
    int lower_ = 0, upper_ = 0, position_ = 0, shownPosition_ = -1;
};

}  // namespace valto
