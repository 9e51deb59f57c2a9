// Simulation campaigns through the valto command line, with a stand-in flow simulator that
// counts its runs, reports the runs listed in fail_runs.txt as not converged and writes the
// head 100 + run number at every head control location. actions.txt may name, per run, what
// else it does: hang, crash (killed by a signal), complain (standard error and status 3), or
// interrupt (the engine gets SIGINT once the run's outputs are written).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/config.h"
#include "core/process.h"
#include "formats/stir_file.h"
#include "support/stand_in_runs.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

constexpr const char* kStandIn = R"(#!/bin/sh
n=$(cat runs.count 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > runs.count
cp tiny.wel "wel.$n"
action=
[ -f ../actions.txt ] && while read k a; do [ "$k" = "$n" ] && action=$a; done < ../actions.txt
case "$action" in
  hang) sleep 60 ;;
  crash) kill -SEGV $$ ;;
  complain) echo "solver diverged in period 1" >&2; exit 3 ;;
esac
ok=1
for f in $(cat ../fail_runs.txt 2>/dev/null); do [ "$f" = "$n" ] && ok=0; done
printf '%d %f\n' $ok 0.01 > 'conv.$$$'
: > 'head.$$$'
while read l r c; do printf '%d %d %d %d\n' $r $c $l $((100 + n)) >> 'head.$$$'; done < 'modflobs.$$$'
[ "$action" = interrupt ] && kill -INT $PPID
exit 0
)";

using Folder = test::StandInFolder;
using test::CliRun;

std::string stimuli(int nsims, int op, int first, const std::string& rates) {
    std::string t = "3 1 3 0 " + std::to_string(nsims) + " " + std::to_string(op) + " " +
                    std::to_string(first) + " 0\nEND\n";
    t += "LIST 6 tiny.lst\nBAS 1 tiny.bas\nwel 12 tiny.wel\nEND\n0 0 1 0 0 0 0\nEND\n";
    t += "1 1 -10.0\n 1 1 1 2 1.0 0.0\nEND\n";
    t += op == 1 ? "1 -10000.0 -1.0\n-10000.0 -1.0\nEND\n" : rates + "END\n";
    return t + "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
}

void makeFolder(const Folder& f, const std::string& stimuliText, const std::string& failRuns,
                int simulationLog) {
    test::makeProgramFolder(f, kStandIn);
    writeText(f.data() / "STIMULI.DAT", stimuliText);
    writeText(f.data() / "tiny.bas", "tiny\nmodel\n1 1 3 1 4\nFREE\n");
    writeText(f.data() / "tiny.wel", "0 0\n0\n");
    writeText(f.data() / "CONSTRAINTS.DAT",
              "0 0 0\n0 0 0\nEND\n0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0\nEND\n"
              "1 1 1 1\nEND\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data() / "MASTER.DAT", "0\n0 " + std::to_string(simulationLog) +
                                           " 0 0 0 0 0 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0 0\n0\n"
                                           "1 0 1000.0\n0\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data() / "fail_runs.txt", failRuns);
}

CliRun valto(const Folder& f, const std::vector<std::string>& options = {}) {
    return test::runValto(f, options);
}

StirLayout tinyLayout() {
    StirLayout l;
    l.nper = 1;
    l.pumpingBlocks = 1;
    l.svCounts[static_cast<int>(SvKind::Head)] = 1;
    return l;
}

std::vector<StirRow> rowsOf(const fs::path& path) {
    StirReader reader(path.string(), tinyLayout(), true);
    std::vector<StirRow> rows;
    StirRow row;
    while (reader.next(row) == StirReader::Next::Row) rows.push_back(row);
    return rows;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The rate of the one block cell in a well file the stand-in kept.
double keptRate(const Folder& f, int run) {
    const std::string text = readText(f.work("OP1") / ("wel." + std::to_string(run)));
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(R"(\n\s+1\s+1\s+2\s*(-?[0-9.]+))"))) << text;
    return std::stod(m[1]);
}

