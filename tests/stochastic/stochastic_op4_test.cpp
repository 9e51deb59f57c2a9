// OP4 over the three transmissivity fields of the confined example (stochastic-op4) with the
// built-in flow simulator and one short cycle: every strategy under every realization, the
// reliabilities the selection and the cycles use, networks of their own per realization, a
// STIR.DAT that already holds every realization, and the refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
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

// One STIR_OBJ.OUT line: the row's name, objective and feasibility flag.
std::map<std::string, int> feasibilityFlags(const std::string& text) {
    std::map<std::string, int> flags;
    std::istringstream list(text);
    std::string name;
    double objective = 0;
    int flag = 0;
    while (list >> name >> objective >> flag) flags[name] = flag;
    return flags;
}

// Regeneration option 22: the last cycle's optimum is analysed over ANALYSIS.DAT's four
// realizations, three new fields and kfield4.dat kept fixed. A required reliability above 100 %
// refuses every optimum, so the cycle's realization rows are combined and the most reliable
// strategy goes on.
TEST(StochasticOp4, LastCycleAnalysisRunsOverAnalysisDatsRealizationsAndRefusalsCombineTheRows) {
    StochasticOp4Folder f;
    f.edit("SMI.DAT", "\n2 0 1 66 0\n", "\n2 0 22 101 1\n");
    f.edit("ANALYSIS.DAT", "\n20\nEND", "\n4\nEND");
    f.use("kfield3.dat", "kfield4.dat");
    std::map<std::string, std::string> given;
    for (int r = 1; r <= 4; ++r) {
        const std::string name = "kfield" + std::to_string(r) + ".dat";
        given[name] = test::readText(f.data / name);
    }
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::string log = f.work("Msg.$$$");
    EXPECT_NE(log.find("-Warning: The required reliability of SMI.DAT"), std::string::npos);
    const std::vector<Row> rows = stirRows(f.work("STIR.OUT"));
    std::vector<Row> analysis;
    for (const Row& row : rows)
        if (strategyOf(row.name) == "a_c001") analysis.push_back(row);
    ASSERT_EQ(analysis.size(), 4u) << "the cycle's optimum was not analysed";
    EXPECT_NE(log.find("\n *** The analysis of cycle #1 runs over the 4 realizations of "
                       "ANALYSIS.DAT (3 of them random fields made for it)"),
              std::string::npos);
    // The same rates under four fields of their own.
    for (size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(realizationOf(analysis[r].name), static_cast<int>(r) + 1);
        for (size_t b = 0; b < 6; ++b) EXPECT_EQ(analysis[r].values[b], analysis[0].values[b]);
        for (size_t q = 0; q < r; ++q)
            EXPECT_NE(analysis[r].values[6], analysis[q].values[6]) << r << " and " << q;
    }
    // Its reliability counts the feasible ones among the four; ANALYSIS.OUT compares each.
    const std::map<std::string, int> flags = feasibilityFlags(f.work("STIR_OBJ.OUT"));
    int feasible = 0;
    for (const Row& row : analysis) feasible += flags.at(row.name);
    char reliability[96];
    std::snprintf(reliability, sizeof reliability,
                  "\nRELIABILITY (%%) = %lf (based on 4 realizations)", 25.0 * feasible);
    const std::string report = f.work("ANALYSIS.OUT");
    EXPECT_NE(report.find(reliability), std::string::npos) << report;
    for (int r = 1; r <= 4; ++r)
        EXPECT_NE(report.find("\n\t\t REALIZATION " + std::to_string(r) + "\n"), std::string::npos)
            << r;
    // The data folder's realization files are as they were.
    for (const auto& [name, text] : given) EXPECT_EQ(test::readText(f.data / name), text) << name;
    EXPECT_FALSE(fs::exists(f.data / "kfield5.dat"));

    // The combined rows: every strategy of the run with its realizations in order, and per
    // strategy its reliability from the flags of its rows.
    EXPECT_TRUE(fs::exists(f.data / "SOWORK" / "OP4" / "ANALYSIS_NF1.OUT"));
    const std::vector<Row> combined = stirRows(f.work("OP4/STIR_MRcy1.$$$"));
    EXPECT_EQ(combined.size(), rows.size());
    std::map<std::string, std::vector<int>> order;
    for (size_t k = 0; k < combined.size(); ++k) {
        const std::string strategy = strategyOf(combined[k].name);
        std::vector<int>& seen = order[strategy];
        if (!seen.empty()) {
            EXPECT_EQ(strategyOf(combined[k - 1].name), strategy) << "not together";
        }
        seen.push_back(realizationOf(combined[k].name));
    }
    for (const auto& [strategy, list] : order) {
        std::vector<int> expected(list.size());
        for (size_t r = 0; r < expected.size(); ++r) expected[r] = static_cast<int>(r) + 1;
        EXPECT_EQ(list, expected) << strategy;
    }
    std::istringstream lines(f.work("OP4/STIR_objMRcy1.$$$"));
    std::string line, mostReliable;
    double bestReliability = -1, bestAverage = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        int count = 0, reliable = 0;
        double percent = 0, average = 0;
        ASSERT_TRUE(in >> name >> count >> reliable >> percent >> average) << line;
        ASSERT_EQ(count, static_cast<int>(order[name].size())) << line;
        int flagged = 0;
        double sum = 0;
        for (int r = 1; r <= count; ++r) {
            double objective = 0;
            int flag = 0;
            ASSERT_TRUE(in >> objective >> flag) << line;
            EXPECT_EQ(flag, flags.at(name + "_mr_" + std::to_string(r))) << line;
            flagged += flag;
            sum += objective;
        }
        EXPECT_EQ(reliable, flagged) << line;
        EXPECT_NEAR(percent, 100.0 * flagged / count, 1e-5) << line;
        EXPECT_NEAR(average, sum / count, 1e-3 * std::fabs(average) + 1e-6) << line;
        if (percent > bestReliability || (percent == bestReliability && average < bestAverage)) {
            mostReliable = name;
            bestReliability = percent;
            bestAverage = average;
        }
        order.erase(name);
    }
    EXPECT_TRUE(order.empty()) << "a strategy without its line";
    EXPECT_NE(log.find("\n-- Cycle 1: the most reliable strategy of STIR_MRcy1.$$$ is " +
                       mostReliable + " "),
              std::string::npos)
        << mostReliable;
}

