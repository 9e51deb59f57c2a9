// The simulator against closed-form solutions. Tolerances are stated with each check.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

// A row of cells 10 wide between constant heads 10 (column 1) and 5 (last column).
GridModel oneDimensional(int ncol) {
    GridModel g;
    g.ncol = ncol;
    g.delr.assign(ncol, 10.0);
    g.delc = {1.0};
    g.ibound.assign(ncol, 1);
    g.ibound.front() = g.ibound.back() = -1;
    g.start.assign(ncol, 7.0);
    g.start.front() = 10.0;
    g.start.back() = 5.0;
    g.transmissivity = 100.0;
    return g;
}

// The same flow along a column three cells wide: constant heads 10 along row 1 and 5 along
// the last row, so that every boundary flow crosses the front face of a row.
GridModel oneDimensionalAlongAColumn(int nrow) {
    GridModel g;
    g.nrow = nrow;
    g.ncol = 3;
    g.delr.assign(3, 1.0);
    g.delc.assign(nrow, 10.0);
    for (int i = 1; i <= nrow; ++i) {
        bool held = i == 1 || i == nrow;
        for (int j = 1; j <= 3; ++j) {
            g.ibound.push_back(held ? -1 : 1);
            g.start.push_back(i == 1 ? 10.0 : i == nrow ? 5.0 : 7.0);
        }
    }
    g.transmissivity = 100.0;
    return g;
}

void expectRelative(double actual, double expected, double tolerance, const std::string& where) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::max(1.0, std::fabs(expected)))
        << where << ": " << actual << " vs " << expected;
}

// The percent discrepancy of every period in conv.$$$ and of every budget printed in the
// listing (cumulative volumes and rates) stays below limit.
void expectBalanced(const FlowTestModel& m, double limit) {
    auto conv = numberLines(m.read("conv.$$$"));
    ASSERT_FALSE(conv.empty());
    for (const auto& line : conv) {
        EXPECT_EQ(line[0], 1);
        EXPECT_LT(std::fabs(line[1]), limit) << "conv.$$$";
    }
    const std::string listing = m.read("out.lst");
    const std::string label = "PERCENT DISCREPANCY =";
    int budgets = 0;
    for (auto at = listing.find(label); at != std::string::npos;
         at = listing.find(label, at + 1), ++budgets) {
        double value = std::stod(listing.substr(at + label.size()));
        EXPECT_LT(std::fabs(value), limit) << "listing: " << listing.substr(at, 40);
    }
    EXPECT_EQ(budgets, 2 * static_cast<int>(conv.size()));  // volumes and rates per period
}

TEST(AnalyticTest, SteadyOneDimensionalFlowWithAndWithoutRecharge) {
    // Finite differences are exact for the linear and quadratic profiles: 1e-8 relative.
    // Along a row the constant heads sit in the first and last column; along a column they
    // fill the first and last row.
    const int n = 21;
    for (bool alongAColumn : {false, true}) {
        for (double recharge : {0.0, 0.002}) {
            SCOPED_TRACE(std::string(alongAColumn ? "along a column" : "along a row") +
                         ", recharge " + std::to_string(recharge));
            FlowTestModel m;
            GridModel g = alongAColumn ? oneDimensionalAlongAColumn(n) : oneDimensional(n);
            if (recharge > 0) {
                g.extraNameLines = "RCH 18 m.rch\n";
                m.files["m.rch"] = "1 0\n0\nCONSTANT " + std::to_string(recharge) + "\n";
            }
            g.writeTo(m);
            // FREE also applies to RCH: item 1 and item 2 are list-directed.
            auto r = m.run();
            ASSERT_EQ(r.status, 0) << r.errors;
            auto heads =
                readHeadFile(m.read("head.$$$"), 1, static_cast<std::size_t>(g.nrow * g.ncol));
            double length = 10.0 * (n - 1);
            for (int k = 1; k <= n; ++k) {
                double x = 10.0 * (k - 1);
                // h = h0 + (hL - h0) x/L + R/(2T) x (L - x), with R the recharge per unit area.
                double exact = 10.0 - 5.0 * x / length + recharge / (2 * 100.0) * x * (length - x);
                for (int across = 1; across <= (alongAColumn ? 3 : 1); ++across) {
                    auto cell = alongAColumn ? std::tuple{1, k, across} : std::tuple{1, across, k};
                    expectRelative(heads[cell], exact, 1e-8, "cell " + std::to_string(k));
                }
            }
            expectBalanced(m, 1e-6);  // percent discrepancy at round-off level
        }
    }
}

