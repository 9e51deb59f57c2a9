// Runs of valto that go wrong on purpose: a stand-in simulator that leaves stale output, names
// and links that lead out of the data folder, damaged input, a second run on the same folder, a
// full disk. Each must end with its message and a non-zero exit status, and leave the files
// outside the work folder and the previous run's results as they were.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/config.h"
#include "core/process.h"
#include "support/stand_in_runs.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// Writes the head 100 + run number at every head control location; on the runs listed in
// ../convonly.txt only the convergence file, on those in ../fill.txt the outputs and then a file
// that fills the disk.
constexpr const char* kStandIn = R"(#!/bin/sh
n=$(cat runs.count 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > runs.count
printf '%d %f\n' 1 0.01 > 'conv.$$$'
for k in $(cat ../convonly.txt 2>/dev/null); do [ "$k" = "$n" ] && exit 0; done
: > 'head.$$$'
while read l r c; do printf '%d %d %d %d\n' $r $c $l $((100 + n)) >> 'head.$$$'; done < 'modflobs.$$$'
for k in $(cat ../fill.txt 2>/dev/null); do
  [ "$k" = "$n" ] && { cat /dev/zero > filler 2>/dev/null; true; }
done
exit 0
)";

constexpr const char* kSentinel = "a file of the user's that no run may touch\n";

using Folder = test::StandInFolder;
using test::CliRun;

std::string stimuli(const std::string& nsims, const std::string& wellFile,
                    const std::string& cell) {
    return "3 1 3 0 " + nsims + " 0 1 0\nEND\n" + "LIST 6 tiny.lst\nBAS 1 tiny.bas\nwel 12 " +
           wellFile + "\nEND\n0 0 1 0 0 0 0\nEND\n1 1 -10.0\n 1 " + cell +
           " 1.0 0.0\nEND\n1 -10.0\n2 -20.0\nEND\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
}

constexpr const char* kConstraints =
    "0 0 0\n0 0 0\nEND\n0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0\nEND\n1 1 1 1\nEND\n"
    "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
constexpr const char* kMaster =
    "0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0 0 0 0 0 0 0 0\n0\n1 1 1000.0\n0\n"
    "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
// Bounds of the one block and the one head location, and the total pumping.
constexpr const char* kRhs =
    "1 -100.0 0.0\nEND\n1 1 0.0 1000.0\nEND\n0\nEND\n0 -1000.0 0.0\nEND\n"
    "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
// Maximize the pumping: weight -1 on the one block.
constexpr const char* kObjectives = "1 1.0 -1e30 1e30\n1 -1.0\nEND\n";

void makeFolder(const Folder& f) {
    test::makeProgramFolder(f, kStandIn);
    writeText(f.data("STIMULI.DAT"), stimuli("2", "tiny.wel", "1 1 2"));
    writeText(f.data("tiny.bas"), "tiny\nmodel\n1 1 3 1 4\nFREE\n");
    writeText(f.data("tiny.wel"), "0 0\n0\n");
    writeText(f.data("CONSTRAINTS.DAT"), kConstraints);
    writeText(f.data("MASTER.DAT"), kMaster);
    writeText(f.data("RHS.DAT"), kRhs);
    writeText(f.data("OBJECTIVES.DAT"), kObjectives);
    writeText(f.root / "outside" / "victim.wel", kSentinel);
}

CliRun valto(const Folder& f, const std::vector<std::string>& command = {"op0-op1"}) {
    return test::runValto(f, {}, command);
}

void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = readText(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file << " has no " << from;
    text.replace(at, from.size(), to);
    writeText(file, text);
}

std::string dataFolderOf(const Folder& f) {
    return fs::canonical(f.data()).string();
}

struct HostileCase {
    const char* name;
    std::function<void(const Folder&)> spoil;
    // The message on standard error, as a function of the folder (the texts name paths).
    std::function<std::string(const Folder&)> message;
    int status;
    bool previousResultsKept;  // the run fails before it simulates
};

