// Random truncations and token mutations of the fixture files: every reader must end with a
// stop (its own message or an allocation failure) or succeed; never crash, read out of bounds
// or hang. Inputs that once broke a reader are kept in tests/fixtures/regressions, named after
// the file they replace ("RHS.DAT.1").
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/preprocess.h"
#include "engine/run_steps.h"
#include "input/problem_folder.h"

namespace valto::test {
namespace {

// Runs the readers in the order of an OP2 run; the resolution step of STIMULI.DAT reads
// CONSTRAINTS.DAT and RHS.DAT.
void readAll(ProblemFolder& f) {
    f.s.problem.stimuli.QERN = 3;
    f.s.problem.stimuli.OP = 2;
    preprocess(f.s, "MASTER.DAT", "MASTER.001");
    readMasterDat(f.s);
    f.readStimuli();
    readObjectivesDat(f.s);
}

// True when the readers ended normally or with a stop; anything else is a fault.
::testing::AssertionResult survives(ProblemFolder& f) {
    try {
        readAll(f);
    } catch (const Stop&) {
    } catch (const AllocationFailure&) {
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "exception: " << e.what();
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::pair<size_t, size_t>> tokens(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> spans;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) spans.emplace_back(start, i - start);
    }
    return spans;
}

std::string mutate(const std::string& original, std::mt19937& rng) {
    static const char* replacements[] = {"x",           "99999999999", "-1",  "0",   "2000000000",
                                         "-2000000000", "1e308",       "END", "3.5", "1000"};
    std::string text = original;
    const auto spans = tokens(text);
    const int kind = static_cast<int>(rng() % 4);
    if (kind == 0 || spans.empty()) {
        text.resize(rng() % (text.size() + 1));
        return text;
    }
    const auto [at, len] = spans[rng() % spans.size()];
    switch (kind) {
        case 1:
            text.replace(at, len, replacements[rng() % std::size(replacements)]);
            break;
        case 2:
            text.erase(at, len);
            break;
        default:
            text.insert(at, text.substr(at, len) + " ");
            break;
    }
    return text;
}

// A file as an editor on another system saves it: a UTF-8 byte-order mark and CRLF line ends.
std::string withBomAndCrlf(const std::string& text) {
    std::string out = "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* kFuzzedFiles[] = {"STIMULI.DAT",    "CONSTRAINTS.DAT", "RHS.DAT",
                              "OBJECTIVES.DAT", "MASTER.DAT",      "model3.bas"};

TEST(ReaderFuzz, BomAndCrlfFilesReadAsThePlainOnesAndSurviveMutation) {
    ProblemFolder plain;
    readAll(plain);
    ProblemFolder f;
    for (const char* file : kFuzzedFiles) f.put(file, withBomAndCrlf(f.text(file)));
    readAll(f);
    EXPECT_TRUE(f.s.problem.objectives.read);
    EXPECT_EQ(f.s.problem.objectives.NOBJ, plain.s.problem.objectives.NOBJ);
    EXPECT_EQ(f.s.problem.constraints.NHD, plain.s.problem.constraints.NHD);
    EXPECT_EQ(f.s.problem.stimuli.NWB, plain.s.problem.stimuli.NWB);
    EXPECT_EQ(f.s.problem.master.penaltyCoefficient, plain.s.problem.master.penaltyCoefficient);

    std::mt19937 rng(20261216);
    for (const char* file : kFuzzedFiles) {
        const std::string dressed = f.text(file);
        for (int i = 0; i < 40; ++i) {
            const std::string mutated = mutate(dressed, rng);
            f.put(file, mutated);
            ASSERT_TRUE(survives(f)) << file << " mutated to:\n" << mutated;
        }
        f.put(file, dressed);
    }
}

TEST(ReaderFuzz, MutatedFixtureFilesEndInAStop) {
    const auto& files = kFuzzedFiles;
    std::mt19937 rng(20261215);
    ProblemFolder f;
    for (const char* file : files) {
        const std::string original = f.text(file);
        for (int i = 0; i < 40; ++i) {
            const std::string mutated = mutate(original, rng);
            f.put(file, mutated);
            ASSERT_TRUE(survives(f)) << file << " mutated to:\n" << mutated;
        }
        f.put(file, original);
    }
    // The untouched fixture still reads completely.
    readAll(f);
    EXPECT_TRUE(f.s.problem.objectives.read);
}

TEST(ReaderFuzz, RegressionCorpus) {
    const auto corpus = fixtureFolder("regressions");
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".md") == 0) continue;
        SCOPED_TRACE(name);
        ProblemFolder f;
        f.put(name.substr(0, dot), readText(entry.path()));
        EXPECT_TRUE(survives(f));
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace valto::test
