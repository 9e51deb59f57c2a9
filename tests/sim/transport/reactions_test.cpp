// Sorption, decay, kinetic sorption and dual-domain exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "test_problem.h"

namespace valto::transport::test {
namespace {

// One cell without flow, concentration 1 at the start.
Problem batch(const std::string& rct, double porosity, double dt, double time) {
    // One period split into transport steps of dt (0.002 over 4 days gives 2000, under the 100000
    // cap), zero flow and one output at the end, so only reactions change the concentration and
    // the run yields a single block.
    Problem p;
    p.porosity = porosity;
    p.sconc = {{1.0}};
    p.timprs = {time};
    p.periods = {PeriodSpec{time, 1, 1, dt, 100000}};
    p.rct = rct;
    p.header = headerFor(1, 1, 1, {});
    p.steps = {uniformColumnFlow(1, 1, 1, 0.0, 1.0)};
    return p;
}

// A reaction package text, its porosity and the closed-form dissolved concentration at time t,
// starting from 1.
struct BatchCase {
    const char* name;
    std::string rct;
    double porosity;
    std::function<double(double)> exact;
};

TEST(BatchReactionTest, FollowsTheClosedFormSolution) {
    const double lambda = 0.1;
    const double theta = 0.3, thetaIm = 0.1, zeta = 0.05;
    const double rhob = 1.6, kd = 0.5, beta = 0.2;
    // At t = 4: equal decay in both phases leaves exp(-0.4) = 0.670 whatever the sorption; dual
    // domain gives 0.75 + 0.25 exp(-2.67) = 0.767; kinetic sorption gives 0.273 + 0.727 exp(-3.67)
    // = 0.291.
    const BatchCase cases[] = {
        {"linear sorption, decay of both phases",
         i10(1) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(rhob) + constantArray(kd) +
             constantArray(0) + constantArray(lambda) + constantArray(lambda),
         theta, [&](double t) { return std::exp(-lambda * t); }},
        {"dual domain without sorption",
         i10(5) + i10(0) + i10(1) + i10(1) + "\n" + constantArray(thetaIm) + constantArray(0) +
             constantArray(0) + constantArray(zeta),
         theta,
         [&](double t) {
             // Mobile and immobile water exchange at zeta until both hold the same concentration;
             // the immobile phase starts empty, so the mobile one settles at its share of the
             // total porosity, 0.3 / 0.4.
             const double eq = theta / (theta + thetaIm), k = zeta * (1 / theta + 1 / thetaIm);
             return eq + (1 - eq) * std::exp(-k * t);
         }},
        {"kinetic sorption",
         i10(4) + i10(0) + i10(1) + i10(1) + "\n" + constantArray(rhob) + constantArray(0) +
             constantArray(kd) + constantArray(beta),
         theta,
         [&](double t) {
             // Same form, with the sorbed phase as the second tank: rhob * kd = 0.8 takes the
             // place of the immobile porosity and beta that of the rate.
             const double eq = theta / (theta + rhob * kd),
                          k = beta * (1 / theta + 1 / (rhob * kd));
             return eq + (1 - eq) * std::exp(-k * t);
         }},
    };
    for (const BatchCase& c : cases) {
        TempFolder folder;
        RunResult r = runProblem(batch(c.rct, c.porosity, 0.002, 4.0), folder);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.errors;
        auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", 1);
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        EXPECT_NEAR(blocks[0].conc[0], c.exact(4.0), 0.002 * c.exact(4.0)) << c.name;
        EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 0.1) << c.name;
    }
}

TEST(BatchReactionTest, ImplicitDecayIsExactPerStep) {
    // Backward Euler: C_n = C_0 / (1 + lambda dt)^n, here with 40 steps of 0.1.
    const std::string rct = i10(1) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(2.0) +
                            constantArray(0.25) + constantArray(0) + constantArray(0.3) +
                            constantArray(0.3);
    TempFolder folder;
    RunResult r = runProblem(batch(rct, 0.25, 0.1, 4.0), folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", 1);
    ASSERT_EQ(blocks.size(), 1u);
    // Both phases decay at 0.3, so the retardation 1 + 2 * 0.25 / 0.25 = 3 cancels and each step
    // of 0.1 divides the concentration by 1.03.
    EXPECT_NEAR(blocks[0].conc[0], std::pow(1 + 0.03, -40), 1e-9);
    // The decayed mass is the whole loss: dissolved plus sorbed at the start minus at the end.
    EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 1e-6);
}

// Continuous injection into a 30 m column: 0.5 m cells, v = 1 m/d, alpha_L = 0.5 m.
Problem column(const std::string& rct) {
    // Flow 0.3 over porosity 0.3 in unit cross-sections gives v = 1; the fixed cell (ICBUND -1)
    // holds 2 and feeds the column.
    const int ncol = 60;
    Problem p;
    p.ncol = ncol;
    p.delr.assign(ncol, 0.5);
    p.icbund.assign(ncol, 1);
    p.icbund[0] = -1;
    p.sconc = {std::vector<double>(ncol, 0.0)};
    p.sconc[0][0] = 2.0;
    p.timprs = {10, 20};
    p.periods = {PeriodSpec{20, 1, 1, 0.1, 10000}};
    p.adv = i10(0) + f10(1) + i10(0) + i10(1) + "\n";
    p.dsp = constantArray(0.5) + constantArray(0.1) + constantArray(0.1) + constantArray(0);
    p.rct = rct;
    p.gcg = "50 100 3 0\n1 1e-9 0\n";
    p.header = headerFor(1, 1, ncol, {"CNH"});
    p.steps = {uniformColumnFlow(1, 1, ncol, 0.3, 1.0)};
    return p;
}

// EXPECT lets every check report; an empty vector when no block was read makes the caller's size
// assertion fail.
std::vector<double> columnResult(const std::string& rct, const char* name) {
    TempFolder folder;
    RunResult r = runProblem(column(rct), folder);
    EXPECT_EQ(r.status, 0) << name << ": " << r.errors;
    EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 0.1) << name;
    EXPECT_EQ(folder.read("MT3DMS.OUT").find("did not reach closure"), std::string::npos) << name;
    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", 60);
    EXPECT_EQ(blocks.size(), 2u) << name;
    return blocks.empty() ? std::vector<double>{} : blocks.back().conc;
}