TEST(AnalyticTest, SeriesOfUnevenCellsCarriesTheHandComputedFlux) {
    // Six cells of uneven width and transmissivity between constant heads 10 and 5, in a row
    // 2 wide. Each link is two half cells in series, (L1 / (2 T1) + L2 / (2 T2)) / 2: from
    // the centre of the first cell to the centre of the last the resistances are 0.0125
    // (half cell), 1.25, 0.05, 0.1, 0.25 and 0.0625 (half cell), 1.725 in all, so the flux is
    // 5 / 1.725 through every face, out of one constant head and into the other.
    const std::vector<double> widths{10, 20, 5, 40, 15, 10}, t{200, 8, 50, 200, 30, 40};
    const double flux = 5.0 / 1.725;
    GridModel g = oneDimensional(6);
    g.delr = widths;
    g.delc = {2.0};
    g.cellTransmissivity = t;
    FlowTestModel m;
    g.writeTo(m);
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    auto heads = readHeadFile(m.read("head.$$$"), 1, 6);
    double expected = 10.0;
    for (int j = 1; j <= 6; ++j) {
        if (j > 1)
            expected -=
                flux * (widths[j - 2] / (2 * t[j - 2]) + widths[j - 1] / (2 * t[j - 1])) / 2;
        expectRelative(heads[{1, 1, j}], expected, 1e-8, "column " + std::to_string(j));
    }
    // The constant-head lines of the budget (in, then out), volumes and rates.
    const std::string listing = m.read("out.lst");
    const std::string label = "CONSTANT HEAD =";
    int lines = 0;
    for (auto at = listing.find(label); at != std::string::npos;
         at = listing.find(label, at + 1), ++lines)
        expectRelative(std::stod(listing.substr(at + label.size())), flux, 1e-6, "budget");
    EXPECT_EQ(lines, 4);
    expectBalanced(m, 1e-6);
}

TEST(AnalyticTest, SteadyRadialFlowToAWellMatchesThiem) {
    // Confined layer, a well in the centre cell, Thiem heads held on the outer ring of
    // cells. Head differences between rings away from the well cell within 1 %.
    const int n = 41, centre = 21;
    const double dx = 10.0, t = 50.0, q = -500.0, h0 = 100.0, r0 = 1000.0;
    auto thiem = [&](double r) { return h0 + q / (2 * std::numbers::pi * t) * std::log(r0 / r); };
    GridModel g;
    g.nrow = g.ncol = n;
    g.delr.assign(n, dx);
    g.delc.assign(n, dx);
    g.transmissivity = t;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            bool edge = i == 1 || j == 1 || i == n || j == n;
            double r = dx * std::hypot(i - centre, j - centre);
            g.ibound.push_back(edge ? -1 : 1);
            g.start.push_back(edge ? thiem(r) : h0);
        }
    }
    g.extraNameLines = "WEL 12 m.wel\n";
    FlowTestModel m;
    m.files["m.wel"] = "1 0\n1\n1 21 21 " + std::to_string(q) + "\n";
    g.writeTo(m);
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    auto heads = readHeadFile(m.read("head.$$$"), 1, n * n);
    // Along a row and along a diagonal, between rings 4 to 16 cells out (the boundary is 20).
    for (auto [di, dj] : {std::pair{0, 1}, std::pair{1, 1}}) {
        int last = di == 0 ? 16 : 12;
        for (auto [a, b] :
             {std::pair{4, 8}, std::pair{5, 10}, std::pair{6, last}, std::pair{8, last}}) {
            double ra = dx * std::hypot(a * di, a * dj), rb = dx * std::hypot(b * di, b * dj);
            double numeric = heads.at({1, centre + b * di, centre + b * dj}) -
                             heads.at({1, centre + a * di, centre + a * dj});
            double exact = thiem(rb) - thiem(ra);
            EXPECT_NEAR(numeric, exact, 0.01 * std::fabs(exact)) << "rings " << a << " and " << b;
        }
    }
    // The ring takes in what the well pumps, through the faces of every side of the grid.
    expectBalanced(m, 1e-4);
}

double theisWellFunction(double u) {
    return -std::expint(-u);
}

