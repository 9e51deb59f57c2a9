// The automated operations and the STIR file creation step through the valto command line, on
// copies of examples/confined-30x30 with the built-in flow simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/process.h"
#include "engine/operation_table.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;
const fs::path kExample = fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30";

struct CliRun {
    int status;
    std::string err;
};

// One strategy of a STIR file: its name and values.
struct Row {
    std::string name;
    std::vector<double> values;
};

// The rows of a STIR file of this example (20 values a row: 6 rates, 12 heads, 2 gradients).
std::vector<Row> readRows(const fs::path& path) {
    std::istringstream in(readText(path));
    std::vector<Row> rows;
    std::string token;
    while (in >> token) {
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        if (*end != '\0' || rows.empty())
            rows.push_back({token, {}});
        else
            rows.back().values.push_back(v);
    }
    for (const Row& r : rows) EXPECT_EQ(r.values.size(), 20u) << path << " row " << r.name;
    return rows;
}

// The simulation number of a campaign row name ("12_1" -> 12).
int simulationOf(const std::string& name) {
    return std::stoi(name);
}

class AutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kProgram / "modflw96"))
            GTEST_SKIP() << "modflw96 is not in this build (configure with VALTO_SIMULATORS=ON)";
        fs::copy(kExample, data_, fs::copy_options::recursive);
        fs::create_directories(program_);
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::copy_file(kProgram / name, program_ / name);
    }

    CliRun valto(const std::string& operation) {
        const ProcessResult r =
            runProgram((program_ / "valto").string(),
                       {"--program-folder", program_.string(), "--data", data_.string(), operation},
                       dir_.str(), {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        EXPECT_TRUE(r.started) << r.error;
        return {r.status, readText(dir_ / "err.txt")};
    }

    // MASTER.DAT of the example with its automated operations (the start of the file) and the
    // options of data table 4 replaced.
    void writeMaster(const std::string& automated,
                     const std::string& options = "0 1 0 0 0 0 0 0 0 0 0 0 1 0 0") {
        writeText(data_ / "MASTER.DAT", automated + "\n" + options +
                                            "  0 0 0 0 0 0 0 0\n0\n1 1 1000.0\n0\n"
                                            "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n");
    }

    void installBatch(const std::string& name, const std::string& script) {
        writeText(program_ / name, script);
        fs::permissions(program_ / name,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    fs::path work(const std::string& name) const { return data_ / "SOWORK" / name; }

    // The end step of an OP1 run files the archives it keeps in OP1; they go back to the work
    // folder, where STIR creation reads them.
    void restoreArchives() {
        for (const auto& entry : fs::directory_iterator(work("OP1")))
            if (entry.path().extension() == ".ATF")
                fs::copy_file(entry.path(), work(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
    }

    TempDir dir_;
    fs::path data_ = dir_ / "data";
    fs::path program_ = dir_ / "program";
};

// The example's two-step sequence: OP1, then OP0 on the three best strategies of OP1.
TEST_F(AutomationTest, OpOneThenOpZeroOnItsBestStrategies) {
    fs::copy_file(data_ / "MASTER_AUTOMATED.DAT", data_ / "MASTER.DAT",
                  fs::copy_options::overwrite_existing);
    for (const char* batch : {"auto_op1.sh", "auto_op0_from_best.sh"})
        fs::copy_file(data_ / batch, program_ / batch);
    const std::string stimuliOp1 = readText(data_ / "STIMULI.DAT");

    const CliRun run = valto("automated");
    ASSERT_EQ(run.status, 0) << run.err;

    // Step 1: OP1's 20 strategies in its result folder, passed on as STIR.DAT.
    const std::vector<Row> op1 = readRows(work("OP1/STIR.OUT"));
    ASSERT_EQ(op1.size(), 20u);
    EXPECT_TRUE(fs::exists(work("OP1/STIR_OBJ.OUT")));
    // STIR.DAT, made from it for the second batch file, goes before OP0 runs.
    EXPECT_FALSE(fs::exists(data_ / "STIR.DAT"));
    EXPECT_EQ(readText(data_ / "STIMULI_OP1.DAT"), stimuliOp1);

    // Step 2: OP0 simulated the three best of them (feasible first, then by objective).
    std::vector<std::pair<std::string, std::pair<int, double>>> ranked;
    {
        std::istringstream in(readText(work("OP1/STIR_OBJ.OUT")));
        std::string name;
        double objective = 0;
        int feasible = 0;
        while (in >> name >> objective >> feasible) ranked.push_back({name, {feasible, objective}});
    }
    ASSERT_EQ(ranked.size(), 20u);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.first != b.second.first) return a.second.first > b.second.first;
        return a.second.second < b.second.second;
    });
    const std::vector<Row> op0 = readRows(work("OP0/STIR.OUT"));
    ASSERT_EQ(op0.size(), 3u);
    for (size_t k = 0; k < op0.size(); ++k) {
        const Row& source = op1[static_cast<size_t>(simulationOf(ranked[k].first)) - 1];
        ASSERT_EQ(source.name, ranked[k].first);
        for (size_t j = 0; j < 6; ++j)
            EXPECT_NEAR(op0[k].values[j], source.values[j],
                        1e-6 * std::fabs(source.values[j]) + 1e-9)
                << "strategy " << k + 1 << " rate " << j + 1;
        // The same rates simulated again give the same heads.
        for (size_t j = 6; j < 20; ++j)
            EXPECT_NEAR(op0[k].values[j], source.values[j], 1e-6) << "strategy " << k + 1;
    }
    EXPECT_EQ(readText(work("STIR.OUT")), readText(work("OP0/STIR.OUT")));

    // One run log with both operations in order.
    const std::string log = readText(work("Msg.$$$"));
    const size_t first = log.find("VALTO starts OP1 (developing strategies (semi-)randomly)");
    const size_t second = log.find("VALTO starts OP0 (running user-defined strategies)");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
}

// OP1, then OP2 starting from the strategies of OP1 (GA.DAT's initial population of STIR.DAT).
TEST_F(AutomationTest, OpTwoStartsFromTheStrategiesOfOpOne) {
    writeMaster("2\n1 2\nauto_op1.sh to_op2.sh");
    fs::copy_file(data_ / "auto_op1.sh", program_ / "auto_op1.sh");
    installBatch("to_op2.sh", "#!/bin/sh\ncp ../STIMULI_OP2.DAT ../STIMULI.DAT\n");

    const CliRun run = valto("automated");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> op1 = readRows(work("OP1/STIR.OUT"));
    ASSERT_EQ(op1.size(), 20u);
    // The STIR.DAT that OP2 started from is kept under its code.
    EXPECT_EQ(readText(data_ / "STIR_OP2.DAT"), readText(work("OP1/STIR.OUT")));
    const std::vector<Row> op2 = readRows(work("OP2/STIR.OUT"));
    for (const Row& strategy : op1) {
        const bool found = std::any_of(op2.begin(), op2.end(), [&](const Row& r) {
            for (size_t j = 0; j < 6; ++j)
                if (std::fabs(r.values[j] - strategy.values[j]) > 1e-6) return false;
            return true;
        });
        EXPECT_TRUE(found) << "OP1 strategy " << strategy.name << " is not among OP2's";
    }
}

// A sequence that fails in a batch file keeps what was complete before it, and runs cleanly
// once the batch file is mended.
TEST_F(AutomationTest, FailedBatchFilesKeepWhatWasCompleteBeforeThem) {
    writeMaster("2\n1 0\nfirst.sh second.sh");
    fs::copy_file(data_ / "STIMULI.DAT", data_ / "STIMULI_OP1.DAT");
    installBatch("second.sh", "#!/bin/sh\necho broken >&2\nexit 3\n");

    // Before step 1 the previous run's results are held aside; they come back.
    installBatch("first.sh", "#!/bin/sh\nexit 2\n");
    writeText(work("STIR.OUT"), "previous results\n");
    const CliRun early = valto("automated");
    EXPECT_EQ(early.status, 1);
    EXPECT_EQ(early.err,
              "VALTO Error Message: Error running Dos batch file for automated operations\n");
    EXPECT_EQ(readText(work("STIR.OUT")), "previous results\n");
    EXPECT_NE(readText(work("Msg.$$$"))
                  .find("first.sh of the automated operations failed "
                        "(exit status 2)"),
              std::string::npos);

    // Between steps: step 1 is complete and its strategies are passed on.
    installBatch("first.sh", "#!/bin/sh\ncp ../STIMULI_OP1.DAT ../STIMULI.DAT\n");
    const CliRun between = valto("automated");
    EXPECT_EQ(between.status, 1);
    EXPECT_EQ(between.err, "broken\n" + early.err);  // the batch file's own error passes through
    EXPECT_EQ(readRows(work("OP1/STIR.OUT")).size(), 20u);
    EXPECT_EQ(readText(data_ / "STIR.DAT"), readText(work("OP1/STIR.OUT")));
    EXPECT_FALSE(fs::exists(work("OP0")));
    EXPECT_NE(readText(work("Msg.$$$"))
                  .find("second.sh of the automated operations failed "
                        "(exit status 3): broken"),
              std::string::npos);

    installBatch("second.sh", "#!/bin/sh\ncp ../STIMULI_OP0.DAT ../STIMULI.DAT\n");
    const CliRun mended = valto("automated");
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(readRows(work("OP1/STIR.OUT")).size(), 20u);
    EXPECT_EQ(readRows(work("OP0/STIR.OUT")).size(), 3u);
}

// The combine that OP1 hands over to (FLAG2 = 1 with the create-only flag) and the STIR creation
// step join the STIR_temp files of earlier runs, a strategy that both hold included twice.
TEST_F(AutomationTest, StirTempFilesOfEarlierRunsAreCombined) {
    writeMaster("0");
    ASSERT_EQ(valto("op0-op1").status, 0);
    const std::vector<Row> op1 = readRows(work("STIR.OUT"));
    ASSERT_EQ(op1.size(), 20u);
    // Rows 1 to 12 and 10 to 20 of the run, as two runs with FLAG1 would have left them.
    auto writeTemp = [&](const std::string& name, size_t first, size_t last) {
        std::ostringstream out;
        out.precision(17);
        for (size_t k = first; k <= last; ++k) {
            out << op1[k - 1].name;
            for (double v : op1[k - 1].values) out << ' ' << v;
            out << '\n';
        }
        writeText(work(name), out.str());
    };
    std::vector<std::string> expected;
    for (size_t k = 1; k <= 12; ++k) expected.push_back(op1[k - 1].name);
    for (size_t k = 10; k <= 20; ++k) expected.push_back(op1[k - 1].name);
    auto checkCombined = [&](const fs::path& path) {
        const std::vector<Row> rows = readRows(path);
        ASSERT_EQ(rows.size(), expected.size()) << path;
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].name, expected[k]);
            const Row& source = op1[static_cast<size_t>(simulationOf(rows[k].name)) - 1];
            for (size_t j = 0; j < 20; ++j)
                EXPECT_NEAR(rows[k].values[j], source.values[j],
                            1e-9 * std::fabs(source.values[j]) + 1e-12);
        }
    };

    fs::create_directories(dir_ / "saved");
    writeTemp("STIR_temp1.$$$", 1, 12);
    writeTemp("STIR_temp2.$$$", 10, 20);
    for (const char* name : {"STIR_temp1.$$$", "STIR_temp2.$$$"})
        fs::copy_file(work(name), dir_ / "saved" / name);
    // FLAG2 = 1 with files 1 to 2; STIR-creation flag 2 (create only).
    std::string constraints = readText(data_ / "CONSTRAINTS.DAT");
    const std::string noFlags = "0 0 0\n0 0 0\nEND";
    constraints.replace(constraints.find(noFlags), noFlags.size(), "0 0 0\n1 1 2\nEND");
    writeText(data_ / "CONSTRAINTS.DAT", constraints);
    std::string master = readText(data_ / "MASTER.DAT");
    const std::string simulate = "1 1 1000.0";
    master.replace(master.find(simulate), simulate.size(), "2 1 1000.0");
    writeText(data_ / "MASTER.DAT", master);

    const CliRun op1Run = valto("op0-op1");
    ASSERT_EQ(op1Run.status, 0) << op1Run.err;
    checkCombined(work("STIR.OUT"));
    // The combined strategies are evaluated as OP1's own.
    const std::string objectives = readText(work("STIR_OBJ.OUT"));
    EXPECT_EQ(std::count(objectives.begin(), objectives.end(), '\n'),
              static_cast<long>(expected.size()));

    for (const char* name : {"STIR_temp1.$$$", "STIR_temp2.$$$"})
        fs::copy_file(dir_ / "saved" / name, work(name), fs::copy_options::overwrite_existing);
    writeText(work("STIR.OUT"), "former\n");
    const CliRun created = valto("stir-creation");
    ASSERT_EQ(created.status, 0) << created.err;
    checkCombined(work("STIR.OUT"));
    EXPECT_EQ(readText(work("OP1/STIR_beforeMerge.$$$")), "former\n");
}

