#include "heuristics/tabu.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"

namespace valto::test {
namespace {

// The near-strategy search as a plain scan over the rows in rank order.
bool scanForNear(const std::vector<std::vector<double>>& rows, const std::vector<double>& c,
                 const TabuSettings& ts, int nwb, int ndv) {
    const int N = static_cast<int>(rows.size());
    for (int k = 1; k <= N; ++k) {
        const double closeness = tolerancesForRank(ts, k, N).closeness;
        if (closeness == 0) return false;
        bool match = true;
        for (size_t i = 0; match && i < c.size(); ++i)
            match = std::fabs(rows[static_cast<size_t>(k - 1)][i] - c[i]) <=
                    (static_cast<int>(i) % ndv < nwb ? closeness : ts.divTSFAC5);
        if (match) return true;
    }
    return false;
}

TEST(NearStrategies, AgreesWithAScanOverTheRanks) {
    // Rates on a coarse grid, so that near and equal strategies occur often.
    const int nper = 2, nwb = 3, ndb = 1, ndv = nwb + ndb;
    Random random;
    random.seed(7);
    const auto draw = [&] {
        std::vector<double> v(static_cast<size_t>(nper * ndv));
        for (double& x : v) x = -10.0 * random.rnd(0, 4);
        return v;
    };
    TabuSettings settings[4];
    settings[0].TSFAC5 = 10.5;  // the middle only
    settings[0].divTSFAC5 = 40;
    settings[1] = settings[0];  // best ones tighter, worst 30 % wider, tabu generation
    settings[1].NTOP = 3, settings[1].TSFAC1 = 0.5, settings[1].W = 30, settings[1].TSFAC3 = 20;
    settings[1].tabuGeneration = true;
    settings[2] = settings[1];  // the worst with closeness 0 end the search
    settings[2].TSFAC3 = 0;
    settings[3] = settings[1];  // the best with closeness 0: nothing is ever found
    settings[3].TSFAC1 = 0;
    int found = 0, checked = 0;
    for (const TabuSettings& ts : settings) {
        NearStrategies near(nper, nwb, ndb);
        std::vector<std::vector<double>> rows;
        for (int n = 0; n < 60; ++n) {
            rows.push_back(draw());
            near.add(rows.back());
            for (int t = 0; t < 20; ++t) {
                const std::vector<double> c = draw();
                const bool want = scanForNear(rows, c, ts, nwb, ndv);
                ASSERT_EQ(near.findNear(c, ts), want) << "rows " << rows.size();
                found += want;
                ++checked;
            }
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(found, checked / 10);
    EXPECT_LT(found, checked - checked / 10);
}

TEST(NearStrategies, EmptyOrZeroToleranceFindsNothing) {
    NearStrategies near(1, 2, 0);
    TabuSettings ts;
    ts.TSFAC5 = 1;
    EXPECT_FALSE(near.findNear({-5, -5}, ts));
    near.add({-5, -5});
    EXPECT_TRUE(near.findNear({-5, -5.5}, ts));
    EXPECT_FALSE(near.findNear({-5, -6.5}, ts));
    ts.TSFAC5 = 0;  // after ten closeness relaxations
    EXPECT_FALSE(near.findNear({-5, -5}, ts));
}

TEST(NearStrategies, ChildrenOfTheGenerationWithinTolerance) {
    EXPECT_TRUE(withinTolerance({1, 2}, {1, 2}, 0));
    EXPECT_TRUE(withinTolerance({1, 2}, {1.5, 2}, 0.5));
    EXPECT_FALSE(withinTolerance({1, 2}, {1.6, 2}, 0.5));
}

}  // namespace
}  // namespace valto::test
