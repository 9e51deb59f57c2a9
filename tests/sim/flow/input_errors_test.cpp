// Broken inputs end with a message naming file, line and item, and a non-zero status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

// A small valid model: one row, CH at both ends, a well.
FlowTestModel validModel() {
    GridModel g;
    g.ncol = 5;
    g.delr.assign(5, 10.0);
    g.delc = {10.0};
    g.ibound = {-1, 1, 1, 1, -1};
    g.start = {10, 10, 10, 10, 5};
    g.transmissivity = 10.0;
    g.extraNameLines = "WEL 12 m.wel\nOC 22 m.oc\n";
    FlowTestModel m;
    g.writeTo(m);
    // MXWELL is 2 and one well of -1.0 sits in column 3; the ITMP error case relies on that
    // maximum.
    m.files["m.wel"] = "2 0\n1\n1 1 3 -1.0\n";
    m.files["m.oc"] = "0 0 0 0\n0 1 1 0\n1 0 0 0\n";
    return m;
}

TEST(InputErrorsTest, TableOfBrokenInputs) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;  // replaces the file ("" removes it)
        const char* message;
    };
    const Case cases[] = {
        {"missing file", "m.wel", nullptr,
         "file 'modfname.nam', line 7, file of type WEL: expected an existing, readable file, "
         "found 'm.wel' (no such "
         "file)"},
        {"short record", "m.bas", "test model\n\n1 1 5 1 4\nFREE\n",
         "file 'm.bas', line 5, item 5 (IAPART ISTRT) (IAPART): expected a value for IAPART, found "
         "the end of the "
         "file"},
        {"letter in a numeric field", "m.wel", "2 0\n1\n1 1 x -1.0\n",
         "file 'm.wel', line 3, item 3, entry 1 of stress period 1 (Column): expected an integer, "
         "found 'x'"},
        {"unknown package type", "modfname.nam",
         "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nXYZ 12 m.wel\n",
         "file 'modfname.nam', line 4, file type: expected a known file type (LIST, BAS, BCF, WEL, "
         "DRN, RIV, EVT, "
         "GHB, RCH, SIP, SOR, PCG, DE4, OC, HFB, STR, CHD, LMT, MT3D, DATA, DATA(BINARY)), found "
         "'XYZ'"},
        {"unsupported package", "modfname.nam",
         "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nIBS1 12 m.wel\n",
         "file 'modfname.nam', line 4, file type: expected a package this flow simulator "
         "implements, found package "
         "type IBS1 (interbed storage), which it does not support"},
        {"ITMP above the maximum", "m.wel", "2 0\n3\n",
         "file 'm.wel', line 2, item 2 (ITMP) of stress period 1: expected at most MXWELL = 2 "
         "entries, found ITMP = "
         "3"},
        {"cell outside the grid", "m.wel", "2 0\n1\n1 1 6 -1.0\n",
         "file 'm.wel', line 3, item 3, entry 1 of stress period 1: expected a cell inside the "
         "grid (layer 1-1, row "
         "1-1, column 1-5), found layer 1, row 1, column 6"},
        {"OC ends early", "m.oc", "0 0 0 0\n",
         "file 'm.oc', line 2, item 2 (INCODE IHDDFL IBUDFL ICBCFL) of step 1, period 1 (INCODE): "
         "expected a value "
         "for INCODE, found the end of the file"},
        {"bad layer code", "m.bcf", "1 0 -888 0 1 1 0\n4\n",
         "file 'm.bcf', line 2, item 2 (Ltype): expected layer codes with type digit 0-3 and "
         "averaging digit 0-3, "
         "found 4 for layer 1"},
    };
    for (const auto& c : cases) {
        FlowTestModel m = validModel();
        // A null text erases the file from the map; since each case starts from a fresh model,
        // that file is never written.
        if (c.text) {
            m.files[c.file] = c.text;
        } else {
            m.files.erase(c.file);
        }
        auto r = m.run();
        EXPECT_EQ(r.status, 1) << c.name;
        // The error stream must hold exactly one line: the program name prefix, the message and a
        // newline.
        EXPECT_EQ(r.errors, std::string("modflw96: ") + c.message + "\n") << c.name;
        // The listing is itself named in the name file, so only cases in other files check it.
        if (std::string(c.file) != "modfname.nam") {
            EXPECT_NE(m.read("out.lst").find(c.message), std::string::npos)
                << c.name << ": not in the listing";
        }
    }
}

