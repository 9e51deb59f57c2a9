// A transient unconfined flow model of two stress periods with a pumping well and recharge,
// then transport on its link file: the flows of every step balance each cell, every flow step
// is used, and the mass the well removes grows as its water is diluted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "program_run.h"

namespace valto::sim::integration {
namespace {

struct UcnRecord {
    std::int32_t ntrans, kstp, kper;
    float time;
    std::vector<float> conc;
};

std::vector<UcnRecord> readUcn(const std::string& data, int nrow, int ncol) {
    const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
    const std::size_t size = 4 * 3 + 4 + 16 + 4 * 3 + 4 * cells;
    std::vector<UcnRecord> records;
    EXPECT_EQ(data.size() % size, 0u) << "UCN size " << data.size();
    for (std::size_t at = 0; at + size <= data.size(); at += size) {
        UcnRecord r;
        std::int32_t dims[3];
        std::memcpy(&r.ntrans, data.data() + at, 4);
        std::memcpy(&r.kstp, data.data() + at + 4, 4);
        std::memcpy(&r.kper, data.data() + at + 8, 4);
        std::memcpy(&r.time, data.data() + at + 12, 4);
        EXPECT_EQ(data.substr(at + 16, 16), "CONCENTRATION   ");
        std::memcpy(dims, data.data() + at + 32, 12);
        EXPECT_EQ(dims[0], ncol);
        EXPECT_EQ(dims[1], nrow);
        EXPECT_EQ(dims[2], 1);
        r.conc.resize(cells);
        std::memcpy(r.conc.data(), data.data() + at + 44, 4 * cells);
        records.push_back(std::move(r));
    }
    return records;
}

struct WellMassLine {
    int species, cells, zero;
    double time, conc, removed;
};

constexpr int n = 9, well = 5;  // 9 x 9 cells of 10 m, the well in the middle
constexpr double q1 = -30, q2 = -60, recharge = 0.01, theta = 0.25;
const std::size_t wellCell = static_cast<std::size_t>((well - 1) * n + well - 1);

// Volume pumped from 0 to t.
double pumped(double t) {
    return -q1 * std::min(t, 10.0) - q2 * std::max(t - 10, 0.0);
}

// Unconfined, specific yield equal to the transport porosity; recharge exceeds pumping, so
// water goes into storage and the water table rises.
class TransientWellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write(
            "m.bas",
            "wells\n\n1 9 9 2 4\nFREE\n0 1\nCONSTANT 1\n-999\nCONSTANT 10\n10 2 1\n20 3 1.2\n");
        folder.write("m.bcf",
                     "0 0 -888 0 1 1 0\n1\nCONSTANT 1\nCONSTANT 10\nCONSTANT 10\nCONSTANT 0.25\n"
                     "CONSTANT 5\nCONSTANT 0\n");
        folder.write("m.wel", "1 0\n1\n1 5 5 " + std::to_string(q1) + "\n1\n1 5 5 " +
                                  std::to_string(q2) + "\n");
        folder.write("m.rch", "1 0\n1\nCONSTANT " + std::to_string(recharge) + "\n-1\n");
        folder.write("m.sip", "200 5\n1 1e-8 0 0.001 1\n");
        folder.write("modfname.nam",
                     "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nWEL 12 m.wel\nRCH 18 m.rch\n"
                     "SIP 19 m.sip\nDATA 100 conv.$$$\nLMT 24 flow.ftl\n");
        folder.write("modflw96.dat", "modfname.nam");
        ProgramRun flow = runProgram(MODFLW96_PROGRAM, folder.path(), "modflw96.dat");
        ASSERT_EQ(flow.status, 0) << flow.errors;
        ASSERT_EQ(readFile(folder.path() / "conv.$$$").substr(0, 2), "1 ");
        btn.nrow = btn.ncol = n;
        btn.laycon = 1;
        btn.delr = btn.delc = 10;
        btn.htop = 20;
        btn.dz = 20;
        btn.porosity = theta;
        btn.sconcConstant = 1;
        // Output times inside each of the five flow steps (ends 5, 10, 15.49, 22.09, 30) and
        // at the end.
        btn.timprs = {2.5, 7.5, 12, 18, 26, 30};
        btn.savucn = true;
        btn.periods = {PeriodSpec{10, 2, 1, 0.5, 1000}, PeriodSpec{20, 3, 1.2, 0.5, 1000}};
    }

    // Starting at concentration 1 everywhere, recharge at concentration `crch`.
    ProgramRun runTransport(double crch) const {
        folder.write("t.btn", btn.text());
        folder.write("t.adv", i10(0) + f10(1) + i10(0) + i10(1) + "\n");
        folder.write("t.dsp", constantArray(1) + constantArray(0.1) + constantArray(0.01) +
                                  constantArray(0));
        folder.write("t.ssm", " T F T F F F\n" + i10(10) + "\n" + i10(0) + "\n" +
                                  constantArray(crch) + i10(1) + "\n" + i10(1) + i10(well) +
                                  i10(well) + f10(0) + i10(2) + "\n" + i10(-1) + "\n" + i10(-1) +
                                  "\n");
        folder.write("t.gcg", "1 200 1 0\n1.0 1e-9 0\n");
        folder.write(
            "wellmass.in",
            "\n         1\n         1         5         5\n         1\n         1         5"
            "         5");
        folder.write("MT3D.$$$", "flow.ftl\nt.btn\nt.adv\nt.dsp\nt.ssm\nt.gcg\n");
        return runProgram(MT3DMS_PROGRAM, folder.path(), "MT3D.$$$");
    }