// TS.DAT's subsets with the stochastic model: STIR.DAT's strategies are simulated under every
// realization once, before the ranking; each subset starts from its strategies' rows and keeps
// the realizations of every strategy it simulates together.
TEST(StochasticOp4, SubsetCyclingSimulatesStirDatOnceAndEachSubsetKeepsItsRealizations) {
    StochasticOp4Folder f;
    f.edit("GA.DAT", "(0 = off) */\n0\n", "(0 = off) */\n1\n");
    test::writeText(f.data / "TS.DAT", test::readText(fs::path(VALTO_SOURCE_DIR) / "examples" /
                                                      "linear-dewatering" / "TS_SUBSET.DAT"));
    f.edit("TS.DAT", "\n1 0 100 2 1\n", "\n1 0 100 1 1\n");
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::string log = f.work("Msg.$$$");
    size_t simulated = 0;
    for (size_t at = log.find("\n Strategy "); at != std::string::npos;
         at = log.find("\n Strategy ", at + 1))
        ++simulated;
    EXPECT_EQ(simulated, 30u) << "STIR.DAT's strategies are simulated once under each realization";
    for (const char* expected :
         {"\nStart of Subset #1", "\n ******* Start of Cycle #1 for Subset #1 *********",
          "\nStart of Subset #2", "\n ******* Start of Cycle #1 for Subset #2 *********"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    size_t all = 0;
    for (const char* subset : {"Subset#1", "Subset#2"}) {
        const std::string folder = std::string("OP4/") + subset + "/";
        const std::vector<Row> rows = stirRows(f.work(folder + "STIR.OUT"));
        ASSERT_FALSE(rows.empty()) << subset;
        all += rows.size();
        ASSERT_EQ(rows.size() % 3, 0u) << subset;
        for (size_t k = 0; k < rows.size(); ++k) {
            const Row& first = rows[k - k % 3];
            EXPECT_EQ(realizationOf(rows[k].name), static_cast<int>(k % 3) + 1) << subset;
            EXPECT_EQ(strategyOf(rows[k].name), strategyOf(first.name)) << subset;
            // The same rates, and the subset's switched-off blocks stay off.
            for (size_t b = 0; b < 6; ++b) {
                EXPECT_EQ(rows[k].values[b], first.values[b]) << subset << " " << rows[k].name;
                if (rows[0].values[b] == 0) {
                    EXPECT_EQ(rows[k].values[b], 0) << subset << b;
                }
            }
        }
        EXPECT_EQ(rows[0].name.rfind("user", 0), 0u)
            << "a subset starts from STIR.DAT's strategies";
        EXPECT_FALSE(f.work(folder + "STIR_OBJ_avg.$$$").empty()) << subset;
    }
    EXPECT_EQ(stirRows(f.work("STIR.OUT")).size(), all);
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
        {"the last cycle's analysis without random fields",
         [](StochasticOp4Folder& f) {
             f.edit("SMI.DAT", "\n2 0 1 66 0\n", "\n2 0 22 66 0\n");
             test::writeText(f.data / "ANALYSIS.DAT", "1 END 0 END 0 0 0 0 END\n");
         },
         "Random-field regeneration option 22 of SMI.DAT analyses the last cycle's optimum over "
         "the Nsim random fields of ANALYSIS.DAT"},
        {"a fixed realization of the last cycle's analysis missing",
         [](StochasticOp4Folder& f) { f.edit("SMI.DAT", "\n2 0 1 66 0\n", "\n2 0 11 66 1\n"); },
         "Realization 20 of the last cycle's analysis is kept fixed and needs kfield20.dat in the "
         "data folder"},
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