TEST(AnalyticTest, TransientDrawdownMatchesTheis) {
    // Confined aquifer, T = 100, S = 1e-4, pumping 1000 from the centre cell of a grid
    // whose spacing grows away from the well to put the boundary beyond the cone.
    // Drawdown within 2 % at radii of 20-200 and times of 0.05-1.
    const double t = 100.0, s = 1e-4, q = 1000.0;
    std::vector<double> widths;  // half-grid widths from the centre outward
    double w = 2.0;
    for (double total = 1.0; total < 6000.0; total += w, w = std::min(w * 1.15, 1000.0))
        widths.push_back(w);
    std::vector<double> delr(widths.rbegin(), widths.rend());
    delr.push_back(2.0);  // the well cell
    delr.insert(delr.end(), widths.begin(), widths.end());
    int n = static_cast<int>(delr.size());
    int centre = static_cast<int>(widths.size()) + 1;
    std::vector<double> x(n);  // cell-centre positions relative to the well
    double edge = 0;
    for (int j = 0; j < n; ++j) {
        x[j] = edge + 0.5 * delr[j];
        edge += delr[j];
    }
    double origin = x[centre - 1];
    for (double& v : x) v -= origin;

    GridModel g;
    g.nrow = g.ncol = n;
    g.delr = g.delc = delr;
    g.ibound.assign(static_cast<std::size_t>(n) * n, 1);
    g.start.assign(static_cast<std::size_t>(n) * n, 0.0);
    g.transmissivity = t;
    g.storage = s;
    const std::vector<double> times{0.05, 0.2, 1.0};
    g.periods.clear();
    double previous = 0;
    for (double time : times) {
        g.periods.push_back({time - previous, 25, 1.15});
        previous = time;
    }
    g.extraNameLines = "WEL 12 m.wel\n";
    FlowTestModel m;
    m.files["m.wel"] = "1 0\n1\n1 " + std::to_string(centre) + " " + std::to_string(centre) + " " +
                       std::to_string(-q) + "\n-1\n-1\n";
    g.writeTo(m);
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string headText = m.read("head.$$$");
    for (std::size_t p = 0; p < times.size(); ++p) {
        auto heads =
            readHeadFile(headText, static_cast<int>(p + 1), static_cast<std::size_t>(n) * n);
        for (int j = centre + 1; j <= n; ++j) {
            double radius = x[j - 1];
            if (radius < 20.0 || radius > 200.0) continue;
            double u = radius * radius * s / (4 * t * times[p]);
            double exact = q / (4 * std::numbers::pi * t) * theisWellFunction(u);
            double drawdown = -heads[{1, centre, j}];
            EXPECT_NEAR(drawdown, exact, 0.02 * exact) << "r " << radius << ", t " << times[p];
        }
    }
    auto conv = numberLines(m.read("conv.$$$"));
    for (const auto& line : conv) {
        EXPECT_EQ(line[0], 1);
        EXPECT_LT(std::fabs(line[1]), 0.01);
    }
}

TEST(AnalyticTest, UnconfinedOneDimensionalFlowMatchesDupuit) {
    // Unconfined layer on a flat base: the arithmetic mean of saturated thickness makes the
    // discrete flux K (h1^2 - h2^2) / (2 dx), so nodes follow Dupuit's parabola h^2 linear
    // in x to the closure tolerance (1e-6 relative). The harmonic mean stays within 0.5 %.
    const int ncol = 21;
    for (int code : {11, 1}) {
        GridModel g = oneDimensional(ncol);
        g.laycon = code;
        g.transmissivity = 2.0;  // hydraulic conductivity
        g.bottom = 0.0;
        g.hclose = 1e-10;
        FlowTestModel m;
        g.writeTo(m);
        auto r = m.run();
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(r.summary.allConverged);
        EXPECT_GT(r.summary.outerIterations, 2);  // nonlinear: Picard iterations were needed
        auto heads = readHeadFile(m.read("head.$$$"), 1, ncol);
        for (int j = 1; j <= ncol; ++j) {
            double f = (j - 1.0) / (ncol - 1.0);
            double exact = std::sqrt(100.0 - (100.0 - 25.0) * f);
            expectRelative(heads[{1, 1, j}], exact, code == 11 ? 1e-6 : 5e-3,
                           "column " + std::to_string(j));
        }
    }
}

}  // namespace
}  // namespace valto::flow::testing
