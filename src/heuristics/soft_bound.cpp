/*
 * Sets up, tightens and applies the soft decision bound, all through one shared SoftDecisionBound.
 * setUpSoftBound resets it from the TS.DAT factor and the best strategy's objective without
 * penalties. softBoundAccepts builds a candidate's decision values and asks softDecisionBoundTest
 * whether the candidate may be simulated. softBoundRefused counts each refusal, lowers the
 * tolerance held in b.test and finally switches the bound off. Set-up must come before the other
 * two; until then on is false and every candidate is accepted.
 */
#include "heuristics/soft_bound.h"

#include <cmath>
#include <vector>

#include "core/format.h"
#include "formats/stir_file.h"
#include "heuristics/decision_vector.h"
#include "heuristics/ga_kernel.h"
#include "heuristics/ts_settings.h"
#include "input/run_context.h"
#include "models/simulation.h"
#include "models/user_variables.h"

namespace valto {

std::string setUpSoftBound(SoftDecisionBound& b, const TabuSettings& ts, bool objectivesAllow,
                           double pureObjective, int configuredTries) {
    // The count of refused candidates covers the whole run, so it survives the reset that clears
    // every other field.
    const long rejected = b.test.rejected;
    b = SoftDecisionBound{};
    b.test.rejected = rejected;
    if (!ts.softBound || !(ts.softBoundFactor > 0)) return "";
    if (!objectivesAllow)
        return "\nSoft decision bound: off, an objective of OBJECTIVES.DAT depends on simulated "
               "state variables";
    // For example, a factor of 0.005 and an objective of -2000 give a bound of 10, a smallest
    // bound of 0.05 and, with no configured tries, a tries limit of 200.
    const double bound = std::fabs(ts.softBoundFactor * pureObjective);
    // A bound of 0 would refuse nothing that a plain comparison with the best does not.
    if (!(bound > 0))
        return format(
            "\nSoft decision bound: off, the objective without penalties of the best "
            "strategy is %lg",
            pureObjective);
    b.on = true;
    b.start = bound;
    b.smallest = kSoftBoundSmallestFraction * bound;
    b.triesLimit = configuredTries > 0 ? configuredTries : kSoftBoundTriesInterval;
    b.test.tolerance = bound;
    return format(
        "\nSoft decision bound: %lg (MinRelaxFactor %lg x %lg, the objective without "
        "penalties of the best strategy); lowered by 10 percent after every %ld "
        "strategies it refuses, off at %lg",
        bound, ts.softBoundFactor, pureObjective, b.triesLimit, b.smallest);
}

std::string softBoundRefused(SoftDecisionBound& b) {
    // The tries count only moves while the bound is on, because the test returns before the
    // increment otherwise. Each lowering keeps 90 percent, so the tolerance falls to 0.5 percent
    // of its start after 51 lowerings (0.9^51 is about 0.0046). At a limit of 200 that takes 10200
    // refusals.
    if (!b.on || ++b.tries < b.triesLimit) return "";
    b.tries = 0;
    ++b.reductions;
    b.test.tolerance -= kSoftBoundReduction * b.test.tolerance;
    if (b.test.tolerance <= b.smallest) {
        b.on = false;
        return format(
            "\n-- %d strategies refused by the soft decision bound: the bound "
            "(%lg) has fallen to 0.5 percent of its start (%lg) and is switched off",
            b.test.rejected, b.test.tolerance, b.start);
    }
    return format(
        "\n-- %d strategies refused by the soft decision bound: the bound is lowered "
        "to %lg",
        b.test.rejected, b.test.tolerance);
}

bool softBoundAccepts(RunContext& s, SoftDecisionBound& b, EvaluationState& e, int operation,
                      SimulationContext& sim, const Individual& candidate, double bestObjective,
                      bool bestFeasible) {
    if (!b.on || !bestFeasible) return true;
    const StimuliModel& st = s.problem.stimuli;
    const StirLayout layout = stirLayout(s.problem);
    const int ndv = st.NDV();
    const std::vector<double> decisions = decisionsByPeriod(st, candidate);
    // Only the decision variables (and the user-defined values) enter an objective that allows
    // the bound; the other state variables stay 0.
    std::vector<double> values(static_cast<size_t>(layout.valuesPerRow()), 0.0);
    // The candidate's decisions lie period after period, at index (p - 1) x NDV + j - 1;
    // layout.index moves each one to the place the objective reads it from.
    for (int p = 1; p <= st.NPER; ++p)
        for (int j = 1; j <= ndv; ++j)
            values[layout.index(p, j)] = decisions[static_cast<size_t>((p - 1) * ndv + j - 1)];
    // This stays empty without user-defined variables. The lambda captures rates, sim, layout and
    // values by reference, so it is valid only during this call, which is where the test runs it.
    std::function<void()> userPrograms;
    BlockRates rates;
    if (s.problem.constraints.NUserDefinedVariable > 0) {
        rates = blockRatesOf(st, candidate);
        userPrograms = [&] {
            SimulationRequest request;
            request.rates = &rates;
            request.keepWellFile = false;
            writeStrategyInput(sim, request);
            softBoundValues(sim, layout, values);
        };
    }
    // The test compares against the best objective passed to this call, so it is stored just
    // before the test rather than at set-up.
    b.test.bestSoFar = bestObjective;
    if (softDecisionBoundTest(s.problem, e, operation, b.test, values, userPrograms)) return true;
    const std::string line = softBoundRefused(b);
    if (!line.empty()) s.log.printf("%s", line.c_str());
    return false;
}

}  // namespace valto
