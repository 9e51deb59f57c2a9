// The name file, the transport answer file, the model superfile and the rate table, byte for
// byte.
#include "models/model_input.h"

#include <gtest/gtest.h>

#include "models/model_test_support.h"

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// Six entries of type, unit and name, with the well and stream units and files also set apart.
ModelFiles standardFiles() {
    ModelFiles f;
    f.modflow = {{"LIST", 6, "out.lst"},   {"BAS", 1, "model.bas"}, {"BCF", 11, "model.bcf"},
                 {"WEL", 12, "wells.wel"}, {"STR", 18, "riv.str"},  {"OC", 30, "model.oc"}};
    f.wellUnit = 12;
    f.wellFile = "wells.wel";
    f.streamUnit = 18;
    f.streamFile = "riv.str";
    return f;
}

TEST(NameFile, Modflow96PointsBackToTheDataFolderExceptWellStreamAndListing) {
    TempDir dir;
    EXPECT_TRUE(writeNameFile(dir.str(), standardFiles(), FlowSimulator::Modflow96));
    // Units are right-aligned in three columns. Every name but the listing, well and stream files
    // gets ../. Six DATA lines for units 91 to 94, 100 and 101 follow the list.
    EXPECT_EQ(readText(dir / "MODFNAME.NAM"),
              "LIST   6 out.lst\n"
              "BAS   1 ../model.bas\n"
              "BCF  11 ../model.bcf\n"
              "WEL  12 wells.wel\n"
              "STR  18 riv.str\n"
              "OC  30 ../model.oc\n"
              "DATA  91 river.$$$\n"
              "DATA  92 drain.$$$\n"
              "DATA  93 stream.$$$\n"
              "DATA  94 ghb.$$$\n"
              "DATA 100 conv.$$$\n"
              "DATA 101 head.$$$\n");
}

TEST(NameFile, WellAndStreamUnitsGetTheirTypesWhateverTheListSays) {
    TempDir dir;
    ModelFiles f = standardFiles();
    // The well and stream entries still come out as WEL and STR with lowercase types.
    f.modflow[3].type = "wel";
    f.modflow[4].type = "str";
    writeNameFile(dir.str(), f, FlowSimulator::Modflow96);
    const std::string text = readText(dir / "MODFNAME.NAM");
    EXPECT_NE(text.find("WEL  12 wells.wel\nSTR  18 riv.str\n"), std::string::npos) << text;
}

TEST(NameFile, SeawatListsNamesOnly) {
    TempDir dir;
    EXPECT_TRUE(writeNameFile(dir.str(), standardFiles(), FlowSimulator::Seawat));
    // The same names under the same ../ rule, one per line, without types or units.
    EXPECT_EQ(readText(dir / "SEAWAT.DAT"),
              "out.lst\n../model.bas\n../model.bcf\nwells.wel\nriv.str\n../model.oc\n");
}

TEST(NameFile, ListRuleBrokenStillWritesTheFile) {
    TempDir dir;
    ModelFiles f;
    f.modflow = {{"BAS", 1, "model.bas"}, {"OUT", 6, "out.lst"}};
    // This order and the reverse both return false, yet the file is written with the unit-6 entry
    // as LIST. 21 + 17 = 38 characters cover its first two lines.
    EXPECT_FALSE(writeNameFile(dir.str(), f, FlowSimulator::Modflow96));
    EXPECT_EQ(readText(dir / "MODFNAME.NAM").substr(0, 38),
              "BAS   1 ../model.bas\nLIST   6 out.lst\n");

    f.modflow = {{"OUT", 6, "out.lst"}, {"BAS", 1, "model.bas"}};
    EXPECT_FALSE(writeNameFile(dir.str(), f, FlowSimulator::Modflow96));
}

