// The analysis step after the first periodloop of OP2, on a copy of the confined example with the
// built-in flow simulator: ANALYSIS.OUT compares the best strategy's predicted and simulated
// heads, and the periodloop run leaves every file of its own as it does when the genetic
// algorithm simulates the best strategy again itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "core/folders.h"
#include "engine/operations.h"
#include "support/example_copy.h"
#include "support/same_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::writeText;

// One generation of four random strategies (N1 = NSIMS = 4), so that the best strategy of each
// periodloop lies in generation 1; two periodloops that keep the flow model's listing.
struct PeriodloopFolder : test::ExampleCopy {
    fs::path program = dir / "program";

    PeriodloopFolder() : ExampleCopy("confined-30x30") {
        fs::create_directories(program);
        for (const char* name : {"modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
        use("STIMULI_OP2.DAT", "STIMULI.DAT");
        edit("STIMULI.DAT", "\n3 1 6 0 60 2 1 0\n", "\n3 1 6 0 4 2 1 0\n");
        edit("MASTER.DAT", "periodloops */\n0\n",
             "periodloops */\n2 0 1 UpdateFromWorkFolder model.lst\n");
        writeText(data / "GA.DAT",
                  "/* unused */ 7\n/* initial population option, N1 */ 2 4\n/* POP, elites */ 2 "
                  "0\n/* unused */ 0\n/* L, crossover, mutation */ 6 0.8 0.05\n/* C */ 1000.0\n"
                  "/* elites only */ 0\n/* change */ 0\n/* adaptive */ 0\n/* tabu */ 0\n"
                  "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    }
    // Runs OP2 on the folder (seed option 2000, so that both runs draw alike), keeps its work
    // folder as `kept` and removes it; returns every file by its path below the work folder.
    std::map<std::string, std::string> run(bool withAnalysisStep, const std::string& kept) {
        test::RecordingFrontEnd ui;
        Session s{ui};
        s.folders.program = program.string();
        setDataFolder(s, data.string());
        s.config.seedOption = 2000;
        if (!withAnalysisStep) s.heuristics.analyzeBest = nullptr;
        runOp2Op3(s);
        fs::copy(data / "SOWORK", dir / kept, fs::copy_options::recursive);
        fs::remove_all(data / "SOWORK");
        // The flow model's listing ends with the memory its run took, the run log gives the
        // times of the run.
        const std::regex varying(
            "\n peak resident memory[^\n]*|at:\t+[^\n]*|Duration of VALTO run:[^\n]*");
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir / kept))
            if (e.is_regular_file())
                files[fs::relative(e.path(), dir / kept).string()] =
                    std::regex_replace(readText(e.path()), varying, "");
        return files;
    }
};

TEST(PeriodloopAnalysis, ComparesTheBestStrategyAndLeavesThePeriodloopFilesAsTheyWere) {
    PeriodloopFolder f;
    std::map<std::string, std::string> plain = f.run(false, "plain");
    std::map<std::string, std::string> analyzed = f.run(true, "analyzed");

    ASSERT_EQ(analyzed.count("OP2/ANALYSIS.OUT"), 1u);
    const std::string report = analyzed["OP2/ANALYSIS.OUT"];
    EXPECT_EQ(plain.count("OP2/ANALYSIS.OUT"), 0u);
    EXPECT_NE(report.find("ANALYSIS OF HEADS AT HEAD CONTROL LOCATIONS"), std::string::npos)
        << report;
    // The analysis simulated the strategy the first periodloop reported: every head and
    // gradient as predicted is the simulated one (a deterministic model).
    const std::regex row("\n +\\d+ +1 +(-?[0-9.]+) +(-?[0-9.]+) ");
    int rows = 0;
    for (std::sregex_iterator m(report.begin(), report.end(), row), end; m != end; ++m, ++rows)
        EXPECT_EQ((*m)[1].str(), (*m)[2].str()) << m->str();
    EXPECT_EQ(rows, 14);  // 12 heads, 2 gradients

    // The rest is the same byte for byte: the run log, the kept listing of the periodloop file
    // action and the reports of both periodloops among them.
    analyzed.erase("OP2/ANALYSIS.OUT");
    ASSERT_EQ(plain.count("OP2/Period Loop #1/model.lst"), 1u);
    ASSERT_EQ(plain.count("OP2/Periodloop #2/HO2.OUT"), 1u);
    test::expectSameFiles(plain, analyzed);
}

}  // namespace
}  // namespace valto