// What the sequence refuses before anything runs: the work folder is left as it was.
TEST_F(AutomationTest, BadSequencesStopBeforeAnythingRuns) {
    installBatch("ok.sh", "#!/bin/sh\nexit 0\n");
    writeText(program_ / "plain.sh", "#!/bin/sh\nexit 0\n");
    struct Case {
        std::string automated;
        std::string message;
        int status;
    };
    std::vector<Case> cases = {
        {"0",
         "MASTER.DAT defines no automated operations (the number of operations, its first "
         "entry, is 0). Give the number of operations, their codes and, for more than one "
         "operation, their batch-file names.",
         255},
        {"-2",
         "MASTER.DAT defines no automated operations (the number of operations, its first "
         "entry, is -2). Give the number of operations, their codes and, for more than one "
         "operation, their batch-file names.",
         255},
        {"2\n1 5\nok.sh ok.sh",
         "An automated operation (entry 3 of data table 1 in MASTER.DAT) is 5; it must lie "
         "between 0 and 4.",
         255},
        {"2\n1 0\nok.sh",
         "Batch-file name 2 of the automated operations is missing in MASTER.DAT: 2 operations "
         "need 2 batch-file names after the operation codes.",
         255},
        {"2\n1 0",
         "Batch-file name 1 of the automated operations is missing in MASTER.DAT: 2 operations "
         "need 2 batch-file names after the operation codes.",
         255},
        {"2\n1 0\nok.sh missing.sh",
         "The batch file missing.sh of the automated operations (MASTER.DAT) is not in the "
         "program folder " +
             program_.string() + ".",
         255},
        {"2\n1 0\nok.sh plain.sh",
         "The batch file plain.sh of the automated operations (MASTER.DAT) cannot be run: " +
             (program_ / "plain.sh").string() + " is not executable.",
         255},
    };
    // Every operation of the table that is not built yet is refused before anything runs.
    for (const OperationEntry& entry : operationTable())
        if (!entry.branch)
            cases.push_back(
                {"2\n1 " + std::to_string(entry.op) + "\nok.sh ok.sh",
                 std::string(entry.capability) + " is not available in this version of VALTO.", 1});
    for (const Case& c : cases) {
        writeMaster(c.automated);
        writeText(work("STIR.OUT"), "previous results\n");
        // The start step would clear the work folder and keep nothing of this.
        writeText(work("notes.txt"), "kept\n");
        const CliRun run = valto("automated");
        EXPECT_EQ(run.status, c.status) << c.automated;
        EXPECT_EQ(run.err, "VALTO Error Message: " + c.message + "\n") << c.automated;
        EXPECT_EQ(readText(work("STIR.OUT")), "previous results\n") << c.automated;
        EXPECT_TRUE(fs::exists(work("notes.txt"))) << c.automated;
        EXPECT_FALSE(fs::exists(work("OP1"))) << c.automated;
    }
    fs::remove(data_ / "MASTER.DAT");
    const CliRun noMaster = valto("automated");
    EXPECT_EQ(noMaster.status, 1);
    EXPECT_EQ(noMaster.err, "VALTO Error Message: You must create MASTER.DAT.\n");
}

