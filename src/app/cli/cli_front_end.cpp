/*
 * Implements the command-line FrontEnd. The setters only store the title, the three status lines
 * and the progress range and position; refresh prints whatever changed since the last refresh. On
 * a terminal, progress is drawn on one live line that is rewritten after a carriage return.
 * liveLine_ records that such a line is open, and every other kind of output calls endLiveLine
 * first so that it starts on a line of its own. progressUpdate keeps the run's latest RunProgress
 * and the time its clock started, and progressText turns them into the rate and time-left text
 * that both refresh and progressUpdate print.
 */
#include "app/cli/cli_front_end.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "core/text_file.h"

namespace valto {

// terminal_ is decided once, here, from whether standard output is a terminal; it decides between
// the live line and plain printed lines for the whole run.
CliFrontEnd::CliFrontEnd(bool cancelOnWarning)
    : cancelOnWarning_(cancelOnWarning), terminal_(isatty(STDOUT_FILENO) != 0) {}

void CliFrontEnd::setStatus(int line, const std::string& text) {
    // Line numbers outside 1 to 3 are ignored without any message.
    if (line >= 1 && line <= 3) status_[line - 1] = text;
}

void CliFrontEnd::setProgressRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
}

void CliFrontEnd::endLiveLine() {
    if (liveLine_) {
        std::fputc('\n', stdout);
        liveLine_ = false;
    }
}

// The title and status lines are printed only when they differ from what was last shown, so
// repeated refreshes add nothing. A status line changed to empty is recorded as shown but not
// printed. Once progressUpdate has been called, the run's progress line takes the place of the
// plain position counter.
void CliFrontEnd::refresh() {
    if (title_ != shownTitle_) {
        endLiveLine();
        std::printf("%s\n", title_.c_str());
        shownTitle_ = title_;
    }
    for (int i = 0; i < 3; ++i) {
        if (status_[i] != shownStatus_[i]) {
            if (!status_[i].empty()) {
                endLiveLine();
                std::printf("  %s\n", status_[i].c_str());
            }
            shownStatus_[i] = status_[i];
        }
    }
    if (terminal_ && haveRun_) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart_).count();
        // Blanks after the text wipe what a longer line left.
        std::printf("\r  %s   ", progressText(run_, seconds, runStartDone_).c_str());
        liveLine_ = true;
    } else if (terminal_ && upper_ > lower_ && position_ != shownPosition_) {
        std::printf("\r  progress: %d of %d", position_, upper_);
        liveLine_ = true;
        shownPosition_ = position_;
    }
    std::fflush(stdout);
}

// Returns true to go on. With --cancel-on-warning the answer is always cancel. Without an
// interactive standard input and standard error the run goes on without asking. End of input also
// counts as OK, and so does any answer other than c, C, cancel or Cancel, including an empty one.
bool CliFrontEnd::warnOrCancel(const std::string& caption, const std::string& text) {
    endLiveLine();
    std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
    if (cancelOnWarning_) return false;
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return true;
    std::fprintf(stderr, "Continue? [OK/cancel] ");
    std::string answer;
    if (!std::getline(std::cin, answer)) return true;
    return !(answer == "c" || answer == "C" || answer == "cancel" || answer == "Cancel");
}

void CliFrontEnd::notice(const std::string& caption, const std::string& text) {
    endLiveLine();
    std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
}

namespace {

const char* unitName(RunProgress::Unit unit) {
    switch (unit) {
        case RunProgress::Unit::Generation:
            return "generation";
        case RunProgress::Unit::Trial:
            return "trial";
        case RunProgress::Unit::Cycle:
            return "cycle";
        default:
            return "simulation";
    }
}

// Rounds to whole minutes, so anything under 30 s reads "under a minute". For example, 3912 s
// rounds to 65 min and shows as "1 h 05 min". From 48 h on, the text gives days and hours: 3000
// min shows as "2 d 2 h".
std::string duration(double seconds) {
    const long minutes = std::lround(seconds / 60);
    char text[64];
    if (minutes < 1) return "under a minute";
    if (minutes < 60)
        std::snprintf(text, sizeof text, "%ld min", minutes);
    else if (minutes < 48 * 60)
        std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    else
        std::snprintf(text, sizeof text, "%ld d %ld h", minutes / 1440, minutes % 1440 / 60);
    return text;
}

}  // namespace

std::string progressText(const RunProgress& p, double seconds, int doneAtStart) {
    char text[256];
    std::string out;
    if (p.unit != RunProgress::Unit::Simulation) {
        std::snprintf(text, sizeof text, "%s %d: ", unitName(p.unit), p.step);
        out += text;
    }
    std::snprintf(text, sizeof text, "%d of %d simulations", p.simulationsDone, p.simulationsTotal);
    out += text;
    // Only simulations run since the clock started count toward the rate, so a resumed run's
    // earlier simulations do not inflate it. Example: 37 done, 12 done at the start and 600 s
    // elapsed give 25·60/600 = 2.5 per minute; the 163 still to run take 3912 s, shown as "about 1
    // h 05 min left".
    const int timed = p.simulationsDone - doneAtStart;
    if (timed > 0 && seconds > 0) {
        const double perMinute = timed * 60.0 / seconds;
        std::snprintf(text, sizeof text, ", %.1f per minute", perMinute);
        out += text;
        if (p.simulationsTotal > p.simulationsDone)
            out += ", about " +
                   duration((p.simulationsTotal - p.simulationsDone) * 60.0 / perMinute) + " left";
    }
    if (p.hasBest) {
        std::snprintf(text, sizeof text, ", best objective %.10g", p.bestObjective);
        out += text;
    }
    if (p.hasAverageFitness) {
        std::snprintf(text, sizeof text, ", average fitness %.4g", p.averageFitness);
        out += text;
    }
    // A negative count means there is no feasible count to show.
    if (p.feasibleCount >= 0) {
        std::snprintf(text, sizeof text, ", %d feasible", p.feasibleCount);
        out += text;
    }
    return out;
}

void CliFrontEnd::progressUpdate(const RunProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    // A new run (or the first report of this one) starts the clock again.
    if (!haveRun_ || progress.simulationsDone < run_.simulationsDone ||
        progress.simulationsTotal != run_.simulationsTotal) {
        runStart_ = now;
        runStartDone_ = progress.simulationsDone;
    }
    run_ = progress;
    haveRun_ = true;
    const double seconds = std::chrono::duration<double>(now - runStart_).count();
    // On a terminal every update rewrites the live line. Otherwise only reports for a generation,
    // trial or cycle print a line, so per-simulation reports print nothing when output is
    // redirected.
    if (terminal_) {
        std::printf("\r  %s   ", progressText(run_, seconds, runStartDone_).c_str());
        liveLine_ = true;
        std::fflush(stdout);
    } else if (progress.unit != RunProgress::Unit::Simulation) {
        std::printf("  %s\n", progressText(run_, seconds, runStartDone_).c_str());
        std::fflush(stdout);
    }
}

void CliFrontEnd::showFile(const std::string& path) {
    endLiveLine();
    std::string content;
    // A file that cannot be read prints nothing. A missing final newline is added so that the next
    // output starts on its own line.
    if (readWholeFile(path, content)) {
        std::fwrite(content.data(), 1, content.size(), stdout);
        if (!content.empty() && content.back() != '\n') std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace valto