const HostileCase kCases[] = {
    {"stand-in leaves the previous heads",
     [](const Folder& f) { writeText(f.data("convonly.txt"), "2\n"); },
     [](const Folder& f) {
         return "VALTO Error Message: Cannot open " + dataFolderOf(f) + "/SOWORK/MH000002.ATF.\n";
     },
     1, false},
    {"well file up a folder with a backslash",
     [](const Folder& f) {
         writeText(f.data("STIMULI.DAT"), stimuli("2", "..\\outside\\victim.wel", "1 1 2"));
     },
     [](const Folder&) {
         return "VALTO Error Message: The file name \"..\\outside\\victim.wel\" in data table 2 "
                "of STIMULI.DAT is refused: files named in the input files must lie in the data "
                "folder, so give the name alone, without \"/\", \"\\\", \"..\" or a drive.\n";
     },
     255, true},
    // A "/" opens a comment in the input files, so a name with a slash never reaches a reader.
    {"well file up a folder with a slash",
     [](const Folder& f) {
         writeText(f.data("STIMULI.DAT"), stimuli("2", "../outside/victim.wel", "1 1 2"));
     },
     [](const Folder&) {
         return "VALTO Error Message: An input file ends inside a comment (a \"/\" opens a "
                "comment that only a \"*/\" closes). Check the comments of the input file. \n";
     },
     1, true},
    {"extra file of MASTER.DAT up a folder",
     [](const Folder& f) {
         replaceIn(f.data("MASTER.DAT"), "0 0 0 0 0  0 0 0 0 0 0 0 0\n0\n",
                   "0 0 0 0 0  0 0 0 0 0 0 0 0\n1 ..\\outside\\victim.wel\n");
     },
     [](const Folder&) {
         return "VALTO Error Message: The file name \"..\\outside\\victim.wel\" in data table 5 "
                "of MASTER.DAT is refused: files named in the input files must lie in the data "
                "folder, so give the name alone, without \"/\", \"\\\", \"..\" or a drive.\n";
     },
     255, true},
    {"well cell at the lowest integer row",
     [](const Folder& f) {
         writeText(f.data("STIMULI.DAT"), stimuli("2", "tiny.wel", "1 -2147483648 2"));
     },
     [](const Folder&) {
         return "VALTO Error Message: Pumping block 1, cell 1 in data table 5 of STIMULI.DAT "
                "lies outside the model grid: layer 1, row -2147483648, column 2, where the "
                "basic package has 1 layers, 1 rows and 3 columns.\n";
     },
     255, true},
    {"control location outside the grid",
     [](const Folder& f) { replaceIn(f.data("CONSTRAINTS.DAT"), "1 1 1 1\nEND", "1 1 1 4\nEND"); },
     [](const Folder&) {
         return "VALTO Error Message: Control location 1 in data table 5 of CONSTRAINTS.DAT lies "
                "outside the model grid: layer 1, row 1, column 4, where the basic package has 1 "
                "layers, 1 rows and 3 columns.\n";
     },
     255, true},
    {"NSIMS 0",
     [](const Folder& f) { writeText(f.data("STIMULI.DAT"), stimuli("0", "tiny.wel", "1 1 2")); },
     [](const Folder&) {
         return "VALTO Error Message: NSIMS (the fifth entry of data table 1 in STIMULI.DAT) is "
                "0: at least one simulation must be asked for.\n";
     },
     255, true},
    {"inverted bounds of a head location",
     [](const Folder& f) { replaceIn(f.data("RHS.DAT"), "1 1 0.0 1000.0", "1 1 1000.0 0.0"); },
     [](const Folder&) {
         return "VALTO Error Message: The lower bound is above the upper bound in data table 6 "
                "of RHS.DAT: item 1, stress period 1, lower 1000, upper 0.\n";
     },
     255, true},
    {"empty OBJECTIVES.DAT",
     [](const Folder& f) { writeText(f.data("OBJECTIVES.DAT"), "/* nothing yet */\n"); },
     [](const Folder&) {
         return "VALTO Error Message: Data is missing or incorretly entered in a data table in "
                "one of the VALTO *.DAT files.\nOBJECTIVES.DAT (working copy OBJECTIVES.001), "
                "line 2: the file ends here\n";
     },
     255, true},
    {"keep option outside its set",
     [](const Folder& f) {
         replaceIn(f.data("MASTER.DAT"), "0\n0 0 0 0 0 0 0 0 0", "0\n0 0 7 0 0 0 0 0 0");
     },
     [](const Folder&) {
         return "VALTO Error Message: The keep-ATF option (entry 3 of data table 4 in "
                "MASTER.DAT) is 7; it must lie between 0 and 1.\n";
     },
     255, true},
    {"a second run holds the work folder",
     [](const Folder&) {},  // the lock is taken by the test itself (below)
     [](const Folder& f) {
         return "VALTO Error Message: Another VALTO run (process " + std::to_string(getpid()) +
                ") is using the work folder " + dataFolderOf(f) +
                "/SOWORK. Wait until it has ended, or run on a copy of the data folder.\n";
     },
     1, true},
};

class HostileRuns : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRuns, EndWithTheirMessageAndTouchNothingElse) {
    const HostileCase& c = GetParam();
    Folder f;
    makeFolder(f);
    const CliRun first = valto(f);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string stirOut = readText(f.work("STIR.OUT"));
    const std::string simOut = readText(f.work("SIM.OUT"));
    const std::string log = readText(f.work("Msg.$$$"));
    ASSERT_NE(stirOut.find("2_4"), std::string::npos) << stirOut;
    ASSERT_FALSE(simOut.empty());

