// Behaviour that follows MT3DMS to the letter: the automatic transport step and the budget of
// constant-concentration cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "test_problem.h"

namespace valto::transport::test {
namespace {

int transportSteps(const TempFolder& folder) {
    std::istringstream listing(folder.read("MT3DMS.OUT"));
    std::string line;
    int steps = -1;
    while (std::getline(listing, line)) std::sscanf(line.c_str(), " END OF RUN: %d", &steps);
    return steps;
}

// IN and OUT of one row of the last budget table in the listing.
std::pair<double, double> budgetRow(const TempFolder& folder, const std::string& label) {
    std::istringstream listing(folder.read("MT3DMS.OUT"));
    std::string line;
    std::pair<double, double> row{-1, -1};
    while (std::getline(listing, line))
        if (line.rfind(" " + label, 0) == 0)
            std::sscanf(line.c_str() + 31, "%lf %lf", &row.first, &row.second);
    return row;
}

// A column of five cells with flow 0.3 along it, porosity 0.3, linear sorption giving a
// retardation factor of 1 + 1.6 * 0.1125 / 0.3 = 1.6, PERCEL 0.75, one flow step of 12 days.
// Pore volume over flow, counted from the second cell on: the mean of a cell's two face
// flows is 0.3 but 0.15 in the last cell (no outflow face), giving 2, 2, 2 and
// 0.3 * 1 / 0.15 = 2; the larger face flow is 0.3 everywhere, giving 2, 2, 2 and 1. The
// first cell (0.5 long) would set both limits if it counted.
Problem column(int mixelm, double ttsmult, double ttsmax) {
    Problem p;
    p.ncol = 5;
    p.delr = {0.5, 2, 2, 2, 1};
    p.timprs = {12};
    p.periods = {PeriodSpec{12, 1, 1, 0.0, 1000, ttsmult, ttsmax}};
    p.adv = i10(mixelm) + f10(0.75) + i10(0) + i10(1) + "\n";
    p.rct = i10(1) + i10(0) + i10(1) + i10(0) + "\n" + constantArray(1.6) + constantArray(0.1125) +
            constantArray(0);
    p.gcg = "1 100 1 0\n1 1e-8 0\n";
    p.header = headerFor(1, 1, 5, {"CNH"});
    p.steps = {uniformColumnFlow(1, 1, 5, 0.3, 1.0)};
    return p;
}

TEST(AutomaticStepTest, FollowsTheLimitOfEachScheme) {
    const struct {
        const char* name;
        int mixelm;
        double ttsmult, ttsmax;
        int steps;
    } cases[] = {
        // 0.75 * 1.6 * 2 = 2.4: five steps of 2.4.
        {"finite differences", 0, 1, 0, 5},
        // 0.75 * 1.6 * 1 = 1.2: ten steps.
        {"TVD", -1, 1, 0, 10},
        // 2.4, then 4.8 capped at 4, 4, and the remaining 1.6.
        {"finite differences growing by TTSMULT up to TTSMAX", 0, 2, 4, 4},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        RunResult r = runProblem(column(c.mixelm, c.ttsmult, c.ttsmax), folder);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.errors;
        EXPECT_EQ(transportSteps(folder), c.steps) << c.name;
    }
}

// Two cells without flow: the first held at 1, the second starting at 0, molecular diffusion
// between them (conductance porosity * D * area / distance = 0.3) and first-order decay
// 0.1 of the dissolved phase; one step of one day. The free cell: 0.3 (c - 0) + 0.3 (c - 1)
// + 0.03 c = 0, so c = 0.3 / 0.63. The fixed cell supplies the diffusive flux 0.3 (1 - c) and
// decays nothing; the free cell's decay 0.03 c and its storage 0.3 c take it all.
TEST(ConstantConcentrationTest, FixedCellsTakeNoPartInDecay) {
    Problem p;
    p.ncol = 2;
    p.icbund = {-1, 1};
    p.sconc = {{1.0, 0.0}};
    p.timprs = {1};
    p.periods = {PeriodSpec{1, 1, 1, 1.0, 10}};
    p.dsp = constantArray(0) + constantArray(0) + constantArray(0) + constantArray(1.0);
    p.rct = i10(0) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(0.1) + constantArray(0);
    p.gcg = "1 100 1 0\n1 1e-12 0\n";
    p.header = headerFor(1, 1, 2, {});
    p.steps = {uniformColumnFlow(1, 1, 2, 0.0, 1.0)};
    TempFolder folder;
    RunResult r = runProblem(p, folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    const double c = 0.3 / 0.63;
    auto [ccIn, ccOut] = budgetRow(folder, "CONSTANT CONCENTRATION");
    EXPECT_NEAR(ccIn, 0.3 * (1 - c), 1e-9);
    EXPECT_EQ(ccOut, 0.0);
    auto [decayIn, decayOut] = budgetRow(folder, "DECAY OR BIODEGRADATION");
    EXPECT_EQ(decayIn, 0.0);
    EXPECT_NEAR(decayOut, -0.03 * c, 1e-9);
    auto [storageIn, storageOut] = budgetRow(folder, "MASS STORAGE (SOLUTE)");
    EXPECT_NEAR(storageOut, -0.3 * c, 1e-9);
}

}  // namespace
}  // namespace valto::transport::test
