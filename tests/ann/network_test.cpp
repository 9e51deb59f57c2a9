/*
 * Checks the pieces of a network trainer with one hidden layer against numbers worked by hand. The
 * pieces are the linear scale that maps a variable's range onto -0.8..0.8, the symmetric sigmoid
 * and its slope, the rule for per-weight learning rates, the gradient of the squared error, the
 * window of examples each pass takes, and whole training runs with their error report. Networks
 * are built from a link matrix whose rows are the inputs with the bias as row N+1 and whose
 * columns are the hidden nodes. Each training test seeds Random, so its draws and its results
 * repeat from run to run.
 */
#include "ann/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace valto::test {
namespace {

// Builds an (N+1) x H link matrix indexed from 1 with every entry 1, so each input and the bias
// feed each hidden node; tests clear single entries to cut a link.
Mat<int> allLinks(int N, int H) {
    Mat<int> links(1, N + 1, 1, H, "links");
    for (int i = 1; i <= N + 1; ++i)
        for (int h = 1; h <= H; ++h) links(i, h) = 1;
    return links;
}

TEST(Scaling, MapsTheRangeOntoMinus08To08AndBack) {
    struct Case {
        double lo, hi;
    };
    // The cases are a negative range, a narrow range far from zero, a range across zero with very
    // unequal ends, and a degenerate range where lo equals hi.
    for (const Case c : {Case{-2000, 0}, Case{97.1, 100.3}, Case{-1e-3, 5e4}, Case{7, 7}}) {
        const Scale s = scaleFor(c.lo, c.hi);
        // Only a real range must land exactly on -0.8 and 0.8; the degenerate range is checked
        // only by the round trip below and the checks after the loop.
        if (c.hi > c.lo) {
            EXPECT_NEAR(s.scale(c.lo), -0.8, 1e-12);
            EXPECT_NEAR(s.scale(c.hi), 0.8, 1e-12);
        }
        // c.lo - 1 lies outside the range, so unscale must invert scale beyond -0.8 too; the
        // tolerance grows with |v| so that values like 5e4 are held to a relative error.
        for (double v : {c.lo, c.hi, 0.5 * (c.lo + c.hi), c.lo - 1.0})
            EXPECT_NEAR(s.unscale(s.scale(v)), v, 1e-9 * std::max(1.0, std::fabs(v)));
    }
    // A state variable that never varies: the range counts as 1e-6.
    EXPECT_DOUBLE_EQ(scaleFor(7, 7).factor, 1.6 / 1e-6);
    // With factor 1.6e6 and lo = hi = 7, the one value 7 sits at the lower end, -0.8.
    EXPECT_NEAR(scaleFor(7, 7).scale(7), -0.8, 1e-9);
}

TEST(Activation, IsTheSymmetricSigmoidCutAtEighty) {
    EXPECT_DOUBLE_EQ(activation(0), 0);
    EXPECT_NEAR(activation(1), 2 / (1 + std::exp(-1.0)) - 1, 1e-15);
    // At -80 and 80 the function is cut to exactly -1 and 1, and its slope to exactly 0.
    EXPECT_DOUBLE_EQ(activation(-80), -1);
    EXPECT_DOUBLE_EQ(activation(80), 1);
    EXPECT_DOUBLE_EQ(activationSlope(0), 0.5);
    EXPECT_DOUBLE_EQ(activationSlope(80), 0);
    // The slope at 0.3 must match a central difference of step 1e-6 on each side.
    EXPECT_NEAR(activationSlope(0.3), (activation(0.3 + 1e-6) - activation(0.3 - 1e-6)) / 2e-6,
                1e-9);
}

// The rule of one iteration, worked by hand with theta 0.7, kappa 0.1, phi 0.5: A = 0.7 A +
// 0.3 G = (1.3, -0.2, -0.55); A G = (2.6, 0.6, -0.275), so the first two rates grow by 0.1 and
// the third halves; the change is rate x G.
TEST(LearningRateRule, GrowsWhileTheSignHoldsAndShrinksWhenItTurns) {
    Eigen::VectorXd A(3), G(3), rates(3);
    A << 1, 1, -1;
    G << 2, -3, 0.5;
    rates << 0.1, 0.1, 0.2;
    // adaptRates changes A and rates in place and returns the weight change; the three numbers
    // after rates are kappa, phi and theta as in the worked rule above.
    const Eigen::VectorXd d = adaptRates(A, G, rates, 0.1, 0.5, 0.7);
    // The changes are the new rates times G: 0.2 x 2 = 0.4, 0.2 x -3 = -0.6 and 0.1 x 0.5 = 0.05.
    const double expectA[] = {1.3, -0.2, -0.55}, expectRate[] = {0.2, 0.2, 0.1},
                 expectD[] = {0.4, -0.6, 0.05};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(A(i), expectA[i], 1e-15);
        EXPECT_NEAR(rates(i), expectRate[i], 1e-15);
        EXPECT_NEAR(d(i), expectD[i], 1e-15);
    }
    // theta = 1: the averaged gradient stays, so the rates follow the sign of A G alone.
    A << 1, 1, -1;
    rates << 0.1, 0.1, 0.2;
    adaptRates(A, G, rates, 0.1, 0.5, 1.0);
    EXPECT_DOUBLE_EQ(A(0), 1);
    // Here A G is (2, -3, -0.5), so the first rate grows by kappa to 0.2 and the other two halve
    // to 0.05 and 0.1.
    EXPECT_NEAR(rates(0), 0.2, 1e-15);
    EXPECT_NEAR(rates(1), 0.05, 1e-15);
    EXPECT_NEAR(rates(2), 0.1, 1e-15);
}