// STIR creation from the archives an OP1 run kept gives that run's rows again; a gap in the
// archives stops it before STIR.OUT changes.
TEST_F(AutomationTest, StirCreationFromArchivesRepeatsTheRowsOfTheRun) {
    writeMaster("0", "0 1 1 0 0 0 0 0 0 0 0 0 1 0 0");  // keep-ATF
    ASSERT_EQ(valto("op0-op1").status, 0);
    const std::string op1Out = readText(work("STIR.OUT"));
    const std::vector<Row> op1 = readRows(work("STIR.OUT"));
    ASSERT_EQ(op1.size(), 20u);

    restoreArchives();
    fs::remove(work("STIR.OUT"));
    const CliRun created = valto("stir-creation");
    ASSERT_EQ(created.status, 0) << created.err;

    // Row for row, to the last digit: the rows are written from the same archives.
    EXPECT_EQ(readText(work("STIR.OUT")), op1Out);
    EXPECT_NE(readText(work("Msg.$$$"))
                  .find("\n **VALTO starts running the STIR FILE CREATION "
                        "step at:\t\t\t"),
              std::string::npos);

    restoreArchives();
    fs::remove(work("MH000007.ATF"));
    writeText(work("STIR.OUT"), op1Out);
    const CliRun gap = valto("stir-creation");
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.err, "VALTO Error Message: Cannot open " + work("MH000007.ATF").string() + ".\n");
    EXPECT_EQ(readText(work("STIR.OUT")), op1Out);
}

