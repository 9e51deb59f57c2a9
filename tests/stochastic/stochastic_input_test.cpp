// SMI.DAT and ANALYSIS.DAT read as tables of cases, and the application of a realization: its
// program run in the work folder, or its files copied over the base files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/scanner.h"
#include "engine/session.h"
#include "stochastic/analysis_settings.h"
#include "stochastic/smi_file.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::stopsWith;
using test::writeText;

// The message readSmiDat stops with when a table of SMI.DAT ends too early or carries extra
// entries. The refusal cases using it expect exit code -1, while value checks expect 0.
const std::string kSmiTable = tableEndMessage(310);

TEST(SmiFile, EntriesOfEachOperation) {
    // Operations other than 4 leave the realization option and fixed count at 0, even when the
    // text carries values there (the 9s of the first case). The numbers before each program name
    // are not among the expected settings.
    struct Case {
        const char* text;
        int op, realizations;
        std::vector<std::string> programs;
        std::vector<std::string> files;
        std::vector<double> coefficients;
        int simulate, summary;
        const char* variable;
        int handling, option, fixed;
    } cases[] = {
        {"0 3 1.0 mr1.sh 0.5 mr2.sh 2.0 mr3.sh 1 1 Head 1 9 9 9 9 9 END",
         0,
         3,
         {"mr1.sh", "mr2.sh", "mr3.sh"},
         {},
         {},
         1,
         1,
         "Head",
         1,
         0,
         0},
        // Without the summary the simulate flag is forced to 0.
        {"0 1 1.0 a.sh 1 0 2 0 0 0 0 0 END", 0, 1, {"a.sh"}, {}, {}, 0, 0, "", 2, 0, 0},
        {"2 2 1.0 a.sh 1.0 b.sh 0.5 0.7 1 1 0 0 0 0 0 END",
         2,
         2,
         {"a.sh", "b.sh"},
         {},
         {0.5, 0.7},
         0,
         0,
         "",
         1,
         0,
         0},
        {"4 3 2 kfield.dat other.dat 2 1 0 11 95.0 1 END",
         4,
         3,
         {},
         {"kfield.dat", "other.dat"},
         {},
         0,
         0,
         "",
         2,
         1,
         1},
        {"-1", -1, 0, {}, {}, {}, 0, 0, "", 1, 0, 0},
    };
    // A fresh fixture per case, so the SMI.001 working copy and the session state of one case
    // cannot leak into the next.
    for (const Case& c : cases) {
        test::SessionFixture f;
        writeText(f.work("SMI.001"), c.text);
        const SmiSettings m = readSmiDat(f.s);
        EXPECT_EQ(m.operation, c.op) << c.text;
        EXPECT_EQ(m.realizations, c.realizations) << c.text;
        EXPECT_EQ(m.programs, c.programs) << c.text;
        EXPECT_EQ(m.realizationFiles, c.files) << c.text;
        EXPECT_EQ(m.objectiveCoefficients, c.coefficients) << c.text;
        EXPECT_EQ(m.simulateFlag, c.simulate) << c.text;
        EXPECT_EQ(m.summaryFlag, c.summary) << c.text;
        EXPECT_EQ(m.evaluatedVariable, c.variable) << c.text;
        EXPECT_EQ(m.handling, c.handling) << c.text;
        EXPECT_EQ(m.realizationOption, c.option) << c.text;
        EXPECT_EQ(m.fixedRealizations, c.fixed) << c.text;
    }
}

// Each case pairs the whole stop message with the exit code stopsWith must see. Messages that name
// the table entry and the allowed values come with exit code 0.
TEST(SmiFile, EachRefusalHasItsMessage) {
    struct Case {
        const char* text;
        std::string message;
        int exitCode;
    } cases[] = {
        {"0 0 END",
         "You should enter at least one realization in order to use the stochastic model.", 0},
        {"0 2 1.0 a.sh", kSmiTable, -1},
        {"0 1 1.0 a.sh 0 0 1 0 0 0 0 0 7 END", kSmiTable, -1},
        {"4 2 1 k.dat 1 5 0 1 90 0 END",
         "You entered an invalid integer for the realization option flag for OP4 (1st entry of "
         "data table 12 in SMI.DAT). You should enter flag = 1, 2, 3 or 4.",
         0},
        {"4 2 1 k.dat 1 3 0 1 90 0 END",
         "You entered an invalid integer for the number of realizations in STIR.DAT for which the "
         "defined number of realizations already have been simulated and are defined in STIR.DAT "
         "(2nd entry of data table 12 in SMI.DAT). You should enter a flag > 0.",
         0},
        {"4 2 1 k.dat 1 2 0 1 0 0 END",
         "You have to enter a flag > 0 for data entries 1, 3 and 4 in data table 12 in SMI.DAT to "
         "run stochastic optimization for OP4. You should enter 1, 2, or 3.",
         0},
        {"4 2 1 k.dat 1 2 0 12 90 0 END",
         "The random-field regeneration option (3rd entry of data table 12 in SMI.DAT) is 12: "
         "enter 1 (new fields at the start of every cycle), 11 (the same, and the last cycle's "
         "analysis over the Nsim realizations of ANALYSIS.DAT) or 22 (that analysis only).",
         0},
        {"4 2 1 k.dat 1 2 0 1 90 -1 END",
         "You have to enter a value > 0 for data entry 5 in data table 12 in SMI.DAT to run "
         "stochastic optimization for OP4.",
         0},
        {"4 2 1 k.dat 1 2 0 1 90 3 END",
         "You cannot enter a value greater than the maximum number of realizations for data entry "
         "5 in data table 12 in SMI.DAT to run stochastic optimization for OP4.",
         0},
    };
    // readSmiDat must stop rather than return. The lambda is needed because stopsWith takes a
    // callable and catches the stop itself.
    for (const Case& c : cases) {
        test::SessionFixture f;
        writeText(f.work("SMI.001"), c.text);
        EXPECT_TRUE(stopsWith([&] { readSmiDat(f.s); }, c.message, c.exitCode)) << c.text;
    }
}

