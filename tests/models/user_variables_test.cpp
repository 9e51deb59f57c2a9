// User programs of user-defined state variables, run with stand-in scripts, and the archive the
// STIR rows read them from.
#include "models/user_variables.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/config.h"
#include "models/simulation.h"
// after simulation.h, which declares what the support header uses
#include "models/model_test_support.h"

namespace valto {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// Option 1: program, soft-bound program, input, value file, archived output; other options:
// the name in userSVs.dat.
struct Variable {
    int option;
    std::string program, boundsProgram, input, valueFile, archived, name;
};

// Every test builds its own fixture, so each run starts with fresh data, work and program folders
// and a newly opened run log.
struct UserFixture : test::SessionFixture {
    UserFixture() {
        test::setGrid(s, 1, 3, 3, 1);
        // The run log is opened in the work folder, and runLog reads Msg.$$$ back from that same
        // folder.
        s.log.open(s.folders.work);
    }
    // Fills the constraint model with one entry per variable. Entries are 1-based, so variables[i
    // - 1] becomes entry i. An empty list leaves NUserDefinedVariable at 0 and all seven vectors
    // empty.
    void define(const std::vector<Variable>& variables) {
        ConstraintsModel& c = s.problem.constraints;
        const int n = static_cast<int>(variables.size());
        c.NUserDefinedVariable = n;
        c.UserSVoption.create(1, n, "UserSVoption");
        // All six string vectors get the same length n as UserSVoption, so each index i names the
        // same variable in every vector.
        for (Vec<std::string>* v : {&c.UserSVProgram, &c.UserSVBoundsProgram, &c.UserSVInputFile,
                                    &c.UserSVValueFile, &c.UserSVArchiveFile, &c.UserSVName})
            v->create(1, n, "UserSV");
        for (int i = 1; i <= n; ++i) {
            const Variable& v = variables[size_t(i - 1)];
            c.UserSVoption[i] = v.option;
            c.UserSVProgram[i] = v.program;
            c.UserSVBoundsProgram[i] = v.boundsProgram;
            c.UserSVInputFile[i] = v.input;
            c.UserSVValueFile[i] = v.valueFile;
            c.UserSVArchiveFile[i] = v.archived;
            c.UserSVName[i] = v.name;
        }
    }
    // A shell script in the program folder.
    void script(const std::string& name, const std::string& body) {
        const fs::path path = fs::path(s.folders.program) / name;
        writeText(path, "#!/bin/sh\n" + body);
        // owner_all includes the owner's execute bit, which the script needs to be started
        // directly through its #! line.
        fs::permissions(path, fs::perms::owner_all);
    }
    SimulationContext& sim() {
        // The context is built on first use with the work folder as its simulation folder. Later
        // calls reuse it, so state.userArchive set by one run is still there for the archive call
        // after it.
        if (!sim_) sim_.emplace(s, s.folders.work);
        return *sim_;
    }
    std::string runLog() {
        // Messages may still be buffered, so the log is flushed before the file is read.
        s.log.flush();
        return readText(work("Msg.$$$"));
    }
    std::optional<SimulationContext> sim_;
};

// "%5d %25.8g\n" per variable with a value.
std::string archiveLine(int i, const char* value) {
    // The value comes as text, right-aligned in 25 columns as %25.8g prints short values such as
    // 42.25 or 0. archiveLine(1, "42.25") is 5 + 1 + 25 + 1 = 32 characters, well inside the
    // 64-byte buffer.
    char line[64];
    std::snprintf(line, sizeof line, "%5d %25s\n", i, value);
    return line;
}

// The script reads 21 from input.txt and writes "  42.25 extra". Only the leading number, 42.25,
// is taken. Variable 2 (option 2) is looked up by name in userSVs.dat and archives 0. Archive
// number 7 is padded to six digits in each .ATF name.
TEST(UserPrograms, ValueFromTheProgramAndFromTheDefinitionFileAreArchived) {
    UserFixture f;
    f.script("double.sh",
             "read v\necho \"  $(($v * 2)).25 extra\" > value.txt\necho log > out.log\n");
    writeText(f.work("input.txt"), "21\n");
    writeText(f.data("userSVs.dat"), "<out.log\nO Lines\n'log'\nN1_1\n");
    f.define({{1, "double.sh", "none", "input.txt", "value.txt", "out.log", ""},
              {2, "", "", "", "", "", "lines"}});
    ASSERT_TRUE(runUserDefinedVariables(f.sim(), true));
    ASSERT_NE(f.sim().state.userArchive, nullptr);
    f.sim().state.userArchive(f.sim(), "UserOBJ", 7);
    EXPECT_EQ(readText(f.work("UserOBJ000007.ATF")), archiveLine(1, "42.25") + archiveLine(2, "0"));
    EXPECT_EQ(readText(f.work("out.log000007.ATF")), "log\n");
    EXPECT_EQ(readText(f.work("userSVs.out000007.ATF")), readText(f.work("userSVs.out")));
    // Reading archive 7 back gives the same two values that were written.
    EXPECT_EQ(readUserArchive(f.sim(), 7), (std::vector<double>{42.25, 0}));
}

TEST(UserPrograms, FailuresMakeTheSimulationUnqualified) {
    struct Case {
        const char* what;
        const char* body;  // nullptr: no program file at all
        std::string logged;
    } cases[] = {
        {"non-zero exit", "exit 3\n", "the program ended with exit status 3"},
        {"no value", "echo text > value.txt\n",
         "the program left no number in its value file "
         "value.txt"},
        // The value of the previous simulation is removed before the run.
        {"stale value", "exit 0\n", "the program left no number in its value file value.txt"},
        {"killed", "kill -9 $$\n", "the program was ended by signal 9"},
        {"cannot start", nullptr, "the program could not be started"},
    };
    // Each case gets a fresh fixture, so a script or value file from one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        UserFixture f;
        if (c.body) f.script("prog.sh", c.body);
        // A value of 99 is left in place before each run. If it were read, the "stale value" case
        // would pass instead of failing.
        writeText(f.work("value.txt"), "99\n");
        // The value file is also the archived file, and the input is "none", so only the program's
        // own behaviour decides the case.
        f.define({{1, "prog.sh", "", "none", "value.txt", "value.txt", ""}});
        EXPECT_FALSE(runUserDefinedVariables(f.sim(), true)) << c.what;
        const std::string log = f.runLog();
        EXPECT_NE(log.find("Error occurs when running the user defined program - prog.sh. "
                           "User-defined state variable #1: " +
                           c.logged),
                  std::string::npos)
            << c.what << "\n"
            << log;
        EXPECT_NE(log.find("The simulation is unqualified."), std::string::npos) << c.what;
    }
}

