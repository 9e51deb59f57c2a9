// Concentration state variables over zones and cells, the zone violation file, and mass
// removal.
#include "models/concentrations.h"

#include <gtest/gtest.h>

#include "core/format.h"
#include "models/model_test_support.h"
#include "models/simulation.h"

namespace valto {
namespace {

using test::readText;
using test::writeText;

// Concentration of a cell in output block b: b * 1000 + layer * 100 + row * 10 + column; its
// mass a tenth of that. Block 2 has a negative concentration in cell (1, 1, 1).
std::string block(int layers, int b, double time, int number) {
    // The header gives layers, rows, columns, time and output number. Each record gives layer,
    // row, column, concentration and mass; for example, block 1, cell (2, 1, 2) gives 1212 and
    // 121.2.
    std::string text = format("%d 2 2 %g %d\n", layers, time, number);
    for (int l = 1; l <= layers; ++l)
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c) {
                double conc = b * 1000 + l * 100 + r * 10 + c;
                if (b == 2 && l == 1 && r == 1 && c == 1) conc = -1;
                text += format("%d %d %d %.10g %.10g\n", l, r, c, conc, conc / 10);
            }
    return text;
}

// Two species; the second numbers its outputs from 1 again.
std::string concentrationFile() {
    // One rate value comes first. Each species then has a "2 2 2" line and two blocks at times 10
    // and 20. The second species' blocks 3 and 4 carry output numbers 1 and 2 again.
    return "   -5.000000  \n2 2 2\n" + block(2, 1, 10, 1) + block(2, 2, 20, 2) + "2 2 2\n" +
           block(2, 3, 10, 1) + block(2, 4, 20, 2);
}

struct ZoneFixture : test::SessionFixture {
    // The grid is 2 × 2 × 2 with one period, with four slots for each constraint kind. The
    // concentration archive of simulation 1 is written to the work folder.
    ZoneFixture() {
        test::setGrid(s, 2, 2, 2, 1);
        test::setPumpingBlocks(s, {{{1, 1, 1, 1, 0}}});
        ConstraintsModel& c = s.problem.constraints;
        c.NCMAX = c.NRESMAS = c.NCR = 4;
        for (Vec<int>* v : {&c.CMAXDMN, &c.CMAXDMNFLAG, &c.RESMASDMN, &c.resmassdmnFileFlag,
                            &c.CRLAY, &c.CRROW, &c.CRCOL, &c.MassRemovalSPC})
            v->create(1, 4, "zone");
        for (Vec<std::string>* v : {&c.CMAXZoneFile, &c.resmassZoneFile}) v->create(1, 4, "file");
        c.MassRemovalTime.create(1, 4, "time");
        writeText(work("MC000001.ATF"), concentrationFile());
    }
    // Sets one code, zone file and layout flag for both maximum-concentration constraint i and
    // residual-mass constraint i, so one call serves either kind.
    void zone(int i, int code, const std::string& file, int layout) {
        ConstraintsModel& c = s.problem.constraints;
        c.CMAXDMN[i] = c.RESMASDMN[i] = code;
        c.CMAXZoneFile[i] = c.resmassZoneFile[i] = file;
        c.CMAXDMNFLAG[i] = c.resmassdmnFileFlag[i] = layout;
    }
    // Reads from simulation 1. number runs on across species, so the second species' outputs are 3
    // and 4.
    double value(ConcentrationKind kind, int i, int number, double time,
                 const ZoneViolationListing* listing = nullptr) {
        return readConcentrationStateVariable(sim, kind, i, 1, number, time, listing);
    }
    SimulationContext sim{s, s.folders.work};
};

TEST(ConcentrationZones, MaximumOverEachZoneLayout) {
    ZoneFixture fx;
    writeText(fx.data("zone0.dat"), "1\n 1 2\n 2 1\n");
    writeText(fx.data("zone2.dat"), "1\n 2 0\n 0 0\n2\n 0 0\n 0 2\n");
    fx.zone(1, 2, "zone0.dat", 0);  // cells (1,1,2) and (1,2,1)
    fx.zone(2, 2, "zone0.dat", 1);  // the same map on both layers
    fx.zone(3, 2, "zone2.dat", 2);  // cells (1,1,1) and (2,2,2)
    fx.zone(4, -1, "", 0);          // every cell
    // Output 1 is block 1. Zone 1 holds 1112 and 1121. Zone 2 adds layer 2's 1212 and 1221. Zone 3
    // holds 1111 and 1222. Zone 4 covers every cell, whose largest value is 1222.
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 1, 1, 10), 1121);
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 2, 1, 10), 1221);
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 3, 1, 10), 1222);
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 4, 1, 10), 1222);
    // The second species: running output numbers 3 and 4.
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 4, 4, 20), 4222);
    // An earlier time after a later one reopens the file.
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 1, 3, 10), 3121);
    EXPECT_EQ(fx.value(ConcentrationKind::MaxInZone, 1, 2, 20), 2121);
}

TEST(ConcentrationZones, ResidualMassAndConcentrationAtACell) {
    ZoneFixture fx;
    fx.zone(1, -1, "", 0);
    // Block 2: every cell but (1,1,1), whose concentration is negative.
    double expected = 0;
    // Masses are concentrations over ten. All eight cells sum to 17332; less 2111 for the excluded
    // cell gives 15221, so expected is 1522.1. EXPECT_DOUBLE_EQ allows for the order of summation.
    for (int l = 1; l <= 2; ++l)
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c)
                if (!(l == 1 && r == 1 && c == 1)) expected += (2000 + l * 100 + r * 10 + c) / 10.0;
    EXPECT_DOUBLE_EQ(fx.value(ConcentrationKind::MassInZone, 1, 2, 20), expected);

    ConstraintsModel& c = fx.s.problem.constraints;
    // Concentration location 2 is cell (2, 1, 2), and output 3 is block 3, so the value is 3000 +
    // 200 + 10 + 2 = 3212.
    c.CRLAY[2] = 2, c.CRROW[2] = 1, c.CRCOL[2] = 2;
    EXPECT_EQ(fx.value(ConcentrationKind::AtCell, 2, 3, 10), 3212);
}

