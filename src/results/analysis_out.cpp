// ANALYSIS.OUT: the analysis and Monte Carlo sections.
#include <cmath>
#include <string>

#include "core/folders.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "formats/stir_file.h"
#include "formats/sv_kinds.h"
#include "input/problem.h"
#include "input/run_context.h"
#include "results/report_text.h"
#include "results/reports.h"

namespace valto {

using namespace reporting;

namespace {

// ---- ANALYSIS.OUT ----

void comparisonRow(File& f, KindResults& r, int i, int t, bool withTime, bool accuracyTracking,
                   bool& violated) {
    // A row whose FLAG is not 1 prints stars in place of the optimization value and shows only the
    // simulated value, with no difference, bounds or ANN update. Values above 1e14 are printed in
    // E format so that they fit the 22-character field.
    const double opt = at(r.OBJ, i, t), sim = at(r.MARG, i, t);
    if (at(r.FLAG, i, t) != 1) {
        if (withTime) {
            if (sim > 1e14)
                f.printf("\n%4d%6d     ***************%22.3E", i, t, sim);
            else
                f.printf("\n%4d%6d     ***************%22.4lf", i, t, sim);
        } else {
            if (sim > 1e14)
                f.printf("\n%4d     ***************%22.3E", i, sim);
            else
                f.printf("\n%4d     ***************%22.4lf", i, sim);
        }
        return;
    }
    const double diff = opt - sim;
    double pct = 0;
    if (withTime) {
        // The percentage is taken only when the whole part of the simulated value is nonzero, so a
        // simulated 0.4 gives a percentage of 0.
        if (static_cast<long long>(sim) != 0) pct = diff / sim * 100;
        f.printf("\n%4d%6d%20.4lf%22.4lf%20.4lf%21.3lf", i, t, opt, sim, diff, pct);
    } else {
        // A simulated value of 0 gives a percentage difference of 0 instead of a division by 0.
        if (sim != 0) pct = diff / sim * 100;
        f.printf("\n%4d%20.4lf%22.4lf%20.4lf%21.3lf", i, opt, sim, diff, pct);
    }
    const double lo = at(r.LO, i, t), up = at(r.UP, i, t);
    // Written as a negated >= so that a NaN simulated value also counts as below its lower bound
    // and is reported.
    if (!(sim >= lo)) {
        f.printf("    L  %12.3lf", lo);
        violated = true;
    }
    if (sim > up) {
        f.printf("    U  %12.3lf", up);
        violated = true;
    }
    // ANN(i, t) is set to 0 when the difference exceeds 0.05 percent or 0.01, or when accuracy
    // tracking is off. For example, opt 10.0 and sim 10.004 give a difference of -0.004 and a
    // percentage of -0.04, so a tracked entry is kept.
    if (r.ANN.allocated() && i <= r.ANN.rowHi() && t <= r.ANN.colHi() &&
        (std::fabs(pct) > 0.05 || std::fabs(diff) > 0.01 || !accuracyTracking))
        r.ANN(i, t) = 0;
}

// A kind with no state variables writes nothing and returns false. Kinds below 10 have one row per
// stress period, the others one row each; the underline is 16 characters longer than the title.
// Returns whether any row broke a bound.
bool comparisonTable(File& f, ResultModel& m, int k) {
    KindResults& r = m.kinds[static_cast<size_t>(k)];
    if (r.count <= 0) return false;
    const SvKindText& text = kSvKindTexts[static_cast<size_t>(k)];
    const std::string title = text.analysisTitle;
    f.printf("\n\n\t\t%s\n\t", title.c_str());
    f.printf("%s", std::string(title.size() + 16, '=').c_str());
    const bool withTime = k < 10;
    if (withTime) {
        f.printf("\n\n              %s     %s                                ", text.analysisLabel,
                 text.analysisLabel);
        f.printf(
            "\n Loc  Time    in Optimization.\tin Simulation  Dif.  Perc. Dif. Violated "
            "Bound");
    } else {
        f.printf(
            "\n\n                 %s Calculated\t%s Calculated                            "
            "                   Violated",
            text.analysisLabel, text.analysisLabel);
        f.printf(
            "\n Loc               in Optimization\tin Simulation        Difference   "
            "Percentage Difference      Bound");
    }
    line(f, '_', 111);
    bool violated = false;
    for (int i = 1; i <= r.count; ++i)
        for (int t = 1; t <= (withTime ? m.nper : 1); ++t)
            comparisonRow(f, r, i, t, withTime, m.accuracyTracking, violated);
    line(f, '_', 111);
    return violated;
}

}  // namespace

// A deterministic run always writes realization 1 and replaces the file. A stochastic run deletes
// the file at realization 1 and appends each realization after it. The header is written only for
// realization 1.
bool writeAnalysisSection(ResultModel& m, const std::string& folder, int realization) {
    if (!m.stochastic) realization = 1;
    if (m.stochastic && realization == 1) deleteFile(folder, "ANALYSIS.OUT");
    File f = openOrStop(folder, "ANALYSIS.OUT", m.stochastic ? "at" : "wt");
    if (realization == 1) {
        f.printf("RUN Location: %s", m.dataFolder.c_str());
        f.printf("\n\n");
        f.printf("%s\n\n\t\t\tOptimal Strategy Analysis", kBanner);
        f.printf("\n\t%s\n", std::string(64, '_').c_str());
    }
    if (m.stochastic) {
        f.printf("\n");
        f.printf("\n\t\t%s", std::string(34, '*').c_str());
        f.printf("\n\t\t REALIZATION %d", realization);
        f.printf("\n\t\t%s", std::string(34, '*').c_str());
        f.printf("\n");
    }
    f.printf("\nObjective Value:\t%25.20G", m.objective);
    // The message follows the objective value on the same line.
    if (m.status == 11) f.printf("Objective Function Constraint Violated");
    bool violated = false;
    // The table is written before violated is tested, so every kind's table appears; with the
    // operands swapped, the tables after the first violation would be skipped.
    for (int k = 0; k < 15; ++k) violated = comparisonTable(f, m, k) || violated;
    if (violated)
        f.printf("\n\nWARNING: some bounds are violated. Examine above results for details\n\n");
    f.close();
    return violated;
}

namespace {

// ANAVG, ANVAR and ANFAIL hold sums over n simulations. With n = 4, sums of 20 and 110 give an
// average of 5 and a variance of 27.5 - 25 = 2.5, so a deviation of 1.581; one failure gives a
// reliability of 0.75. A variance up to 1e-6, including a slightly negative one from rounding, is
// shown as a deviation of 0.
void monteCarloTable(File& f, const ResultModel& m, const MonteCarloKind& acc, int k, int n) {
    const KindResults& r = m.kinds[static_cast<size_t>(k)];
    if (r.count <= 0) return;
    const SvKindText& text = kSvKindTexts[static_cast<size_t>(k)];
    const std::string title = text.monteCarloTitle;
    f.printf("\n\n\t\t%s\n\t", title.c_str());
    f.printf("%s", std::string(title.size() + 16, '=').c_str());
    f.printf("\n\n                 %s Calculated\t%s Calculated in Monte Carlo Simulation",
             text.monteCarloLabel, text.monteCarloLabel);
    const bool withTime = k < 14;
    if (withTime)
        f.printf(
            "\n Loc  Time        in Optimization\t     Minimum\t\tMaximum               "
            "Average\t   Standard Deviation\t    Reliability");
    else
        f.printf(
            "\n Loc              in Optimization\t     Minimum\t\tMaximum               "
            "Average\t   Standard Deviation\t    Reliability");
    line(f, '_', 135);
    for (int i = 1; i <= r.count; ++i)
        for (int t = 1; t <= (withTime ? m.nper : 1); ++t) {
            const double average = at(acc.ANAVG, i, t) / n;
            const double variance = at(acc.ANVAR, i, t) / n - average * average;
            const double deviation = variance > 1e-6 ? std::sqrt(variance) : 0.0;
            const double reliability = static_cast<double>(n - at(acc.ANFAIL, i, t)) / n;
            if (withTime)
                f.printf("\n%4d%6d", i, t);
            else
                f.printf("\n%4d", i);
            // Without a feasible optimization value, 20 stars keep the columns aligned.
            if (at(r.FLAG, i, t) == 1)
                f.printf("%20.4lf", at(r.OBJ, i, t));
            else
                f.printf("%s", std::string(20, '*').c_str());
            f.printf("%22.4lf%20.4lf%21.4lf%20.4lf%21.3lf", at(acc.ANMIN, i, t),
                     at(acc.ANMAX, i, t), average, deviation, reliability);
        }
    line(f, '_', 135);
}

}  // namespace

// Appends to the file at path and stops the run if it cannot be opened; the reliability line is
// written even when there were no simulations.
void appendMonteCarloSection(const ResultModel& m, const std::array<MonteCarloKind, 15>& kinds,
                             int simulations, double reliabilityPercent, const std::string& path) {
    File f = File::open(path, "at");
    if (!f) stopWith("Cannot open " + path + ".", 1);
    f.printf("\n\n\t\t Monte Carlo Analysis of Optimal Strategy");
    f.printf("\n\t%s\n", std::string(64, '_').c_str());
    // Without simulations there is nothing to average; the tables would divide by zero.
    if (simulations > 0)
        for (int k = 0; k < 15; ++k)
            monteCarloTable(f, m, kinds[static_cast<size_t>(k)], k, simulations);
    f.printf("\n\nEstimated Reliability = %15.3lg %% (based on %d simulations)", reliabilityPercent,
             simulations);
    f.close();
}

}  // namespace valto
