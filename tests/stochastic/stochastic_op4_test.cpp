// OP4 over the three transmissivity fields of the confined example (stochastic-op4) with the
// built-in flow simulator and one short cycle: every strategy under every realization, the
// reliabilities the selection and the cycles use, networks of their own per realization, a
// STIR.DAT that already holds every realization, and the refusals of bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "support/example_copy.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

// The confined example set up for stochastic-op4 with one cycle of 4 strategies and a short
// search.
struct StochasticOp4Folder : test::ExampleCopy {
    StochasticOp4Folder() : ExampleCopy("confined-30x30") {
        use("STIMULI_KFIELD_OP4.DAT", "STIMULI.DAT");
        use("GA_OP4.DAT", "GA.DAT");
        use("SMI_OP4.DAT", "SMI.DAT");
        edit("ANN.DAT", "\n6 12\n", "\n1 4\n");
        edit("ANN.DAT", "\n3 1000\n", "\n2 300\n");
        edit("GA.DAT", "\n40 0\n", "\n10 0\n");
        edit("GA.DAT", "\n60\n", "\n8\n");
    }
    ProcessResult run() { return ExampleCopy::run("stochastic-op4"); }
};

// A row of a STIR file with one stress period, six pumping blocks, 12 heads and 2 gradients.
struct Row {
    std::string name;
    std::vector<double> values;
};
std::vector<Row> stirRows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        Row row{token, std::vector<double>(20)};
        for (double& v : row.values) in >> v;
        if (in) rows.push_back(row);
    }
    return rows;
}
int realizationOf(const std::string& name) {
    std::smatch m;
    return std::regex_search(name, m, std::regex("_mr_([0-9]+)$")) ? std::stoi(m[1]) : 0;
}
std::string strategyOf(const std::string& name) {
    return name.substr(0, name.rfind("_mr_"));
}

TEST(StochasticOp4, EveryStrategyRunsUnderEveryRealizationAndIsJudgedByItsReliability) {
    StochasticOp4Folder f;
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::vector<Row> rows = stirRows(f.work("STIR.OUT"));
    ASSERT_GE(rows.size(), 30u);
    // STIR.DAT's ten strategies first, each with its three realizations in order: the same rates,
    // heads of their own field.
    for (size_t k = 0; k < 30; ++k) {
        EXPECT_EQ(rows[k].name,
                  "user" + std::to_string(k / 3 + 1) + "_mr_" + std::to_string(k % 3 + 1));
        const Row& first = rows[k - k % 3];
        for (size_t b = 0; b < 6; ++b) EXPECT_EQ(rows[k].values[b], first.values[b]) << k;
        if (k % 3 > 0) {
            EXPECT_NE(rows[k].values[6], first.values[6]) << "same heads at " << k;
        }
    }
    // Every strategy of the run has its three rows; each realization's file holds its own.
    std::map<std::string, std::vector<int>> seen;
    for (const Row& row : rows) seen[strategyOf(row.name)].push_back(realizationOf(row.name));
    for (const auto& [strategy, list] : seen)
        EXPECT_EQ(list, (std::vector<int>{1, 2, 3})) << strategy;
    for (int r = 1; r <= 3; ++r) {
        const std::vector<Row> own = stirRows(f.work("OP4/STIR" + std::to_string(r) + ".$$$"));
        EXPECT_FALSE(own.empty());
        for (const Row& row : own) EXPECT_EQ(realizationOf(row.name), r) << row.name;
    }

    // A strategy's reliability is the share of its realizations that the evaluation of STIR.OUT
    // finds feasible; the selected strategy is the most reliable one.
    std::istringstream list(f.work("STIR_OBJ.OUT"));
    std::map<std::string, int> feasible;
    std::string name;
    double objective = 0;
    int flag = 0;
    while (list >> name >> objective >> flag) feasible[strategyOf(name)] += flag;
    std::istringstream averages(f.work("OP4/STIR_OBJ_avg.$$$"));
    int reliable = 0;
    double reliability = 0, average = 0, most = -1;
    int strategies = 0;
    while (averages >> name >> reliable >> reliability >> average) {
        ++strategies;
        EXPECT_EQ(reliable, feasible[name]) << name;
        EXPECT_NEAR(reliability, 100.0 * feasible[name] / 3, 1e-4) << name;
        most = std::max(most, reliability);
    }
    EXPECT_EQ(strategies, 10);
    const std::string log = f.work("Msg.$$$");
    char selected[64];
    std::snprintf(selected, sizeof selected, "\n **** RELIABILITY OF SELECTED STRATEGY: %2.2lf %%",
                  most);
    for (const std::string& expected :
         {std::string("\n  STOCHASTIC MODEL for QERN3 OP4 is called - Multiple Realizations "
                      "Optimization"),
          std::string("\n  Number of realizations is: 3"),
          std::string("\n Strategy 10 of 10; Realization #3 of 3"), std::string(selected),
          std::string("\n ******* Start of Cycle #1 for ISTO STOCHASTIC OPTIMIZATION"),
          std::string("\n### Total number of strategies in this Cycle is: 4 and are run for 3 "
                      "realizations \n")})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    // A cycle that verified an optimum did so under every realization.
    if (seen.count("a_c001")) {
        EXPECT_NE(f.work("ANALYSIS.OUT").find("\nRELIABILITY (%) = "), std::string::npos);
        EXPECT_NE(log.find("\nANALYSIS STRATEGY RELIABILITY (%) = "), std::string::npos);
    }

    // The same strategies given with all their realizations in STIR.DAT (realization option 4)
    // are not simulated again and are judged alike.
    StochasticOp4Folder stored;
    // The first 30 rows as STIR.OUT gives them, each a name and 20 values.
    std::string given;
    std::istringstream in(f.work("STIR.OUT"));
    std::string token;
    for (int k = 0; k < 30 * 21 && in >> token; ++k) given += token + (k % 21 == 20 ? "\n" : " ");
    test::writeText(stored.data / "STIR.DAT", given);
    stored.edit("SMI.DAT", "\n2 0 1 66 0\n", "\n4 0 1 66 0\n");
    stored.edit("ANN.DAT", "\n1 4\n", "\n0 4\n");
    ASSERT_EQ(stored.run().status, 0) << stored.err();
    EXPECT_NE(stored.work("Msg.$$$").find(
                  "\n *** It is not required to simulate strategies for the defined realizations"),
              std::string::npos);
    EXPECT_EQ(stirRows(stored.work("STIR.OUT")).size(), 30u) << "nothing is simulated";
    EXPECT_EQ(stored.work("OP4/STIR_OBJ_avg.$$$"), f.work("OP4/STIR_OBJ_avg.$$$"));
}

