// The advanced option of AutoGA-TS: a schedule of the tabu settings over the generations of an
// OP2 run, and re-tuning when the best strategy stagnates.
#include <algorithm>
#include <cmath>

#include "heuristics/ga_settings.h"
#include "heuristics/ts_settings.h"

namespace valto {

namespace {

void restoreSavedActivation(TabuSettings& ts, int generations) {
    if (ts.savedActivation == 0) return;
    ts.activation = ts.savedActivation;
    if (ts.activation < 0) ts.startGeneration = tabuStartGeneration(ts.activation, generations);
}

void lower(double& value, double to) {
    if (to < value) value = to;
}

}  // namespace

// For AutoGA-TS 1 or 2 with the advanced option, sets the tabu settings at the start of the run,
// then each later generation tightens them as r moves through fractions of G. Entered values
// override the schedule every time.
void advancedSchedule(TabuSettings& ts, GaSettings& ga, int r, const AdvancedRun& run) {
    // P8 turns the mean range B into a closeness rate and the smallest range s into a smallest
    // meaningful pumping rate.
    const double B = run.B, s = run.smallestRange, P8 = ts.P[8];
    const double G = run.generations;
    if (r == 1) {
        if (ts.autoGaTs == 1) {
            // The preset fields are, in order: elites NELITE - 2, activation -0.33, crossover 0,
            // mutation 0.04, W 25, and the six TSFAC fractions.
            setTabu(ts, ga.NELITE,
                    {ga.NELITE - 2, -0.33, 0, 0.04, 25, 0.001, 0.15, 0.1, 1.0, 0.01, 0.3},
                    run.generations);
            // This runs after setTabu so that an entered activation replaces the preset's. Its
            // start generation is computed again from G.
            restoreSavedActivation(ts, run.generations);
            if (ts.enteredTSFAC6 > 0) ts.TSFAC6 = ts.enteredTSFAC6;
            ga.elitesOnly = 0;
            // The entered step limit of the best parents goes back into its own field.
            if (ts.enteredTSFAC2 > 0) ts.TSFAC2 = ts.enteredTSFAC2;
            // Scaling comes after the entered TSFAC2 and TSFAC6 go back in, so they become rates
            // together with the preset's fractions.
            scaleTolerances(ts, run.operation, run.NWB, run.NDB, B, run.D);
            ts.TSFAC5 = 0;
            ts.MMRP = P8 * s;
        } else if (ts.autoGaTs == 2) {
            setTabu(ts, ga.NELITE,
                    {ga.NELITE - 2, -0.75, 0, 0.04, 25, 0.01, 0.15, 0.1, 1.0, 0.01, 0.2},
                    run.generations);
            restoreSavedActivation(ts, run.generations);
            scaleTolerances(ts, run.operation, run.NWB, run.NDB, B, run.D);
            // For AutoGA-TS 2 the scaled closeness of the best and of other parents is replaced by
            // P8 x B.
            ts.TSFAC5 = ts.TSFAC1 = P8 * B;
            ts.MMRP = P8 * s;
        }
        ga.sameParentProbability = 0.05;
        // A factor of 0 counts as not entered and gets 0.005.
        if (ts.minRelaxFactor == 0) ts.minRelaxFactor = 0.005;
        ts.softBoundFactor = ts.minRelaxFactor;
        ts.softBound = true;
        return;
    }
    // In the first fifth TSFAC5 is reset every generation, so a stagnation re-tune cannot shrink
    // it yet.
    if (r <= 0.2 * G) {
        ts.TSFAC5 = P8 * B;
        ts.MMRP = P8 * 0.6666 * s;
    } else {
        // Each step is about a third of the one before. For example, with G = 100 and r = 30, r is
        // past 25 but below 50, so the factor is 0.2222.
        double factor = 0.0246;
        if (r < 0.25 * G)
            factor = 0.6666;
        else if (r < 0.5 * G)
            factor = 0.2222;
        else if (r < 0.75 * G)
            factor = 0.07406;
        // lower only ever reduces a value, so a tighter value set earlier is kept.
        lower(ts.TSFAC5, P8 * factor * B);
        if (r >= 0.25 * G) lower(ts.TSFAC1, P8 * factor * B);
        ts.MMRP = P8 * factor * s;
        // An activation of 100 makes flip(1.0) decide every generation.
        if (r >= 0.75 * G) {
            // Every generation of the last quarter is a tabu generation.
            ts.activation = 100;
            ts.NTOP = ga.NELITE = 2;
        }
    }
    // enteredTSFAC5 is a fraction of B, while enteredMMRP is already a rate.
    if (ts.enteredTSFAC5 > 0) ts.TSFAC5 = ts.enteredTSFAC5 * B;
    if (ts.enteredMMRP > 0) ts.MMRP = ts.enteredMMRP;
}

std::string stagnationCheck(TabuSettings& ts, GaSettings& ga, int r, double REF, bool feasible,
                            int adjustmentGenerations, double B) {
    // Generation 1 sets the baseline and clears the counters. No adjustment is made.
    if (r == 1) {
        ts.lastBest = REF;
        ts.lastImprovement = ts.lastCheck = 1;
        ts.adjustments = 0;
        return "";
    }
    bool adjust = false;
    // The difference is cut to a whole number before the test. For example, 0.4 becomes 0 and
    // counts as no change.
    if (std::fabs(static_cast<long long>(ts.lastBest - REF)) > 0) {
        if (r - ts.lastImprovement >= ts.adjustmentWindow) {
            adjust = true;
            ts.lastImprovement = r;
        }
    } else if (r - ts.lastCheck >= ts.adjustmentWindow) {
        adjust = true;
        ts.lastCheck = r;
    }
    if (!adjust) return "";
    // The count grows with every adjustment point, even for AutoGA-TS 0 or 3, which return with no
    // change.
    const int n = ++ts.adjustments;
    if (ts.autoGaTs != 1 && ts.autoGaTs != 2) return "";
    const double Gp = adjustmentGenerations;
    // Elites are 10 % of POP, at least 2. POP 50 gives 5; POP 15 gives 1, which is raised to 2.
    const int h = std::max(2, static_cast<int>(0.1 * ga.POP));
    // This is how many early adjustments may re-tune: 2 when G' < 30, otherwise 4.
    const int e = adjustmentGenerations < 30 ? 2 : 4;
    const int Mx = ts.maxAdjustments;
    const double P1 = ts.P[1], P2 = ts.P[2], P5 = ts.P[5], P6 = ts.P[6], P7 = ts.P[7];
    const bool one = ts.autoGaTs == 1;
    // Each re-tune uses h elites, crossover 0, the factors 1 and 1 for TSFAC3 and TSFAC4, and P5
    // and P6 for TSFAC5 and TSFAC6.
    const auto rescale = [&](double activation, double mutation, double w, double f1, double f2) {
        rescaleTabu(ts, {h, activation, 0, mutation, w, f1, f2, 1, 1, P5, P6},
                    adjustmentGenerations, B);
    };
    // The run splits at a third and two thirds of G'. With G' = 90, r < 29.7 is the early phase.
    if (r < 0.33 * Gp) {
        if (feasible && n <= e) {
            if (one)
                rescale(-0.33, 0.04, 1, 1, 1);
            else
                rescale(-0.75, 0.04, 1, 1, P2);
            ga.sameParentProbability = 0.1;
        }
    } else if (r < 0.66 * Gp) {
        // For example, Mx = 10 and e = 4 give n < 4.5, so re-tunes happen here up to n = 4. At r
        // exactly half of G', neither branch runs.
        if (n < 0.75 * (Mx - e) && feasible) {
            if (n > 2) {
                if (r < 0.5 * Gp)
                    rescale(0.5, 0.04, 1, P1, P2);
                else if (r > 0.5 * Gp)
                    rescale(0.75, 0.04, 1, 1, P2);
            } else {
                rescale(-0.33, 0.04, 1, 1, 1);
            }
        }
    } else if (n > Mx) {
        return "\n###No more adjustments possible";
    } else {
        if (one)
            rescale(0.85, 0.04, P7, P1, P2);
        else
            rescale(-0.75, 0.02, P7, P2, P2);
        // The late re-tune also limits parents to elites and sets the same-parent probability back
        // to 0.05.
        ga.elitesOnly = 1;
        ga.sameParentProbability = 0.05;
    }
    return "";
}

}  // namespace valto
