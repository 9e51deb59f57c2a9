// One small model written in the three input styles gives identical heads.
#include <gtest/gtest.h>

#include "flow_test_model.h"

namespace valto::flow::testing {

namespace {

// Two layers of 3 rows x 4 columns, a constant-head column, a well and recharge, two
// steady periods. Values are written with the same digits in every style.
const char* kIbound[] = {"-1  1  1  1", "-1  1  1  1", "-1  1  1  1"};

std::map<std::string, std::string> fixedModel(bool mf88) {
    std::map<std::string, std::string> f;
    std::vector<std::string> bas{"format test", "fixed form",
                                 i10(2) + i10(3) + i10(4) + i10(2) + i10(4)};
    // The MODFLOW-88 style needs the IUNIT line after the header; the MODFLOW-96 fixed form gets
    // an empty line there.
    bas.push_back(mf88 ? "  1  2  0  0  0  0  0  8  9  0  0 12" : "");
    bas.push_back(i10(0) + i10(1));
    for (int k = 0; k < 2; ++k) {
        // Each layer's IBOUND is read internally with format (4I3), four 3-column fields per row
        // of kIbound.
        bas.push_back(i10(1) + i10(1) + "(4I3)               " + i10(0));
        for (const char* row : kIbound) bas.push_back(row);
    }
    bas.push_back(f10(-999.0));
    for (int k = 0; k < 2; ++k) bas.push_back(i10(0) + f10(20.0));
    bas.push_back(f10(1.0) + i10(1) + f10(1.0));
    bas.push_back(f10(1.0) + i10(1) + f10(1.0));
    f["m.bas"] = join(bas);
    // DELR 100, 100, 150, 100 is read through (4F10.0); the free form gives the same values as
    // 2*100.0 150.0 100.0.
    f["m.bcf"] = join({i10(1) + i10(0), " 0 0", i10(0) + f10(1.0),
                       i10(11) + f10(1.0) + "(4F10.0)            " + i10(0),
                       f10(100.0) + f10(100.0) + f10(150.0) + f10(100.0), i10(0) + f10(100.0),
                       i10(0) + f10(500.0), i10(0) + f10(0.01), i10(0) + f10(300.0)});
    f["m.wel"] = join({i10(1) + i10(0), i10(1), i10(2) + i10(2) + i10(4) + f10(-40.0), i10(1),
                       i10(2) + i10(2) + i10(3) + f10(-60.0)});
    f["m.rch"] = join({i10(1) + i10(0), i10(1), i10(0) + f10(0.001), i10(-1)});
    // HCLOSE is a literal because f10(1e-9) would print '    0.0000', which still fits 10 columns
    // and so never switches to E form.
    f["m.sip"] = join({i10(100) + i10(5), f10(1.0) + "    1.0E-9" + i10(0) + f10(0.001) + i10(1)});
    f["m.oc"] = join({i10(0) + i10(0) + i10(0) + i10(0), i10(0) + i10(1) + i10(1) + i10(0),
                      i10(1) + i10(0) + i10(0) + i10(0), i10(-1) + i10(1) + i10(1) + i10(0)});
    f["modfname.nam"] =
        "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nWEL 12 m.wel\nRCH 18 m.rch\nSIP 19 m.sip\n"
        "OC 22 m.oc\nDATA 101 head.$$$\n";
    return f;
}

std::map<std::string, std::string> freeModel() {
    std::map<std::string, std::string> f;
    // The free form exercises what the fixed one lacks: comma separators, OPEN/CLOSE for layer 1's
    // IBOUND, and INTERNAL with a format for layer 2.
    f["m.bas"] =
        "format test\nfree form\n2 3 4 2 4\nFREE CHTOCH\n0, 1\n"
        "OPEN/CLOSE ib.dat 1 (FREE) -1\nINTERNAL 1 (4I3) 0\n-1  1  1  1\n-1  1  1  1\n-1  1  1  1\n"
        "-999.0\nCONSTANT 20.0\nCONSTANT 20.0\n1.0 1 1.0\n1.0,1,1.0\n";
    // The irregular blanks and the comma are deliberate; the values equal kIbound.
    f["ib.dat"] = "-1 1 1 1\n-1 1 1 1 \n -1,1,1,1\n";
    f["m.bcf"] =
        "1 0 0 0 1 1 0\n0 0\nCONSTANT 1.0\nOPEN/CLOSE delr.dat 1.0 (FREE) 0\nCONSTANT 100.0\n"
        "CONSTANT 500.0\nCONSTANT 0.01\nCONSTANT 300.0\n";
    f["delr.dat"] = "2*100.0 150.0 100.0\n";
    f["m.wel"] = "1 0\n1\n2 2 4 -40.0\n1\n2 2 3 -60.0\n";
    f["m.rch"] = "1 0\n1\nCONSTANT 0.001\n-1\n";
    f["m.sip"] = "100 5\n1.0 1.0E-9 0 0.001 1\n";
    f["m.oc"] =
        "HEAD PRINT FORMAT 0\nPERIOD 1 STEP 1\n  PRINT HEAD\n  PRINT BUDGET\nPERIOD 2 STEP 1\n "
        "PRINT HEAD 1 2\n";
    // Lower-case and numbered type names and a # comment line must be read like the fixed form's
    // names.
    f["modfname.nam"] =
        "# free form\nLIST 6 out.lst\nbas1 1 m.bas\nbcf3 11 m.bcf\nwel1 12 m.wel\nrch 18 m.rch\n"
        "sip5 19 m.sip\noc 22 m.oc\nDATA 101 head.$$$\n";
    return f;
}

}  // namespace

std::map<std::string, std::string> formatTestModel(int style) {
    // Style 2 is the free form, 0 the MODFLOW-88 fixed form, and any other value the MODFLOW-96
    // fixed form.
    return style == 2 ? freeModel() : fixedModel(style == 0);
}

namespace {

TEST(FormatsTest, FixedMf88Mf96AndFreeGiveIdenticalHeads) {
    std::vector<std::string> headFiles;
    for (int style = 0; style < 3; ++style) {
        FlowTestModel m;
        m.files = formatTestModel(style);
        auto r = m.run();
        ASSERT_EQ(r.status, 0) << "style " << style << ": " << r.errors;
        headFiles.push_back(m.read("head.$$$"));
        // Each style's output control must print layer 2's head for period 2.
        EXPECT_NE(m.read("out.lst").find(
                      "HEAD IN LAYER   2 AT END OF TIME STEP   1 IN STRESS PERIOD   2"),
                  std::string::npos);
    }
    // Comparing the raw text requires every style to produce byte-identical head files, not just
    // close values.
    EXPECT_EQ(numberLines(headFiles[0]).size(), 48u);  // 24 cells, two periods
    EXPECT_EQ(headFiles[0], headFiles[1]);
    EXPECT_EQ(headFiles[0], headFiles[2]);
    // The wells draw the heads down: the model did something.
    auto heads = readHeadFile(headFiles[0], 2, 24);
    // Key (layer 2, row 2, column 3) is the cell of the period-2 well, whose head starts at 20.
    EXPECT_LT((heads[{2, 2, 3}]), 20.0);
}

}  // namespace
}  // namespace valto::flow::testing
