// Formatted saving (HEAD SAVE FORMAT): the text a Fortran WRITE gives for each format, written
// by hand from the editing rules, and the message for a format that is not one.
#include "fortran_output.h"

#include <gtest/gtest.h>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

TEST(FortranOutputTest, WritesAsTheFormatSays) {
    struct Case {
        const char* format;
        std::vector<double> values;
        std::string text;
    };
    const Case cases[] = {
        {"(10F8.3)", {1.5, -0.25}, "   1.500  -0.250\n"},
        // reversion to the start: a new record after ten values
        {"(10F4.0)",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "  1.  2.  3.  4.  5.  6.  7.  8.  9. 10.\n 11. 12.\n"},
        {"(1X,3E12.4)", {123.456, -0.001234, 0.0}, "   0.1235E+03 -0.1234E-02  0.0000E+00\n"},
        // 1P: one digit before the point; the scale factor stays for the following items
        {"(1P2E11.3)", {123.456, -0.001234}, "  1.235E+02 -1.234E-03\n"},
        {"(2ES11.3E3)", {0.000123, 4.5e6}, " 1.230E-004 4.500E+006\n"},
        // G: F editing with four trailing blanks between 0.1 and 10**d, E editing outside
        {"(3G11.4)", {0.5, 12.3456, 123456.0}, " 0.5000      12.35     0.1235E+06\n"},
        // reversion to the last top-level group, with its repeat count
        {"(1X,'H',2(1X,F5.1))", {1, 2, 3}, " H   1.0   2.0\n   3.0\n"},
        {"(F6.1)", {1234567.0}, "******\n"},
        // a field too narrow for the optional leading zero drops it
        {"(F4.3)", {0.5}, ".500\n"},
        {"(2I5)", {3.0, -12.0}, "    3  -12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        OutputFormat f = OutputFormat::parse(c.format);
        EXPECT_EQ(f.write(c.values.data(), c.values.size()), c.text);
    }
    for (const char* bad : {"10F8.3", "(10Q8.3)", "(1X,'text')", "(10F8.3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(OutputFormat::parse(bad), std::invalid_argument);
    }
}

TEST(FortranOutputTest, SavedHeadsFollowTheFormatAndABadFormatIsAnInputError) {
    GridModel g;
    g.nrow = 1;
    g.ncol = 3;
    g.delr = {10, 10, 10};
    g.delc = {10};
    g.ibound = {-1, 1, -1};
    g.start = {1.0, 0.0, 2.0};
    g.extraNameLines = "OC 22 m.oc\nDATA 31 heads.txt\n";
    FlowTestModel m;
    g.writeTo(m);
    m.files["m.oc"] =
        "HEAD SAVE FORMAT (1P2E12.3) LABEL\nHEAD SAVE UNIT 31\nPERIOD 1 STEP 1\n SAVE HEAD\n";
    RunResult r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string saved = m.read("heads.txt");
    // The label line, then the row: 1.0, 1.5 (midway between the fixed heads), 2.0. (An OC
    // word ends at a blank or a comma, so the format has neither.)
    auto row = saved.substr(saved.find('\n') + 1);
    EXPECT_EQ(row, "   1.000E+00   1.500E+00\n   2.000E+00\n");

    m.files["m.oc"] =
        "HEAD SAVE FORMAT (2Z9) LABEL\nHEAD SAVE UNIT 31\nPERIOD 1 STEP 1\n SAVE HEAD\n";
    r = m.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("m.oc"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("line 1"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("HEAD SAVE FORMAT"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("(2Z9)"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace valto::flow::testing