    c.spoil(f);
    int lock = -1;
    if (std::string(c.name) == "a second run holds the work folder") {
        lock = open(f.work("VALTO.lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
        const std::string pid = std::to_string(getpid()) + "\n";
        ASSERT_EQ(pwrite(lock, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));
    }
    const CliRun second = valto(f);
    if (lock >= 0) close(lock);

    EXPECT_EQ(second.err, c.message(f));
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(readText(f.root / "outside" / "victim.wel"), kSentinel);
    if (c.previousResultsKept) {
        EXPECT_EQ(readText(f.work("STIR.OUT")), stirOut);
        EXPECT_EQ(readText(f.work("SIM.OUT")), simOut);
        // The failed run's log lines follow the previous run's.
        EXPECT_EQ(readText(f.work("Msg.$$$")).rfind(log, 0), 0u);
        EXPECT_FALSE(fs::exists(f.work("Held_results")));
    } else {
        // Strategy 2 was never recorded with the heads of strategy 1.
        EXPECT_EQ(readText(f.work("STIR.$$$")).find("2_4"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileRuns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// A byte-order mark in front of any input file changes nothing: the run completes with the
// objective value of the run without one.
TEST(HostileRunsInput, AByteOrderMarkInFrontOfEachInputFileIsSkipped) {
    Folder plain;
    makeFolder(plain);
    ASSERT_EQ(valto(plain).status, 0);
    const std::string expected = readText(plain.work("SIM.OUT"));
    ASSERT_NE(expected.find("Objective Value:"), std::string::npos) << expected;
    for (const char* file :
         {"STIMULI.DAT", "CONSTRAINTS.DAT", "MASTER.DAT", "RHS.DAT", "OBJECTIVES.DAT"}) {
        SCOPED_TRACE(file);
        Folder f;
        makeFolder(f);
        writeText(f.data(file), "\xEF\xBB\xBF" + readText(f.data(file)));
        const CliRun r = valto(f);
        ASSERT_EQ(r.status, 0) << r.err;
        // The report starts with the data folder's path; the rest is the same.
        const std::string report = readText(f.work("SIM.OUT"));
        EXPECT_EQ(report.substr(report.find('\n')), expected.substr(expected.find('\n')));
    }
}

TEST(HostileRunsInput, SymlinkedWorkFolderIsRefusedAndItsTargetKept) {
    Folder f;
    makeFolder(f);
    fs::create_directories(f.root / "elsewhere");
    writeText(f.root / "elsewhere" / "sentinel.txt", kSentinel);
    fs::create_directory_symlink(f.root / "elsewhere", f.data("SOWORK"));
    const CliRun r = valto(f);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "VALTO Error Message: The work folder " + dataFolderOf(f) +
                         "/SOWORK is a symbolic link to " +
                         fs::canonical(f.root / "elsewhere").string() +
                         ", outside the data folder. VALTO writes and deletes files only inside "
                         "the data folder: replace the link by a folder.\n");
    EXPECT_EQ(readText(f.root / "elsewhere" / "sentinel.txt"), kSentinel);
}

TEST(HostileRunsInput, ConfigurationRefusesNotANumber) {
    Folder f;
    makeFolder(f);
    for (const char* value : {"nan", "inf", "1e999"}) {
        const CliRun r = valto(f, {"config", "set", "volume-balance-error", value});
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.err, std::string("VALTO Error Message: Invalid value \"") + value +
                             "\" for \"Acceptable MODFLOW volume balance error (%). Value can "
                             "range from 0 to 100\". Value can range from 0 to 100.\n");
    }
    EXPECT_FALSE(fs::exists(f.program() / "VALTO.cfg"));

    // A record saved by something else with NaN in it: that field falls back to its default.
    ConfigRecord c = builtInDefaults();
    c.volumeBalanceError = std::nan("");
    c.seedOption = 2000;
    ASSERT_TRUE(saveConfig(f.program().string(), c));
    const CliRun r = valto(f, {"config"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("VALTO Warning Message: volume-balance-error in VALTO.cfg holds nan, "
                         "which is not a valid value"),
              std::string::npos)
        << r.err;
    const std::string out = readText(f.root / "out.txt");
    EXPECT_NE(out.find("[volume-balance-error]: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[seed-option]: 2000\n"), std::string::npos) << out;
}

// The work folder on a small file system that the stand-in fills during the second simulation:
// the next write of the engine fails, and the run says so instead of going on.
TEST(HostileRunsInput, AFullDiskEndsTheRunWithAWriteMessage) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no user namespace to mount a small file system in";
    Folder f;
    makeFolder(f);
    fs::create_directories(f.work());
    writeText(f.data("fill.txt"), "2\n");
    const std::string valtoPath = std::string(VALTO_TEST_PROGRAM_DIR) + "/valto";
    const std::string script = "mount -t tmpfs -o size=1m tmpfs '" + f.work().string() +
                               "' && exec '" + valtoPath + "' --program-folder '" +
                               f.program().string() + "' --data '" + f.data().string() +
                               "' op0-op1";
    const ProcessResult r = runProgram(
        "/usr/bin/unshare", {"-rm", "sh", "-c", script}, f.root.str(),
        {.stdinPath = "", .stdoutPath = "out.txt", .stderrPath = "err.txt", .timeLimitSeconds = 0});
    ASSERT_TRUE(r.started) << r.error;
    const std::string err = readText(f.root / "err.txt");
    EXPECT_NE(r.status, 0) << err;
    EXPECT_NE(err.find("VALTO Error Message: Cannot write "), std::string::npos) << err;
    EXPECT_NE(err.find("The disk may be full"), std::string::npos) << err;
}

}  // namespace
}  // namespace valto