TEST(UserPrograms, TimeLimitEndsAProgramThatHangs) {
    UserFixture f;
    // The script writes its own pid before sleeping far past the 1-second limit. The final check
    // uses that pid to show the process was ended, not just left behind.
    f.script("hang.sh", "echo $$ > pid.txt\nsleep 600\n");
    f.s.config.userProgramTimeLimit = 1;
    f.define({{1, "hang.sh", "", "none", "value.txt", "none", ""}});
    EXPECT_FALSE(runUserDefinedVariables(f.sim(), true));
    EXPECT_NE(f.runLog().find("the program did not finish within the time limit of 1 seconds and "
                              "was ended"),
              std::string::npos);
    EXPECT_TRUE(test::processEnds(std::stoi(readText(f.work("pid.txt")))));
}

TEST(UserPrograms, NoneRunsNothingAndUnqualifiedSimulatorsRunNoProgram) {
    UserFixture f;
    f.script("marks.sh", "echo ran > ran.txt\necho 1 > v.txt\n");
    writeText(f.work("kept.txt"), "3.5\n");
    // Variable 1 has program "NONE" in capitals and keeps the 3.5 already in kept.txt. Variable 2
    // runs marks.sh, which leaves both a marker file and a value.
    f.define({{1, "NONE", "", "none", "kept.txt", "none", ""},
              {1, "marks.sh", "", "none", "v.txt", "none", ""}});
    // Passing false runs no program at all, yet the call still succeeds.
    EXPECT_TRUE(runUserDefinedVariables(f.sim(), false));
    EXPECT_FALSE(fs::exists(f.work("ran.txt")));
    ASSERT_TRUE(runUserDefinedVariables(f.sim(), true));
    EXPECT_TRUE(fs::exists(f.work("ran.txt")));
    f.sim().state.userArchive(f.sim(), "UserOBJ", 2);
    // After the qualified run, archive 2 holds the untouched 3.5 and the 1 written by marks.sh.
    EXPECT_EQ(readText(f.work("UserOBJ000002.ATF")), archiveLine(1, "3.5") + archiveLine(2, "1"));
}