std::string sorption(int isothm, double sp1, double sp2) {
    return i10(isothm) + i10(0) + i10(1) + i10(0) + "\n" + constantArray(1.6) + constantArray(sp1) +
           constantArray(sp2);
}

TEST(SorptionTest, NonlinearIsothermsReduceToTheLinearOne) {
    const auto linear = columnResult(sorption(1, 0.2, 0), "linear");
    const auto freundlich = columnResult(sorption(2, 0.2, 1.0), "Freundlich, exponent 1");
    // Freundlich with exponent 1 is exactly linear; for Langmuir, 1e-4 * 2000 = 0.2 is the linear
    // slope, and at C up to 2 the curve bends by at most about 0.02 percent.
    const auto langmuir = columnResult(sorption(3, 1e-4, 2000.0), "Langmuir, far below capacity");
    ASSERT_EQ(linear.size(), 60u);
    ASSERT_EQ(freundlich.size(), 60u);
    ASSERT_EQ(langmuir.size(), 60u);
    for (std::size_t j = 0; j < linear.size(); ++j) {
        EXPECT_NEAR(freundlich[j], linear[j], 1e-7) << j;
        EXPECT_NEAR(langmuir[j], linear[j], 0.005 * linear[j] + 1e-6) << j;
    }
    // Retardation slows the front: no sorption reaches further.
    const auto none = columnResult(sorption(1, 0.0, 0), "no sorption");
    // Retardation 1 + 1.6 * 0.2 / 0.3 = 2.07 puts the sorbing front near 10 m by day 20, where
    // cell 20 lies, while the unretarded front is near 20 m.
    EXPECT_GT(none[20], linear[20] + 0.1);
}

TEST(SorptionTest, NonlinearAndDualDomainRunsKeepTheirMassBalance) {
    const std::string cases[] = {
        sorption(2, 0.3, 0.7),
        sorption(3, 0.5, 0.4),
        i10(6) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(1.6) + constantArray(0.1) +
            constantArray(0.2) + constantArray(0.05) + constantArray(0.01) + constantArray(0.02),
    };
    const char* names[] = {"Freundlich 0.7", "Langmuir", "dual domain with sorption and decay"};
    for (int k = 0; k < 3; ++k) {
        auto c = columnResult(cases[k], names[k]);
        ASSERT_EQ(c.size(), 60u);
        // The profile must never rise downstream; the 1e-6 slack absorbs solver round-off.
        for (std::size_t j = 1; j < c.size(); ++j)
            EXPECT_LE(c[j], c[j - 1] + 1e-6) << names[k] << " cell " << j;
    }
}

}  // namespace
}  // namespace valto::transport::test
