// OP4 through the command line with the built-in flow simulator, on a copy of the confined
// example with two short cycles: the files a run leaves, the strategies it simulates (all within
// the bounds of RHS.DAT, one verification per cycle that found a new optimum), the same results
// from two runs, and the refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "core/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

struct Op4Folder {
    test::TempDir dir;
    fs::path data = dir / "data";

    // cycles and additional simulations per cycle replace those of the example's ANN.DAT.
    explicit Op4Folder(const std::string& cycles = "2 6") {
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", data,
                 fs::copy_options::recursive);
        fs::copy_file(data / "STIMULI_OP4.DAT", data / "STIMULI.DAT",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(data / "GA_OP4.DAT", data / "GA.DAT", fs::copy_options::overwrite_existing);
        std::string ann = test::readText(data / "ANN.DAT");
        ann = std::regex_replace(ann, std::regex("\n6 12\n"), "\n" + cycles + "\n");
        ann = std::regex_replace(ann, std::regex("\n3 1000\n"), "\n2 300\n");
        test::writeText(data / "ANN.DAT", ann);
        std::string ga = test::readText(data / "GA.DAT");
        ga = std::regex_replace(ga, std::regex("\n40 0\n"), "\n10 0\n");
        ga = std::regex_replace(ga, std::regex("\n60\n"), "\n8\n");
        test::writeText(data / "GA.DAT", ga);
    }

    ProcessResult run() {
        const fs::path program = dir / "program";
        if (!fs::exists(program)) {
            fs::create_directories(program);
            for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
                fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
            valto({"config", "set", "seed-option", "2000"});
        }
        return valto({"--data", data.string(), "op4"});
    }
    ProcessResult valto(std::vector<std::string> args) {
        const fs::path program = dir / "program";
        args.insert(args.begin(), {"--program-folder", program.string()});
        return runProgram((program / "valto").string(), args, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    std::string err() const { return test::readText(dir / "stderr.txt"); }
    std::string work(const std::string& name) const {
        return test::readText(data / "SOWORK" / name);
    }
};

struct Row {
    std::string name;
    std::vector<double> rates;
};

// Every strategy of a STIR file with one stress period and six pumping blocks: its name and the
// rates that follow it.
std::vector<Row> stirRows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        char* end = nullptr;
        std::strtod(token.c_str(), &end);
        if (*end == '\0' || token == "Minimum" || token == "Maximum") continue;
        Row row{token, std::vector<double>(6)};
        for (double& r : row.rates) in >> r;
        if (in) rows.push_back(row);
    }
    return rows;
}

