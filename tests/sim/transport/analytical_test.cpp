// Transport in uniform flow against closed-form solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "test_problem.h"

namespace valto::transport::test {
namespace {

// Continuous injection at x = 0 (first-type boundary) into a semi-infinite column with
// retardation and first-order decay mu: R dC/dt = D d2C/dx2 - v dC/dx - mu C (van Genuchten
// and Alves, 1982).
double columnSolution(double x, double t, double v, double d, double r, double mu) {
    const double u = v * std::sqrt(1 + 4 * mu * d / (v * v));
    const double s = 2 * std::sqrt(d * r * t);
    return 0.5 * std::exp((v - u) * x / (2 * d)) * std::erfc((r * x - u * t) / s) +
           0.5 * std::exp((v + u) * x / (2 * d)) * std::erfc((r * x + u * t) / s);
}

// Hantush's leaky well function W(u, beta) = int_u^inf exp(-y - beta^2 / (4 y)) / y dy,
// by Simpson's rule in ln y.
double leakyWellFunction(double u, double beta) {
    const double a = std::log(u), b = std::log(std::max(u, 1.0) * 60.0);
    const int n = 20000;
    const double h = (b - a) / n;
    double sum = 0;
    for (int k = 0; k <= n; ++k) {
        const double y = std::exp(a + k * h);
        const double f = std::exp(-y - beta * beta / (4 * y));
        sum += f * (k == 0 || k == n ? 1 : (k % 2 ? 4 : 2));
    }
    return sum * h / 3;
}

// Continuous point source of mass rate m in a layer of thickness b, uniform flow v along x
// (Wilson and Miller, 1978).
double plumeSolution(double x, double y, double t, double v, double dl, double dt, double theta,
                     double b, double m) {
    const double r = std::sqrt(x * x + y * y * dl / dt);
    const double u = r * r / (4 * dl * t);
    const double beta = v * r / (2 * dl);
    return m / (4 * std::numbers::pi * theta * b * std::sqrt(dl * dt)) *
           std::exp(x * v / (2 * dl)) * leakyWellFunction(u, beta);
}

struct ColumnCase {
    const char* name;
    int mixelm;
    int nadvfd;
    double tolerance;  // relative, with an absolute floor of 0.002 C0
};

class ColumnTest : public ::testing::TestWithParam<ColumnCase> {};

// 1-D: 0.5 m cells, v = 1 m/d, alpha_L = 1 m, R = 2, decay 0.01/d in both phases.
TEST_P(ColumnTest, MatchesAnalyticalSolutionWithRetardationAndDecay) {
    const ColumnCase& cs = GetParam();
    const int ncol = 201;
    const double dx = 0.5, theta = 0.3, v = 1.0, al = 1.0, lambda = 0.01;
    const double rhob = 1.6, kd = 0.1875;  // R = 1 + rhob kd / theta = 2
    Problem p;
    p.ncol = ncol;
    p.delr.assign(ncol, dx);
    p.porosity = theta;
    p.icbund.assign(ncol, 1);
    p.icbund[0] = -1;
    p.sconc = {std::vector<double>(ncol, 0.0)};
    p.sconc[0][0] = 1.0;
    p.timprs = {40, 80};
    p.periods = {PeriodSpec{80, 1, 1, cs.mixelm == 0 ? 0.05 : 0.0, 100000}};
    p.adv = i10(cs.mixelm) + f10(cs.mixelm == 0 ? 1.0 : 0.5) + i10(0) + i10(cs.nadvfd) + "\n";
    p.dsp = constantArray(al) + constantArray(0.1) + constantArray(0.01) + constantArray(0.0);
    p.rct = i10(1) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(rhob) + constantArray(kd) +
            constantArray(0) + constantArray(lambda) + constantArray(lambda);
    p.gcg = "1 50 3 0\n1.0 1e-8 0\n";
    p.header = headerFor(1, 1, ncol, {"CNH"});
    p.steps = {uniformColumnFlow(1, 1, ncol, v * theta, 1.0)};
    TempFolder folder;
    RunResult r = runProblem(p, folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", ncol);
    ASSERT_EQ(blocks.size(), 2u);
    const double mu = lambda * 2.0;
    for (const auto& b : blocks)
        for (double x : {2.5, 5.0, 10.0, 15.0, 20.0, 25.0, 30.0}) {
            const int j = static_cast<int>(std::lround(x / dx));
            const double exact = columnSolution(x, b.time, v, al * v, 2.0, mu);
            const double got = b.conc[static_cast<std::size_t>(j)];
            EXPECT_NEAR(got, exact, cs.tolerance * exact + 0.002)
                << cs.name << " x=" << x << " t=" << b.time;
        }
    EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ColumnTest,
                         ::testing::Values(ColumnCase{"implicit central", 0, 2, 0.02},
                                           ColumnCase{"explicit TVD", -1, 0, 0.02}),
                         [](const auto& info) {
                             return info.param.mixelm == 0 ? std::string("ImplicitCentral")
                                                           : std::string("ExplicitTvd");
                         });

// 2-D: mass loading of 1 per day at one cell, v = 1 m/d along the rows, alpha_L = 2 m,
// alpha_T = 0.2 m; 1 m columns, 0.5 m rows.
TEST(PlumeTest, MatchesWilsonMillerSolutionAlongAndAcrossTheCentreLine) {
    const int nrow = 61, ncol = 80, source = 10;
    const double theta = 0.3, v = 1.0, al = 2.0, trpt = 0.1, dy = 0.5, loading = 1.0, t = 60;
    Problem p;
    p.nrow = nrow;
    p.ncol = ncol;
    p.delc.assign(nrow, dy);
    p.porosity = theta;
    p.timprs = {t};
    p.periods = {PeriodSpec{t, 1, 1, 0.5, 10000}};
    p.adv = i10(0) + f10(1.0) + i10(0) + i10(2) + "\n";
    p.dsp = constantArray(al) + constantArray(trpt) + constantArray(0.01) + constantArray(0.0);
    p.ssm = " F F F F F F\n" + i10(10) + "\n" + i10(1) + "\n" + i10(1) + i10(31) + i10(source + 1) +
            f10(loading) + i10(15) + "\n";
    p.gcg = "1 100 3 1\n1.0 1e-8 0\n";
    p.header = headerFor(1, nrow, ncol, {"CNH"});
    p.steps = {uniformColumnFlow(1, nrow, ncol, v * theta * dy, 1.0)};
    TempFolder folder;
    RunResult r = runProblem(p, folder);
    ASSERT_EQ(r.status, 0) << r.errors;
    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", nrow * ncol);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& c = blocks[0].conc;
    auto at = [&](int dxCells, int dyCells) {
        return c[static_cast<std::size_t>((30 + dyCells) * ncol + source + dxCells)];
    };
    struct Point {
        int dx, dy;
    };
    for (Point q : {Point{3, 0}, Point{5, 0}, Point{10, 0}, Point{20, 0}, Point{30, 0},
                    Point{10, 2}, Point{10, 4}, Point{20, 2}, Point{20, 4}, Point{20, 6}}) {
        const double exact =
            plumeSolution(q.dx, q.dy * dy, t, v, al * v, al * trpt * v, theta, 1.0, loading);
        EXPECT_NEAR(at(q.dx, q.dy), exact, 0.10 * exact) << "x=" << q.dx << " y=" << q.dy * dy;
    }
    // The plume is symmetric about the centre line.
    EXPECT_NEAR(at(10, 3), at(10, -3), 1e-9 * at(10, 0));
    EXPECT_LT(std::fabs(finalDiscrepancy(folder.path(), 1)), 0.1);
}

// Uniform flow along the grid diagonal makes every off-diagonal term of the dispersion tensor
// matter. The grid and the flow are symmetric under swapping rows and columns, so the plume
// from a source on the diagonal must be too, with or without the cross terms in the matrix.
std::vector<double> diagonalPlume(int ncrs, double& discrepancy) {
    const int side = 41, source = 15;
    const double q = 0.3;
    Problem p;
    p.nrow = p.ncol = side;
    p.timprs = {20};
    p.periods = {PeriodSpec{20, 1, 1, 0.5, 1000}};
    p.adv = i10(0) + f10(1.0) + i10(0) + i10(2) + "\n";
    p.dsp = constantArray(2.0) + constantArray(0.1) + constantArray(0.1) + constantArray(0.0);
    p.ssm = " F F F F F F\n" + i10(10) + "\n" + i10(1) + "\n" + i10(1) + i10(source) + i10(source) +
            f10(1.0) + i10(15) + "\n";
    p.gcg = "1 200 3 " + std::to_string(ncrs) + "\n1.0 1e-9 0\n";
    p.header = headerFor(1, side, side, {"CNH"});
    LinkStep s = uniformColumnFlow(1, side, side, q, 1.0);
    for (int i = 0; i + 1 < side; ++i)
        for (int j = 0; j < side; ++j) s.qyy[static_cast<std::size_t>(i * side + j)] = q;
    for (int j = 0; j < side; ++j) {
        s.lists[0].push_back({1, 1, j + 1, q});
        s.lists[0].push_back({1, side, j + 1, -q});
    }
    p.steps = {s};
    TempFolder folder;
    RunResult r = runProblem(p, folder);
    EXPECT_EQ(r.status, 0) << r.errors;
    discrepancy = finalDiscrepancy(folder.path(), 1);
    auto blocks = readConcentrationFile(folder.path() / "mt3d.tcn", side * side);
    return blocks.empty() ? std::vector<double>{} : blocks[0].conc;
}

TEST(DiagonalFlowTest, PlumeIsSymmetricAboutTheFlowDirection) {
    const int side = 41;
    double discrepancy[2];
    const auto lagged = diagonalPlume(0, discrepancy[0]);
    const auto full = diagonalPlume(1, discrepancy[1]);
    ASSERT_EQ(full.size(), static_cast<std::size_t>(side * side));
    ASSERT_EQ(lagged.size(), full.size());
    const double peak = *std::max_element(full.begin(), full.end());
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < i; ++j) {
            const auto a = static_cast<std::size_t>(i * side + j),
                       b = static_cast<std::size_t>(j * side + i);
            ASSERT_NEAR(full[a], full[b], 1e-6 * peak) << i << " " << j;
            ASSERT_NEAR(lagged[a], lagged[b], 1e-6 * peak) << i << " " << j;
        }
    // Downstream along the diagonal the two treatments of the cross terms agree within 5 %
    // (the lagged one trails by a step near the source).
    for (int d = 2; d <= 12; d += 5) {
        const auto c = static_cast<std::size_t>((14 + d) * side + 14 + d);
        EXPECT_NEAR(lagged[c], full[c], 0.05 * full[c]) << d;
    }
    EXPECT_LT(std::fabs(discrepancy[0]), 0.1);
    EXPECT_LT(std::fabs(discrepancy[1]), 0.1);
}

}  // namespace
}  // namespace valto::transport::test