TEST(ConcentrationZones, ViolationFileListsCellsOutsideTheBounds) {
    ZoneFixture fx;
    writeText(fx.data("zone0.dat"), "1\n 1 2\n 2 1\n");
    fx.zone(1, 2, "zone0.dat", 0);
    fx.zone(2, -1, "", 0);
    // Only cells above the second value are listed. In zone 1, 1121 exceeds 1115 but 1112 does
    // not. In zone 2, 1221 and 1222 exceed 1220 and none is below 1000. Both calls write one file,
    // whose total is 1 + 2 = 3.
    const ZoneViolationListing first{0, 1115, 1, 2};
    const ZoneViolationListing second{1000, 1220, 2, 2};
    fx.value(ConcentrationKind::MaxInZone, 1, 1, 10, &first);
    fx.value(ConcentrationKind::MaxInZone, 2, 1, 10, &second);
    EXPECT_EQ(readText(fx.work("ZoneViolation.out")),
              "--Violation for Cmax Zone 1 \n"
              "    1     2     1 1121.000000 \n"
              "--Violation for Cmax Zone 2 \n"
              "    2     2     1 1221.000000 \n"
              "    2     2     2 1222.000000 \n"
              "Total number of cells violated:         3");
}

TEST(ConcentrationZones, Messages) {
    ZoneFixture fx;
    const std::string unreadable =
        "VALTO cannot read the archived transport output (concentrations or masses).";
    writeText(fx.data("bad.dat"), "2\n 0 0\n 0 0\n1\n 0 0\n 0 0\n");
    fx.zone(1, 2, "bad.dat", 2);  // the first map is numbered 2
    EXPECT_TRUE(
        test::stopsWith([&] { fx.value(ConcentrationKind::MaxInZone, 1, 1, 10); }, unreadable, 0));
    fx.zone(1, -1, "", 0);
    // Output number 9 does not occur in the file.
    EXPECT_TRUE(
        test::stopsWith([&] { fx.value(ConcentrationKind::MaxInZone, 1, 9, 10); }, unreadable, 0));

    // The concentration file is released before each rewrite below, so the next read meets the new
    // contents.
    releaseConcentrationFile(fx.sim);
    std::string mixed = concentrationFile();
    // The 11 characters turn block 1's record of cell (2, 1, 1) into a layer-1 record out of its
    // place. This gives the incomplete-output message, not the unreadable one.
    mixed.replace(mixed.find("\n2 1 1 1211"), 11, "\n1 1 1 1211");
    writeText(fx.work("MC000001.ATF"), mixed);
    EXPECT_TRUE(test::stopsWith([&] { fx.value(ConcentrationKind::MaxInZone, 1, 1, 10); },
                                kTransportOutputIncomplete, 0));

    releaseConcentrationFile(fx.sim);
    std::string shortRecord = concentrationFile();
    // Cell (1, 1, 2) in block 1 loses its mass: the 18 characters become 12, and the block no
    // longer reads.
    shortRecord.replace(shortRecord.find("\n1 1 2 1112 111.2\n"), 18, "\n1 1 2 1112\n");
    writeText(fx.work("MC000001.ATF"), shortRecord);
    EXPECT_TRUE(
        test::stopsWith([&] { fx.value(ConcentrationKind::MaxInZone, 1, 1, 10); }, unreadable, 0));

    releaseConcentrationFile(fx.sim);
    // Three layers against the grid's two give the incomplete-output message.
    writeText(fx.work("MC000001.ATF"), "   -5.000000  \n3 2 2\n" + block(3, 1, 10, 1));
    EXPECT_TRUE(test::stopsWith([&] { fx.value(ConcentrationKind::MaxInZone, 1, 1, 10); },
                                kTransportOutputIncomplete, 0));
}

TEST(MassRemoval, RecordOfTheSpeciesAtTheTime) {
    ZoneFixture fx;
    // One rate value and four header lines come first. Each record then holds species first, time
    // fourth and mass removed last. Species 2 at time 10 is 7.5, species 1 at 20 is 200, and
    // species 1 at 30 has no record.
    writeText(fx.work("Mass000001.ATF"),
              "   -5.000000  \nh1\nh2\nh3\nh4\n"
              "1 2 0 10.0 0.5 123.25\n2 2 0 10.0 0.1 7.5\n1 2 0 20.0 0.6 200.0\n");
    ConstraintsModel& c = fx.s.problem.constraints;
    c.MassRemovalSPC[1] = 2, c.MassRemovalTime[1] = 10;
    c.MassRemovalSPC[2] = 1, c.MassRemovalTime[2] = 20;
    c.MassRemovalSPC[3] = 1, c.MassRemovalTime[3] = 30;
    EXPECT_EQ(readMassRemoval(fx.sim, 1, 1), 7.5);
    EXPECT_EQ(readMassRemoval(fx.sim, 2, 1), 200.0);
    EXPECT_TRUE(test::stopsWith(
        [&] { readMassRemoval(fx.sim, 3, 1); },
        "VALTO cannot read the archived transport output (concentrations or masses).", 0));
}

}  // namespace
}  // namespace valto
