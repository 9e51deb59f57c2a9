// The robustness evaluator and the Monte Carlo analysis through the command line, with a stand-in
// flow simulator whose heads the test sets: the counts of ROBUSTESS.OUT and the reliability
// figures of ANALYSIS.OUT against counts made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "core/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::writeText;

// Counts its runs in the simulation folder; writes the head named for the run in ../heads.txt
// ("run head" lines), or 100 plus the number in shift.txt, at every head control location; the
// runs listed in ../fail_runs.txt do not converge.
constexpr const char* kStandIn = R"(#!/bin/sh
n=$(cat runs.count 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > runs.count
h=$((100 + $(cat shift.txt 2>/dev/null || echo 0)))
[ -f ../heads.txt ] && while read k v; do [ "$k" = "$n" ] && h=$v; done < ../heads.txt
ok=1
for f in $(cat ../fail_runs.txt 2>/dev/null); do [ "$f" = "$n" ] && ok=0; done
printf '%d %f\n' $ok 0.01 > 'conv.$$$'
: > 'head.$$$'
while read l r c; do printf '%d %d %d %s\n' $r $c $l $h >> 'head.$$$'; done < 'modflobs.$$$'
exit 0
)";

struct RunFolder {
    test::TempDir root;
    fs::path program = root / "program";
    fs::path data = root / "data";
    fs::path work = data / "SOWORK";