TEST(InputErrorsTest, ProgramReportsMissingNameFileThroughItsExitStatus) {
    sim::testing::TempFolder dir;
    dir.write("modflw96.dat", "nothere.nam");
    // The real program reads the name file's name from standard input; its message goes to
    // err.txt.
    std::string command =
        "cd '" + dir.path().string() + "' && '" + MODFLW96_PROGRAM + "' < modflw96.dat 2> err.txt";
    int status = std::system(command.c_str());
    // WIFEXITED fails the test if the program died from a signal instead of exiting.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err(dir.path() / "err.txt");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "modflw96: file 'nothere.nam', name file: expected an existing, readable name file, "
              "found no such "
              "file\n");
}

// Random truncations and byte changes of valid models must end in a result or an input
// error, never a crash; run under the sanitizers this also catches undefined behaviour.
// Inputs that once crashed are kept in fuzz_regressions/ (one folder per case).
TEST(InputErrorsTest, MutatedModelsNeverCrash) {
    // A fixed seed repeats the same mutations on every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    // Replacement bytes are drawn from characters that the number and format parsing reacts to.
    const char alphabet[] = " 0123456789-.eE,x()'\n*/";
    std::vector<FlowTestModel> seeds;
    seeds.push_back(validModel());
    for (int style : {0, 2}) {
        FlowTestModel m;
        m.files = formatTestModel(style);
        // FlowTestModel owns its folder through a unique_ptr and cannot be copied, so it is moved
        // in.
        seeds.push_back(std::move(m));
    }
    int runs = 0;
    for (int round = 0; round < 150; ++round) {
        // The three seeds are used in turn: the valid model, the MODFLOW-88 fixed form and the
        // free form.
        FlowTestModel& seed = seeds[round % seeds.size()];
        FlowTestModel m;
        // Only the file map is copied, so the seed stays unchanged and the mutant gets its own
        // folder.
        m.files = seed.files;
        auto it = m.files.begin();
        std::advance(it, random() % m.files.size());
        std::string& text = it->second;
        // The size is used as a modulus below, so an empty file is skipped; such rounds do not
        // count toward runs.
        if (text.empty()) continue;
        // Kind 0 truncates at pos, 1 replaces the byte there, and 2 erases 1 to 8 bytes from it.
        int kind = random() % 3;
        std::size_t pos = random() % text.size();
        if (kind == 0) text.resize(pos);
        // Subtracting one leaves out the array's terminating null character.
        if (kind == 1) text[pos] = alphabet[random() % (sizeof alphabet - 1)];
        if (kind == 2) text.erase(pos, 1 + random() % 8);
        auto r = m.run();
        EXPECT_TRUE(r.status == 0 || r.status == 1) << it->first << " status " << r.status;
        if (r.status == 1) {
            // rfind from position 0 returning 0 means the errors start with the prefix.
            EXPECT_EQ(r.errors.rfind("modflw96: ", 0), 0u) << r.errors;
        }
        ++runs;
    }
    // Skipped rounds leave runs below 150; more than 100 shows that most rounds really ran.
    EXPECT_GT(runs, 100);
    std::error_code ec;
    // The error_code overload makes a missing regression folder give no iterations instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(FLOW_FUZZ_SEEDS, ec)) {
        if (!entry.is_directory()) continue;
        FlowTestModel m;
        // Each subfolder is one model; every file in it is loaded byte for byte under its file
        // name.
        for (const auto& file : std::filesystem::directory_iterator(entry.path())) {
            std::ifstream in(file.path(), std::ios::binary);
            m.files[file.path().filename().string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        auto r = m.run();
        EXPECT_TRUE(r.status == 0 || r.status == 1) << entry.path();
    }
}

}  // namespace
}  // namespace valto::flow::testing