// For a problem set up for OP2, STIR creation evaluates the strategies of contvar.$$$ as the
// end of an OP1 run evaluates its own: the same objective list.
TEST_F(AutomationTest, ContvarIsEvaluatedForOptimizingProblems) {
    writeMaster("0", "0 1 1 0 0 0 0 0 0 0 0 0 1 0 0");  // keep-ATF
    ASSERT_EQ(valto("op0-op1").status, 0);
    restoreArchives();
    fs::copy_file(work("STIR.OUT"), work("STIR.$$$"));
    fs::copy_file(work("STIR.OUT"), work("contvar.$$$"));
    // The OP0 setup with OP flag 2, NSIMS 20 and the bounds of RHS.DAT in place of its user
    // strategies.
    std::string stimuli = readText(data_ / "STIMULI_OP0.DAT");
    const std::string op0Header = "3 1 6 0 3 0 1 0";
    stimuli.replace(stimuli.find(op0Header), op0Header.size(), "3 1 6 0 20 2 1 0");
    const size_t table11 = stimuli.find("/* Data table 11");
    stimuli.replace(table11, stimuli.find("END", table11) + 3 - table11, "0\nEND");
    writeText(data_ / "STIMULI.DAT", stimuli);

    const CliRun created = valto("stir-creation");
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(readText(work("contvar_objList.$$$")), readText(work("OP1/STIR_OBJ.OUT")));
    EXPECT_TRUE(fs::exists(work("Contvar_Statistics.$$$")));
    EXPECT_EQ(readText(work("STIR.OUT")), readText(work("OP1/STIR.OUT")));
}

}  // namespace
}  // namespace valto
