// OP2 with several jobs (batch mode) on the linear-dewatering example, four generations of a
// small population: the children of a generation are made first and simulated side by side. As
// long as no child is unqualified the run must leave the files of a run of one simulation at a
// time, also with the tabu closeness test, which screens each child against the children made
// before it. A flow simulator that fails some strategies shows the unqualified path: the
// failed child is made again in its place, and the run is the same for any number of jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "core/process.h"
#include "support/mpi_runs.h"
#include "support/same_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::expectSameFiles;
using test::readText;
using test::TempDir;
using test::writeText;

// N1 = 10, POP = 6 with 2 elites: NSIMS = 1 + 10 + 3 x 6 - 1 = 28, four generations; STIR.OUT
// holds 10 + 3 x 4 strategies (the elites are not recorded again).
constexpr const char* kNsims = "3 1 6 0 28 2 1 0";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Op2Runs {
    TempDir dir;
    fs::path program() const { return dir / "program"; }
    fs::path data() const { return dir / "data"; }

    // tabu: the closeness test of TS.DAT against every recorded strategy (no ranking), with a
    // tolerance that rejects children in every generation.
    explicit Op2Runs(bool tabu) {
        fs::create_directories(program());
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program() / name);
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering", data(),
                 fs::copy_options::recursive);
        writeText(data() / "STIMULI.DAT",
                  replaced(readText(data() / "STIMULI_OP2.DAT"), "3 1 6 0 3010 2 1 0", kNsims));
        std::string ga = readText(data() / "GA.DAT");
        ga = replaced(ga, "*/\n50\n", "*/\n10\n");
        ga = replaced(ga, "*/\n20 6\n", "*/\n6 2\n");
        if (tabu) {
            ga = replaced(ga, "tabu search (0 = off) */\n0\n", "tabu search (0 = off) */\n1\n");
            std::string ts = readText(data() / "TS.DAT");
            const size_t table1 = ts.find("*/\n2\n0.3 0.8 0.06\n");
            EXPECT_NE(table1, std::string::npos);
            if (table1 != std::string::npos)
                ts.replace(table1, ts.find("END", table1) - table1, "*/\n0\n");
            ts = replaced(ts, "*/\n0.004 0\n", "*/\n0.1 0\n");
            writeText(data() / "TS.DAT", ts);
        }
        writeText(data() / "GA.DAT", ga);
        for (const auto& [field, value] : std::map<std::string, std::string>{
                 {"seed-option", "2000"}, {"max-unqualified", "100"}})
            EXPECT_EQ(valto({"config", "set", field, value}).status, 0);
    }

    // The flow simulator becomes one that runs the built-in one and then reports no
    // convergence when the rate of block 1 lies between low and high.
    void failRates(int low, int high) {
        fs::remove(program() / "modflw96");
        std::ostringstream script;
        script << "#!/bin/sh\n"
               << (fs::path(VALTO_TEST_PROGRAM_DIR) / "modflw96").string() << " \"$@\" || exit $?\n"
               << "rate=$(awk '$1 == 1 && $2 == 8 && $3 == 10 { print $4 }' model.wel)\n"
               << "awk -v r=\"$rate\" 'BEGIN { exit !(r + 0 > " << low << " && r + 0 < " << high
               << ") }' && printf '0 0.01\\n' > 'conv.$$$'\nexit 0\n";
        writeText(program() / "modflw96", script.str());
        fs::permissions(program() / "modflw96", fs::perms::owner_all);
    }

    ProcessResult valto(std::vector<std::string> args) {
        args.insert(args.begin(), {"--program-folder", program().string()});
        return runProgram((program() / "valto").string(), args, dir.str(),
                          {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
    }

    // OP2 with `jobs` (or under mpirun with --mpi); the files of the work folder it leaves (the
    // work folder is cleared for the next run), without the run log, the lock, the flow model's
    // listing and the checkpoint folder.
    std::map<std::string, std::string> run(const std::string& jobs, std::string* log = nullptr,
                                           const std::string& mpirun = "") {
        std::vector<std::string> args = {"--data", data().string(), "--jobs", jobs, "op2-op3"};
        if (!mpirun.empty()) {
            args = {"--oversubscribe",
                    "-np",
                    "3",
                    (program() / "valto").string(),
                    "--program-folder",
                    program().string(),
                    "--data",
                    data().string(),
                    "--mpi",
                    "op2-op3"};
        }
        const ProcessResult r =
            mpirun.empty() ? valto(args)
                           : runProgram(mpirun, args, dir.str(),
                                        {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        EXPECT_EQ(r.status, 0) << readText(dir / "err.txt");
        std::map<std::string, std::string> files;
        const fs::path work = data() / "SOWORK";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(work)) {
            const std::string name = fs::relative(e.path(), work).string();
            EXPECT_EQ(name.rfind("job", 0), std::string::npos) << name << " left behind";
            // The journal and checkpoint of a resumable run hold the simulators' clock times.
            if (!e.is_regular_file() || name == "VALTO.lock" || e.path().extension() == ".lst" ||
                name.rfind("Checkpoint", 0) == 0)
                continue;
            if (name == "OP2/Msg.$$$") {
                if (log) *log = readText(e.path());
                continue;
            }
            files[name] = readText(e.path());
        }
        fs::remove_all(work);
        return files;
    }
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The rate of block 1 in every row of a STIR file (one stress period): the value after each
// strategy name.
std::vector<double> firstRates(const std::string& stir) {
    std::vector<double> rates;
    std::istringstream in(stir);
    std::string token;
    double rate = 0;
    while (in >> token)
        if (token.find('_') != std::string::npos && in >> rate) rates.push_back(rate);
    return rates;
}

TEST(Op2BatchTest, SideBySideLeavesTheFilesOfOneJobWhenNoChildIsUnqualified) {
    for (const bool tabu : {false, true}) {
        SCOPED_TRACE(tabu ? "tabu closeness test" : "plain GA");
        Op2Runs runs(tabu);
        std::string log;
        const auto serial = runs.run("1", &log);
        if (tabu) {
            EXPECT_NE(log.find("children rejected as too close"), std::string::npos);
        }
        EXPECT_EQ(firstRates(serial.at("STIR.OUT")).size(), 22u);
        for (const char* jobs : {"2", "3"}) {
            SCOPED_TRACE(jobs);
            expectSameFiles(serial, runs.run(jobs));
        }
    }
}

TEST(Op2BatchTest, MpiWithTwoWorkersLeavesTheFilesOfTwoJobs) {
#ifndef VALTO_WITH_MPI
    GTEST_SKIP() << "built without VALTO_MPI";
#else
    const std::string mpirun = test::findMpirun();
    if (mpirun.empty()) GTEST_SKIP() << "no mpirun";
    test::allowMpiRuns();
    Op2Runs runs(false);
    const auto jobs2 = runs.run("2");
    expectSameFiles(jobs2, runs.run("", nullptr, mpirun));
#endif
}

TEST(Op2BatchTest, UnqualifiedChildIsMadeAgainInItsPlaceForAnyNumberOfJobs) {
    Op2Runs runs(false);
    runs.failRates(-1320, -1200);
    std::string log1, log2, log3;
    const auto serial = runs.run("1", &log1);
    const auto jobs2 = runs.run("2", &log2);
    const auto jobs3 = runs.run("3", &log3);
    expectSameFiles(jobs2, jobs3);

    // A child of a later generation failed and was replaced: every number holds a strategy.
    const std::string unqualified = "did not meet the volume balance requirement";
    const size_t generation1 = log2.find("Best individual for Generation 1");
    ASSERT_NE(generation1, std::string::npos);
    EXPECT_GT(count(log2.substr(generation1), unqualified), 0u);
    EXPECT_EQ(count(log2, unqualified), count(log3, unqualified));
    const std::vector<double> rates = firstRates(jobs2.at("STIR.OUT"));
    ASSERT_EQ(rates.size(), 22u);
    for (double q : rates) EXPECT_FALSE(q > -1319 && q < -1201) << q << " was recorded";

    // Generation 1 (random strategies, spares in order) is that of one job.
    const std::vector<double> serialRates = firstRates(serial.at("STIR.OUT"));
    ASSERT_EQ(serialRates.size(), 22u);
    EXPECT_EQ(std::vector<double>(rates.begin(), rates.begin() + 10),
              std::vector<double>(serialRates.begin(), serialRates.begin() + 10));
}

}  // namespace
}  // namespace valto