TEST(CampaignTest, Op0StatusFileRecordsTheFailedSecondStrategyAndLeavesItsRowOut) {
    Folder f;
    makeFolder(f, stimuli(3, 0, 1, "1 -10.0\n2 -20.0\n3 -30.0\n"), "2", 1);
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(f.work("OP0") / "Simulation_status_OP0.$$$"),
              "         1  1\n         2  0\n         3  1\n");
    const auto rows = rowsOf(f.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "1_4");
    EXPECT_EQ(rows[0].values, (std::vector<double>{-10, 101}));
    EXPECT_EQ(rows[1].name, "3_4");
    EXPECT_EQ(rows[1].values, (std::vector<double>{-30, 103}));
    const std::string log = readText(f.work("Msg.$$$"));
    EXPECT_NE(log.find("\n !!! MODFLOW simulated strategy #2 did not meet the volume balance "
                       "requirement.\n"),
              std::string::npos);
    // The failed run is archived under the OP0 names; the recorded archives are gone.
    EXPECT_TRUE(fs::exists(f.work("OP0") / "UnqualifiedGenFlag0_MH000002.ATF"));
    EXPECT_FALSE(fs::exists(f.work("OP0") / "MH000001.ATF"));
    const std::string simLog = readText(f.work("OP0") / "SimulationLog.OUT");
    EXPECT_EQ(count(simLog, "Duration Modflow {min}"), 3u);
    EXPECT_NE(simLog.find("\n\n ***RUN Location: " + f.data().string() + "\n"), std::string::npos);
}

// The problem files are read once ahead of the campaign and again by it; a warning about what
// they hold is logged once.
TEST(CampaignTest, TextAfterTheLastTableIsReportedOnce) {
    Folder f;
    makeFolder(f, stimuli(2, 0, 1, "1 -10.0\n2 -20.0\n"), "", 0);
    writeText(f.data() / "CONSTRAINTS.DAT", readText(f.data() / "CONSTRAINTS.DAT") + "left over\n");
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(readText(f.work("Msg.$$$")), "the text after the last data table"), 1u);
}

TEST(CampaignTest, FirstSimulationFiveToEightSimulatesFourStrategies) {
    Folder f;
    makeFolder(f, stimuli(8, 0, 5, "5 -5.0\n6 -6.0\n7 -7.0\n8 -8.0\n"), "", 0);
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(f.work("OP0") / "runs.count"), "4\n");
    EXPECT_EQ(count(r.out, "Simulation    5 of    8"), 1u);
    EXPECT_EQ(count(r.out, "Simulation    4 of    8"), 0u);
    const auto rows = rowsOf(f.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "5_4");
    EXPECT_EQ(rows[3].name, "8_4");
    EXPECT_EQ(rows[3].values, (std::vector<double>{-8, 104}));
}

TEST(CampaignTest, Op1ReplacesTwoUnqualifiedRunsOfTwentyFiveWithSparesAndRecordsTheRerun) {
    Folder f;
    // Run 1 (strategy 1) and run 2 (spare 26) fail; run 3 (spare 27) is qualified.
    makeFolder(f, stimuli(25, 1, 1, ""), "1 2", 0);
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = readText(f.work("Msg.$$$"));
    EXPECT_EQ(count(log,
                    "\n !!! MODFLOW simulation did not meet the volume balance requirement, "
                    "an other strategy is generated.\n"),
              2u);
    const auto rows = rowsOf(f.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 25u);
    // Strategy 1 is recorded with the results and the rates of the qualified re-run.
    EXPECT_EQ(rows[0].name, "1_4");
    EXPECT_EQ(rows[0].values[1], 103);
    EXPECT_NEAR(rows[0].values[0], keptRate(f, 3), 0.5);
    EXPECT_NE(keptRate(f, 1), keptRate(f, 3));
    EXPECT_NE(keptRate(f, 2), keptRate(f, 3));
    EXPECT_EQ(rows[24].values[1], 127);
    // Both failed runs were archived under the number of the strategy they replaced.
    EXPECT_TRUE(fs::exists(f.work("OP1") / "MH_Unqualified000001.ATF"));
}