// A simulation folder other than the work folder gets the program input from the data folder,
// and the program, its value and its archive live there.
TEST(UserPrograms, RunInTheSimulationFolder) {
    UserFixture f;
    f.script("echo.sh", "read v\necho \"$v\" > v.txt\n");
    writeText(f.data("in.txt"), "2.5\n");
    // A separate worker folder stands for a simulation folder other than the work folder.
    const fs::path worker = f.root / "worker";
    fs::create_directories(worker);
    f.define({{1, "echo.sh", "", "in.txt", "v.txt", "v.txt", ""}});
    SimulationContext sim(f.s, worker.string());
    ASSERT_TRUE(runUserDefinedVariables(sim, true)) << f.runLog();
    sim.state.userArchive(sim, "UserOBJ", 3);
    EXPECT_EQ(readText(worker / "UserOBJ000003.ATF"), archiveLine(1, "2.5"));
    EXPECT_EQ(readText(worker / "v.txt000003.ATF"), "2.5\n");
    // The value file is written only in the worker folder, not in the work folder.
    EXPECT_FALSE(fs::exists(f.work("v.txt")));
}

TEST(UserPrograms, MissingArchiveLinesAreWarnedAndCountAsZero) {
    UserFixture f;
    // No variable has a program, so readUserArchive only parses the lines already in the archive
    // file.
    f.define({{1, "none", "", "none", "a.txt", "none", ""},
              {1, "none", "", "none", "b.txt", "none", ""},
              {1, "none", "", "none", "c.txt", "none", ""}});
    // The archive has lines for variables 1 and 3 only, so variable 2 reads as 0 and a warning is
    // logged.
    writeText(f.work("UserOBJ000004.ATF"), archiveLine(1, "5") + archiveLine(3, "6"));
    EXPECT_EQ(readUserArchive(f.sim(), 4), (std::vector<double>{5, 0, 6}));
    EXPECT_NE(f.runLog().find("User defined state variable #2 did not generate any output. Check "
                              "the input files"),
              std::string::npos);
}

