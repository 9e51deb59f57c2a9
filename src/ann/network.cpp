/*
 * Implements the network arithmetic and its training loop. Network keeps every weight in one
 * vector w_ with a parameter mask; setWeights multiplies by that mask so unlinked weights stay 0,
 * and output, outputs and gradient view the input-weight part as an (N+1) x H matrix mapped over
 * w_ without copying. trainNetwork splits the examples, runs sessions of windowed batch steps
 * whose per-weight rates adaptRates adjusts, keeps the weights that test best, and restarts from
 * random weights after repeated stagnation. EpochWindow chooses the consecutive training rows of
 * each step, and rmsError and predictionErrors measure errors in unscaled units through Scale.
 */
#include "ann/network.h"

#include <algorithm>
#include <cmath>

#include "core/format.h"

namespace valto {

// E.g. minimum 10, maximum 30: factor 0.08, offset -1.6, so 10 maps to -0.8 and 30 to 0.8; for a
// flat range such as 5..5, factor becomes 1.6e6 and 5 maps to -0.8.
Scale scaleFor(double minimum, double maximum) {
    double range = maximum - minimum;
    if (std::fabs(range) < 1e-6) range = 1e-6;
    Scale s;
    s.factor = 1.6 / range;
    s.offset = -0.8 - minimum * s.factor;
    return s;
}

// Equals tanh(x / 2), ranging over -1..1 with f(0) = 0; beyond ±80 the limits are returned without
// calling exp.
double activation(double x) {
    if (x <= -80) return -1.0;
    if (x >= 80) return 1.0;
    return 2.0 / (1.0 + std::exp(-x)) - 1.0;
}

// Equals (1 - f(x)^2) / 2, e.g. 0.5 at x = 0; it is 0 beyond ±80, so saturated nodes pass back no
// gradient.
double activationSlope(double x) {
    if (x <= -80 || x >= 80) return 0.0;
    const double e = std::exp(-x);
    return 2.0 * e / ((1.0 + e) * (1.0 + e));
}

namespace {

Eigen::ArrayXXd activate(const Eigen::ArrayXXd& x) {
    return x.unaryExpr([](double v) { return activation(v); });
}
Eigen::ArrayXXd slope(const Eigen::ArrayXXd& x) {
    return x.unaryExpr([](double v) { return activationSlope(v); });
}

}  // namespace

// N is the row bound minus one because the last row is the bias; that row is forced to 1 whatever
// links holds. E.g. N = 2, H = 3 gives 1 + 3 + 3 x 3 = 13 parameters, with the output bias and
// output weights always unmasked.
Network::Network(const Mat<int>& links)
    : N_(static_cast<int>(links.rowHi()) - 1), H_(static_cast<int>(links.colHi())) {
    mask_.resize(N_ + 1, H_);
    for (int i = 1; i <= N_ + 1; ++i)
        for (int h = 1; h <= H_; ++h)
            mask_(i - 1, h - 1) = (i == N_ + 1 || links(i, h) != 0) ? 1 : 0;
    parameterMask_ = Eigen::VectorXd::Ones(1 + H_ + (N_ + 1) * H_);
    for (int h = 0; h < H_; ++h)
        for (int i = 0; i <= N_; ++i) parameterMask_(1 + H_ + h * (N_ + 1) + i) = mask_(i, h);
    w_ = Eigen::VectorXd::Zero(parameterMask_.size());
}

// E.g. N = 2, H = 1 with input 2 unlinked: parameters [b, v1, w11, w21, wb1] pack to [b, v1, w11,
// wb1, 0], since masked weights take no element and the freed tail stays 0.
std::vector<double> Network::pack(const Eigen::VectorXd& p) const {
    std::vector<double> wt(static_cast<size_t>(weightCount()), 0.0);
    size_t k = 0;
    for (int j = 0; j < 1 + H_; ++j) wt[k++] = p(j);
    for (int h = 0; h < H_; ++h)
        for (int i = 0; i <= N_; ++i)
            if (mask_(i, h)) wt[k++] = p(1 + H_ + h * (N_ + 1) + i);
    return wt;
}

// Reads in the same order as pack; when wt is short, the remaining parameters stay 0, and extra
// values are ignored.
Eigen::VectorXd Network::unpack(const std::vector<double>& wt) const {
    Eigen::VectorXd p = Eigen::VectorXd::Zero(parameterMask_.size());
    size_t k = 0;
    for (int j = 0; j < 1 + H_ && k < wt.size(); ++j) p(j) = wt[k++];
    for (int h = 0; h < H_; ++h)
        for (int i = 0; i <= N_ && k < wt.size(); ++i)
            if (mask_(i, h)) p(1 + H_ + h * (N_ + 1) + i) = wt[k++];
    return p;
}

// D below 1 counts as 1; e.g. D = 4 draws each linked weight in -0.25..0.25, while unlinked
// weights stay 0 from setZero.
void Network::randomWeights(Random& random, int D) {
    w_.setZero();
    for (int h = 1; h <= H_; ++h) w_(h) = h % 2 == 1 ? -1.0 : 1.0;
    const double d = std::max(1, D);
    for (int h = 0; h < H_; ++h)
        for (int i = 0; i <= N_; ++i)
            if (mask_(i, h))
                w_(1 + H_ + h * (N_ + 1) + i) =
                    static_cast<double>(random.next()) / Random::kMax * (2.0 / d) - 1.0 / d;
}

double Network::output(const Eigen::Ref<const Eigen::RowVectorXd>& x) const {
    // One dot product per hidden node: a prediction makes no temporaries.
    const Eigen::Map<const Eigen::MatrixXd> in(w_.data() + 1 + H_, N_ + 1, H_);
    double sum = w_(0);
    for (int h = 0; h < H_; ++h) sum += w_(1 + h) * activation(x.dot(in.col(h).transpose()));
    return activation(sum);
}

// Each row of x is one example with N + 1 columns; x * in gives every hidden sum at once, one row
// per example.
Eigen::VectorXd Network::outputs(const Eigen::MatrixXd& x) const {
    const Eigen::Map<const Eigen::MatrixXd> in(w_.data() + 1 + H_, N_ + 1, H_);
    const Eigen::ArrayXXd y = activate((x * in).array());
    const Eigen::VectorXd sum = (y.matrix() * w_.segment(1, H_)).array() + w_(0);
    return activate(sum.array()).matrix();
}

// e is the output error times the output slope; the output bias gradient sums e, output weight h
// sums y_h e, and input weights take x^T delta. In trainNetwork the divisor is the epoch size; the
// lastExample gradient is masked but not divided.
Eigen::VectorXd Network::gradient(const ExampleSet& set, int first, int last, double divisor,
                                  Eigen::VectorXd* lastExample) const {
    const int n = last - first + 1;
    const auto x = set.inputs.middleRows(first, n);
    const auto t = set.targets.segment(first, n);
    const Eigen::Map<const Eigen::MatrixXd> in(w_.data() + 1 + H_, N_ + 1, H_);
    const Eigen::VectorXd out = w_.segment(1, H_);

    const Eigen::ArrayXXd hiddenSum = (x * in).array();
    const Eigen::ArrayXXd y = activate(hiddenSum);
    const Eigen::ArrayXd outputSum = (y.matrix() * out).array() + w_(0);
    const Eigen::ArrayXd e = (activate(outputSum) - t.array()) * slope(outputSum).col(0);
    // delta of hidden node h for example r: f'(net_h) e_r WTOUT_h
    const Eigen::ArrayXXd delta = slope(hiddenSum) * (e.matrix() * out.transpose()).array();

    Eigen::VectorXd g(w_.size());
    g(0) = e.sum();
    g.segment(1, H_) = y.matrix().transpose() * e.matrix();
    Eigen::Map<Eigen::MatrixXd>(g.data() + 1 + H_, N_ + 1, H_) = x.transpose() * delta.matrix();
    if (lastExample) {
        const int r = n - 1;
        Eigen::VectorXd one(w_.size());
        one(0) = e(r);
        one.segment(1, H_) = y.row(r).matrix().transpose() * e(r);
        Eigen::Map<Eigen::MatrixXd>(one.data() + 1 + H_, N_ + 1, H_) =
            x.row(r).transpose() * delta.row(r).matrix();
        *lastExample = one.cwiseProduct(parameterMask_);
    }
    return g.cwiseProduct(parameterMask_) / divisor;
}

Eigen::VectorXd adaptRates(Eigen::VectorXd& averaged, const Eigen::VectorXd& gradient,
                           Eigen::VectorXd& rates, double kappa, double phi, double theta) {
    averaged = theta * averaged + (1.0 - theta) * gradient;
    for (Eigen::Index i = 0; i < rates.size(); ++i)
        rates(i) = averaged(i) * gradient(i) > 0 ? rates(i) + kappa : rates(i) * phi;
    return rates.cwiseProduct(gradient);
}

// Dividing the scaled difference by factor gives unscaled units because the offset cancels; e.g.
// factor 0.08 turns 0.16 into 2. An empty set gives 0.
double rmsError(const Network& net, const ExampleSet& set, const Scale& out) {
    if (set.size() == 0) return 0.0;
    const Eigen::VectorXd diff = (set.targets - net.outputs(set.inputs)) / out.factor;
    return std::sqrt(0.5 / set.size() * diff.squaredNorm());
}

std::vector<double> predictionErrors(const Network& net, const ExampleSet& set, const Scale& out) {
    std::vector<double> errors;
    if (set.size() == 0) return errors;
    const Eigen::VectorXd predicted = net.outputs(set.inputs);
    for (Eigen::Index r = 0; r < predicted.size(); ++r)
        errors.push_back(out.unscale(predicted(r)) - out.unscale(set.targets(r)));
    return errors;
}

// The window size is clamped to 1..n (at least 1 when n is 0), and the first window is rows
// 0..e-1.
EpochWindow::EpochWindow(int examples, int size)
    : n_(examples), e_(std::clamp(size, 1, std::max(1, examples))), first_(0), last_(e_ - 1) {}

// E.g. n = 10, e = 4: 0-3, 4-7, then 6-9, because 8 + 4 reaches 10, then back to 0-3; every window
// keeps e rows, so the final one may overlap its predecessor.
void EpochWindow::advance() {
    // 0-based form of the windows first..last over examples 1..n.
    if (last_ + 1 < n_) {
        if (last_ + 1 + e_ >= n_) {
            first_ = n_ - e_;
            last_ = n_ - 1;
        } else {
            first_ = last_ + 1;
            last_ = last_ + e_;
        }
    } else {
        first_ = 0;
        last_ = e_ - 1;
    }
}

namespace {

// Draws `count` of the examples 1..T without replacement: r = floor(random / 32767 (T + 1)),
// clamped to 1..T, until `count` different ones are drawn.
std::vector<bool> drawTrainingExamples(Random& random, int T, int count) {
    // count must not exceed T, or no new example can be drawn; trainNetwork clamps it to 1..T.
    // Repeated draws are retried.
    std::vector<bool> drawn(static_cast<size_t>(T) + 1, false);
    for (int got = 0; got < count;) {
        int r = static_cast<int>(static_cast<double>(random.next()) / Random::kMax * (T + 1));
        r = std::clamp(r, 1, T);
        if (drawn[static_cast<size_t>(r)]) continue;
        drawn[static_cast<size_t>(r)] = true;
        ++got;
    }
    return drawn;
}

// Drawn examples form the training set and the rest the testing set, each keeping the original row
// order; count equal to T leaves the testing set empty.
void splitExamples(Random& random, const ExampleSet& all, int count, ExampleSet& train,
                   ExampleSet& test) {
    const int T = all.size();
    const std::vector<bool> drawn = drawTrainingExamples(random, T, count);
    std::vector<int> a, b;
    for (int r = 1; r <= T; ++r) (drawn[static_cast<size_t>(r)] ? a : b).push_back(r - 1);
    const auto take = [&](const std::vector<int>& rows, ExampleSet& set) {
        set.inputs.resize(static_cast<Eigen::Index>(rows.size()), all.inputs.cols());
        set.targets.resize(static_cast<Eigen::Index>(rows.size()));
        for (size_t k = 0; k < rows.size(); ++k) {
            set.inputs.row(static_cast<Eigen::Index>(k)) = all.inputs.row(rows[k]);
            set.targets(static_cast<Eigen::Index>(k)) = all.targets(rows[k]);
        }
    };
    take(a, train);
    take(b, test);
}

}  // namespace

TrainingReport trainNetwork(Network& net, const ExampleSet& examples, const Scale& out,
                            const TrainingSettings& st, Random& random, Eigen::VectorXd& rates,
                            int D, int kind, int location,
                            const std::function<void(int, int)>& progress) {
    TrainingReport report;
    const int T = examples.size();
    if (T == 0) return report;
    // E.g. T = 20 at 70 percent gives 14 training and 6 testing examples; truncation is clamped so
    // at least one example trains.
    const int count = std::clamp(static_cast<int>(T * st.trainingPercent / 100.0), 1, T);
    ExampleSet train, test;
    splitExamples(random, examples, count, train, test);
    // Without testing examples the training examples stand in for them.
    const auto testRms = [&](const Network& n) {
        return rmsError(n, test.size() > 0 ? test : train, out);
    };
    int epoch = std::clamp(st.epochSize, 1, train.size());

    Eigen::VectorXd best = net.weights();
    double bestLearn = rmsError(net, train, out);
    double adaptiveTest = testRms(net);
    int restarts = 10;
    int withoutImprovement = 0;
    for (int session = 1; session <= st.sessions && adaptiveTest > st.acceptableTestRms;
         ++session) {
        if (session > 1) {
            splitExamples(random, examples, count, train, test);
            epoch = std::clamp(epoch, 1, train.size());
        }
        ++report.sessions;
        EpochWindow window(train.size(), epoch);
        Eigen::VectorXd last;
        // The first step applies only the last example's undivided gradient, while the full window
        // gradient seeds the running average.
        Eigen::VectorXd averaged = net.gradient(train, window.first(), window.last(), epoch, &last);
        net.setWeights(net.weights() - rates.cwiseProduct(last));

        Eigen::VectorXd sessionBest = net.weights();
        double sessionLearn = bestLearn;
        double sessionTest = adaptiveTest;
        int bestIteration = 0;
        for (int t = 1; t <= st.iterations; ++t) {
            window.advance();
            const Eigen::VectorXd g = net.gradient(train, window.first(), window.last(), epoch);
            const Eigen::VectorXd change =
                adaptRates(averaged, g, rates, st.kappa, st.phi, st.theta);
            const double largest = change.size() ? change.cwiseAbs().maxCoeff() : 0.0;
            net.setWeights(net.weights() - change);
            const double learn = rmsError(net, train, out);
            // Weights are kept only if they lower the training RMS with a testing RMS at most 10
            // percent above the session best; e.g. at 0.02, tests up to 0.022 pass, and only a
            // strict drop is logged.
            if (learn < sessionLearn) {
                const double tested = testRms(net);
                if (tested <= 1.1 * sessionTest) {
                    sessionBest = net.weights();
                    sessionLearn = learn;
                    bestIteration = t;
                    if (tested < sessionTest) {
                        sessionTest = tested;
                        report.lines.push_back(
                            format("\n Iter %5d AdaptiveTestRMS updated to: %9.8g \n", t, tested));
                    }
                }
            }
            if (progress) progress(t, session);
            if (largest < st.smallestChange) break;
        }

        // Unless a restart follows, the next session continues from these final weights rather
        // than from the session best.
        const Eigen::VectorXd finalWeights = net.weights();
        net.setWeights(sessionBest);
        const double tested = testRms(net);
        const bool learnImproved = sessionLearn < bestLearn;
        // Across sessions, only a strict testing drop resets the stagnation count; weights that
        // improve learning and test within 10 percent are still kept as best.
        if (tested < adaptiveTest) {
            adaptiveTest = tested;
            withoutImprovement = 0;
            best = sessionBest;
        } else {
            if (learnImproved && tested < 1.1 * adaptiveTest) best = sessionBest;
            ++withoutImprovement;
        }
        if (learnImproved) bestLearn = sessionLearn;
        report.lines.push_back(format("\nANNTrain(%3d,%3d) tst=%9.4lf trn=%9.4lf iter=%5d", kind,
                                      location, tested, sessionLearn, bestIteration));
        // After four sessions in a row without testing improvement, with restarts left, session 0
        // becomes 1 through the loop increment, so no resplit happens. Weights are randomized and
        // bestLearn is made huge so any session improves it; rates, best and adaptiveTest carry
        // over.
        if (restarts == 0 || withoutImprovement < 4) {
            net.setWeights(finalWeights);
        } else {
            session = 0;
            withoutImprovement = 0;
            net.randomWeights(random, D);
            --restarts;
            bestLearn = 1e307;
        }
    }
    // The final RMS values and errors use the best weights on the last split made, not the split
    // that produced them.
    net.setWeights(best);
    report.learnRms = rmsError(net, train, out);
    report.testRms = testRms(net);
    report.trainingErrors = predictionErrors(net, train, out);
    report.testingErrors = predictionErrors(net, test, out);
    return report;
}

// Each error uses width 12 and 8 significant digits, the training list first, then the testing
// list.
std::string errorListing(const TrainingReport& report) {
    std::string text;
    const auto list = [&text](const char* set, const std::vector<double>& errors) {
        text += format(
            "\n\nThe absolute error between ANN predicted and the simulated values for the %s "
            "set: \n",
            set);
        for (double error : errors) text += format(" %12.8g ", error);
    };
    list("training", report.trainingErrors);
    list("testing", report.testingErrors);
    return text;
}

}  // namespace valto
