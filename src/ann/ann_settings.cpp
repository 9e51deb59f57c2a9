/*
 * Reads ANN.DAT and ANN_link.DAT from their preprocessed working copies in the work folder.
 * parseAnnDat takes every ANN.DAT entry in a fixed order through EntryReader, which stops the run
 * with the table message, the entry and the line on any unreadable value. It then refuses values
 * that no correction can mend and replaces out-of-range training parameters with defaults,
 * reporting each change through valueChanged. parseAnnLinks starts from a table where only the
 * bias input feeds the hidden nodes and marks each input the file lists; on any error it either
 * stops (strict) or falls back to full links. readAnnDat and readAnnLinks preprocess a data file
 * first, then parse its copy.
 */
#include "ann/ann_settings.h"

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/run_services.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Reads a working copy value by value; a failure names the file, the entry and the line.
class EntryReader {
  public:
    // The scanner is moved in, so each reader owns its own read position; file and tableMessage
    // are kept only as pointers and must outlive the reader, as the literals and kAnnTableMessage
    // passed here do.
    EntryReader(Scanner in, const char* file, const char* tableMessage)
        : in_(std::move(in)), file_(file), tableMessage_(tableMessage) {}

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
    std::string word(const char* entry) {
        std::string v;
        if (!in_.readWord(v)) fail(entry);
        return v;
    }
    // On anything but "end", the position is restored before failing so that the message quotes
    // the offending word rather than the word after it.
    void end(const char* entry) {
        const size_t at = in_.position();
        std::string w;
        if (in_.readWord(w) && sameWord(w, "end")) return;
        in_.seek(at);
        fail(entry);
    }
    // The message quotes at most the first 60 characters of the next word, or says the file ends
    // when no word is left.
    [[noreturn]] void fail(const char* entry) {
        const std::string found = in_.peekWord();
        stopWith(format("%s\n%s, entry %s, line %d: %s", tableMessage_, file_, entry, in_.line(),
                        found.empty() ? "the file ends here"
                                      : ("found \"" + found.substr(0, 60) + "\"").c_str()),
                 -1);
    }

  private:
    Scanner in_;
    const char* file_;
    const char* tableMessage_;
};

// Returns the whole working copy; an unreadable file stops the run, so callers never parse empty
// text by mistake.
std::string workingCopyText(RunServices& s, const char* name) {
    std::string text;
    if (!readWholeFile(joinPath(s.folders.work, name), text))
        stopWith(format("Cannot open %s.", joinPath(s.folders.work, name).c_str()), -1);
    return text;
}

// Only these three spellings count as yes; any other word, "y" included, gives false rather than
// an error.
bool yes(const std::string& w) {
    return w == "yes" || w == "Yes" || w == "YES";
}

[[noreturn]] void refuse(const char* entry, const std::string& rule) {
    stopWith(format("ANN.DAT, entry %s: %s", entry, rule.c_str()), -1);
}

// valueChanged receives the old value before the assignment, so the report shows both values; e.g.
// kappa 1.5 is reported and becomes 0.1.
void correct(RunServices& s, double& value, bool wrong, double replacement, const char* text) {
    if (!wrong) return;
    valueChanged(s, text, value, replacement);
    value = replacement;
}

void correct(RunServices& s, int& value, bool wrong, int replacement, const char* text) {
    if (!wrong) return;
    valueChanged(s, text, value, replacement);
    value = replacement;
}

}  // namespace

