// Broken inputs end with a message naming file and record and a non-zero status; mutated
// inputs never crash the program.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "test_problem.h"
#include "transport/simulation.h"

namespace valto::transport::test {
namespace {

// Three cells with every package switched on.
Problem everyPackage() {
    // These cells are the shared base for both tests. Each case changes one aspect of it.
    Problem p;
    p.ncol = 3;
    p.sconc = {{1.0, 1.0, 1.0}};
    p.timprs = {2, 6};
    // DT0 is 0.1 over a 6-day period, so about 60 transport steps are needed. That is why the
    // MXSTRN = 5 case below fails.
    p.periods = {PeriodSpec{6, 1, 1, 0.1, 1000}};
    p.adv = i10(0) + f10(1) + i10(0) + i10(1) + "\n";
    p.dsp = constantArray(0.5) + constantArray(0.1) + constantArray(0.01) + constantArray(0.0);
    // SSM: a flag line, MXSS = 1, NSS = 1, then one entry (layer 1, row 1, column 1, concentration
    // 0.5, ITYPE 2). The broken cases below edit these exact text runs.
    p.ssm = " T F F F F F\n" + i10(1) + "\n" + i10(1) + "\n" + i10(1) + i10(1) + i10(1) + f10(0.5) +
            i10(2) + "\n";
    // RCT: a flag line, then bulk density 1.6, Kd 0.1, a zero array and two rate constants of
    // 0.01.
    p.rct = i10(1) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(1.6) + constantArray(0.1) +
            constantArray(0) + constantArray(0.01) + constantArray(0.01);
    p.gcg = "1 50 3 1\n1.0 1e-7 0\n";
    p.header = headerFor(1, 1, 3, {"WEL"});
    LinkStep s = uniformColumnFlow(1, 1, 3, 0.1, 1.0);
    // The one WEL list injects 0.1 at column 1 and removes 0.1 at column 3, matching the uniform
    // flux of 0.1.
    s.lists = {{{1, 1, 1, 0.1}, {1, 1, 3, -0.1}}};
    p.steps = {s};
    return p;
}

// Only the first match is replaced. If the pattern is absent, the text comes back unchanged and
// the case would run unbroken.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct BrokenCase {
    const char* name;
    std::function<void(Problem&)> change;
    std::function<std::string(const std::string&)> answers;  // edits the answer text
    // Each part must appear in both the error stream and the listing file.
    std::vector<std::string> message;                        // parts the message must hold
};

TEST(InputErrorTest, BrokenInputsNameFileRecordAndLine) {
    const BrokenCase cases[] = {
        {"missing BTN record",
         [](Problem&) {},
         nullptr,
         {"file 'model.btn', line 22, BTN item 23 (DT0 MXSTRN TTSMULT TTSMAX) of stress period 1",
          "found the end of the file"}},
        {"NSS above MXSS",
         [](Problem& p) {
             // NSS rises to 2 while MXSS stays 1.
             p.ssm = replaced(p.ssm, "\n         1\n         1", "\n         1\n         2");
         },
         nullptr,
         {"file 'model.ssm', line 3, SSM item 7 (NSS) of stress period 1",
          "expected NSS not above MXSS (1), found 2"}},
        {"unknown ITYPE",
         [](Problem& p) {
             p.ssm = replaced(p.ssm, "       0.5         2", "       0.5         7");
         },
         nullptr,
         {"file 'model.ssm', line 4, SSM item 8 (KSS ISS JSS CSS ITYPE) entry 1 of stress period 1",
          "expected ITYPE -1, 1, 2, 3, 4, 5, 15 or 21, found 7"}},
        {"link file from another grid",
         [](Problem& p) {
             // Only the link file is built for four columns, while model.btn still declares three.
             // The WEL list is emptied so that the wells no longer name cells on the old grid.
             p.header.ncol = 4;
             p.steps = {uniformColumnFlow(1, 1, 4, 0.1, 1.0)};
             p.steps[0].lists = {{}};
         },
         nullptr,
         {"file 'flow.ftl', link file header (NLAY NROW NCOL)",
          "expected the grid of model.btn item 3 (1 x 1 x 3), found 1 x 1 x 4"}},
        {"text in an integer field",
         [](Problem& p) { p.nlay = 0; },
         nullptr,
         {"file 'model.btn', line 3, BTN item 3",
          "expected a positive grid size NLAY NROW NCOL, found 0 1 3"}},
        {"missing answer line",
         [](Problem&) {},
         [](const std::string& a) { return replaced(a, "model.gcg\n", ""); },
         {"file 'standard input (answer lines)', answer line for the GCG file",
          "found end of input"}},
        {"missing link file",
         [](Problem&) {},
         [](const std::string& a) { return replaced(a, "flow.ftl", "nothing.ftl"); },
         {"file 'nothing.ftl', opening the link file", "expected a readable file"}},
        {"array on another unit",
         [](Problem& p) { p.dsp = "        55       1.0\n" + p.dsp.substr(p.dsp.find('\n') + 1); },
         nullptr,
         {"file 'model.dsp', line 1, control record of DSP item 1 (AL) layer 1", "found 55"}},
        {"too many transport steps",
         [](Problem& p) { p.periods[0].mxstrn = 5; },
         nullptr,
         {"file 'model.btn', line 22, BTN item 23 (MXSTRN) of stress period 1",
          "at most MXSTRN = 5 transport steps in flow step 1, found more needed (step length "
          "0.1)"}},
        {"flow timing of a transient model",
         [](Problem& p) {
             // In a transient model, the flow step of 5 must equal the transport period length of
             // 6.
             p.header.steady = false;
             p.steps[0].delt = 5;
         },
         nullptr,
         {"file 'model.btn', line 21, BTN item 21 (PERLEN NSTP TSMULT) of stress period 1",
          "expected step lengths of the flow model (step 1: 5), found 6"}},
    };
    for (const BrokenCase& c : cases) {
        Problem p = everyPackage();
        c.change(p);
        TempFolder folder;
        std::string answers = p.writeTo(folder.path());
        if (c.answers) answers = c.answers(answers);
        // This case has no change function, so the BTN file is rewritten after writeTo. It keeps
        // everything up to the newline before the last line, dropping the item 23 record.
        if (std::string(c.name) == "missing BTN record") {
            std::string btn = p.btnText();
            std::ofstream(folder.path() / "model.btn")
                << btn.substr(0, btn.rfind('\n', btn.size() - 2) + 1);
        }
        std::istringstream in(answers);
        std::ostringstream errors;
        // Every broken input must end with status 1, not a crash or status 0.
        EXPECT_EQ(runTransport(in, folder.path(), errors), 1) << c.name;
        const std::string listing = folder.read("MT3DMS.OUT");
        for (const std::string& part : c.message) {
            EXPECT_NE(errors.str().find(part), std::string::npos) << c.name << ": " << errors.str();
            EXPECT_NE(listing.find(part), std::string::npos) << c.name;
        }
        // After each failure, the status file must hold exactly "0" and a newline.
        EXPECT_EQ(folder.read("MT3DSTAT.$$$"), "0\n") << c.name;
    }
}

// Random edits of the input files of a small problem: every run ends normally or with an
// input error. Meant to run under the sanitizers; the seed is fixed so failures repeat.
TEST(InputErrorTest, MutatedInputsNeverCrash) {
    const Problem base = everyPackage();
    TempFolder reference;
    const std::string answers = base.writeTo(reference.path());
    const char* files[] = {"model.btn", "model.adv", "model.dsp", "model.ssm",
                           "model.rct", "model.gcg", "flow.ftl"};
    std::vector<std::string> originals;
    for (const char* f : files) originals.push_back(reference.read(f));
    // The fixed seed makes each trial's edits the same on every run.
    std::mt19937 random(20261215);
    // These characters carry meaning to the readers: digits, signs, exponent and logical letters,
    // the repeat star, separators and line ends.
    const std::string alphabet = "0123456789 -+.eEdTF*,/\n\t";
    int errorsSeen = 0;
    for (int trial = 0; trial < 150; ++trial) {
        TempFolder folder;
        for (std::size_t f = 0; f < originals.size(); ++f) folder.write(files[f], originals[f]);
        // Each trial corrupts one file and copies the rest unchanged from the reference.
        const std::size_t pick = random() % originals.size();
        std::string text = originals[pick];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            // The four edits are: truncate at the position, delete 1 to 12 characters, write any
            // byte, or write a character from the alphabet. A truncation to empty stops further
            // edits.
            switch (random() % 4) {
                case 0:
                    text.resize(at);
                    break;
                case 1:
                    text.erase(at, 1 + random() % 12);
                    break;
                case 2:
                    text[at] = static_cast<char>(random() % 256);
                    break;
                default:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
            }
        }
        folder.write(files[pick], text);
        std::istringstream in(answers);
        std::ostringstream errors;
        const int status = runTransport(in, folder.path(), errors);
        // Any status other than 0 or 1 fails, as does a crash under the sanitizers.
        EXPECT_TRUE(status == 0 || status == 1)
            << "trial " << trial << " (" << files[pick] << "): " << errors.str();
        errorsSeen += status == 1;
    }
    // At least one trial must end in an input error, which shows the edits reach the readers.
    EXPECT_GT(errorsSeen, 0);
}

}  // namespace
}  // namespace valto::transport::test
