// The Monte Carlo runs of the analysis step side by side on the confined example: with --jobs 2
// and 3, and on two MPI workers, each run's random field (or prepared file) is written into the
// folder that simulates it, and the work folder ends as after runs one at a time, ANALYSIS.OUT
// included. The data folder's model files are never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

using Files = std::map<std::string, std::string>;

// The files below folder, without the work folder, the run log, the lock and the listing.
Files filesOf(const fs::path& folder) {
    Files files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        EXPECT_EQ(name.rfind("job", 0), std::string::npos) << name << " left behind";
        if (!e.is_regular_file()) continue;
        // The run log names the data folder and holds clock times, so does the listing.
        if (name == "VALTO.lock" || name == "Msg.$$$" || e.path().extension() == ".lst" ||
            name.rfind("SOWORK", 0) == 0)
            continue;
        files[name] = readText(e.path());
    }
    return files;
}

struct MonteCarloRuns {
    TempDir dir;
    fs::path program() const { return dir / "program"; }
    fs::path optimized() const { return dir / "optimized"; }

    // The confined example with random transmissivity, optimized once by OP2 (VALTO.SIM comes
    // from its STIR.OUT), then given analysisDat.
    explicit MonteCarloRuns(const std::string& analysisDat) {
        fs::create_directories(program());
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program() / name);
        EXPECT_EQ(valto({"config", "set", "seed-option", "2000"}).status, 0);
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", optimized(),
                 fs::copy_options::recursive);
        fs::copy_file(optimized() / "STIMULI_KFIELD_OP2.DAT", optimized() / "STIMULI.DAT",
                      fs::copy_options::overwrite_existing);
        EXPECT_EQ(valto({"--data", optimized().string(), "op2-op3"}).status, 0)
            << readText(dir / "err.txt");
        writeText(optimized() / "ANALYSIS.DAT", analysisDat);
    }

    ProcessResult valto(std::vector<std::string> args, const std::string& mpirun = "") {
        args.insert(args.begin(), {"--program-folder", program().string()});
        std::string command = (program() / "valto").string();
        if (!mpirun.empty()) {
            args.insert(args.begin(), {"--oversubscribe", "-np", "3", command});
            command = mpirun;
        }
        return runProgram(command, args, dir.str(),
                          {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
    }

    // The analysis on a fresh copy of the optimized folder with `jobs` (or with --mpi under
    // mpirun): the files of its work folder, the data folder's checked against the copy's.
    Files analysis(const std::string& jobs, const std::string& mpirun = "") {
        const fs::path data = dir / "data";
        fs::remove_all(data);
        fs::copy(optimized(), data, fs::copy_options::recursive);
        std::vector<std::string> args = {"--data", data.string()};
        if (mpirun.empty())
            args.insert(args.end(), {"--jobs", jobs});
        else
            args.push_back("--mpi");
        args.push_back("analysis");
        const ProcessResult r = valto(args, mpirun);
        EXPECT_EQ(r.status, 0) << readText(dir / "err.txt");
        // Every file of the data folder is as it was (the analysis adds the model superfile).
        const Files after = filesOf(data);
        for (const auto& [name, text] : filesOf(optimized())) {
            const auto now = after.find(name);
            EXPECT_TRUE(now != after.end() && now->second == text) << name << " changed";
        }
        Files work = filesOf(data / "SOWORK");
        // ANALYSIS.OUT names the data folder.
        std::string report = readText(data / "SOWORK" / "ANALYSIS.OUT");
        for (size_t at; (at = report.find(data.string())) != std::string::npos;)
            report.replace(at, data.string().size(), "DATA");
        work["ANALYSIS.OUT"] = report;
        return work;
    }
};

constexpr const char* kGenerated =
    "1\nEND\n5\nEND\n1\nEND\n1 0.1 500.0 3.0 kfield.dat (10F12.4)\nEND\n0 0 0 0\nEND\n";
constexpr const char* kPrepared =
    "1\nEND\n-3\nEND\n1\nEND\nkfield.dat\nEND\nkfield3.dat kfield1.dat kfield2.dat\nEND\n"
    "0 0 0 0\nEND\n";

TEST(MonteCarloBatchTest, SideBySideLeavesTheFilesOfOneJob) {
    for (const char* analysisDat : {kGenerated, kPrepared}) {
        SCOPED_TRACE(analysisDat);
        MonteCarloRuns runs(analysisDat);
        const Files serial = runs.analysis("1");
        ASSERT_NE(serial.find("kfield.dat"), serial.end());
        // The Monte Carlo section is there with every run.
        const std::string& report = serial.at("ANALYSIS.OUT");
        EXPECT_NE(report.find("Monte Carlo Analysis of Optimal Strategy"), std::string::npos);
        EXPECT_NE(report.find(analysisDat == kGenerated ? "(based on 5 simulations)"
                                                        : "(based on 3 simulations)"),
                  std::string::npos)
            << report;
        for (const char* jobs : {"2", "3"}) {
            SCOPED_TRACE(jobs);
            expectSameFiles(serial, runs.analysis(jobs));
        }
    }
}

TEST(MonteCarloBatchTest, MpiWorkersGetEachRunsFieldWithTheRun) {
#ifndef VALTO_WITH_MPI
    GTEST_SKIP() << "built without VALTO_MPI";
#else
    const std::string mpirun = test::findMpirun();
    if (mpirun.empty()) GTEST_SKIP() << "no mpirun";
    test::allowMpiRuns();
    MonteCarloRuns runs(kGenerated);
    expectSameFiles(runs.analysis("1"), runs.analysis("", mpirun));
#endif
}

}  // namespace
}  // namespace valto
