// A steady flow model between two constant heads, then transport on its link file: the front
// entering from a constant-concentration cell against the one-dimensional solution.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "program_run.h"

namespace valto::sim::integration {
namespace {

// Continuous injection at x = 0 (first-type boundary) into a semi-infinite column (Ogata and
// Banks, 1961).
double ogataBanks(double x, double t, double v, double d) {
    const double s = 2 * std::sqrt(d * t);
    return 0.5 * std::erfc((x - v * t) / s) +
           0.5 * std::exp(v * x / d) * std::erfc((x + v * t) / s);
}

TEST(SteadyColumnTest, FrontFromConstantConcentrationCellMatchesOneDimensionalSolution) {
    const int ncol = 40;
    const double transmissivity = 10, hLeft = 10, hRight = 0;  // 1 m cells, 1 m wide row
    const double dz = 10, theta = 0.25, alpha = 1;
    testing::TempFolder folder;

    std::ostringstream bas;
    bas << "column\n\n1 1 " << ncol << " 1 4\nFREE\n0 1\nINTERNAL 1 (FREE) -1\n-1";
    for (int j = 2; j < ncol; ++j) bas << " 1";
    bas << " -1\n-999\nINTERNAL 1 (FREE) -1\n" << hLeft;
    for (int j = 2; j < ncol; ++j) bas << " 5";
    bas << " " << hRight << "\n1 1 1\n";
    folder.write("m.bas", bas.str());
    folder.write("m.bcf", "1 0 -888 0 1 1 0\n0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT " +
                              std::to_string(transmissivity) + "\n");
    folder.write("m.sip", "50 5\n1 1e-10 0 0.001 1\n");
    folder.write("modfname.nam",
                 "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nSIP 19 m.sip\nLMT 24 flow.ftl\n");
    folder.write("modflw96.dat", "modfname.nam");
    ProgramRun flow = runProgram(MODFLW96_PROGRAM, folder.path(), "modflw96.dat");
    ASSERT_EQ(flow.status, 0) << flow.errors;

    // Linear heads: v = T dh / (L theta dz) with L = 39 m between the constant-head centres.
    const double v = transmissivity * (hLeft - hRight) / (ncol - 1) / (theta * dz);
    BtnFile btn;
    btn.ncol = ncol;
    btn.htop = dz;
    btn.dz = dz;
    btn.porosity = theta;
    btn.timprs = {7.5, 15};
    // Steps of 0.01 d keep the time error of the implicit scheme well inside the tolerance.
    btn.periods = {PeriodSpec{15, 1, 1, 0.01, 10000}};
    folder.write("t.btn", btn.text());
    folder.write("t.adv", i10(0) + f10(1) + i10(0) + i10(2) + "\n");  // implicit, central
    folder.write("t.dsp", constantArray(alpha) + constantArray(0.1) + constantArray(0.01) +
                              constantArray(0));
    folder.write("t.ssm", " F F F F F F\n" + i10(5) + "\n" + i10(1) + "\n" + i10(1) + i10(1) +
                              i10(1) + f10(1.0) + i10(-1) + "\n");
    folder.write("t.gcg", "1 200 1 0\n1.0 1e-9 0\n");
    folder.write("MT3D.$$$", "\nflow.ftl\nt.btn\nt.adv\nt.dsp\nt.ssm\nt.gcg\n\nN\n");
    ProgramRun transport = runProgram(MT3DMS_PROGRAM, folder.path(), "MT3D.$$$");
    ASSERT_EQ(transport.status, 0) << transport.errors;

    // Cumulative mass discrepancy below 0.1 percent.
    EXPECT_LT(std::fabs(statusDiscrepancy(readFile(folder.path() / "MT3DSTAT.$$$"))), 0.1);

    auto blocks = readConcentrations(readFile(folder.path() / "mt3d.tcn"), 1, ncol);
    ASSERT_EQ(blocks.size(), 2u);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const auto& block = blocks[b];
        EXPECT_DOUBLE_EQ(block.time, btn.timprs[b]);
        EXPECT_EQ(block.number, static_cast<int>(b) + 1);
        for (int j = 0; j < ncol; ++j) {
            const double c = block.conc[static_cast<std::size_t>(j)];
            // Mass of a cell is C theta DELR DELC DZ (no sorption); 1e-8 relative covers the
            // printed digits.
            EXPECT_NEAR(block.mass[static_cast<std::size_t>(j)], c * theta * dz,
                        1e-8 * std::fabs(c * theta * dz) + 1e-12)
                << "column " << j + 1;
            // Bounded by the source and clean water, falling along the flow (1e-9 for
            // round-off).
            EXPECT_GE(c, -1e-9);
            EXPECT_LE(c, 1 + 1e-9);
            if (j > 0) {
                EXPECT_LE(c, block.conc[static_cast<std::size_t>(j - 1)] + 1e-9) << j + 1;
            }
        }
        EXPECT_DOUBLE_EQ(block.conc[0], 1.0);
        // Cell j is j m downstream of the source cell's centre. Within 5 percent of the
        // solution, with a floor of 0.005 where it is small; the far end (x > 25 m) feels the
        // outflow boundary and is left out.
        for (int j = 1; j <= 25; ++j) {
            const double exact = ogataBanks(j, block.time, v, alpha * v);
            EXPECT_NEAR(block.conc[static_cast<std::size_t>(j)], exact, 0.05 * exact + 0.005)
                << "x=" << j << " t=" << block.time;
        }
    }
    // The front has moved: half the source concentration lies near x = v t.
    EXPECT_GT(blocks[1].conc[static_cast<std::size_t>(std::lround(v * 15) - 3)], 0.5);
    EXPECT_LT(blocks[1].conc[static_cast<std::size_t>(std::lround(v * 15) + 3)], 0.5);
}

}  // namespace
}  // namespace valto::sim::integration
