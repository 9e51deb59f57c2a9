/*
 * Pure rules of simulated annealing, called by the OP3 loop after each move and each trial; each
 * depends only on its arguments, and only adaptSteps changes one of them.
 */
#include "heuristics/sa_rules.h"

#include <cmath>

#include "heuristics/sa_settings.h"

namespace valto {

// A move 10% above R at T = 1 gives d / R = 0.1 and exp(-10), about 0.000045.
bool metropolisAccepts(double c, double R, double T, double draw) {
    const double d = c - R;
    if (d <= 0) return true;
    return draw < std::exp(-100.0 * d / R / T);
}

TrialStatistics trialStatistics(const std::vector<double>& costs, int movesNotAboveR) {
    TrialStatistics t;
    const size_t n = costs.size();
    // No costs leave both values at 0; a single cost leaves the deviation at 0.
    if (n == 0) return t;
    t.acceptanceRatio = static_cast<double>(movesNotAboveR) / static_cast<double>(n);
    if (n < 2) return t;
    double mean = 0;
    for (double c : costs) mean += c;
    mean /= static_cast<double>(n);
    double sum = 0;
    for (double c : costs) sum += (c - mean) * (c - mean);
    t.deviation = std::sqrt(sum / static_cast<double>(n - 1));
    return t;
}

void adaptSteps(std::vector<double>& steps, const GaBounds& bounds, double a, double FMAX) {
    for (size_t j = 1; j <= steps.size(); ++j) {
        double& step = steps[j - 1];
        for (int p = 1; p <= bounds.NPER; ++p) {
            const double range =
                bounds.upper(static_cast<int>(j), p) - bounds.lower(static_cast<int>(j), p);
            if (a > 0.6) {
                // The change compounds once per period, so with two periods a growing step is
                // multiplied twice.
                step *= 1.0 + kSaStepAdaptation * (a - 0.6) / 0.4;
                if (std::fabs(step) > std::fabs(range) * FMAX) step = range * FMAX;
            }
            if (a < 0.4) {
                step /= 1.0 + kSaStepAdaptation * (0.4 - a) / 0.4;
                if (std::fabs(range) * 0.02 > std::fabs(step)) step = range * 0.02;
            }
        }
    }
}

double nextTemperature(int option, double T, int k, double s) {
    if (option == 1) return T / k;
    // A deviation of 0 makes T / s infinite and f 0, so the temperature halves.
    const double f = std::exp(-kSaCoolingFactor * T / s);
    return f > 0.5 ? f * T : 0.5 * T;
}

}  // namespace valto
