#pragma once
// The only view operations have of the front end: the progress display, a few boxes that
// return, and showing a file.
#include <string>

namespace valto {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    virtual void setTitle(const std::string& text) = 0;
    // line is 1, 2 or 3.
    virtual void setStatus(int line, const std::string& text) = 0;
    virtual void setProgressRange(int lower, int upper) = 0;
    virtual void setProgressPosition(int value) = 0;
    virtual void refresh() = 0;

    // A warning box with OK and Cancel: true for OK.
    virtual bool warnOrCancel(const std::string& caption, const std::string& text) = 0;
    // A box that only informs and returns (warnings that go on, notices).
    virtual void notice(const std::string& caption, const std::string& text) = 0;
    // Show a file to the user (the desktop window starts the configured editor).
    virtual void showFile(const std::string& path) = 0;
};

// A front end that shows nothing: for batch callers that only need the files.
class SilentFrontEnd : public FrontEnd {
public:
    void setTitle(const std::string&) override {}
    void setStatus(int, const std::string&) override {}
    void setProgressRange(int, int) override {}
    void setProgressPosition(int) override {}
    void refresh() override {}
    bool warnOrCancel(const std::string&, const std::string&) override { return true; }
    void notice(const std::string&, const std::string&) override {}
    void showFile(const std::string&) override {}
};

}  // namespace valto
