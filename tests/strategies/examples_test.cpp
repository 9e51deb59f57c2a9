// The example data folders run through the valto command line with the built-in flow
// simulator, on copies in temporary folders.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/config.h"
#include "core/process.h"
#include "formats/stir_file.h"
#include "support/example_layouts.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// The build's program folder; every test runs valto from here unless programWith gives it a
// private copy.
const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;

// Each test gets its own TempDir, which holds the example copies, a private program folder when
// one is needed, and the captured out.txt and err.txt.
class ExampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips the test at setup when the built-in flow simulator is absent, instead of failing
        // it.
        if (!fs::exists(kProgram / "modflw96"))
            GTEST_SKIP() << "modflw96 is not in this build (configure with VALTO_SIMULATORS=ON)";
    }

    // A copy of the example; with op0 the OP0 setup replaces STIMULI.DAT.
    fs::path copyExample(const std::string& name, bool op0) {
        const fs::path data = dir_ / name;
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / name, data, fs::copy_options::recursive);
        // overwrite_existing is needed because the recursive copy already placed a STIMULI.DAT in
        // the folder.
        if (op0)
            fs::copy_file(data / "STIMULI_OP0.DAT", data / "STIMULI.DAT",
                          fs::copy_options::overwrite_existing);
        return data;
    }

    // A program folder of its own with the given configuration, so that no other test sees it.
    fs::path programWith(const ConfigRecord& config) {
        // Only the files that exist in kProgram are copied, so a build without MT3DMS still works.
        // The configuration is saved into the copy, so the shared program folder keeps its own
        // configuration. EXPECT is used rather than ASSERT because gtest's fatal assertions need a
        // void function.
        const fs::path program = dir_ / "program";
        fs::create_directories(program);
        for (const char* name : {"valto", "modflw96", "MT3DMS", "ERRMSG.VTO"})
            if (fs::exists(kProgram / name))
                fs::copy_file(kProgram / name, program / name,
                              fs::copy_options::overwrite_existing);
        EXPECT_TRUE(saveConfig(program.string(), config));
        return program;
    }

    void runValto(const fs::path& data, const fs::path& program = kProgram) {
        // Runs the op0-op1 command with dir_ as the working directory. A fatal failure here ends
        // only this helper, so the calling test goes on and reads whatever files exist.
        const ProcessResult r = runProgram(
            (program / "valto").string(),
            {"--program-folder", program.string(), "--data", data.string(), "op0-op1"},
            dir_.str(), {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        ASSERT_TRUE(r.started) << r.error;
        ASSERT_EQ(r.status, 0) << readText(dir_ / "err.txt");
    }

    TempDir dir_;
};

// Reads rows until the reader stops reporting one; anything after the last whole row is ignored.
std::vector<StirRow> rowsOf(const fs::path& path, const StirLayout& l) {
    StirReader reader(path.string(), l, true);
    std::vector<StirRow> rows;
    StirRow row;
    while (reader.next(row) == StirReader::Next::Row) rows.push_back(row);
    return rows;
}

// One period, six pumping blocks, 12 heads and 2 gradients. The 12 heads match the 4 x 3
// observation grid built by hand in the OP0 test.
StirLayout confinedLayout() {
    StirLayout l;
    l.nper = 1;
    l.pumpingBlocks = 6;
    l.svCounts[static_cast<int>(SvKind::Head)] = 12;
    l.svCounts[static_cast<int>(SvKind::Gradient)] = 2;
    return l;
}

// Returns false at the first .ATF file found anywhere under the folder.
bool noArchivesBelow(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".ATF") return false;
    return true;
}

// Counts blocks whose rate magnitude exceeds 1e-5. Blocks are numbered from 1 and rates lead the
// row, so block b sits at index b - 1. For example, rates -3, 0, 2e-6 give 1.
int activeOf(const StirRow& r, std::initializer_list<int> blocks) {
    int n = 0;
    for (int b : blocks) n += std::fabs(r.values[static_cast<size_t>(b - 1)]) > 1e-5;
    return n;
}

