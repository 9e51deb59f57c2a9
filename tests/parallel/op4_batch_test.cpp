// OP4 on the linear-dewatering example, small (3 cycles with small networks and a short search
// on them), with the new simulations of every cycle side by side: --jobs 2 and two MPI workers
// leave every file of a run of one simulation at a time, byte for byte (the journal too; not the
// flow model's listing), and the same run log but for its clock times, as long as no simulation
// inside the tube is unqualified (none is here).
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

void edit(const fs::path& from, const fs::path& to,
          const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string text = readText(from);
    for (const auto& [before, after] : changes) {
        const size_t at = text.find(before);
        ASSERT_NE(at, std::string::npos) << before << " in " << from;
        text.replace(at, before.size(), after);
    }
    writeText(to, text);
}

// The run log without the lines that hold clock times.
std::string withoutClockTimes(const std::string& log) {
    std::istringstream in(log);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find(" at:") == std::string::npos && line.find("Duration") == std::string::npos)
            kept += line + "\n";
    return kept;
}

struct Op4Runs {
    TempDir dir;
    fs::path program() const { return dir / "program"; }
    fs::path data() const { return dir / "data"; }

    Op4Runs() {
        fs::create_directories(program());
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program() / name);
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering", data(),
                 fs::copy_options::recursive);
        edit(data() / "STIMULI_OP4.DAT", data() / "STIMULI.DAT", {});
        edit(data() / "GA_OP4.DAT", data() / "GA.DAT",
             {{"\n40 0\n", "\n20 0\n"}, {"\n60\n", "\n20\n"}});
        edit(data() / "ANN.DAT", data() / "ANN.DAT",
             {{"\n12 16\n", "\n3 16\n"}, {"\n3 2000\n", "\n1 300\n"}});
        const ProcessResult r = runProgram(
            (program() / "valto").string(),
            {"--program-folder", program().string(), "config", "set", "seed-option", "2000"},
            dir.str(), {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        EXPECT_EQ(r.status, 0);
    }

    // The files OP4 leaves in the work folder (the run log without its clock times; not the lock
    // and the flow model's listing); the work folder is cleared for the next run.
    std::map<std::string, std::string> run(const std::string& launcher,
                                           std::vector<std::string> args) {
        args.insert(args.end(),
                    {"--program-folder", program().string(), "--data", data().string(), "op4"});
        const ProcessResult r = runProgram(launcher, args, dir.str(),
                                           {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        EXPECT_EQ(r.status, 0) << readText(dir / "err.txt");
        std::map<std::string, std::string> files;
        const fs::path work = data() / "SOWORK";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(work)) {
            const std::string name = fs::relative(e.path(), work).string();
            EXPECT_EQ(name.rfind("job", 0), std::string::npos) << name << " left behind";
            // The flow model's listing reports the simulator's own memory use.
            if (!e.is_regular_file() || name == "VALTO.lock" || e.path().extension() == ".lst")
                continue;
            files[name] = e.path().filename() == "Msg.$$$" ? withoutClockTimes(readText(e.path()))
                                                           : readText(e.path());
        }
        fs::remove_all(work);
        return files;
    }
};

TEST(Op4BatchTest, CyclesSideBySideLeaveTheFilesOfOneJob) {
    Op4Runs runs;
    const std::string valto = (runs.program() / "valto").string();
    const auto serial = runs.run(valto, {"--jobs", "1"});
    ASSERT_EQ(serial.count("OP4/OPT.OUT"), 1u);
    ASSERT_EQ(serial.count("OP4/GA_Updates_Cycle3.$$$"), 1u) << "three cycles";
    {
        SCOPED_TRACE("--jobs 2");
        expectSameFiles(serial, runs.run(valto, {"--jobs", "2"}));
    }
#ifdef VALTO_WITH_MPI
    const std::string mpirun = test::findMpirun();
    if (mpirun.empty()) return;
    test::allowMpiRuns();
    SCOPED_TRACE("mpirun -np 3 --mpi");
    expectSameFiles(serial, runs.run(mpirun, {"--oversubscribe", "-np", "3", valto, "--mpi"}));
#endif
}

}  // namespace
}  // namespace valto