TEST(CampaignTest, Op1StopsAtTheThirdReplacementOfTwentyFive) {
    Folder f;
    makeFolder(f, stimuli(25, 1, 1, ""), "1 2 3", 0);
    const CliRun r = valto(f);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "VALTO Error Message: The limit on the percentage of allowable unqualified "
              "simulations is reached. A simulation is unqualified if: a) MODFLOW simulation has "
              "a large volume balance errors; b) MT3DMS simulation has a large mass balance "
              "errors; or c) One of the simulation models did not properly converge. "
              "\t\t\t\t\t\t\t\tPlease check the decision variables and the related constraints. "
              "Also check the MODFLOW and MT3DMS input files.\n");
    EXPECT_EQ(readText(f.work("runs.count")), "3\n");
}

// With the type 1 simulations kept as network examples, the campaign ends with STIR_Type1.OUT:
// the type 1 rows with every head as its change from the background reference run.
TEST(CampaignTest, Type1RowsForTheNetworksAreChangesFromTheBackgroundRun) {
    Folder f;
    makeFolder(f, stimuli(3, 1, 1, ""), "", 0);
    ConfigRecord config = builtInDefaults();
    config.type1a = 1;
    config.type1ForAnn = 1;
    ASSERT_TRUE(saveConfig(f.program().string(), config));
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    // Run 1 is the campaign's background simulation, run 2 the reference run (head 102), run 3
    // strategy 1, the one type 1 strategy: the block at its bound of larger magnitude.
    const auto all = rowsOf(f.work("STIR.OUT"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "1_1");
    EXPECT_EQ(all[0].values, (std::vector<double>{-10000, 103}));
    EXPECT_EQ(readText(f.work("OP1") / "STIR_Type1.OUT"),
              "        1_1           -10000                1 \n");
    EXPECT_NE(readText(f.work("Msg.$$$")).find("\n 1 type 1 strategies"), std::string::npos);
}

TEST(CampaignTest, AnInterruptEndsTheRunAfterTheRowOfTheSimulationInProgress) {
    Folder f;
    makeFolder(f, stimuli(25, 1, 1, ""), "", 0);
    writeText(f.data() / "actions.txt", "3 interrupt\n");
    const CliRun r = valto(f);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.err, "VALTO Error Message: Run stopped by the user.\n");
    EXPECT_EQ(readText(f.work("runs.count")), "3\n");
    // Three whole rows and nothing after them.
    const std::string stir = readText(f.work("STIR.$$$"));
    const auto rows = rowsOf(f.work("STIR.$$$"));
    ASSERT_EQ(rows.size(), 3u) << stir;
    EXPECT_EQ(rows[2].name, "3_4");
    EXPECT_EQ(rows[2].values[1], 103);
    EXPECT_EQ(stir.find("4_4"), std::string::npos);
}