// Entries must appear strictly in this order, since each read takes the next value; entries 9, 10,
// 11, 18, 23 and 26 hold two values (23 holds three), so each needs one read per value.
AnnSettings parseAnnDat(RunServices& s, const std::string& text) {
    EntryReader r(Scanner(text, "ANN.001"), "ANN.DAT", kAnnTableMessage);
    AnnSettings a;
    a.maxCycles = r.integer("1 (maximum number of cycles)");
    a.additionalPerCycle = r.integer("2 (additional simulations per cycle)");
    a.trainingPercent = r.real("3 (percentage of the training set)");
    a.epochSize = r.integer("4 (epoch size)");
    a.additionalPercent = r.real("5 (percentage of additional simulations)");
    a.strategyTolerance = r.real("6 (tolerance between strategies)");
    // Entry 7 is read and dropped only to step past it; removing the read would shift every later
    // entry by one.
    r.integer("7 (not used)");
    a.boundOption = r.integer("8 (subspace bound option)");
    a.meaningfulPumping = r.real("9 (smallest meaningful pumping variation)");
    a.meaningfulDiversion = r.real("9 (smallest meaningful diversion variation)");
    a.tightPumping = r.real("10 (tight-bound tolerance of pumping rates)");
    a.tightDiversion = r.real("10 (tight-bound tolerance of diversion rates)");
    a.radiusPumping = r.real("11 (subspace radius of pumping rates)");
    a.radiusDiversion = r.real("11 (subspace radius of diversion rates)");
    a.recentre = r.integer("12 (re-centring check)");
    a.adaptive = r.integer("13 (adaptive subspace option)");
    // The four adaptive values exist only when option 13 is 1; for any other value the next number
    // is already entry 14.
    if (a.adaptive == 1) {
        a.adaptiveCycles = r.integer("13 (non-improving cycles before a reduction)");
        a.adaptiveDecrement = r.real("13 (radius decrement)");
        a.adaptiveEnlarge = r.integer("13 (enlarge again after a reduction)");
        a.adaptiveMinimum = r.real("13 (minimum radius)");
    }
    a.fullyLinked = r.integer("14 (fully linked networks)");
    a.hidden = r.integer("15 (number of hidden nodes)");
    a.target = r.integer("16 (training target)");
    r.integer("17 (not used)");
    a.trainAgain = yes(r.word("18 (train the networks again)"));
    a.startFromPrevious = r.integer("18 (start from the previous weights)");
    a.reselectSet = yes(r.word("19 (reselect the learning set)"));
    a.rearrangeSets = yes(r.word("20 (rearrange the sets during the cycles)"));
    a.sessions = r.integer("21 (maximum number of training sessions)");
    a.iterations = r.integer("22 (iterations per training session)");
    a.kappa = r.real("23 (kappa)");
    a.phi = r.real("23 (phi)");
    a.theta = r.real("23 (theta)");
    a.previousRates = yes(r.word("24 (use the previous learning rates)"));
    a.learningRate = r.real("25 (initial learning rate)");
    a.constraintTolerance = r.real("26 (percentage difference of the constraint test)");
    a.trainingTolerance = r.real("26 (percentage difference for training)");
    a.smallestChange = r.real("27 (smallest meaningful weight change)");
    a.acceptableTestRms = r.real("28 (largest acceptable testing RMS)");
    a.momentum = r.real("29 (momentum coefficient)");
    // The eight integers of entry 30 are consumed and discarded to keep the position aligned for
    // the closing word.
    for (int k = 0; k < 8; ++k) r.integer("30 (eight unused integers)");
    // Extra data before "end", or a missing "end", stops the run here with the table message.
    r.end("31 (the word \"END\" after entry 30)");

    // Values no correction can mend: the run would loop, divide by zero or search nothing.
    if (a.boundOption != 1 && a.boundOption != 2) stopWith("Error in ANN.DAT file", -1);
    if (a.maxCycles < 0)
        refuse("1", format("the number of cycles (%d) cannot be negative.", a.maxCycles));
    if (a.additionalPerCycle < 0)
        refuse("2",
               format("the number of additional simulations per cycle (%d) cannot be negative.",
                      a.additionalPerCycle));
    // E.g. 70 keeps 70 percent of the examples for training; 0 is refused because at least one
    // training example is needed.
    if (a.trainingPercent <= 0 || a.trainingPercent > 100)
        refuse("3", format("the training percentage (%g) must be above 0 and at most 100.",
                           a.trainingPercent));
    if (a.epochSize < 1)
        refuse("4", format("the epoch size (%d) must be at least 1.", a.epochSize));
    // Here r is each radius in turn, shadowing the EntryReader r; both radii are percentages.
    for (double r : {a.radiusPumping, a.radiusDiversion})
        if (r < 0 || r > 100)
            refuse("11", format("a subspace radius (%g) must lie between 0 and 100 percent.", r));
    // Checked only when option 13 is 1, because otherwise the adaptive values were never read and
    // keep their defaults of 0.
    if (a.adaptive == 1 && (a.adaptiveCycles < 1 || a.adaptiveDecrement < 0 ||
                            a.adaptiveMinimum < 0 || a.adaptiveMinimum > 100))
        refuse("13",
               "the adaptive subspace needs at least one cycle before a reduction, a "
               "decrement of at least 0 and a minimum radius between 0 and 100 percent.");
    if (a.hidden < 1)
        refuse("15", format("the number of hidden nodes (%d) must be at least 1.", a.hidden));
    if (a.target != 1 && a.target != 2)
        refuse("16", format("the training target (%d) must be 1 or 2.", a.target));
    if (a.learningRate <= 0)
        refuse("25", format("the initial learning rate (%g) must be above 0.", a.learningRate));

    // The replacements 0.1, 0.5, 0.7, 2000, 0.0001, 5 and 0.005 equal the TrainingSettings
    // defaults; unlike the refusals above, these values only warn and continue.
    correct(s, a.kappa, a.kappa < 0 || a.kappa > 1, 0.1, "Changed kappa (in ANN training)");
    correct(s, a.phi, a.phi < 0 || a.phi > 1, 0.5, "Changed phi (in ANN training)");
    correct(s, a.theta, a.theta < 0 || a.theta > 1, 0.7, "Changed theta (in ANN training)");
    correct(s, a.iterations, a.iterations <= 0, 2000,
            "Changed maximum number of iterations (in ANN training)");
    correct(s, a.smallestChange, a.smallestChange < 0, 0.0001,
            "Changed tolerance (in ANN training)");
    correct(s, a.sessions, a.sessions <= 0, 5,
            "Changed maximum number of learning iterations (in ANN training)");
    correct(s, a.acceptableTestRms, a.acceptableTestRms < 0, 0.005,
            "Changed learning iterations tolerance (in ANN training)");
    // Entry 29 is read but never used: the momentum is always 0, and margin is not read from the
    // file at all.
    a.momentum = 0;
    a.margin = 0.1;
    return a;
}

