// Campaigns run side by side (--jobs) against a stand-in flow simulator whose answer depends only
// on the strategy: it reports the heads equal to the rate of the one block cell and fails the
// convergence when that rate lies in the interval of fail_rates.txt. The outputs of a run with
// several worker folders must be those of a run of one simulation at a time, unqualified
// simulations and the spares that replace them included. With a rate in the interval of
// hang_rates.txt it does not answer for a few seconds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/mpi_runs.h"
#include "support/stand_in_runs.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::CliRun;
using test::readText;
using test::runValto;
using test::StandInFolder;
using test::writeText;

constexpr const char* kStandIn = R"(#!/bin/sh
rate=$(awk '$1 == 1 && $2 == 1 && $3 == 2 { print $4 }' tiny.wel)
awk -v r="$rate" '{ exit !(r + 0 > $1 && r + 0 < $2) }' "@DATA@/hang_rates.txt" 2>/dev/null && sleep 4
ok=$(awk -v r="$rate" '{ print (r + 0 > $1 && r + 0 < $2) ? 0 : 1 }' "@DATA@/fail_rates.txt")
printf '%d %f\n' $ok 0.01 > 'conv.$$$'
: > 'head.$$$'
while read l r c; do printf '%d %d %d %s\n' $r $c $l "$rate" >> 'head.$$$'; done < 'modflobs.$$$'
exit 0
)";

std::string stimuli(int nsims, int op, const std::string& rates) {
    std::string t = "3 1 3 0 " + std::to_string(nsims) + " " + std::to_string(op) + " 1 0\nEND\n";
    t += "LIST 6 tiny.lst\nBAS 1 tiny.bas\nwel 12 tiny.wel\nEND\n0 0 1 0 0 0 0\nEND\n";
    t += "1 1 -10.0\n 1 1 1 2 1.0 0.0\nEND\n";
    t += op == 1 ? "1 -10000.0 -1.0\n-10000.0 -1.0\nEND\n" : rates + "END\n";
    return t + "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
}

// A data folder for the stand-in; failRates: "low high" (exclusive).
void makeFolder(const StandInFolder& f, const std::string& stimuliText,
                const std::string& failRates) {
    std::string standIn = kStandIn;
    for (size_t at = standIn.find("@DATA@"); at != std::string::npos; at = standIn.find("@DATA@"))
        standIn.replace(at, 6, f.data().string());
    test::makeProgramFolder(f, standIn);
    writeText(f.data("STIMULI.DAT"), stimuliText);
    writeText(f.data("tiny.bas"), "tiny\nmodel\n1 1 3 1 4\nFREE\n");
    writeText(f.data("tiny.wel"), "0 0\n0\n");
    writeText(f.data("CONSTRAINTS.DAT"),
              "0 0 0\n0 0 0\nEND\n0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0\nEND\n"
              "1 1 1 1\nEND\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data("MASTER.DAT"),
              "0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0 0\n0\n1 0 1000.0\n0\n"
              "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    writeText(f.data("fail_rates.txt"), failRates + "\n");
}

// A result file of the run: in the work folder, else in its result folder.
std::string resultText(const StandInFolder& f, const std::string& name) {
    for (const char* sub : {"", "OP0", "OP1"})
        if (fs::exists(f.work(sub) / name)) return readText(f.work(sub) / name);
    ADD_FAILURE() << name << " not found";
    return {};
}

bool workerFolderLeft(const StandInFolder& f) {
    for (const fs::directory_entry& e : fs::directory_iterator(f.work()))
        if (e.is_directory() && e.path().filename().string().rfind("job", 0) == 0) return true;
    return false;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(WorkerRunsTest, Op0StrategyThatFailsInAWorkerFolderIsRecordedAsUnqualified) {
    std::string stir1;
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        StandInFolder f;
        // Strategy 3 (rate -30) fails.
        makeFolder(f, stimuli(5, 0, "1 -10.0\n2 -20.0\n3 -30.0\n4 -40.0\n5 -50.0\n"), "-35 -25");
        // A worker folder an earlier run left behind goes at the start.
        writeText(f.work("job7") / "stale.txt", "left behind\n");
        const CliRun r = runValto(f, {"--jobs", jobs});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(resultText(f, "Simulation_status_OP0.$$$"),
                  "         1  1\n         2  1\n         3  0\n         4  1\n         5  1\n");
        const std::string stir = resultText(f, "STIR.OUT");
        EXPECT_EQ(count(stir, "-30"), 0u) << stir;
        for (const char* rate : {"-10", "-20", "-40", "-50"})
            EXPECT_EQ(count(stir, rate), 2u) << rate << "\n" << stir;  // the rate and the head
        EXPECT_TRUE(fs::exists(f.work("UnqualifiedGenFlag0_MH000003.ATF")) ||
                    fs::exists(f.work("OP0") / "UnqualifiedGenFlag0_MH000003.ATF"));
        EXPECT_FALSE(workerFolderLeft(f));
        EXPECT_NE(readText(f.work("Msg.$$$"))
                      .find("MODFLOW simulated strategy #3 did not meet the volume balance"),
                  std::string::npos);
        if (stir1.empty())
            stir1 = stir;
        else
            EXPECT_EQ(stir, stir1);
    }
}

TEST(WorkerRunsTest, Op1SparesReplaceUnqualifiedRunsInTheSameOrderForAnyNumberOfJobs) {
    std::string stir1, obj1;
    size_t replaced1 = 0;
    for (const char* jobs : {"1", "2", "3"}) {
        SCOPED_TRACE(jobs);
        StandInFolder f;
        makeFolder(f, stimuli(12, 1, ""), "-4000 0");
        ASSERT_EQ(runValto(f, {}, {"config", "set", "max-unqualified", "100"}).status, 0);
        const CliRun r = runValto(f, {"--jobs", jobs});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string stir = resultText(f, "STIR.OUT");
        const size_t replaced =
            count(readText(f.work("Msg.$$$")), "an other strategy is generated");
        EXPECT_FALSE(workerFolderLeft(f));
        if (stir1.empty()) {
            stir1 = stir;
            replaced1 = replaced;
            // The interval fails a good share of the random strategies.
            EXPECT_GT(replaced, 0u);
            continue;
        }
        EXPECT_EQ(stir, stir1);
        EXPECT_EQ(replaced, replaced1);
    }
}

// A stand-in that writes its rate into the name file's DATA(BINARY) file, waits, and reports no
// convergence when the file no longer holds its rate (another simulator wrote it meanwhile).
constexpr const char* kDataWriter = R"sh(#!/bin/sh
rate=$(awk '$1 == 1 && $2 == 1 && $3 == 2 { print $4 }' tiny.wel)
out=$(awk '$2 == 30 { print $3 }' MODFNAME.NAM)
printf '%s\n' "$rate" > "$out"
sleep 0.3
ok=1; [ "$(cat "$out")" = "$rate" ] || ok=0
printf '%d %f\n' $ok 0.01 > 'conv.$$$'
: > 'head.$$$'
while read l r c; do printf '%d %d %d %s\n' $r $c $l "$rate" >> 'head.$$$'; done < 'modflobs.$$$'
exit 0
)sh";