TEST(AnalysisFile, TablesForEachKindOfMonteCarloAnalysis) {
    test::SessionFixture f;
    // With switch 1 and Nsim 0, no simulation is counted, although the parameter and final tables
    // are still read.
    writeText(f.work("ANALYSIS.001"), "1 END 0 END 0 0 0 0 END");
    AnalysisSettings a = readAnalysisDat(f.s);
    EXPECT_EQ(a.analysisSwitch, 1);
    EXPECT_EQ(a.simulations(), 0);

    // Each random parameter takes six entries: covariance type, variance, correlation length,
    // mean, file and write format. The lowercase "(20i5)" of the second one still parses as format
    // type 1.
    writeText(f.work("ANALYSIS.001"),
              "1 END 20 END 2 END 1 0.1 500.0 3.0 kfield.dat (10F12.4)\n"
              "2 0.2 50.0 -4.0 por.dat (20i5) END 0 0 0 0 END");
    a = readAnalysisDat(f.s);
    ASSERT_EQ(a.parameters.size(), 2u);
    const FieldSettings& p = a.parameters[1];
    EXPECT_EQ(p.covarianceType, 2);
    EXPECT_DOUBLE_EQ(p.variance, 0.2);
    EXPECT_DOUBLE_EQ(p.correlationLength, 50.0);
    EXPECT_DOUBLE_EQ(p.mean, -4.0);
    EXPECT_EQ(p.file, "por.dat");
    EXPECT_EQ(p.format.type, 1);
    // localFiles gives the parameters' file names in table order.
    EXPECT_EQ(a.localFiles(), (std::vector<std::string>{"kfield.dat", "por.dat"}));

    // Nsim = -3 with two parameter files: six names, two per simulation.
    writeText(f.work("ANALYSIS.001"),
              "0 END -3 END 2 END k.dat s.dat END k1 s1 k2 s2 k3 s3 END 0 0 0 0 END");
    // A negative Nsim means prepared files: simulations() gives its magnitude. The names after the
    // base files come grouped per simulation, so index 2 holds the third simulation's pair.
    a = readAnalysisDat(f.s);
    EXPECT_EQ(a.simulations(), 3);
    EXPECT_EQ(a.baseFiles, (std::vector<std::string>{"k.dat", "s.dat"}));
    EXPECT_EQ(a.simulationFiles[2], (std::vector<std::string>{"k3", "s3"}));
}

TEST(AnalysisFile, EachRefusalHasItsMessage) {
    // The table-shape cases expect only a short "Data is missing" message. The range and format
    // cases expect the generic text followed by a line naming the table and the bad value. All of
    // them stop with -1.
    const std::string generic = kGenericTableMessage;
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"1 0 END 0 0 0 0 END", "Data is missing in data table 1 in ANALYSIS.DAT."},
        {"1 END x", "Data is missing in data table 2 in ANALYSIS.DAT."},
        {"1 END 0 END 0 0 0 END", "Data is missing in data table 8 in ANALYSIS.DAT."},
        {"1 END 5 END 1 END 5 0.1 50 1 k.dat (10F12.4) END 0 0 0 0 END",
         generic +
             "\nANALYSIS.DAT, data table 4, random parameter 1: covariance type 5 is not 1, 2, 3 "
             "or 4"},
        {"1 END 5 END 1 END 1 0.1 50 1 k.dat (10) END 0 0 0 0 END",
         generic +
             "\nANALYSIS.DAT, data table 4, random parameter 1: (10) is not a write format such "
             "as (10F12.4) or (20I5)"},
        {"1 END 5 END 255 END",
         generic + "\nANALYSIS.DAT, data table 3: 255 random parameters (1 to 254)"},
        {"1 END -5 END 100 END",
         generic + "\nANALYSIS.DAT, data table 3: 100 parameter files (1 to 99)"},
        {"1 END -255 END 1 END",
         generic + "\nANALYSIS.DAT, data table 2: 255 simulations with prepared files (at most "
                   "254)"},
        // Two simulations but one file name for them: the table ends too early.
        {"1 END -2 END 1 END k.dat END k1 END 0 0 0 0 END",
         generic + "\nANALYSIS.DAT (working copy ANALYSIS.001), line 1: found \"0\" where the "
                   "table end \"END\" was expected"},
    };
    for (const Case& c : cases) {
        test::SessionFixture f;
        writeText(f.work("ANALYSIS.001"), c.text);
        EXPECT_TRUE(stopsWith([&] { readAnalysisDat(f.s); }, c.message, -1)) << c.text;
    }
}