    RunFolder() {
        fs::create_directories(program);
        fs::copy_file(fs::path(VALTO_TEST_PROGRAM_DIR) / "ERRMSG.VTO", program / "ERRMSG.VTO");
        executable("modflw96", kStandIn);
    }
    void executable(const std::string& name, const std::string& text) const {
        writeText(program / name, text);
        fs::permissions(program / name, fs::perms::owner_all);
    }
    ProcessResult valto(const std::string& entry) const {
        return runProgram(std::string(VALTO_TEST_PROGRAM_DIR) + "/valto",
                          {"--program-folder", program.string(), "--data", data.string(), entry},
                          root.str(), {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
    }
    std::string err() const { return readText(root / "err.txt"); }
};

// Two user strategies of the confined example under three realizations. Every head is the value
// the run is given; a head must lie strictly between 98.6 (west) or 97.05 and 95.5 (further
// east) and 200, so the westernmost bound 98.6 decides.
//   strategy 1: realization 1 head 99 (within), 2 head 98 (below), 3 head 98.6 (on the bound)
//   strategy 2: realization 1 head 101 (within), 2 not converged, 3 head 150 (within)
TEST(StochasticRun, RobustnessCountsEveryRealizationAndNamesTheOneThatFailed) {
    RunFolder f;
    fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", f.data,
             fs::copy_options::recursive);
    std::string stimuli = readText(f.data / "STIMULI_OP0.DAT");
    stimuli = std::regex_replace(stimuli, std::regex("\n3 1 6 0 3 0 1 0\n"), "\n3 1 6 0 2 0 1 0\n");
    stimuli = std::regex_replace(stimuli, std::regex("\n3 +0.0 +-800.0[^\n]*"), "");
    writeText(f.data / "STIMULI.DAT", stimuli);
    // SMI.DAT for OP2 beside an OP0 STIMULI.DAT.
    writeText(f.data / "SMI.DAT", "2\n1\n1.0 mr1.sh\n1.0\n0\n1\n0 0 0 0 0\nEND\n");
    EXPECT_EQ(f.valto("robustness").status, 1);
    EXPECT_EQ(f.err(),
              "VALTO Message: You specified different OP flags in STIMULI.DAT and SMI.DAT\n");
    writeText(f.data / "SMI.DAT",
              "0\n3\n1.0 mr1.sh\n0.5 mr2.sh\n2.0 mr3.sh\n1 1 Head\n1\n0 0 0 0 0\nEND\n");
    for (int r = 1; r <= 3; ++r)
        f.executable("mr" + std::to_string(r) + ".sh",
                     "#!/bin/sh\necho " + std::to_string(r) + " >> realizations.txt\n");
    writeText(f.data / "heads.txt", "1 99\n2 98\n3 98.6\n4 101\n6 150\n");
    writeText(f.data / "fail_runs.txt", "5\n");

    const ProcessResult r = f.valto("robustness");
    ASSERT_EQ(r.status, 0) << f.err();
    const fs::path result = f.work / "ROBUSTNESS EVALUATOR";
    EXPECT_EQ(readText(result / "realizations.txt"), "1\n2\n3\n1\n2\n3\n");
    const std::string tabs(18, '\t');
    EXPECT_EQ(readText(result / "ROBUSTESS.OUT"),
              "RUN Location: " + f.data.string() + "\n" +
                  "\nROBUSTNESS ANALYSIS RESULTS\n===========================" +
                  "\n\n Evaluated variable:\t  Head\n" + "       Realizations:\tMR1\tMR2\tMR3\t" +
                  "\n         Multiplier:\t1.00\t0.50\t2.00\t\n" + "\n\t\t Sim#" + tabs +
                  "no. of    Reliability" + "\n\t\t     " + tabs + "feasible  [percentage]" +
                  "\n\t\t ----" + tabs + "--------  -----------\n" +
                  "\t\t  1      1       0       0 \t  1\t  33.3333" +
                  "\n\t\t  2      1  failed       1 \t  2\t  66.6667");
    EXPECT_EQ(readText(result / "Simulation_status_OP0.$$$"),
              "         1  1\n         1  1\n         1  1\n"
              "         2  1\n         2  0\n         2  1\n");
    const std::string log = readText(f.work / "Msg.$$$");
    for (const char* line :
         {"\n  STOCHASTIC MODEL for QERN3 OP0 is called - Robustness Evaluator",
          "\n  Number of realizations is: 3", "\n Simulation #2 of 2 and Realization #3 of 3",
          "\n !!! MODFLOW simulated strategy #2 did not meet the volume balance requirement.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A model of one pumping block and one head location (bounds 90 and 101), the optimum of an OP2
// run in VALTO.SIM (rate -10, predicted head 99), and a Monte Carlo analysis with four prepared
// files shift1.txt .. shift4.txt that give the heads 100, 102, 110 and 101. With the relative
// tolerance 0.05 only 110 leaves its bound (102 - 101 is within 5 % of 102): reliability 75 %.
TEST(StochasticRun, MonteCarloReliabilityOfTheOptimalStrategyAgainstAHandCount) {
    RunFolder f;
    fs::create_directories(f.work);
    writeText(f.data / "STIMULI.DAT",
              "3 1 4 0 1 2 1 0\nEND\nLIST 6 tiny.lst\nBAS 1 tiny.bas\nwel 12 tiny.wel\n"
              "DATA 40 shift.txt\nEND\n"
              "0 0 1 0 0 0 0\nEND\n1 1 -10.0\n 1 1 1 2 1.0 0.0\nEND\n0\nEND\n"
              "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data / "tiny.bas", "tiny\nmodel\n1 1 3 1 4\nFREE\n");
    writeText(f.data / "tiny.wel", "0 0\n0\n");
    writeText(f.data / "CONSTRAINTS.DAT",
              "0 0 0\n0 0 0\nEND\n0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0\nEND\n"
              "1 1 1 1\nEND\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data / "RHS.DAT",
              "1 -100.0 0.0\nEND\n1 1 90.0 101.0\nEND\n0\nEND\n0 -5000.0 0.0\nEND\n"
              "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data / "OBJECTIVES.DAT", "1 1.0 -1e30 1e30\n1 1.0\nEND\n");
    writeText(f.data / "MASTER.DAT",
              "0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0 0\n0\n1 0 1000.0\n0\n"
              "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data / "ANALYSIS.DAT",
              "1\nEND\n-4\nEND\n1\nEND\nshift.txt\nEND\nshift1.txt shift2.txt shift3.txt "
              "shift4.txt\nEND\n0 0 0 0\nEND\n");
    int n = 0;
    for (const char* shift : {"0", "2", "10", "1"})
        writeText(f.data / ("shift" + std::to_string(++n) + ".txt"), std::string(shift) + "\n");
    writeText(f.work / "VALTO.SIM",
              "\n         1                        -10.0000000\n -10.0 0\n -10.0 0\n 99.0 0");

    // A parameter file that the model does not read is refused.
    const std::string analysis = readText(f.data / "ANALYSIS.DAT");
    writeText(f.data / "ANALYSIS.DAT",
              std::regex_replace(analysis, std::regex("\nshift.txt\n"), "\nother.txt\n"));
    EXPECT_EQ(f.valto("analysis").status, 255);
    EXPECT_EQ(f.err(),
              "VALTO Error Message: The file other.txt of ANALYSIS.DAT (data table 4) is not a "
              "MODFLOW file of STIMULI.DAT (data table 2), so the Monte Carlo simulations would "
              "not read it.\n");
    writeText(f.data / "ANALYSIS.DAT", analysis);

    const ProcessResult r = f.valto("analysis");
    ASSERT_EQ(r.status, 0) << f.err();
    const std::string report = readText(f.work / "ANALYSIS.OUT");
    // The analysis simulation runs before any shift file is in place: head 100.
    EXPECT_NE(report.find("\n   1     1             99.0000              100.0000             "
                          "-1.0000               -1.000"),
              std::string::npos)
        << report;
    // Minimum 100, maximum 110, average 103.25, standard deviation sqrt(15.6875), 3 of 4 within.
    EXPECT_NE(report.find("\n   1     1             99.0000              100.0000            "
                          "110.0000             103.2500              3.9607                "
                          "0.750"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n\nEstimated Reliability =              75 % (based on 4 "
                          "simulations)"),
              std::string::npos)
        << report;
    EXPECT_EQ(readText(f.work / "runs.count"), "5\n");
}

// OP2 over three realizations of the confined example with the stand-in simulator: the
// realization programs set the heads (100 in realizations 1 and 3, 97 in realization 2, below the
// western bounds 98.6 and 97.05). Every strategy is simulated under all three; realization 2's
// violations, weighted by its coefficient 2, join the objective of the best strategy.
TEST(StochasticRun, MultipleRealizationOp2AddsTheWeightedViolationsOfEveryRealization) {
    RunFolder f;
    fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", f.data,
             fs::copy_options::recursive);
    std::string stimuli = readText(f.data / "STIMULI_OP2.DAT");
    stimuli = std::regex_replace(stimuli, std::regex("\n3 1 6 0 60 2 1 0\n"), "\n3 1 6 0 30 2 1 0\n");
    writeText(f.data / "STIMULI.DAT", stimuli);
    // Generation 1 of random strategies only: every strategy is simulated.
    std::string ga = readText(f.data / "GA.DAT");
    ga = std::regex_replace(ga, std::regex("ones up to N1; 2 = N1 random strategies\\) \\*/\n1\n"),
                            "ones up to N1; 2 = N1 random strategies) */\n2\n");
    writeText(f.data / "GA.DAT", ga);
    writeText(f.data / "SMI.DAT",
              "2\n3\n1.0 mr1.sh\n1.0 mr2.sh\n1.0 mr3.sh\n1.0 2.0 1.0\n0\n1\n0 0 0 0 0\nEND\n");
    const char* shifts[] = {"0", "-3", "0"};
    for (int r = 1; r <= 3; ++r)
        f.executable("mr" + std::to_string(r) + ".sh",
                     std::string("#!/bin/sh\necho ") + shifts[r - 1] +
                         " > shift.txt\necho " + std::to_string(r) + " >> realizations.txt\n");

    ASSERT_EQ(f.valto("stochastic-op2").status, 0) << f.err();
    const fs::path folder = f.work / "OP2";
    const auto rows = [](const std::string& text, const std::string& suffix) {
        int n = 0;
        for (size_t at = text.find(suffix); at != std::string::npos; at = text.find(suffix, at + 1))
            ++n;
        return n;
    };
    // 28 strategies (20 of generation 1, 8 children beside 2 elites), each under three
    // realizations: realization 1's program runs before every base simulation.
    const std::string runs = readText(folder / "realizations.txt");
    EXPECT_EQ(rows(runs, "1\n"), 28);
    EXPECT_EQ(rows(runs, "2\n"), 28);
    EXPECT_EQ(rows(runs, "3\n"), 28);
    EXPECT_EQ(rows(readText(folder / "STIR_MR2.OUT"), "_mr_2"), 28);
    EXPECT_EQ(rows(readText(folder / "STIR_MR3.OUT"), "_mr_3"), 28);
    // Realization 2 violates in every strategy, realization 3 never.
    std::smatch m;
    const std::string list2 = readText(folder / "STIR_MR2_OBJ.OUT");
    const std::string list3 = readText(folder / "STIR_MR3_OBJ.OUT");
    EXPECT_EQ(rows(list2, "    0\n"), 28) << list2;
    EXPECT_EQ(rows(list3, "    1\n"), 28) << list3;

    // The best strategy's objective: its own (realization 1) plus 2 x realization 2's penalty
    // plus 1 x realization 3's (none), each realization's objective as in VALTO_MR<r>.SIM.
    double own[4] = {};
    for (int r = 1; r <= 3; ++r) {
        const std::string sim = readText(folder / ("VALTO_MR" + std::to_string(r) + ".SIM"));
        ASSERT_FALSE(sim.empty()) << r;
        own[r] = std::stod(sim);
    }
    EXPECT_GT(own[2], own[1]);
    EXPECT_DOUBLE_EQ(own[3], own[1]);
    const std::string ho = readText(f.work / "HO.out");
    ASSERT_TRUE(std::regex_search(ho, m, std::regex("Objective Value:\t *([-0-9.eE+]+)"))) << ho;
    const double combined = std::stod(m[1]);
    EXPECT_NEAR(combined, own[1] + 2.0 * (own[2] - own[1]), 1e-6 * std::fabs(combined));
    for (int r = 1; r <= 3; ++r)
        EXPECT_NE(ho.find("STOCHASTIC MODEL RESULTS MR" + std::to_string(r)), std::string::npos);
    EXPECT_NE(readText(folder / "Msg.$$$")
                  .find("STOCHASTIC MODEL for QERN3 OP2 is called - Multiple Realizations"),
              std::string::npos);
}

// The shipped set-up of the confined example with the built-in flow simulator: OP2, then the
// analysis with its 20 random fields; the robustness evaluator with the three shipped fields.
TEST(StochasticRun, ConfinedExampleAnalysisAndRobustnessAsShipped) {
    RunFolder f;
    fs::copy_file(fs::path(VALTO_TEST_PROGRAM_DIR) / "modflw96", f.program / "modflw96",
                  fs::copy_options::overwrite_existing);
    fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", f.data,
             fs::copy_options::recursive);
    for (const char* name : {"mr1.sh", "mr2.sh", "mr3.sh"})
        fs::copy_file(f.data / name, f.program / name);
    fs::copy_file(f.data / "STIMULI_KFIELD_OP2.DAT", f.data / "STIMULI.DAT",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(f.valto("op2-op3").status, 0) << f.err();
    ASSERT_EQ(f.valto("analysis").status, 0) << f.err();
    const std::string report = readText(f.work / "ANALYSIS.OUT");
    EXPECT_NE(report.find("\n\n\t\t Monte Carlo Analysis of Optimal Strategy"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        report, m,
        std::regex(R"(Estimated Reliability = +([0-9.]+) % \(based on 20 simulations\))")))
        << report;
    // A multiple of 5 %, as 20 simulations allow.
    EXPECT_EQ(std::fmod(std::stod(m[1]), 5.0), 0.0);
    // The last field differs from the uniform one.
    EXPECT_NE(readText(f.work / "kfield.dat"), readText(f.data / "kuniform.dat"));

    fs::copy_file(f.data / "STIMULI_KFIELD_OP0.DAT", f.data / "STIMULI.DAT",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(f.valto("robustness").status, 0) << f.err();
    const std::string robustness = readText(f.work / "ROBUSTNESS EVALUATOR" / "ROBUSTESS.OUT");
    for (int q = 1; q <= 3; ++q)
        EXPECT_NE(robustness.find("\t\t  " + std::to_string(q) + "  "), std::string::npos)
            << robustness;
    EXPECT_EQ(readText(f.data / "kfield.dat"), readText(f.data / "kfield3.dat"));
}

}  // namespace
}  // namespace valto
