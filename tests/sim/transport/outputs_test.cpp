// The files the engine reads back, and the mass removed by pumping wells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>

#include "test_problem.h"
#include "transport/mass_budget.h"

namespace valto::transport::test {
namespace {

// Three cells in a row: clean water injected into the first, pumped from the third at the
// same rate Q; with upstream differences and no dispersion the cells act as mixed tanks in
// series, so the third holds (1 + kt + (kt)^2/2) exp(-kt) of the starting concentration,
// k = Q / (theta V), and the well removes Q/k [3 - exp(-kT) (3 + 2kT + (kT)^2/2)] by time T.
TEST(WellMassTest, MassRemovedByThePumpingWellIsTheIntegratedFlux) {
    const double q = 0.1, theta = 0.3, k = q / theta;
    Problem p;
    p.ncol = 3;
    p.porosity = theta;
    p.sconc = {{1.0, 1.0, 1.0}};
    p.timprs = {3, 6};
    p.periods = {PeriodSpec{6, 1, 1, 0.002, 100000}};
    p.adv = i10(0) + f10(1) + i10(0) + i10(1) + "\n";
    p.ssm = " T F F F F F\n" + i10(5) + "\n" + i10(1) + "\n" + i10(1) + i10(1) + i10(1) + f10(0.0) +
            i10(2) + "\n";
    p.header = headerFor(1, 1, 3, {"WEL"});
    LinkStep s = uniformColumnFlow(1, 1, 3, q, 1.0);
    s.lists = {{{1, 1, 1, q}, {1, 1, 3, -q}}};
    p.steps = {s};
    TempFolder folder;
    folder.write("wellmass.in", "\n         1\n         1         1         3");
    RunResult r = runProblem(p, folder);
    ASSERT_EQ(r.status, 0) << r.errors;

    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", 3);
    ASSERT_EQ(blocks.size(), 2u);
    std::istringstream out(folder.read("wellmass.out"));
    std::string line;
    for (int h = 0; h < 4; ++h) std::getline(out, line);
    for (const auto& b : blocks) {
        ASSERT_TRUE(std::getline(out, line));
        int species, cells, zero;
        float time;
        double conc, removed;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %f %lf %lf", &species, &cells, &zero, &time,
                              &conc, &removed),
                  6)
            << line;
        EXPECT_EQ(species, 1);
        EXPECT_EQ(cells, 1);
        EXPECT_EQ(zero, 0);
        EXPECT_FLOAT_EQ(time, static_cast<float>(b.time));
        const double kt = k * b.time;
        const double byHand = q / k * (3 - std::exp(-kt) * (3 + 2 * kt + kt * kt / 2));
        EXPECT_NEAR(removed, byHand, 0.005 * byHand) << "t=" << b.time;
        // Nothing else leaves: the mass removed is what the cells lost.
        const double left = b.mass[0] + b.mass[1] + b.mass[2];
        EXPECT_NEAR(removed, 3 * theta - left, 1e-9) << "t=" << b.time;
        EXPECT_NEAR(conc, b.conc[2], 1e-9);
    }
    EXPECT_FALSE(std::getline(out, line));
    EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 1e-6);
}

Problem twoSpeciesAtRest() {
    Problem p;
    p.ncol = 3;
    p.ncomp = 2;
    p.icbund = {1, 0, 1};
    p.sconc = {{1, 5, 2}, {0.5, 0, 4}};
    p.timprs = {1, 2};
    p.savucn = true;
    p.periods = {PeriodSpec{2, 1, 1, 0.5, 100}};
    p.header = headerFor(1, 1, 3, {});
    p.steps = {uniformColumnFlow(1, 1, 3, 0.0, 1.0)};
    return p;
}

TEST(OutputFilesTest, StatusAndConcentrationFilesHaveTheEngineLayout) {
    TempFolder folder;
    RunResult r = runProblem(twoSpeciesAtRest(), folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(folder.read("MT3DSTAT.$$$"),
              "1\nNumber of transported species: 2\n"
              "Species 1 mass balance discrepancy: 0\nSpecies 2 mass balance discrepancy: 0\n");
    // Inactive cells show CINACT (-999) and no mass; output numbers run on across species.
    EXPECT_EQ(folder.read("mt3d.tcn"),
              "1 1 3\n"
              "1 1 3 1 1\n1 1 1 1 0.3\n1 1 2 -999 0\n1 1 3 2 0.6\n"
              "1 1 3 2 2\n1 1 1 1 0.3\n1 1 2 -999 0\n1 1 3 2 0.6\n"
              "1 1 3\n"
              "1 1 3 1 3\n1 1 1 0.5 0.15\n1 1 2 -999 0\n1 1 3 4 1.2\n"
              "1 1 3 2 4\n1 1 1 0.5 0.15\n1 1 2 -999 0\n1 1 3 4 1.2\n");
}

TEST(OutputFilesTest, UcnRecordsHoldHeaderAndLayer) {
    TempFolder folder;
    RunResult r = runProblem(twoSpeciesAtRest(), folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string ucn = folder.read("MT3D002.UCN");
    const std::size_t record = 4 * 3 + 4 + 16 + 4 * 3 + 4 * 3;
    ASSERT_EQ(ucn.size(), 2 * record);
    std::int32_t head[3], dims[3];
    float time, values[3];
    std::memcpy(head, ucn.data() + record, 12);
    std::memcpy(&time, ucn.data() + record + 12, 4);
    std::memcpy(dims, ucn.data() + record + 32, 12);
    std::memcpy(values, ucn.data() + record + 44, 12);
    EXPECT_EQ(head[0], 4);  // transport steps so far (two of 0.5 per output)
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 1);
    EXPECT_FLOAT_EQ(time, 2.0f);
    EXPECT_EQ(ucn.substr(record + 16, 16), "CONCENTRATION   ");
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], 1);
    EXPECT_EQ(dims[2], 1);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    EXPECT_FLOAT_EQ(values[1], -999.0f);
    EXPECT_FLOAT_EQ(values[2], 4.0f);
}