TEST(NameFile, SessionStepShowsTheListMessageAndGoesOn) {
    test::SessionFixture fx;
    test::setGrid(fx.s, 1, 1, 1, 1);
    test::setModelFiles(fx.s, {{"BAS", 1, "model.bas"}, {"LIST", 6, "out.lst"}});
    fx.s.problem.stimuli.firstSimulation = 1;
    fx.s.problem.stimuli.NSIMS = 2;
    writeModelFiles(fx.s);
    // The broken list gives exactly one notice. The name file is still written, and the transport
    // answer file holds two empty lines.
    ASSERT_EQ(fx.ui.notices.size(), 1u);
    EXPECT_EQ(fx.ui.notices[0], std::string("VALTO Error Message: ") + kListRuleMessage);
    EXPECT_TRUE(std::filesystem::exists(fx.work("MODFNAME.NAM")));
    EXPECT_EQ(readText(fx.work("AUTOMT3D.$$$")), "\n\n");
}

TEST(TransportAnswers, AfterBecomesNAndEndsTheList) {
    TempDir dir;
    writeTransportAnswers(dir.str(), {"model.ftl", "model.btn", "After", "model.adv"},
                          FlowSimulator::Modflow96);
    // The file opens with an empty line. The first name is kept as given and later names get ../.
    // "After" is written as N, and no further N is added.
    EXPECT_EQ(readText(dir / "MT3D.$$$"), "\nmodel.ftl\n../model.btn\nN\n../model.adv");
}

TEST(TransportAnswers, WithoutAfterAFinalNIsAdded) {
    TempDir dir;
    writeTransportAnswers(dir.str(), {"model.ftl", "model.btn", "model.adv"},
                          FlowSimulator::Modflow96);
    // Without "After", a final N is added with no newline after it.
    EXPECT_EQ(readText(dir / "MT3D.$$$"), "\nmodel.ftl\n../model.btn\n../model.adv\nN");
}

TEST(TransportAnswers, SeawatAppendsToItsNameFileAndPrefixesTheFirstName) {
    TempDir dir;
    writeText(dir / "SEAWAT.DAT", "out.lst\n");
    writeTransportAnswers(dir.str(), {"model.ftl", "AFTER"}, FlowSimulator::Seawat);
    // The answers are appended to SEAWAT.DAT. Here the first name does get ../, and the uppercase
    // AFTER becomes N.
    EXPECT_EQ(readText(dir / "SEAWAT.DAT"), "out.lst\n\n../model.ftl\nN");
}

TEST(Superfile, KeywordsComeFromTheBasicPackageUnits) {
    TempDir dir;
    std::vector<int> units(25, 0);
    units[0] = 11;   // BCF3
    units[1] = -12;  // WEL1, compared by absolute value
    units[2] = 15;   // DRN1
    units[14] = 15;  // position 15 has no keyword: DRN1 stays
    units[17] = 18;  // STR1
    const std::vector<ModflowFileEntry> files = {
        {"BAS", 1, "model.bas"},  {"LIST", 6, "out.lst"},   {"BCF", 11, "model.bcf"},
        {"WEL", 12, "wells.wel"}, {"DRN", 15, "model.drn"}, {"STR", 18, "riv.str"},
        {"OC", 30, "model.oc"},   {"HDS", -40, "heads.bin"}};
    // The 25 units pick keywords by position: 0 gives BCF3, 1 WEL1, 2 DRN1 and 17 STR1. OC, absent
    // from units, becomes DATA, and the negative HDS unit becomes HEAD.
    writeSuperfile(dir.str(), files, units);
    EXPECT_EQ(readText(dir / "MODFSUP.MFS"),
              "MODSUP\n"
              "IJK   -y +x -z\n"
              "LIST    6 out.lst\n"
              "BAS1    1 model.bas\n"
              "BCF3   11 model.bcf\n"
              "WEL1   12 wells.wel\n"
              "DRN1   15 model.drn\n"
              "STR1   18 riv.str\n"
              "DATA   30 model.oc\n"
              "HEAD  -40 heads.bin\n"
              "ORIG   0.0   0.0  0.0\n"
              "ROTZ   0.0\n");
}

}  // namespace
}  // namespace valto