TEST(UserPrograms, SoftBoundRunUsesTheSoftBoundPrograms) {
    UserFixture f;
    f.script("exact.sh", "echo 10 > v1.txt\n");
    f.script("cheap.sh", "echo 4 > v1.txt\n");
    f.script("second.sh", "echo 8 > v2.txt\n");
    // Variable 1's soft-bound program cheap.sh gives 4 instead of exact.sh's 10. Variable 2's
    // soft-bound program is "none", and its 8 comes from second.sh.
    f.define({{1, "exact.sh", "cheap.sh", "none", "v1.txt", "none", ""},
              {1, "second.sh", "none", "none", "v2.txt", "none", ""},
              {1, "none", "", "none", "v3.txt", "none", ""}});
    // Reading stops at the first variable without a program.
    EXPECT_EQ(softBoundRun(f.sim()), (std::vector<double>{4, 8}));
    // With 2 periods, 1 pumping block, 1 head and 3 user variables, each period holds 5 values. In
    // each period, the third and fourth values become 4 and 8. The fifth value, 7, stays, because
    // softBoundRun returned only two values.
    StirLayout l;
    l.nper = 2;
    l.pumpingBlocks = 1;
    l.svCounts[static_cast<int>(SvKind::Head)] = 1;
    l.svCounts[static_cast<int>(SvKind::UserDefined)] = 3;
    std::vector<double> values = {-5, 50, 0, 0, 7, -6, 51, 0, 0, 7};
    softBoundValues(f.sim(), l, values);
    EXPECT_EQ(values, (std::vector<double>{-5, 50, 4, 8, 7, -6, 51, 4, 8, 7}));
    // second.sh now writes nothing, and the old v2.txt is deleted, so no earlier 8 can be read.
    f.script("second.sh", "exit 0\n");
    deleteFile(f.s.folders.work, "v2.txt");
    EXPECT_TRUE(test::stopsWith([&] { softBoundRun(f.sim()); },
                                "User defined function #2 did not generate output.", 0));
    // A non-zero exit from the soft-bound program stops the run and names that program.
    f.script("cheap.sh", "exit 2\n");
    EXPECT_TRUE(test::stopsWith([&] { softBoundRun(f.sim()); },
                                "Error occurs when running the user defined program - cheap.sh.",
                                0));
}

// A transport-model program that archives "MT3D" starts a chain; the next variable of another
// kind ends it, renumbering the concentration files and appending the chain's records.
TEST(UserPrograms, TransportChainKeepsEachRunsFiles) {
    UserFixture f;
    // The chain's program replaces MT3D.TCN and MT3D001.UCN with its own contents.
    f.script("mt3d_again.sh", "echo chain > MT3D.TCN\necho chain-ucn > MT3D001.UCN\n");
    f.script("after.sh", "cat MT3D002.UCN MT3D003.UCN > seen.txt\necho 1 > a.txt\n");
    writeText(f.work("MT3D.TCN"), "main\n");
    writeText(f.work("MT3D001.UCN"), "main-ucn\n");
    f.define({{1, "mt3d_again.sh", "", "none", "m.txt", "MT3D", ""},
              {1, "after.sh", "", "none", "a.txt", "none", ""}});
    ASSERT_TRUE(runUserDefinedVariables(f.sim(), true)) << f.runLog();
    // The chain's TCN record is appended to the main run's record, and m.txt gets the chain's
    // archive line.
    EXPECT_EQ(readText(f.work("MT3D.TCN")), "main\nchain\n");
    EXPECT_EQ(readText(f.work("m.txt")), "    1     1\n");
    EXPECT_EQ(readText(f.work("MT3D001.UCN")), "main-ucn\n");
    EXPECT_EQ(readText(f.work("MT3D002.UCN")), "chain-ucn\n");
    // after.sh, the variable that ends the chain, finds both MT3D002.UCN and MT3D003.UCN holding
    // the chain's concentration file.
    EXPECT_EQ(readText(f.work("seen.txt")), "chain-ucn\nchain-ucn\n");
}

// The time limit lives in four bytes of the record that older files leave at zero.
TEST(UserPrograms, TimeLimitSettingIsKeptInTheConfigurationRecord) {
    ConfigRecord c = builtInDefaults();
    c.userProgramTimeLimit = 90;
    auto bytes = encodeConfig(c);
    // Bytes 60 and 61 are read low byte first, so 90 shows up as 90 in byte 60 and 0 in byte 61.
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 90);
    EXPECT_EQ(decodeConfig(bytes).userProgramTimeLimit, 90);
    EXPECT_EQ(decodeConfig(bytes).type1b, c.type1b);
    EXPECT_EQ(decodeConfig(bytes).cyclingGainFactor, c.cyclingGainFactor);
    // Setting the top bit of byte 63 makes the four-byte value negative, and decoding turns a
    // negative value into 0.
    bytes[63] = 0x80;  // negative: left over by another program
    EXPECT_EQ(decodeConfig(bytes).userProgramTimeLimit, 0);
}

}  // namespace
}  // namespace valto
