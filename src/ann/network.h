#pragma once
// One three-layer feed-forward network: inputs (the scaled decision variables and a bias input
// fixed at 1), one hidden layer and one output, activation f(x) = 2 / (1 + e^-x) - 1. Its
// weights are trained by batch back-propagation with one adaptive learning rate per weight
// (the delta-bar-delta rule: a rate grows by kappa while the averaged gradient keeps its sign
// and shrinks by the factor phi when it turns; theta averages the gradient).
//
// The parameters live in one vector: the output bias, the H output weights, then the input
// weights column by column (inputs 1..N+1 of hidden node 1, then of node 2, ...). An input that
// does not feed a node keeps a weight of 0 and a gradient of 0.
#include <Eigen/Dense>
#include <functional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/random.h"

namespace valto {

// value x factor + offset maps minimum..maximum onto -0.8..0.8.
struct Scale {
    double factor = 1.0;
    double offset = 0.0;
    double scale(double v) const { return v * factor + offset; }
    double unscale(double s) const { return (s - offset) / factor; }
};
// A range below 1e-6 counts as 1e-6.
Scale scaleFor(double minimum, double maximum);

double activation(double x);
double activationSlope(double x);

struct TrainingSettings {
    double kappa = 0.1, phi = 0.5, theta = 0.7;
    int iterations = 2000;         // per session
    double smallestChange = 1e-4;  // a session stops when the largest weight change is below it
    int sessions = 5;
    double acceptableTestRms = 0.005;
    int epochSize = 1;
    double trainingPercent = 70;
};

// Examples of one network: inputs (one row per example, the last column the bias input 1.0)
// and scaled targets.
struct ExampleSet {
    Eigen::MatrixXd inputs;
    Eigen::VectorXd targets;
    int size() const { return static_cast<int>(targets.size()); }
};

class Network {
  public:
    Network() = default;
    // links (1..N+1, 1..H); the bias input N + 1 always feeds every node.
    explicit Network(const Mat<int>& links);

    int inputs() const { return N_; }
    int hidden() const { return H_; }
    int parameters() const { return static_cast<int>(w_.size()); }
    // W = 1 + H (N + 2): the length of the weight vector of the weight files.
    int weightCount() const { return 1 + H_ * (N_ + 2); }
    bool linked(int input, int node) const { return mask_(input - 1, node - 1) != 0; }

    const Eigen::VectorXd& weights() const { return w_; }
    void setWeights(const Eigen::VectorXd& w) { w_ = w.cwiseProduct(parameterMask_); }

    // The weight vector of the weight files (W values; unlinked inputs take no element, the
    // tail is 0) and back.
    std::vector<double> pack(const Eigen::VectorXd& parameters) const;
    Eigen::VectorXd unpack(const std::vector<double>& wt) const;
    std::vector<double> packed() const { return pack(w_); }

    // Output bias 0; output weight -1 for odd, +1 for even nodes; every linked input weight
    // uniform in -1/D..1/D, drawn node by node in input order.
    void randomWeights(Random& random, int D);

    // Scaled output for one input row (N + 1 values, bias last).
    double output(const Eigen::Ref<const Eigen::RowVectorXd>& x) const;
    Eigen::VectorXd outputs(const Eigen::MatrixXd& x) const;

    // Gradient of 0.5 (y - t)^2 summed over examples first..last (0-based, inclusive),
    // divided by `divisor`; with `lastExample` also the gradient of the window's last example.
    Eigen::VectorXd gradient(const ExampleSet& set, int first, int last, double divisor,
                             Eigen::VectorXd* lastExample = nullptr) const;

    const Eigen::VectorXd& parameterMask() const { return parameterMask_; }

  private:
    int N_ = 0, H_ = 0;
    Eigen::MatrixXi mask_;           // (N+1) x H
    Eigen::VectorXd parameterMask_;  // 1 where a parameter exists
    Eigen::VectorXd w_;
};

// The adaptive learning-rate rule for one iteration: A = theta A + (1 - theta) G; a rate grows
// by kappa where A G > 0 and is multiplied by phi elsewhere. Returns the weight change
// d = rate x G (the momentum is 0).
Eigen::VectorXd adaptRates(Eigen::VectorXd& averaged, const Eigen::VectorXd& gradient,
                           Eigen::VectorXd& rates, double kappa, double phi, double theta);

// RMS of a set: sqrt(0.5 / n sum (t - y)^2) with t and y unscaled by the output scale.
double rmsError(const Network& net, const ExampleSet& set, const Scale& out);
// y - t of every example of a set, both unscaled by the output scale.
std::vector<double> predictionErrors(const Network& net, const ExampleSet& set, const Scale& out);

// The windows of examples a training step takes: E examples at a time, the last window of a
// pass ending at the last example, then from the start again.
class EpochWindow {
  public:
    EpochWindow(int examples, int size);
    int first() const { return first_; }
    int last() const { return last_; }
    void advance();

  private:
    int n_, e_, first_, last_;
};

// What one training reports for the run log.
struct TrainingReport {
    double learnRms = 0, testRms = 0;
    int sessions = 0;
    std::vector<std::string> lines;  // the session lines, in order
    // Predicted minus simulated value (unscaled) with the weights kept, for every example of
    // the last training set and of the last testing set, in the order of the examples.
    std::vector<double> trainingErrors, testingErrors;
};

// The run-log listing of a report's prediction errors: the training set, then the testing set.
std::string errorListing(const TrainingReport& report);

// Trains the network on the examples: the examples are split at random into a training and a
// testing set (anew before every session), sessions of back-propagation run while the testing
// RMS is above the acceptable value, and the weights that did best on the testing set are
// left in the network. `rates` holds one learning rate per parameter on entry and the adapted
// rates on return. `progress` is called every iteration with (iteration, session).
// The session lines name the network by kind and location.
TrainingReport trainNetwork(Network& net, const ExampleSet& examples, const Scale& out,
                            const TrainingSettings& settings, Random& random,
                            Eigen::VectorXd& rates, int D, int kind, int location,
                            const std::function<void(int, int)>& progress = {});

}  // namespace valto