// With SAVUCN: the grid configuration file, and with sorption one sorbed-concentration file per
// species in the layout of the dissolved one. Linear sorption at rest keeps the starting
// equilibrium, sorbed = Kd * C (Kd 0.5 for species 2).
TEST(OutputFilesTest, SorbedConcentrationAndGridConfigurationFiles) {
    Problem p = twoSpeciesAtRest();
    p.rct = i10(1) + i10(0) + i10(1) + i10(0) + "\n" + constantArray(1.6) + constantArray(0.25) +
            constantArray(0.5) + constantArray(0) + constantArray(0);
    TempFolder folder;
    RunResult r = runProblem(p, folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(folder.read("MT3D.CNF"), " 1 1 3\n 1 1 1\n 1\n 0 0 0\n 1 1 1\n -999 -999\n");
    const std::string dissolved = folder.read("MT3D002.UCN");
    const std::string sorbed = folder.read("MT3D002S.UCN");
    const std::size_t record = 4 * 3 + 4 + 16 + 4 * 3 + 4 * 3;
    ASSERT_EQ(sorbed.size(), 2 * record);
    // Headers as in the dissolved file, values Kd * C.
    EXPECT_EQ(sorbed.substr(record, 44), dissolved.substr(record, 44));
    float values[3];
    std::memcpy(values, sorbed.data() + record + 44, 12);
    EXPECT_FLOAT_EQ(values[0], 0.25f);
    EXPECT_FLOAT_EQ(values[1], -999.0f);
    EXPECT_FLOAT_EQ(values[2], 2.0f);
    EXPECT_EQ(folder.read("MT3D001S.UCN").size(), 2 * record);

    TempFolder withoutSorption;
    ASSERT_EQ(runProblem(twoSpeciesAtRest(), withoutSorption).status, 0);
    EXPECT_FALSE(std::filesystem::exists(withoutSorption.path() / "MT3D001S.UCN"));
}

// Transient flow: one link-file block per flow step. Water carries solute in during the
// first period and stands still in the second, so nothing changes there.
TEST(TransientFlowTest, EachFlowStepUsesItsOwnFlows) {
    Problem p;
    p.ncol = 3;
    p.timprs = {1, 2, 3};
    p.periods = {PeriodSpec{1, 1, 1, 0.1, 100}, PeriodSpec{2, 2, 1, 0.1, 100}};
    p.adv = i10(0) + f10(1) + i10(0) + i10(1) + "\n";
    p.ssm = " T F F F F F\n" + i10(5) + "\n" + i10(1) + "\n" + i10(1) + i10(1) + i10(1) + f10(1.0) +
            i10(2) + "\n" + i10(-1) + "\n";
    p.header = headerFor(1, 1, 3, {"WEL"}, false);
    p.header.nper = 2;
    LinkStep moving = uniformColumnFlow(1, 1, 3, 0.1, 1.0);
    moving.lists = {{{1, 1, 1, 0.1}, {1, 1, 3, -0.1}}};
    LinkStep still = uniformColumnFlow(1, 1, 3, 0.0, 1.0);
    still.lists = {{}};
    still.kper = 2;
    LinkStep still2 = still;
    still2.kstp = 2;
    p.steps = {moving, still, still2};
    TempFolder folder;
    RunResult r = runProblem(p, folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", 3);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_GT(blocks[0].conc[0], 0.2);
    for (int j = 0; j < 3; ++j) {
        EXPECT_DOUBLE_EQ(blocks[1].conc[static_cast<std::size_t>(j)],
                         blocks[0].conc[static_cast<std::size_t>(j)]);
        EXPECT_DOUBLE_EQ(blocks[2].conc[static_cast<std::size_t>(j)],
                         blocks[0].conc[static_cast<std::size_t>(j)]);
    }
    EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 1e-6);
}

TEST(MassBudgetTest, EveryTermHasItsLabelAndTheDiscrepancyIsRelativeToTheMeanFlow) {
    std::set<std::string> labels;
    for (std::size_t t = 0; t < kBudgetTerms; ++t) {
        const char* label = budgetLabel(static_cast<BudgetTerm>(t));
        ASSERT_NE(label, nullptr) << t;
        labels.insert(label);
    }
    EXPECT_EQ(labels.size(), kBudgetTerms);
    MassBudget b;
    b.add(BudgetTerm::Wells, 10);
    b.add(BudgetTerm::MassStorage, -9);
    EXPECT_NEAR(b.discrepancyPercent(), 100.0 / 9.5, 1e-12);
    EXPECT_EQ(MassBudget{}.discrepancyPercent(), 0.0);
}

}  // namespace
}  // namespace valto::transport::test