    std::vector<WellMassLine> wellMass() const {
        std::istringstream out(readFile(folder.path() / "wellmass.out"));
        std::string line;
        std::vector<WellMassLine> wm;
        for (int h = 0; h < 4; ++h) {
            if (!std::getline(out, line))
                ADD_FAILURE() << "wellmass.out: fewer than 4 header lines";
        }
        while (std::getline(out, line)) {
            WellMassLine w;
            float time;
            if (std::sscanf(line.c_str(), "%d %d %d %f %lf %lf", &w.species, &w.cells, &w.zero,
                            &time, &w.conc, &w.removed) != 6) {
                ADD_FAILURE() << "wellmass.out line '" << line << "'";
                break;
            }
            w.time = time;
            wm.push_back(w);
        }
        return wm;
    }

    testing::TempFolder folder;
    BtnFile btn;
};

// Water of the starting concentration everywhere: if the link file's face flows, storage,
// well and recharge balance every cell, the concentration stays 1 and the well removes its
// pumped volume.
TEST_F(TransientWellTest, WaterOfOneConcentrationKeepsItThroughEveryFlowStep) {
    ProgramRun transport = runTransport(1.0);
    ASSERT_EQ(transport.status, 0) << transport.errors;
    EXPECT_LT(std::fabs(statusDiscrepancy(readFile(folder.path() / "MT3DSTAT.$$$"))), 0.1);
    auto blocks = readConcentrations(readFile(folder.path() / "mt3d.tcn"), n, n);
    ASSERT_EQ(blocks.size(), btn.timprs.size());
    for (const auto& b : blocks)
        for (std::size_t c = 0; c < b.conc.size(); ++c)
            EXPECT_NEAR(b.conc[c], 1.0, 1e-6) << "cell " << c << " t=" << b.time;
    auto wm = wellMass();
    ASSERT_EQ(wm.size(), blocks.size());
    for (const auto& w : wm) EXPECT_NEAR(w.removed, pumped(w.time), 1e-6 * pumped(w.time));
}

TEST_F(TransientWellTest, CleanRechargeUsesEveryFlowStepAndTheWellMassGrows) {
    ProgramRun transport = runTransport(0.0);
    ASSERT_EQ(transport.status, 0) << transport.errors;
    EXPECT_LT(std::fabs(statusDiscrepancy(readFile(folder.path() / "MT3DSTAT.$$$"))), 0.1);

    auto blocks = readConcentrations(readFile(folder.path() / "mt3d.tcn"), n, n);
    ASSERT_EQ(blocks.size(), btn.timprs.size());

    // Each output time falls in its own flow step, in order.
    auto ucn = readUcn(readFile(folder.path() / "MT3D001.UCN"), n, n);
    ASSERT_EQ(ucn.size(), btn.timprs.size());
    const int kper[] = {1, 1, 2, 2, 2, 2}, kstp[] = {1, 2, 1, 2, 3, 3};
    for (std::size_t k = 0; k < ucn.size(); ++k) {
        EXPECT_EQ(ucn[k].kper, kper[k]) << "output " << k + 1;
        EXPECT_EQ(ucn[k].kstp, kstp[k]) << "output " << k + 1;
        EXPECT_FLOAT_EQ(ucn[k].time, static_cast<float>(btn.timprs[k]));
        if (k > 0) {
            EXPECT_GT(ucn[k].ntrans, ucn[k - 1].ntrans);
        }
        EXPECT_FLOAT_EQ(ucn[k].conc[wellCell], static_cast<float>(blocks[k].conc[wellCell]));
    }

    auto wm = wellMass();
    ASSERT_EQ(wm.size(), blocks.size());

    for (std::size_t k = 0; k < wm.size(); ++k) {
        EXPECT_EQ(wm[k].species, 1);
        EXPECT_EQ(wm[k].cells, 1);
        EXPECT_EQ(wm[k].zero, 0);
        EXPECT_FLOAT_EQ(static_cast<float>(wm[k].time), static_cast<float>(blocks[k].time));
        EXPECT_NEAR(wm[k].conc, blocks[k].conc[wellCell], 1e-8);
        const double c = blocks[k].conc[wellCell];
        EXPECT_GT(c, 0.5);
        EXPECT_LT(c, 1.0);
        const double cBefore = k == 0 ? 1.0 : blocks[k - 1].conc[wellCell];
        const double removedBefore = k == 0 ? 0.0 : wm[k - 1].removed;
        const double increment = wm[k].removed - removedBefore;
        EXPECT_GT(increment, 0) << "t=" << wm[k].time;
        // The well's water carries the cell's concentration, which clean recharge lowers over
        // time: the mass removed lies between the volume pumped times the concentrations at
        // either end of the interval (2 percent slack for the step-wise integration).
        const double volume = pumped(blocks[k].time) - pumped(k == 0 ? 0.0 : blocks[k - 1].time);
        EXPECT_LT(c, cBefore) << "t=" << wm[k].time;
        EXPECT_GT(increment, 0.98 * volume * c) << "t=" << wm[k].time;
        EXPECT_LT(increment, 1.02 * volume * cBefore) << "t=" << wm[k].time;
    }
}

}  // namespace
}  // namespace valto::sim::integration