// A stand-in preparation program that leaves its mark in the folder it runs in.
void program(const test::SessionFixture& f, const std::string& name, const std::string& body,
             fs::perms perms = fs::perms::owner_all) {
    // Writes a shell script with a shebang into the program folder. The default owner_all makes it
    // executable; callers pass narrower permissions to make it unrunnable.
    writeText(fs::path(f.s.folders.program) / name, "#!/bin/sh\n" + body);
    fs::permissions(fs::path(f.s.folders.program) / name, perms);
}

TEST(Realizations, ProgramsRunInTheWorkFolderAndFilesAreCopiedOverTheBase) {
    test::SessionFixture f;
    SmiSettings smi;
    smi.operation = 0;
    smi.realizations = 2;
    smi.programs = {"mr1.sh", "mr2.sh"};
    program(f, "mr2.sh", "echo second > prepared.txt\n");
    // Realization 2 picks the second program, so mr1.sh never has to exist. The relative file
    // landing in the work folder shows that the script ran there.
    applyRealization(f.s, smi, 2);
    EXPECT_EQ(readText(f.work("prepared.txt")), "second\n");

    SmiSettings op4;
    op4.operation = 4;
    op4.realizations = 3;
    op4.realizationFiles = {"KField.dat"};
    writeText(f.data("KField3.dat"), "field 3\n");
    // For operation 4 the realization number goes into the listed name, KField.dat giving
    // KField3.dat in the data folder. The copy is then read back under the lowercase base name.
    applyRealization(f.s, op4, 3);
    EXPECT_EQ(readText(f.data("kfield.dat")), "field 3\n");
    // The number goes before the extension, or at the end when the name has none.
    EXPECT_EQ(realizationFileName("kfield.dat", 12), "kfield12.dat");
    EXPECT_EQ(realizationFileName("field", 2), "field2");
}

TEST(Realizations, EachFailureHasItsMessage) {
    test::SessionFixture f;
    SmiSettings smi;
    smi.operation = 0;
    smi.realizations = 3;
    // The three programs fail in three ways. MR1.BAT is never written, mr2.sh lacks execute
    // permission, and mr3.sh exits with status 3 after writing to stderr.
    smi.programs = {"MR1.BAT", "mr2.sh", "mr3.sh"};
    program(f, "mr2.sh", "echo prepared\n", fs::perms::owner_read | fs::perms::owner_write);
    program(f, "mr3.sh", "echo no field for this realization >&2\nexit 3\n");
    const std::string program = f.s.folders.program;
    EXPECT_TRUE(stopsWith([&] { applyRealization(f.s, smi, 1); },
                          "The batch file MR1.BAT of realization 1 (SMI.DAT) is not in the "
                          "program folder " +
                              program + ".",
                          -1));
    EXPECT_TRUE(stopsWith([&] { applyRealization(f.s, smi, 2); },
                          "The batch file mr2.sh of realization 2 (SMI.DAT) cannot be run: " +
                              program + "/mr2.sh is not executable.",
                          -1));
    // A failing script stops with a general message and exit code 0. The detail, including exit
    // status and stderr text, goes to the log instead.
    EXPECT_TRUE(stopsWith([&] { applyRealization(f.s, smi, 3); },
                          "Error running Dos batch file for stochastic optimization", 0));
    // The log is closed first so that its text is on disk before Msg.$$$ is read.
    f.s.log.close();
    EXPECT_NE(readText(f.work("Msg.$$$"))
                  .find("Realization 3: " + program +
                        "/mr3.sh failed (exit status 3: no field for this realization)"),
              std::string::npos);

    SmiSettings op4;
    op4.operation = 4;
    op4.realizations = 2;
    op4.realizationFiles = {"kfield.dat"};
    // Only kfield.dat exists nowhere, so realization 2's file kfield2.dat cannot be opened, and
    // the message names its full data-folder path.
    EXPECT_TRUE(stopsWith([&] { applyRealization(f.s, op4, 2); },
                          "Cannot open " + f.data("kfield2.dat").string() + ".", 0));
}

}  // namespace
}  // namespace valto