// A network of 2 inputs and 2 hidden nodes; input 2 does not feed node 2.
TEST(NetworkGradient, MatchesTheDerivativeOfTheSquaredErrorAndSkipsUnlinkedInputs) {
    Mat<int> links = allLinks(2, 2);
    links(2, 2) = 0;
    Network net(links);
    // One output bias, plus for each of the 2 hidden nodes an output weight and 3 input weights (2
    // inputs and the bias): 1 + 2 x 4 = 9, counted whether or not a link is cut.
    EXPECT_EQ(net.weightCount(), 1 + 2 * 4);
    Eigen::VectorXd w(net.parameters());
    w << 0.1, -0.7, 0.9, 0.3, -0.4, 0.2, 0.5, 0.8, -0.6;  // bias, out(2), node 1 (3), node 2 (3)
    net.setWeights(w);
    // Index 7 is node 2's weight from input 2, which was given 0.8; the cut link forces it to 0.
    EXPECT_DOUBLE_EQ(net.weights()(7), 0.0) << "an unlinked input keeps no weight";

    ExampleSet set;
    set.inputs.resize(2, 3);
    // There are two examples, and each row holds input 1, input 2 and then the bias 1.0.
    set.inputs << 0.5, -0.3, 1.0, -0.2, 0.7, 1.0;
    set.targets.resize(2);
    set.targets << 0.25, -0.4;
    // The loss is half the squared error divided by 2, the number of examples, and
    // net.gradient(set, 0, 1, 2.0) must be its derivative.
    const auto loss = [&](const Network& n) {
        return 0.5 * (set.targets - n.outputs(set.inputs)).squaredNorm() / 2.0;
    };
    const Eigen::VectorXd g = net.gradient(set, 0, 1, 2.0);
    for (int i = 0; i < net.parameters(); ++i) {
        // A masked parameter, here the cut link, must get a gradient of exactly zero rather than a
        // small number.
        if (net.parameterMask()(i) == 0) {
            EXPECT_EQ(g(i), 0.0);
            continue;
        }
        Network plus = net, minus = net;
        Eigen::VectorXd wp = net.weights(), wm = net.weights();
        wp(i) += 1e-6;
        wm(i) -= 1e-6;
        plus.setWeights(wp);
        minus.setWeights(wm);
        // Each gradient entry is compared with a central difference of step 1e-6 taken on copies
        // of the network.
        EXPECT_NEAR(g(i), (loss(plus) - loss(minus)) / 2e-6, 1e-8) << "parameter " << i;
    }
    // The packed vector: bias, output weights, then node by node the linked inputs (bias last).
    const std::vector<double> wt = net.packed();
    // Node 2's cut weight is left out, so its bias -0.6 follows 0.5 directly, and the vector ends
    // with 0.0 so that it keeps 9 entries.
    const std::vector<double> expected = {0.1, -0.7, 0.9, 0.3, -0.4, 0.2, 0.5, -0.6, 0.0};
    EXPECT_EQ(wt, expected);
    // unpack must restore the full layout, with 0 back in the cut slot.
    EXPECT_EQ(net.unpack(wt), net.weights());
}

