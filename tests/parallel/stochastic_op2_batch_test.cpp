// OP2 over the three transmissivity fields of the confined example, side by side: every
// realization's program (mr1.sh .. mr3.sh, which copy ../kfield<r>.dat over ../kfield.dat) runs
// in the worker folder that simulates it, so the run leaves the files of a run of one
// simulation at a time, realization files and the data folder's end state included, for
// --jobs 2 and for two MPI workers. A program that writes the data folder itself is refused.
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

void replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

struct StochasticOp2Runs {
    TempDir dir;
    fs::path program() const { return dir / "program"; }
    fs::path data() const { return dir / "data"; }

    // N1 = 6 random strategies, POP = 4 with 2 elites, three generations: NSIMS = 1 + 6 + 2 x 4
    // - 1 = 14, ten strategies under three realizations.
    StochasticOp2Runs() {
        fs::create_directories(program());
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program() / name);
        const fs::path example = fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30";
        fs::copy(example, data(), fs::copy_options::recursive);
        for (const char* name : {"mr1.sh", "mr2.sh", "mr3.sh"}) {
            fs::copy_file(example / name, program() / name);
            fs::permissions(program() / name, fs::perms::owner_all);
        }
        std::string stimuli = readText(data() / "STIMULI_KFIELD_OP2.DAT");
        replace(stimuli, "\n3 1 7 0 60 2 1 0\n", "\n3 1 7 0 14 2 1 0\n");
        writeText(data() / "STIMULI.DAT", stimuli);
        std::string ga = readText(data() / "GA_MR.DAT");
        replace(ga, "*/\n20\n", "*/\n6\n");
        replace(ga, "*/\n10 2\n", "*/\n4 2\n");
        writeText(data() / "GA.DAT", ga);
        fs::copy_file(data() / "SMI_OP2.DAT", data() / "SMI.DAT",
                      fs::copy_options::overwrite_existing);
        EXPECT_EQ(valto({"config", "set", "seed-option", "2000"}).status, 0);
    }

    fs::path failed() const { return dir / "failed"; }

    // The flow simulator becomes one that runs the built-in one and then reports no
    // convergence for the base simulation (realization 1's field) of simulation 7, the first
    // child of generation 2, the first time it runs (until failed() is removed). The number is
    // that of the well file kept beside it (keep-well-files set in MASTER.DAT); this holds for
    // worker folders, where the model files are plain names and only one well file is kept.
    void failFirstChildOnce() {
        std::string master = readText(data() / "MASTER.DAT");
        replace(master, "\n0 1 0 0 0 0 0 0 0 0 0 0 1 0 0 ", "\n0 1 0 1 0 0 0 0 0 0 0 0 1 0 0 ");
        writeText(data() / "MASTER.DAT", master);
        fs::remove(program() / "modflw96");
        writeText(program() / "modflw96",
                  "#!/bin/sh\n" + (fs::path(VALTO_TEST_PROGRAM_DIR) / "modflw96").string() +
                      " \"$@\" || exit $?\n"
                      "set -- model_*.wel\n"
                      "if [ \"$1\" = model_7.wel ] && cmp -s kfield.dat ../kfield1.dat && "
                      "[ ! -f '" +
                      failed().string() +
                      "' ]; then\n"
                      "  : > '" +
                      failed().string() +
                      "'\n"
                      "  printf '0 0.01\\n' > 'conv.$$$'\n"
                      "fi\nexit 0\n");
        fs::permissions(program() / "modflw96", fs::perms::owner_all);
    }

    ProcessResult valto(std::vector<std::string> args) {
        args.insert(args.begin(), {"--program-folder", program().string()});
        return runProgram((program() / "valto").string(), args, dir.str(),
                          {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
    }

    // The run's status; on success the files it leaves in the work folder (without the run log,
    // the lock and the flow model's listing) and the data folder's kfield.dat, which the
    // realizations' programs write. The work folder is cleared for the next run.
    std::map<std::string, std::string> run(const std::vector<std::string>& options,
                                           const std::string& mpirun = "",
                                           std::string* log = nullptr) {
        std::vector<std::string> args = {"--data", data().string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("stochastic-op2");
        ProcessResult r;
        if (mpirun.empty()) {
            r = valto(args);
        } else {
            args.insert(args.begin(),
                        {"--oversubscribe", "-np", "3", (program() / "valto").string(),
                         "--program-folder", program().string()});
            r = runProgram(mpirun, args, dir.str(),
                           {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        }
        EXPECT_EQ(r.status, 0) << readText(dir / "err.txt");
        std::map<std::string, std::string> files;
        const fs::path work = data() / "SOWORK";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(work)) {
            const std::string name = fs::relative(e.path(), work).string();
            EXPECT_EQ(name.rfind("job", 0), std::string::npos) << name << " left behind";
            if (name == "OP2/Msg.$$$" && log) *log = readText(e.path());
            if (!e.is_regular_file() || name == "VALTO.lock" || name == "OP2/Msg.$$$" ||
                e.path().extension() == ".lst" || name.rfind("Checkpoint", 0) == 0)
                continue;
            files[name] = readText(e.path());
        }
        files["data folder kfield.dat"] = readText(data() / "kfield.dat");
        fs::remove_all(work);
        return files;
    }
};

TEST(StochasticOp2BatchTest, RealizationsSideBySideLeaveTheFilesOfOneJob) {
    StochasticOp2Runs runs;
    const auto serial = runs.run({"--jobs", "1"});
    // The realizations were each in place: the best strategy's heads differ from field to field.
    ASSERT_EQ(serial.count("OP2/VALTO_MR3.SIM"), 1u);
    ASSERT_EQ(serial.count("OP2/STIR_MR3.OUT"), 1u);
    EXPECT_NE(serial.at("OP2/VALTO_MR2.SIM"), serial.at("OP2/VALTO_MR3.SIM"));
    EXPECT_EQ(serial.at("data folder kfield.dat"), readText(runs.data() / "kfield3.dat"));
    {
        SCOPED_TRACE("--jobs 2");
        expectSameFiles(serial, runs.run({"--jobs", "2"}));
    }
#ifdef VALTO_WITH_MPI
    const std::string mpirun = test::findMpirun();
    if (mpirun.empty()) return;
    test::allowMpiRuns();
    SCOPED_TRACE("mpirun -np 3 --mpi");
    expectSameFiles(serial, runs.run({"--mpi"}, mpirun));
#endif
}

// The names of a STIR file's rows, in order.
std::vector<std::string> rowNames(const std::string& stir) {
    std::vector<std::string> names;
    std::istringstream in(stir);
    for (std::string token; in >> token;)
        if (token.find("_mr_") != std::string::npos) names.push_back(token);
    return names;
}

// A child whose base simulation is unqualified: its realizations, simulated beside it, are not
// recorded, and it is made again in its place and simulated under every realization there. The
// run is the same for any number of jobs, and every recorded strategy has its row in every
// realization's STIR file.
TEST(StochasticOp2BatchTest, UnqualifiedChildIsMadeAgainUnderEveryRealization) {
    StochasticOp2Runs runs;
    runs.failFirstChildOnce();
    std::string log2, log3;
    const auto jobs2 = runs.run({"--jobs", "2"}, "", &log2);
    ASSERT_TRUE(fs::exists(runs.failed()));
    fs::remove(runs.failed());
    const auto jobs3 = runs.run({"--jobs", "3"}, "", &log3);
    EXPECT_TRUE(fs::exists(runs.failed()));
    expectSameFiles(jobs2, jobs3);
    const size_t generation1 = log2.find("Best individual for Generation 1");
    ASSERT_NE(generation1, std::string::npos);
    EXPECT_NE(log2.find("did not meet the volume balance requirement", generation1),
              std::string::npos);
    std::vector<std::string> names = rowNames(jobs2.at("OP2/STIR.OUT"));
    ASSERT_EQ(names.size(), 10u);
    for (const std::string realization : {"2", "3"}) {
        for (std::string& name : names) name.back() = realization[0];
        EXPECT_EQ(rowNames(jobs2.at("OP2/STIR_MR" + realization + ".OUT")), names);
    }
}

// Side by side, a program that writes the data folder by its own path would leave the workers
// simulating their own unchanged copies: the run ends at once with a message that says so.
TEST(StochasticOp2BatchTest, ProgramThatWritesTheDataFolderItselfEndsTheRun) {
    StochasticOp2Runs runs;
    writeText(runs.program() / "mr1.sh", "#!/bin/sh\ncp '" +
                                             (runs.data() / "kfield1.dat").string() + "' '" +
                                             (runs.data() / "kfield.dat").string() + "'\n");
    const ProcessResult r =
        runs.valto({"--data", runs.data().string(), "--jobs", "2", "stochastic-op2"});
    EXPECT_EQ(r.status, 1);
    const std::string err = readText(runs.dir / "err.txt");
    EXPECT_NE(err.find("The program mr1.sh of realization 1 (SMI.DAT) changed kfield.dat in the "
                       "data folder"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("run without --jobs and --mpi"), std::string::npos) << err;
    for (const fs::directory_entry& e : fs::directory_iterator(runs.data() / "SOWORK"))
        EXPECT_NE(e.path().filename().string().rfind("job", 0), 0u) << e.path() << " left behind";
}

}  // namespace
}  // namespace valto