TEST_F(ExampleTest, Confined30x30Op1DevelopsStrategiesWithinTheRulesAndArchivesTheRun) {
    const fs::path data = copyExample("confined-30x30", false);
    runValto(data);
    const fs::path work = data / "SOWORK";
    const StirLayout l = confinedLayout();
    const auto rows = rowsOf(work / "STIR.OUT", l);
    ASSERT_EQ(rows.size(), 20u);
    for (const StirRow& r : rows) {
        double total = 0;
        for (int b = 1; b <= 6; ++b) {
            const double v = r.values[static_cast<size_t>(b - 1)];
            // Block 2 has its own lower bound of -1000; the others go down to -1500.
            EXPECT_GE(v, b == 2 ? -1000.0 : -1500.0) << r.name;
            EXPECT_LE(v, 0.0) << r.name;
            total += v;
        }
        EXPECT_GE(total, -5000.0 - 6e-5) << r.name;
        EXPECT_LE(total, -300.0 + 6e-5) << r.name;
        // At most two of blocks 1 to 3 may pump, and exactly two of blocks 4 to 6 must.
        EXPECT_LE(activeOf(r, {1, 2, 3}), 2) << r.name;
        EXPECT_EQ(activeOf(r, {4, 5, 6}), 2) << r.name;
        // Gradient 1 is head 2 minus head 1, gradient 2 head 5 minus head 4.
        const size_t h = l.svIndex(1, SvKind::Head), g = l.svIndex(1, SvKind::Gradient);
        // h and g are the first head and the first gradient of period 1, so h + 1 is head 2 and h
        // + 4 is head 5.
        EXPECT_NEAR(r.values[g], r.values[h + 1] - r.values[h], 1e-8) << r.name;
        EXPECT_NEAR(r.values[g + 1], r.values[h + 4] - r.values[h + 3], 1e-8) << r.name;
    }
    // The objective list of the evaluation: some strategies meet the head bounds, some not.
    const std::string objectives = readText(work / "STIR_OBJ.OUT");
    std::istringstream in(objectives);
    std::string name;
    double value = 0;
    int feasible = 0, counted = 0, sum = 0;
    // Reading stops at the first line that does not parse as name, value, flag, so a count of 20
    // also checks the format.
    while (in >> name >> value >> feasible) {
        ++counted;
        sum += feasible;
    }
    EXPECT_EQ(counted, 20);
    EXPECT_GT(sum, 0);
    // A sum strictly between 0 and 20 proves that both feasible and infeasible strategies occur.
    EXPECT_LT(sum, 20);

    EXPECT_TRUE(fs::exists(work / "OP1" / "STIR.OUT"));
    EXPECT_TRUE(fs::exists(work / "OP1" / "STIMULI.DAT"));  // archive-inputs option
    // After a normal end the working copy STIR.$$$ no longer exists, and neither does any archive.
    EXPECT_FALSE(fs::exists(work / "STIR.$$$"));
    EXPECT_TRUE(noArchivesBelow(work));
    const std::string log = readText(work / "Msg.$$$");
    const size_t start = log.find("\nVALTO starts OP1 (developing strategies (semi-)randomly) at:");
    const size_t end = log.find("\n\nVALTO completed the run at:");
    const size_t duration = log.find("\n\nDuration of VALTO run: ");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    ASSERT_NE(duration, std::string::npos) << log;
    // The start line must come before the completion line, which must come before the duration
    // line.
    EXPECT_LT(start, end);
    EXPECT_LT(end, duration);
}

TEST_F(ExampleTest, Confined30x30Op0HeadsEqualThoseOfTheSimulatorRunDirectly) {
    const fs::path data = copyExample("confined-30x30", true);
    runValto(data);
    const fs::path work = data / "SOWORK";
    const StirLayout l = confinedLayout();
    const auto rows = rowsOf(work / "STIR.OUT", l);
    ASSERT_EQ(rows.size(), 3u);
    // All three OP0 strategies converged, so none is left out of STIR.OUT.
    EXPECT_EQ(readText(work / "OP0" / "Simulation_status_OP0.$$$"),
              "         1  1\n         2  1\n         3  1\n");
    EXPECT_EQ(std::vector<double>(rows[1].values.begin(), rows[1].values.begin() + 6),
              (std::vector<double>{-1200, 0, -1000, -1000, -1000, 0}));

    // Strategy 2 by hand: each block rate spread evenly over its cells, in whole numbers as
    // the well package writes them.
    const fs::path direct = data / "direct";
    fs::create_directories(direct);
    // Block 1's -1200 over two cells gives -600 each. Block 3's -1000 over three cells gives -333
    // each, as whole numbers.
    writeText(direct / "model.wel",
              "9 0\n9\n1 8 8 -600\n1 8 9 -600\n1 22 8 -333\n"
              "1 22 9 -333\n1 23 9 -333\n1 8 20 -1000\n"
              "1 15 21 -500\n1 16 21 -500\n1 15 10 0\n");
    // The unchanged model files are taken from the data folder through ../. The head file is read
    // back below as row, column, layer and head.
    writeText(direct / "modfname.nam",
              "LIST 6 model.lst\nBAS 1 ../model.bas\nBCF 11 ../model.bcf\nWEL 12 model.wel\n"
              "OC 22 ../model.oc\nPCG 23 ../model.pcg\nDATA 100 conv.$$$\nDATA 101 head.$$$\n");
    std::string observations;
    // Four rows times three columns give the 12 layer-1 locations, in the order the layout stores
    // its heads.
    for (int r : {5, 12, 19, 26})
        for (int c : {6, 15, 24})
            observations += "1 " + std::to_string(r) + " " + std::to_string(c) + "\n";
    writeText(direct / "modflobs.$$$", observations);
    writeText(direct / "answer", "modfname.nam");
    // The answer file fed to standard input supplies the name file.
    const ProcessResult run =
        runProgram((kProgram / "modflw96").string(), {}, direct.string(),
                   {.stdinPath = "answer", .stdoutPath = "o", .stderrPath = "e"});
    ASSERT_EQ(run.status, 0) << readText(direct / "e");
    std::istringstream heads(readText(direct / "head.$$$"));
    const size_t h = l.svIndex(1, SvKind::Head);
    int row = 0, col = 0, layer = 0;
    double head = 0;
    for (size_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(heads >> row >> col >> layer >> head);
        // A relative tolerance of 1e-6 allows for rounding in the printed heads.
        EXPECT_NEAR(rows[1].values[h + i], head, 1e-6 * std::fabs(head)) << "location " << i + 1;
    }
}