TEST(WorkerRunsTest, SimulationsSideBySideEachWriteTheirOwnDataFile) {
    std::string stimuliText = stimuli(4, 0, "1 -10.0\n2 -20.0\n3 -30.0\n4 -40.0\n");
    stimuliText.replace(stimuliText.find("3 1 3 0"), 7, "3 1 4 0");
    const std::string wel = "wel 12 tiny.wel\n";
    stimuliText.replace(stimuliText.find(wel), wel.size(), wel + "DATA(BINARY) 30 heads.bin\n");
    std::string serial;
    // Without the file in the data folder, with it (left by an earlier run), one at a time.
    for (const char* jobs : {"2", "2", "1"}) {
        SCOPED_TRACE(jobs);
        StandInFolder f;
        makeFolder(f, stimuliText, "1 2");
        fs::remove(f.program() / "modflw96");
        test::makeProgramFolder(f, kDataWriter);
        if (!serial.empty()) writeText(f.data("heads.bin"), "left by an earlier run\n");
        const CliRun r = runValto(f, {"--jobs", jobs});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(resultText(f, "Simulation_status_OP0.$$$"),
                  "         1  1\n         2  1\n         3  1\n         4  1\n");
        // The data folder's file is the last simulation's, as after one simulation at a time.
        const std::string heads = readText(f.data("heads.bin"));
        EXPECT_NE(heads.find("-40"), std::string::npos) << heads;
        if (serial.empty()) serial = heads;
        EXPECT_EQ(heads, serial);
        EXPECT_FALSE(fs::exists(f.work("heads.bin")));
    }
}

TEST(WorkerRunsTest, MpiWorkerThatDoesNotAnswerInTimeLeavesItsSimulationUnqualified) {
#ifndef VALTO_WITH_MPI
    GTEST_SKIP() << "built without VALTO_MPI";
#else
    if (!fs::exists("/usr/bin/mpirun")) GTEST_SKIP() << "no mpirun";
    test::allowMpiRuns();
    StandInFolder f;
    makeFolder(f, stimuli(5, 0, "1 -10.0\n2 -20.0\n3 -30.0\n4 -40.0\n5 -50.0\n"), "1 2");
    writeText(f.data("hang_rates.txt"), "-35 -25\n");
    const ProcessResult r = runProgram(
        "/usr/bin/mpirun",
        {"--oversubscribe", "-np", "3", std::string(VALTO_TEST_PROGRAM_DIR) + "/valto",
         "--program-folder", f.program().string(), "--data", f.data().string(), "--mpi",
         "--worker-timeout", "1", "op0-op1"},
        f.root.str(), {.stdinPath = "", .stdoutPath = "out.txt", .stderrPath = "err.txt"});
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.status, 0) << readText(f.root / "err.txt");
    EXPECT_EQ(resultText(f, "Simulation_status_OP0.$$$"),
              "         1  1\n         2  1\n         3  0\n         4  1\n         5  1\n");
    const std::string log = readText(f.work("Msg.$$$"));
    EXPECT_NE(log.find("did not answer within 1 seconds: simulation 3 is unqualified"),
              std::string::npos)
        << log;
#endif
}

}  // namespace
}  // namespace valto
