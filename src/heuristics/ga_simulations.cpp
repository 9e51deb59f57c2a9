// The genetic algorithm's simulations: the random strategies of generation 1 with their spares,
// a generation's children side by side, and a strategy under every realization when there are
// several.
#include <cstdlib>

#include "core/format.h"
#include "core/front_end.h"
#include "core/messages.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "heuristics/genetic_algorithm.h"
#include "heuristics/tabu.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/well_package.h"
#include "parallel/simulation_batch.h"
#include "strategies/campaign.h"
#include "strategies/one_simulation.h"
#include "strategies/random_strategies.h"

namespace valto {

namespace {

// The decision values of a strategy as its STIR row will hold them, period by period: the rates
// as the archives keep them (six decimals), from which the row is read.
std::vector<double> archivedDecisions(const BlockRates& rates, int nper) {
    const auto kept = [](double v) { return std::strtod(format("%.6lf", v).c_str(), nullptr); };
    std::vector<double> dv;
    for (int p = 1; p <= nper; ++p) {
        for (long b = rates.pumping.rowLo(); b <= rates.pumping.rowHi(); ++b)
            dv.push_back(kept(rates.pumping(b, p)));
        for (long b = rates.diversion.rowLo(); b <= rates.diversion.rowHi(); ++b)
            dv.push_back(kept(rates.diversion(b, p)));
    }
    return dv;
}

}  // namespace

void GeneticAlgorithm::simulateFailed(const SimulationOutcome& out) {
    if (out.result == SimulationResult::TransportUnqualified)
        s_.log.printf("\n !!! MT3DMS simulation did not meet the mass balance requirement.\n");
    else
        s_.log.printf("\n !!! MODFLOW simulation did not meet the volume balance requirement.\n");
}

// Simulation n of the strategy, recorded in STIR.$$$; with several realizations the strategy's
// base simulation is realization 1 and the others follow once it qualified.
SimulatedStrategy GeneticAlgorithm::simulateBase(const BlockRates& rates, int n, int reportedAs) {
    const RealizationHooks& mr = session_.realizations;
    if (mr.active()) mr.beforeBaseSimulation();
    SimulatedStrategy one = runOneSimulation(sim_, rates, n, kStirWorking, reportedAs);
    if (mr.active() && one.outcome.qualified()) mr.otherRealizations(n, rates);
    return one;
}

// The strategies side by side in the batches (under every realization when there are several),
// recorded in STIR.$$$.
void GeneticAlgorithm::simulateSideBySide(const std::vector<StrategyToSimulate>& strategies,
                                          const AnnounceSimulation& announce,
                                          const DeliverSimulated& deliver) {
    const RealizationHooks& mr = session_.realizations;
    if (mr.active())
        mr.simulateSideBySide(*batches_, sim_, strategies, kStirWorking, announce, deliver);
    else
        runSimulations(*batches_, sim_, strategies, kStirWorking, announce, deliver);
}

SimulatedStrategy GeneticAlgorithm::simulateAgain(SimulationContext& ranIn,
                                                  const StrategyToSimulate& strategy) {
    const RealizationHooks& mr = session_.realizations;
    if (mr.active()) return mr.simulateAgain(*batches_, ranIn, sim_, strategy, kStirWorking);
    return runOneSimulationAgain(*batches_, ranIn, sim_, strategy, kStirWorking);
}

// Strategies first .. first + count - 1 of the strategy table, each replaced by the next spare
// while its simulation is unqualified. Side by side, a spare is simulated at once in the folder
// where the strategy failed, so the spares are taken in the same order as one at a time.
void GeneticAlgorithm::simulateRandomStrategies(int first, int count, int generationSize) {
    const double allowed = count * (1.0 + s_.config.maxUnqualifiedPercent / 100.0);
    int used = count;
    const auto status = [&](int q) {
        s_.ui().setStatus(1, format("Simulation %3d of %3d", q - first + 1, count));
        s_.ui().setStatus(
            2, format("Simulation %3d of %3d of Generation%4d", q - first + 1, generationSize, 1));
        s_.ui().refresh();
    };
    // The next spare after an unqualified simulation of q.
    const auto nextSpare = [&](const SimulationOutcome& out) {
        simulateFailed(out);
        ++used;
        if (used > allowed || first + used - 1 > st_.strategyCapacity)
            stopWith(kUnqualifiedLimit, 0);
        return first + used - 1;
    };
    const auto done = [&](int q) {
        if (s_.problem.master.keepATF != 1) deleteArchives(s_.folders.work, q);
        // Feasibility is judged with the whole generation: a front end that wants it judges the
        // rows itself.
        reportedRows_ = q - first_ + 1;
        RunProgress p = progress(RunProgress::Unit::Simulation, 0);
        p.hasBest = false;
        p.feasibleCount = -1;
        s_.ui().progressUpdate(p);
    };
    if (batches_) {
        std::vector<BlockRates> rates;
        std::vector<StrategyToSimulate> strategies;
        for (int q = first; q < first + count; ++q) rates.push_back(ratesOf(s_, q));
        for (int q = first; q < first + count; ++q)
            strategies.push_back({&rates[static_cast<size_t>(q - first)], q, q});
        simulateSideBySide(
            strategies, [&](size_t i) { status(first + static_cast<int>(i)); },
            [&](size_t i, SimulationContext& ranIn, const SimulatedStrategy& result) {
                const int q = first + static_cast<int>(i);
                for (SimulatedStrategy one = result; !one.outcome.qualified();) {
                    const int source = nextSpare(one.outcome);
                    checkStopRequest();
                    status(q);
                    const BlockRates spare = ratesOf(s_, source);
                    one = simulateAgain(ranIn, {&spare, q, source});
                }
                done(q);
            });
        return;
    }
    for (int q = first; q < first + count; ++q) {
        int source = q;
        for (;;) {
            checkStopRequest();
            status(q);
            const BlockRates rates = ratesOf(s_, source);
            const SimulatedStrategy one = simulateBase(rates, q, source);
            if (one.outcome.qualified()) break;
            source = nextSpare(one.outcome);
        }
        done(q);
    }
}

// An unqualified child is made again; its number goes to the next child.
void GeneticAlgorithm::childUnqualified(int n, const SimulationOutcome& out) {
    simulateFailed(out);
    if (++unqualifiedChildren_ >= kGaUnqualifiedLimit) stopWith(kGaTooManyUnqualified, 0);
    deleteArchives(s_.folders.work, n);
}

// Batch mode: a child is screened against the recorded strategies and the children made before
// it as if those were recorded already, so that the generation is the one a run of one
// simulation at a time makes (as long as no child is unqualified).
void GeneticAlgorithm::screenLater(const BlockRates& rates) {
    if (!tabuRanking(ts_)) near_.add(archivedDecisions(rates, st_.NPER));
}

// The generation's children made first, then simulated side by side and recorded in child order.
// A child whose simulation is unqualified is made again (after all the others were made, so the
// generation differs from one made one simulation at a time) and simulated at once in the folder
// where it failed, under its number, before the next child is recorded: simulation numbers and
// row positions stay those of the children, and the result is the same for any number of jobs.
void GeneticAlgorithm::childrenSideBySide(int r, int firstOfGeneration, int children,
                                          File& objectives) {
    std::vector<Individual> batch;
    std::vector<BlockRates> rates;
    for (int k = 0; k < children; ++k) {
        batch.push_back(nextChild(r, k + 1 < children));
        rates.push_back(ratesOfIndividual(batch.back()));
        screenLater(rates.back());
    }
    std::vector<StrategyToSimulate> strategies;
    for (int k = 0; k < children; ++k)
        strategies.push_back({&rates[static_cast<size_t>(k)], firstOfGeneration + k, -1});
    simulateSideBySide(
        strategies,
        [&](size_t k) {
            const int position = static_cast<int>(k) + 1;
            childStatus(r, firstOfGeneration + position - 1, position);
        },
        [&](size_t k, SimulationContext& ranIn, const SimulatedStrategy& result) {
            const int n = firstOfGeneration + static_cast<int>(k);
            Individual& child = newPop_[k];
            child = batch[k];
            SimulatedStrategy one = result;
            while (!one.outcome.qualified()) {
                childUnqualified(n, one.outcome);
                child = nextChild(r, true);
                const BlockRates again = ratesOfIndividual(child);
                screenLater(again);
                childStatus(r, n, static_cast<int>(k) + 1);
                one = simulateAgain(ranIn, {&again, n, -1});
            }
            recordChild(r, n, child, one.row, objectives, ranIn);
        });
}

}  // namespace valto