TEST_F(ExampleTest, RiverStream2LayerOp1KeepsTheDiversionInItsBoundsInEveryPeriod) {
    const fs::path data = copyExample("river-stream-2layer", false);
    runValto(data);
    const StirLayout l = test::riverStreamLayout();
    const auto rows = rowsOf(data / "SOWORK" / "STIR.OUT", l);
    ASSERT_EQ(rows.size(), 12u);
    // The counting function must agree with the reader on the same file.
    EXPECT_EQ(countStirRows((data / "SOWORK" / "STIR.OUT").string(), l, true), 12);
    for (const StirRow& r : rows) {
        // Value 9 of a period is the diversion. It must lie in 50..600 and be the same in all
        // three periods.
        const double diversion = r.values[l.index(1, 9)];
        EXPECT_GE(diversion, 50.0) << r.name;
        EXPECT_LE(diversion, 600.0) << r.name;
        for (int p = 1; p <= 3; ++p) {
            EXPECT_EQ(r.values[l.index(p, 9)], diversion) << r.name;
            double total = 0;
            // Blocks 1 to 8 each lie in -400..0, and their period total in -2000..-100.
            for (int b = 1; b <= 8; ++b) {
                const double v = r.values[l.index(p, b)];
                EXPECT_GE(v, -400.0) << r.name;
                EXPECT_LE(v, 0.0) << r.name;
                total += v;
            }
            EXPECT_GE(total, -2000.0 - 8e-5) << r.name;
            EXPECT_LE(total, -100.0 + 8e-5) << r.name;
            EXPECT_GT(r.values[l.svIndex(p, SvKind::StreamFlow)], 0.0) << r.name;
            EXPECT_LE(r.values[l.svIndex(p, SvKind::Drain)], 0.0) << r.name;
        }
    }
    EXPECT_TRUE(fs::exists(data / "SOWORK" / "OP1" / "STIR.OUT"));
}

// Dates, times and durations are the only lines of the run log that may differ.
std::string withoutClockLines(const std::string& log) {
    std::istringstream in(log);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find(" at:") == std::string::npos && line.find("Duration") == std::string::npos)
            kept += line + "\n";
    return kept;
}

TEST_F(ExampleTest, Confined30x30Op1RepeatsExactlyWithTheSameSeed) {
    ConfigRecord config = builtInDefaults();
    // Both runs share one program folder with the fixed seed 2000, so only the data folder
    // differs.
    config.seedOption = 2000;
    const fs::path program = programWith(config);
    std::vector<std::string> results;
    for (const char* name : {"first", "second"}) {
        const fs::path data = dir_ / name;
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", data,
                 fs::copy_options::recursive);
        runValto(data, program);
        const fs::path work = data / "SOWORK";
        std::string all;
        for (const char* file : {"STIR.OUT", "STIR_OBJ.OUT", "SIM.OUT"})
            all += readText(work / file);
        // The result files name the data folder; the runs differ only there.
        for (size_t at; (at = all.find(data.string())) != std::string::npos;)
            all.replace(at, data.string().size(), "DATA");
        std::string log = withoutClockLines(readText(work / "Msg.$$$"));
        for (size_t at; (at = log.find(data.string())) != std::string::npos;)
            log.replace(at, data.string().size(), "DATA");
        results.push_back(all + log);
    }
    // The size check keeps two empty results from passing as equal.
    EXPECT_GT(results[0].size(), 1000u);
    EXPECT_EQ(results[0], results[1]);
}

// The background simulation of a model with diversion blocks writes the stream package with
// the background's diversions, so the flow simulator finds it.
TEST_F(ExampleTest, RiverStream2LayerRunsWithTheBackgroundSimulation) {
    ConfigRecord config = builtInDefaults();
    config.backgroundSimulation = 1;
    const fs::path program = programWith(config);
    const fs::path data = copyExample("river-stream-2layer", false);
    runValto(data, program);
    EXPECT_TRUE(fs::exists(data / "SOWORK" / "STIR.OUT"));
    // background.$$$ in OP1 shows that the background simulation ran before the campaign.
    EXPECT_TRUE(fs::exists(data / "SOWORK" / "OP1" / "background.$$$"));
}

}  // namespace
}  // namespace valto