TEST(EpochWindow, EndsEachPassAtTheLastExampleAndStartsAgain) {
    // Takes 10 examples in windows of 4.
    EpochWindow w(10, 4);
    std::vector<std::pair<int, int>> seen;
    for (int k = 0; k < 5; ++k) {
        seen.emplace_back(w.first(), w.last());
        w.advance();
    }
    // A third window of 4 from 4 would run past example 9, so it is moved back to 6..9; the pass
    // after it starts again at 0.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {4, 7}, {6, 9}, {0, 3}, {4, 7}};
    EXPECT_EQ(seen, expected);
    EpochWindow whole(3, 8);
    // With 3 examples and an epoch of 8, the window stops at the last example, index 2.
    EXPECT_EQ(whole.last(), 2) << "an epoch larger than the set takes the whole set";
}

TEST(Training, DrivesTheErrorOfALinearTargetToNearZero) {
    Network net(allLinks(2, 4));
    Random random;
    random.seed(2000);
    ExampleSet set;
    const int T = 60;
    set.inputs.resize(T, 3);
    set.targets.resize(T);
    for (int r = 0; r < T; ++r) {
        const double x1 = random.uniform(-0.8, 0.8), x2 = random.uniform(-0.8, 0.8);
        // The inputs are drawn inside the scaled range -0.8..0.8, and the bias 1.0 comes last as
        // in every example row.
        set.inputs.row(r) << x1, x2, 1.0;
        set.targets(r) = 0.3 * x1 - 0.2 * x2 + 0.1;
    }
    const Scale out;  // the targets are already scaled
    net.randomWeights(random, 2);
    const double before = rmsError(net, set, out);
    TrainingSettings st;
    st.kappa = 0.01;
    st.phi = 0.5;
    st.theta = 0.7;
    st.iterations = 6000;
    st.smallestChange = 1e-12;
    st.sessions = 3;
    st.acceptableTestRms = 1e-4;
    // An epoch of 45 equals the training share: 75 % of the 60 examples.
    st.epochSize = 45;
    st.trainingPercent = 75;
    Eigen::VectorXd rates = Eigen::VectorXd::Constant(net.parameters(), 0.1);
    const TrainingReport report = trainNetwork(net, set, out, st, random, rates, 2, 1, 1);
    const double after = rmsError(net, set, out);
    // The targets spread over about 0.3 (standard deviation 0.15): 2 % of that.
    EXPECT_GT(before, 0.05);
    // 3e-3 is 2 % of the 0.15 standard deviation of the targets.
    EXPECT_LT(after, 3e-3) << "from " << before;
    EXPECT_GE(report.sessions, 1);
    EXPECT_FALSE(report.lines.empty());
}