AnnSettings readAnnDat(RunServices& s) {
    announceOpening(s, "ANN.001");
    preprocess(s, "ANN.DAT", "ANN.001");
    return parseAnnDat(s, workingCopyText(s, "ANN.001"));
}

// E.g. N = 3, H = 2 gives a 4 x 2 matrix of ones; row N + 1 is the bias input.
Mat<int> fullLinks(int N, int H) {
    Mat<int> links(1, N + 1, 1, H, "ISLINK01 in ANN");
    for (int i = 1; i <= N + 1; ++i)
        for (int h = 1; h <= H; ++h) links(i, h) = 1;
    return links;
}

// Rows 1..N are cleared so that only the bias row stays linked and the file must name every other
// link; fail either stops (strict) or restores full links and returns false, so a lenient caller
// never receives a half-filled table.
bool parseAnnLinks(const std::string& text, int N, int H, bool strict, Mat<int>& links) {
    links = fullLinks(N, H);
    for (int i = 1; i <= N; ++i)
        for (int h = 1; h <= H; ++h) links(i, h) = 0;
    const auto fail = [&](const std::string& message) {
        if (strict) stopWith(message, -1);
        links = fullLinks(N, H);
        return false;
    };
    Scanner in(text, "ANN_link.001");
    // M, the first entry, caps the inputs per node; a negative M makes every node's count exceed
    // it, so the first node fails.
    int M = 0;
    if (!in.readInt(M))
        return fail("Error occurs when reading first data entry of 'ANN_link.dat'.");
    if (M > N)
        return fail(
            format("\nError: Maximum number of inputs %d exceeds no. of variables.\nProgram "
                   "Aborted!\n",
                   M));
    // Each node's record is its number, which must equal h so records run 1..H in order, a count n
    // in 0..M, then n inputs in 1..N; e.g. "2 3 1 4 5" links inputs 1, 4 and 5 to node 2, and
    // repeated inputs simply set the same link again.
    for (int h = 1; h <= H; ++h) {
        int node = 0, n = 0;
        // read counts how many of the two numbers were read (0, 1 or 2) and is quoted in the
        // message.
        const int read = in.readInt(node) ? (in.readInt(n) ? 2 : 1) : 0;
        if (read < 2)
            return fail(
                format("\nError(%d) reading info for node %d in ANN linkage file!\n", read, h));
        if (node != h)
            return fail(
                format("\nError occurs in reading info for node %d in ANN linkage file!\n", h));
        if (n < 0)
            return fail(
                format("\nError in reading info for node %d: no. of inputs (%d) cannot be "
                       "negative!\n",
                       h, n));
        if (n > M)
            return fail(
                format("\nError in reading info for node %d: no. of inputs (%d) is greater "
                       "than the maximum allowed (%d)!\n",
                       h, n, M));
        for (int k = 1; k <= n; ++k) {
            int input = 0;
            if (!in.readInt(input))
                return fail(
                    format("\nError occured in linkage#%d for node %d in ANN_link.DAT!\n", k, h));
            if (input > N || input < 1)
                return fail(
                    format("\nError: node %d has more links than the total number of "
                           "inputs!\n",
                           input));
            links(input, h) = 1;
        }
    }
    std::string w;
    const size_t at = in.position();
    // After the last node, only "end" may follow, and nothing after it; either failure gives the
    // table message.
    if (!(in.readWord(w) && sameWord(w, "end")) || !in.atEnd()) {
        in.seek(at);
        return fail(kAnnLinkTableMessage);
    }
    return true;
}

// The file is looked for in the data folder, while parsing reads the copy that preprocess writes
// to the work folder.
bool readAnnLinks(RunServices& s, int N, int H, bool strict, Mat<int>& links) {
    if (!fileExists(s.folders.data, "ANN_link.DAT")) {
        links = fullLinks(N, H);
        if (strict) stopWith("ANN partial link file (ANN_Link.dat) is not prepared.", -1);
        return false;
    }
    preprocess(s, "ANN_link.DAT", "ANN_link.001");
    return parseAnnLinks(workingCopyText(s, "ANN_link.001"), N, H, strict, links);
}

}  // namespace valto