TEST(Op4Run, RunsTheCyclesWithinTheBoundsAndRepeatsExactly) {
    Op4Folder a;
    const ProcessResult r = a.run();
    ASSERT_EQ(r.status, 0) << a.err();

    const std::vector<Row> rows = stirRows(a.work("STIR.OUT"));
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows[0].name, "user1") << "STIR.DAT's strategies come first";
    const double lower[6] = {-1500, -1000, -1500, -1500, -1500, -1500};
    for (const Row& row : rows)
        for (int b = 0; b < 6; ++b) {
            EXPECT_LE(row.rates[static_cast<size_t>(b)], 1e-9) << row.name;
            EXPECT_GE(row.rates[static_cast<size_t>(b)], lower[b] - 1e-9) << row.name;
        }
    const std::string log = a.work("Msg.$$$");
    for (const char* expected :
         {"\n**VALTO starts 'Intelligent Space Tube Optimization' at:",
          "\n ***Total number of simulations in STIR.DAT: 10",
          "\n-- total number of feasible strategies in STIR.$$$ is ",
          "\n ******* Start of Cycle #1 *********", "\n ******* Start of Cycle #2 *********",
          "\n ANN training starts:", "\n(Head Control   1)....", "\nFinal Trainning Result: ",
          "\n\nThe absolute error between ANN predicted and the simulated values for the testing "
          "set: \n",
          "\n Start of GA optimization \n", "\nVALTO completed the run at:"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    // The real simulations the log counts are the rows of STIR.OUT.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("-- OP4: ([0-9]+) real simulations")));
    EXPECT_EQ(std::stoul(m[1]), rows.size());
    // A cycle whose search found a new optimum verifies it: a row "a_c%03d" and OPT%d.OUT.
    int verifications = 0;
    for (int n = 1; n <= 2; ++n) {
        const std::string label = "a_c00" + std::to_string(n);
        const bool row =
            std::any_of(rows.begin(), rows.end(), [&](const Row& x) { return x.name == label; });
        verifications += row;
        EXPECT_EQ(row, fs::exists(a.data / "SOWORK" / "OP4" / ("OPT" + std::to_string(n) + ".OUT")))
            << label;
    }
    const std::string objectives = a.work("STIR_OBJ.OUT");
    EXPECT_EQ(static_cast<size_t>(std::count(objectives.begin(), objectives.end(), '\n')),
              rows.size());
    for (const char* name : {"OP4/OPT.OUT", "OP4/ANN-WT.$$$", "OP4/GA_Updates_Cycle1.$$$",
                             "OP4/GA_Updates_Cycle2.$$$", "OP4/STIR_RANK.OUT", "STIR_OBJ.OUT"})
        EXPECT_TRUE(fs::exists(a.data / "SOWORK" / name)) << name;
    for (const char* name : {"STIR.$$$", "OPT.OUT", "ANN.001", "VALTO.SIM"})
        EXPECT_FALSE(fs::exists(a.data / "SOWORK" / name)) << name;
    if (verifications > 0) {
        EXPECT_TRUE(fs::exists(a.data / "SOWORK" / "ANALYSIS.OUT"));
    }
    // The report holds the best simulated strategy, with the problem's own bounds.
    const std::string report = a.work("OP4/OPT.OUT");
    EXPECT_NE(report.find("1500"), std::string::npos);

    Op4Folder b;
    ASSERT_EQ(b.run().status, 0) << b.err();
    EXPECT_EQ(a.work("STIR.OUT"), b.work("STIR.OUT"));
    EXPECT_EQ(a.work("STIR_OBJ.OUT"), b.work("STIR_OBJ.OUT"));
}

TEST(Op4Run, WithoutCyclesTrainsOnceAndSearchesOnTheNetworks) {
    Op4Folder f("0 6");
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::string log = f.work("Msg.$$$");
    EXPECT_NE(log.find("\n ANN training starts:"), std::string::npos);
    EXPECT_EQ(log.find("Start of Cycle"), std::string::npos);
    EXPECT_EQ(stirRows(f.work("STIR.OUT")).size(), 10u) << "nothing is simulated";
    EXPECT_TRUE(fs::exists(f.data / "SOWORK" / "OP4" / "OPT.OUT"));
    EXPECT_TRUE(fs::exists(f.data / "SOWORK" / "OP4" / "ANN-WT.$$$"));
}

// The rows of a subset keep switched off what the subset's pattern switches off: the blocks at 0
// in its first strategy (one of STIR.DAT's) stay at 0 in every strategy simulated for it.
void expectPatternKept(const std::vector<Row>& rows, const std::string& subset) {
    ASSERT_FALSE(rows.empty()) << subset;
    for (const Row& row : rows)
        for (size_t b = 0; b < 6; ++b)
            if (rows[0].rates[b] == 0) {
                EXPECT_EQ(row.rates[b], 0) << subset << " " << row.name;
            }
}

TEST(Op4Run, SubsetCyclingOptimizesEachSubsetWithinItsPatternAndGathersTheirStrategies) {
    Op4Folder f("1 4");
    std::string ga = test::readText(f.data / "GA.DAT");
    ga = std::regex_replace(ga, std::regex("\\(0 = off\\) \\*/\n0\n"), "(0 = off) */\n1\n");
    test::writeText(f.data / "GA.DAT", ga);
    std::string ts = test::readText(fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering" /
                                    "TS_SUBSET.DAT");
    ts = std::regex_replace(ts, std::regex("\n1 0 100 2 1\n"), "\n1 0 100 1 1\n");
    test::writeText(f.data / "TS.DAT", ts);
    // A report an earlier run left in the result folder does not pass for one of this run.
    fs::create_directories(f.data / "SOWORK" / "OP4");
    test::writeText(f.data / "SOWORK" / "OP4" / "OPT7.OUT", "an earlier run's seventh cycle\n");
    ASSERT_EQ(f.run().status, 0) << f.err();
    EXPECT_FALSE(fs::exists(f.data / "SOWORK" / "OP4" / "OPT7.OUT"));

    const std::string log = f.work("Msg.$$$");
    for (const char* expected :
         {"\nStart of Subset #1", "\n ******* Start of Cycle #1 for Subset #1 *********",
          "\nStart of Subset #2", "\n ******* Start of Cycle #1 for Subset #2 *********",
          "\n-- OP4 over 2 subsets: "})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    EXPECT_EQ(log.find("Start of Subset #3"), std::string::npos);
    const std::vector<Row> first = stirRows(f.work("OP4/Subset#1/STIR.OUT"));
    const std::vector<Row> second = stirRows(f.work("OP4/Subset#2/STIR.OUT"));
    expectPatternKept(first, "Subset#1");
    expectPatternKept(second, "Subset#2");
    // The subset ranked on objective is not the one already optimized.
    std::string a, b;
    for (size_t k = 0; k < 6; ++k) {
        a += first[0].rates[k] == 0 ? '0' : '1';
        b += second[0].rates[k] == 0 ? '0' : '1';
    }
    EXPECT_NE(a, b);
    // STIR.OUT gathers the strategies of both subsets and is ranked as a whole.
    EXPECT_EQ(stirRows(f.work("STIR.OUT")).size(), first.size() + second.size());
    const std::string objectives = f.work("STIR_OBJ.OUT");
    EXPECT_EQ(static_cast<size_t>(std::count(objectives.begin(), objectives.end(), '\n')),
              first.size() + second.size());
    for (const char* name :
         {"OP4/BeforeSubsetOuput/STIR_beforeRunSubsetCycling.$$$", "OP4/Subset#1/OPT.OUT",
          "OP4/Subset#1/OPT0.OUT", "OP4/Subset#2/GA_Updates_Cycle1.$$$", "OP4/OPT.OUT"})
        EXPECT_TRUE(fs::exists(f.data / "SOWORK" / name)) << name;
    // The report gives the problem's own bounds again.
    EXPECT_NE(f.work("OP4/OPT.OUT").find("1500"), std::string::npos);
}

TEST(Op4Run, BadInputEndsTheRunWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(Op4Folder&)> spoil;
        std::string message;
        int status;
    };
    const Case cases[] = {
        {"no ANN.DAT", [](Op4Folder& f) { fs::remove(f.data / "ANN.DAT"); },
         "You must create ANN.DAT for running OP4.", 255},
        {"no STIR.DAT", [](Op4Folder& f) { fs::remove(f.data / "STIR.DAT"); },
         "You forgot to create STIR.DAT.", 255},
        {"NSIMS unlike STIR.DAT",
         [](Op4Folder& f) {
             std::string st = test::readText(f.data / "STIMULI.DAT");
             st =
                 std::regex_replace(st, std::regex("\n3 1 6 0 10 4 1 0\n"), "\n3 1 6 0 12 4 1 0\n");
             test::writeText(f.data / "STIMULI.DAT", st);
         },
         "You specified the wrong number of simulations [NSIMS]", 255},
        {"ANN.DAT cut off",
         [](Op4Folder& f) {
             std::string ann = test::readText(f.data / "ANN.DAT");
             test::writeText(f.data / "ANN.DAT", ann.substr(0, ann.find("/* 26")));
         },
         "Data is missing or there is more data than necessary in ANN.DAT.\nANN.DAT, entry 26",
         255},
        {"partial links without ANN_link.DAT",
         [](Op4Folder& f) {
             std::string ann = test::readText(f.data / "ANN.DAT");
             ann = std::regex_replace(ann, std::regex("\n1 4 1 0\n"), "\n0 4 1 0\n");
             test::writeText(f.data / "ANN.DAT", ann);
         },
         "ANN partial link file (ANN_Link.dat) is not prepared.", 255},
    };
    for (const Case& c : cases) {
        Op4Folder f;
        c.spoil(f);
        const ProcessResult r = f.run();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << f.err();
        EXPECT_NE(f.err().find(c.message), std::string::npos) << c.what << ": " << f.err();
    }
}

}  // namespace
}  // namespace valto