// A simulator that passes the time limit is ended with what it started; the simulation is
// unqualified and replaced like any other.
TEST(CampaignTest, AHungSimulatorIsEndedAndItsSimulationReplaced) {
    Folder f;
    makeFolder(f, stimuli(25, 1, 1, ""), "", 0);
    writeText(f.data() / "actions.txt", "2 hang\n");
    const CliRun r = valto(f, {"--sim-timeout", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = readText(f.work("Msg.$$$"));
    EXPECT_EQ(count(log,
                    "\n !!! modflw96 did not finish within the time limit of 1 seconds and "
                    "was ended.\n"),
              1u);
    EXPECT_EQ(count(log, "an other strategy is generated."), 1u);
    const auto rows = rowsOf(f.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[1].values[1], 103);  // strategy 2 recorded from the spare's run
}

TEST(CampaignTest, AFailingSimulatorEndsTheRunWithItsStandardErrorInTheLog) {
    struct Case {
        const char* action;
        const char* logged;
    } cases[] = {
        {"complain", "\n modflw96 wrote to standard error:\nsolver diverged in period 1\n"},
        {"crash", "\n !!! modflw96 was ended by signal 11.\n"},
    };
    for (const Case& c : cases) {
        Folder f;
        makeFolder(f, stimuli(3, 1, 1, ""), "", 0);
        writeText(f.data() / "actions.txt", std::string("2 ") + c.action + "\n");
        const CliRun r = valto(f);
        // The simulator's own words pass through to standard error before the message.
        const std::string message =
            "VALTO Error Message: Error occurs when running Modflow. Check MODFLOW input files\n";
        ASSERT_GE(r.err.size(), message.size()) << c.action;
        EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << c.action;
        EXPECT_NE(readText(f.work("Msg.$$$")).find(c.logged), std::string::npos) << c.action;
    }
}

// ---- Transport state variables ----

// A 1 x 1 x 3 grid with two stress periods. The flow stand-in writes the head 100 * period +
// run at the head location. The transport stand-in writes two species with outputs at times 10
// and 20, numbered 1 to 4 across the species: the concentration of species s, output k and
// column c is 1000 s + 100 k + 10 c + run (but -5 in species 2, output 2, column 3), its mass
// 10 c + run + 0.5; the mass removed of species s at output k is 1000 s + 100 k + run + 0.25.
constexpr const char* kFlowStandIn = R"(#!/bin/sh
n=$(cat runs.count 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > runs.count
printf '1 0.01\n1 0.01\n' > 'conv.$$$'
: > 'head.$$$'
for p in 1 2; do
  while read l r c; do printf '%d %d %d %d\n' $r $c $l $((100 * p + n)) >> 'head.$$$'; done < 'modflobs.$$$'
done
exit 0
)";

constexpr const char* kTransportStandIn = R"(#!/bin/sh
n=$(cat runs.count)
: > mt3d.tcn
number=0
for s in 1 2; do
  echo '1 1 3' >> mt3d.tcn
  for k in 1 2; do
    number=$((number + 1))
    echo "1 1 3 $((10 * k)).0 $number" >> mt3d.tcn
    for c in 1 2 3; do
      conc=$((1000 * s + 100 * k + 10 * c + n))
      [ $s = 2 ] && [ $k = 2 ] && [ $c = 3 ] && conc=-5
      echo "1 1 $c $conc $((10 * c + n)).5" >> mt3d.tcn
    done
  done
done
printf 'header 1\nheader 2\nheader 3\nheader 4\n' > wellmass.out
for k in 1 2; do
  for s in 1 2; do
    echo "$s 1 0 $((10 * k)).0 0.5 $((1000 * s + 100 * k + n)).25" >> wellmass.out
  done
done
printf '1\nnumber of species = 2\nspecies 1 mass discrepancy percent 0.01\nspecies 2 mass discrepancy percent 0.02\n' > 'MT3DSTAT.$$$'
exit 0
)";

// OP0 with two strategies of one pumping block; a head location, CMAX zones of species 2 at
// time 10 over the whole grid and of species 1 at time 20 over columns 1 and 2 (zone file),
// the residual mass of species 2 at time 20 over the grid, the concentration of species 1 at
// (1, 1, 2) at time 10 and the mass removal of species 2 at time 20.
void makeTransportFolder(const Folder& f, bool background) {
    fs::create_directories(f.program());
    fs::copy_file(fs::path(VALTO_TEST_PROGRAM_DIR) / "ERRMSG.VTO", f.program() / "ERRMSG.VTO");
    for (const auto& [name, script] :
         {std::pair{"modflw96", kFlowStandIn}, std::pair{"MT3DMS", kTransportStandIn}}) {
        writeText(f.program() / name, script);
        fs::permissions(f.program() / name, fs::perms::owner_all);
    }
    ConfigRecord config = builtInDefaults();
    config.backgroundSimulation = background ? 1 : 0;
    ASSERT_TRUE(saveConfig(f.program().string(), config));
    writeText(f.data() / "STIMULI.DAT",
              "3 1 3 1 2 0 1 0\nEND\n"
              "LIST 6 tiny.lst\nBAS 1 tiny.bas\nwel 12 tiny.wel\nEND\n"
              "tiny.btn\nEND\n"
              "0 0 1 0 0 0 0\nEND\n"
              "1 1 -10.0\n 1 1 1 2 1.0 0.0\nEND\n"
              "1 -10.0 -12.0\n2 -20.0 -22.0\nEND\n"
              "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data() / "tiny.bas", "tiny\nmodel\n1 1 3 2 4\nFREE\n");
    writeText(f.data() / "tiny.wel", "0 0\n0\n0\n");
    writeText(f.data() / "tiny.btn", "transport\n");
    writeText(f.data() / "zone.dat", "1\n7 7 0\n");
    writeText(f.data() / "CONSTRAINTS.DAT",
              "0 0 0\n0 0 0\nEND\n0 0 0 1 0 0 0 0 0 0 0 0 0 2 1 1 1 0\n0 0 0 0 0\nEND\n"
              "1 1 1 1\nEND\n"
              "1 2 -1 0 10.0\n2 1 7 zone.dat 0 20.0\nEND\n"
              "1 2 -1 0 20.0\nEND\n"
              "1 1 1 1 2 10.0\nEND\n"
              "1 2 20.0\nEND\n"
              "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data() / "MASTER.DAT",
              "0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0 0\n0\n"
              "1 0 1000.0\n0\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
}

TEST(TransportCampaignTest, RowsCarryCmaxResidualMassConcentrationAndMassRemovalEveryPeriod) {
    Folder f;
    makeTransportFolder(f, false);
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    // Run q: CMAX 1 = species 2, output 3, column 3: 2130 + q; CMAX 2 = species 1, output 2,
    // column 2: 1220 + q; residual mass = species 2, output 4, columns 1 and 2 (column 3 is
    // negative): 10.5 + q + 20.5 + q; concentration = species 1, output 1, column 2: 1120 + q;
    // mass removal = species 2 at time 20: 2200 + q + 0.25. Each row is one writer call, so its
    // fields are 19 wide with 15 significant digits.
    EXPECT_EQ(
        readText(f.work("STIR.OUT")),
        "     1_4                  -10                  101                 2131 "
        "                1221                   33                 1121              2201.25 "
        "\n                          -12                  201                 2131 "
        "                1221                   33                 1121              2201.25 "
        "\n"
        "     2_4                  -20                  102                 2132 "
        "                1222                   35                 1122              2202.25 "
        "\n                          -22                  202                 2132 "
        "                1222                   35                 1122              2202.25 ");
    EXPECT_FALSE(fs::exists(f.work("OP0") / "MC000001.ATF"));
    EXPECT_FALSE(fs::exists(f.work("OP0") / "Mass000002.ATF"));
    EXPECT_FALSE(fs::exists(f.work("OP0") / "background.$$$"));
}

TEST(TransportCampaignTest, BackgroundReferenceRunWritesTheUnchangedModelsStateVariables) {
    Folder f;
    makeTransportFolder(f, true);
    const CliRun r = valto(f);
    ASSERT_EQ(r.status, 0) << r.err;
    // Run 1 is the campaign's background simulation, run 2 the reference run (flow and
    // transport), runs 3 and 4 the two strategies.
    EXPECT_EQ(readText(f.work("OP0") / "runs.count"), "4\n");
    EXPECT_EQ(readText(f.work("OP0") / "background.$$$"),
              "0.0000\t             102             2132             1222               35 "
              "            1122          2202.25 "
              "\n         \n"
              "0.0000\t             202             2132             1222               35 "
              "            1122          2202.25 \n");
    for (const char* name : {"MH000000.ATF", "MC000000.ATF", "Mass000000.ATF"})
        EXPECT_FALSE(fs::exists(f.work("OP0") / name)) << name;
    // The background adds no row; the strategies follow with their own runs.
    const std::string stir = readText(f.work("STIR.OUT"));
    EXPECT_EQ(stir.rfind("     1_4                  -10                  103", 0), 0u) << stir;
    EXPECT_EQ(count(stir, "_4"), 2u);
}

}  // namespace
}  // namespace valto