TEST(StochasticOp4, RealizationHandlingTwoTrainsNetworksForEachRealization) {
    StochasticOp4Folder f;
    f.edit("SMI.DAT", "\n1\n/* Data table 12", "\n2\n/* Data table 12");
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::string log = f.work("Msg.$$$");
    for (int r = 1; r <= 3; ++r) {
        EXPECT_NE(log.find("\n Networks of realization " + std::to_string(r) + " of 3:"),
                  std::string::npos);
        EXPECT_TRUE(
            fs::exists(f.data / "SOWORK" / "OP4" / ("ANN-WT_001_mr" + std::to_string(r) + ".$$$")))
            << r;
    }
    // Each realization's networks learned its own heads: their weight files differ.
    EXPECT_NE(f.work("OP4/ANN-WT_001_mr1.$$$"), f.work("OP4/ANN-WT_001_mr2.$$$"));
    // The report gives the rates once and each realization's objective and heads.
    const std::string report = f.work("OP4/OPT.OUT");
    EXPECT_NE(report.find("\t\t        STOCHASTIC MODEL RESULTS"), std::string::npos) << report;
    EXPECT_NE(report.find("\n\nAvg. Obj. Value (unpenalized):"), std::string::npos);
    for (int r = 1; r <= 3; ++r)
        EXPECT_NE(report.find("\n\n***********REALIZATION " + std::to_string(r) + "**************"),
                  std::string::npos)
            << r;
    EXPECT_EQ(report.find("REALIZATION 4"), std::string::npos);
}

TEST(StochasticOp4, BadInputEndsTheRunWithItsMessageAndKeepsThePreviousResults) {
    struct Case {
        const char* what;
        std::function<void(StochasticOp4Folder&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"handling 3",
         [](StochasticOp4Folder& f) {
             f.edit("SMI.DAT", "\n1\n/* Data table 12", "\n3\n/* Data table 12");
         },
         "The realization handling of SMI.DAT"},
        {"a missing realization file",
         [](StochasticOp4Folder& f) { fs::remove(f.data / "kfield3.dat"); },
         "Realization 3 of SMI.DAT needs kfield3.dat in the data folder"},
        {"OP flags that differ",
         [](StochasticOp4Folder& f) {
             f.edit("STIMULI.DAT", "\n3 1 7 0 10 4 1 0\n", "\n3 1 7 0 10 2 1 0\n");
         },
         "You specified different OP flags in STIMULI.DAT and SMI.DAT"},
    };
    for (const Case& c : cases) {
        StochasticOp4Folder f;
        fs::create_directories(f.data / "SOWORK");
        test::writeText(f.data / "SOWORK" / "STIR.OUT", "an earlier run's strategies\n");
        c.spoil(f);
        const ProcessResult r = f.run();
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(f.err().find(c.message), std::string::npos) << c.what << ": " << f.err();
        EXPECT_EQ(f.work("STIR.OUT"), "an earlier run's strategies\n") << c.what;
    }
}

}  // namespace
}  // namespace valto
