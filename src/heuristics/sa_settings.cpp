/*
 * Reads SA.DAT, preprocessed to SA.001, as a fixed sequence of entries ending with the word "end".
 * It then checks the values that the annealing divides by or chooses on, and rereads the file
 * between trials within limits set by the first reading. Every failure stops the run with a
 * message naming the entry.
 */
#include "heuristics/sa_settings.h"

#include <algorithm>
#include <filesystem>

#include "core/format.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

constexpr const char* kSaCaption = "VALTO Message";

// Reads SA.001 entry by entry; every failure names the entry and where the file stood.
class SaReader {
  public:
    explicit SaReader(Scanner in) : in_(std::move(in)) {}

    int integer(const char* entry) {
        int v = 0;
        if (!in_.readInt(v)) fail(entry);
        return v;
    }
    double real(const char* entry) {
        double v = 0;
        if (!in_.readDouble(v)) fail(entry);
        return v;
    }
    // The position is saved so that, when the word is not "end", the message quotes the word that
    // stood there rather than the one after it.
    void end() {
        std::string word;
        const size_t at = in_.position();
        if (in_.readWord(word) && sameWord(word, "end")) return;
        in_.seek(at);
        fail("14 (the word \"end\" after the twelve unused integers)");
    }

    [[noreturn]] void fail(const char* entry) {
        // Quotes at most 60 characters of the next word, or says that the file ends.
        const std::string found = in_.peekWord();
        stopWith(format("%s\nSA.DAT, entry %s, line %d: %s", kSaTableMessage, entry, in_.line(),
                        found.empty() ? "the file ends here"
                                      : ("found \"" + found.substr(0, 60) + "\"").c_str()),
                 -1);
    }

  private:
    Scanner in_;
};

[[noreturn]] void refuse(const char* entry, const std::string& rule) {
    stopWith(format("SA.DAT, entry %s: %s", entry, rule.c_str()), -1);
}

}  // namespace

SaSettings readSaDat(RunContext& s) {
    announceOpening(s, "SA.001");
    preprocess(s, "SA.DAT", "SA.001");
    File file = openOrStop(s.folders.work, "SA.001", "rt");
    SaReader r(Scanner::fromFile(file.path()));
    file.close();

    SaSettings a;
    // Entry 1 and the twelve integers of entry 13 are read only to keep the place, but they must
    // still be integers.
    r.integer("1 (not used)");
    a.NT = r.integer("2 (NT, the number of moves per trial)");
    a.NTRIALS = r.integer("3 (NTRIALS, the largest number of trials)");
    a.temperatureChoice = r.integer("4 (the initial-temperature choice)");
    a.T0 = r.real("5 (T0, the initial temperature)");
    a.coolingOption = r.integer("6 (the cooling option)");
    a.FMAX = r.real("7 (FMAX, the largest step as a fraction of the range)");
    a.S0 = r.real("8 (S0, the initial step size)");
    a.CSA = r.real("9 (CSA, the penalty coefficient)");
    a.CMIN = r.integer("10 (CMIN, the smallest penalty coefficient)");
    a.stoppingCriterion = r.integer("11 (the stopping criterion)");
    a.tabuFlag = r.integer("12 (the tabu-search flag)");
    for (int k = 0; k < 12; ++k) r.integer("13 (twelve unused integers)");
    r.end();

    // The cooling option is checked first, with its own message and caption.
    if (a.coolingOption != 1 && a.coolingOption != 2)
        stopWith(kSaCoolingMessage, -1, Icon::Error, kSaCaption);
    if (a.NT <= 0)
        refuse("2", format("the number of moves per trial (NT = %d) must be above 0.", a.NT));
    if (a.NTRIALS <= 0)
        refuse("3",
               format("the largest number of trials (NTRIALS = %d) must be above 0.", a.NTRIALS));
    // Written as !(T0 > 0) so that a NaN is refused as well.
    if (!(a.T0 > 0))
        refuse("5", format("the initial temperature (T0 = %g) must be above 0.", a.T0));
    if (!(a.FMAX > 0 && a.FMAX <= 1))
        refuse("7", format("the largest step FMAX (%g) must be above 0 and at most 1.", a.FMAX));
    if (a.stoppingCriterion < 1 || a.stoppingCriterion > 3)
        refuse("11", format("the stopping criterion (%d) must be 1, 2 or 3.", a.stoppingCriterion));
    return a;
}

// The first reading bounds the reread one: with NT = 50 at first, a reread 80 gives 50 and a
// reread 30 gives 30. T0 and S0 always keep their first values.
SaSettings rereadSaSettings(const SaSettings& first, SaSettings reread) {
    reread.NT = std::min(reread.NT, first.NT);
    reread.NTRIALS = std::min(reread.NTRIALS, first.NTRIALS);
    reread.T0 = first.T0;
    reread.S0 = first.S0;
    return reread;
}

}  // namespace valto
