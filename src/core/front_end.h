#pragma once
// The only view operations have of the front end: the progress display, a few boxes that
// return, and showing a file.
#include <string>

namespace valto {

// Where a long run stands, reported after every recorded simulation and at the end of each
// generation, trial or cycle. Counts are simulations of this run; the values are those of the
// strategies recorded so far (smaller objectives are better).
struct RunProgress {
    enum class Unit { Simulation, Generation, Trial, Cycle };
    Unit unit = Unit::Simulation;
    int step = 0;             // the generation, trial or cycle just ended (0 for Simulation)
    int simulationsDone = 0;  // simulations recorded so far in this run
    int simulationsTotal = 0;
    bool hasBest = false;  // false until an objective is known
    double bestObjective = 0;
    bool hasAverageFitness = false;
    double averageFitness = 0;
    int feasibleCount = -1;  // -1 when the run does not judge feasibility
};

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
    // Progress of a long run; a front end that shows only the status lines ignores it.
    virtual void progressUpdate(const RunProgress&) {}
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