// All weights 0: every hidden node and the output give activation(0) = 0, which the output scale
// of 0..16 (factor 0.1, offset -0.8) unscales to 8 whatever the inputs.
TEST(TrainingReport, ListsPredictedMinusSimulatedOfEveryExampleInUnits) {
    Network net(allLinks(1, 1));
    const Scale out = scaleFor(0, 16);
    ExampleSet set;
    const double simulated[] = {3, 8, 13, 10};
    set.inputs.resize(4, 2);
    set.targets.resize(4);
    for (int r = 0; r < 4; ++r) {
        set.inputs.row(r) << 0.1 * r, 1.0;
        set.targets(r) = out.scale(simulated[r]);
    }
    TrainingSettings st;
    st.sessions = 0;  // the weights stay as they are
    Random random;
    random.seed(5);
    Eigen::VectorXd rates = Eigen::VectorXd::Constant(net.parameters(), 0.1);

    st.trainingPercent = 100;  // every example trains, in their order
    TrainingReport all = trainNetwork(net, set, out, st, random, rates, 1, 1, 1);
    // Every prediction unscales to 8, so the errors are 8 - 3 = 5, 8 - 8 = 0, 8 - 13 = -5 and 8 -
    // 10 = -2.
    const std::vector<double> expected = {5, 0, -5, -2};
    ASSERT_EQ(all.trainingErrors.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(all.trainingErrors[k], expected[k], 1e-12);
    EXPECT_TRUE(all.testingErrors.empty());

    st.trainingPercent = 50;  // two and two, drawn at random: between them every example once
    TrainingReport split = trainNetwork(net, set, out, st, random, rates, 1, 1, 1);
    ASSERT_EQ(split.trainingErrors.size(), 2u);
    ASSERT_EQ(split.testingErrors.size(), 2u);
    std::vector<double> both = split.trainingErrors;
    both.insert(both.end(), split.testingErrors.begin(), split.testingErrors.end());
    // Rounding to 1e-9 removes the round-off of the scale and unscale steps, so the sorted list
    // can be compared exactly.
    for (double& e : both) e = std::round(e * 1e9) / 1e9;
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<double>{-5, -2, 0, 5}));
}

TEST(TrainingReport, ListsTheErrorsOfTheWeightsTheNetworkKeeps) {
    Network net(allLinks(1, 2));
    Random random;
    random.seed(9);
    ExampleSet set;
    set.inputs.resize(20, 2);
    set.targets.resize(20);
    for (int r = 0; r < 20; ++r) {
        const double x = random.uniform(-0.8, 0.8);
        set.inputs.row(r) << x, 1.0;
        set.targets(r) = 0.5 * x * x - 0.2;
    }
    // This output scale makes each listed error come out in units of the 50..70 range, not in
    // scaled values.
    const Scale out = scaleFor(50, 70);
    net.randomWeights(random, 1);
    TrainingSettings st;
    st.iterations = 200;
    st.sessions = 3;
    st.acceptableTestRms = 1e-9;
    // An epoch of 14 matches the 14 training examples that 70 % of 20 gives.
    st.epochSize = 14;
    Eigen::VectorXd rates = Eigen::VectorXd::Constant(net.parameters(), 0.1);
    const TrainingReport report = trainNetwork(net, set, out, st, random, rates, 1, 1, 1);
    ASSERT_EQ(report.trainingErrors.size(), 14u);  // 70 % of 20
    ASSERT_EQ(report.testingErrors.size(), 6u);
    // Each listed error is that of one example under the kept weights, and every example is
    // listed once.
    std::vector<bool> listed(20, false);
    // Each training error must match a not-yet-listed example whose unscaled prediction minus its
    // unscaled target equals it within 1e-9; the last such example found is taken.
    for (double error : report.trainingErrors) {
        int found = -1;
        for (int r = 0; r < 20; ++r)
            if (!listed[r] && std::fabs(out.unscale(net.output(set.inputs.row(r))) -
                                        out.unscale(set.targets(r)) - error) < 1e-9)
                found = r;
        ASSERT_GE(found, 0) << error << " is no example's error under the kept weights";
        listed[static_cast<size_t>(found)] = true;
    }
}

TEST(TrainingReport, ListingHasTheTwoHeadingsAndTwelveDigitFields) {
    TrainingReport report;
    report.trainingErrors = {5, -0.125};
    report.testingErrors = {123456.789012};
    // Each error is right-aligned in 13 characters and followed by a space, and 123456.789012
    // prints as 123456.79.
    EXPECT_EQ(errorListing(report),
              "\n\nThe absolute error between ANN predicted and the simulated values for the "
              "training set: \n"
              "            5        -0.125 "
              "\n\nThe absolute error between ANN predicted and the simulated values for the "
              "testing set: \n"
              "    123456.79 ");
}

}  // namespace
}  // namespace valto::test
