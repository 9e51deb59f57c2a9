#pragma once
// The rules of simulated annealing that involve no simulation: Metropolis acceptance against the
// reference cost, the statistics of a trial, the adaptation of the step sizes and the cooling
// schedules.
#include <vector>

#include "heuristics/ga_kernel.h"

namespace valto {

// Metropolis acceptance of a move with cost c against the reference cost R at temperature T:
// a move not above R is always accepted; a worse one when draw (uniform in 0 .. 1) is smaller
// than exp(-100 (c - R) / R / T).
bool metropolisAccepts(double c, double R, double T, double draw);

// What a trial leaves for the step adaptation, the cooling and the stopping rules.
struct TrialStatistics {
    double acceptanceRatio = 0;  // moves with a cost not above R, over the moves of the trial
    double deviation = 0;        // sample standard deviation of the trial's costs
};
TrialStatistics trialStatistics(const std::vector<double>& costs, int movesNotAboveR);

// The step of every decision variable (index j - 1) after a trial with acceptance ratio a: above
// 0.6 it grows, at most to FMAX of the range; below 0.4 it shrinks, at least to 0.02 of the
// range. The adjustment is made once for every stress period, with that period's bounds.
void adaptSteps(std::vector<double>& steps, const GaBounds& bounds, double a, double FMAX);

// The temperature of trial k + 1 after trial k at temperature T whose costs deviate by s:
// option 1 T / k; option 2 exp(-0.7 T / s) T, but at least 0.5 T.
double nextTemperature(int option, double T, int k, double s);

}  // namespace valto
