/*
 * Runs a genetic algorithm whose evaluations come from the trained networks instead of the
 * simulation model. runSurrogateGa loads and sorts a seed population. In each generation it
 * selects pairs, then crosses, mutates, decodes, repairs and evaluates the children, merges the
 * previous generation into the worse places, and swaps the two populations held in SurrogateGa.
 * Every evaluation passes through an EvaluationMemo keyed on the exact bit pattern of the rates,
 * which is cleared at the start of each search and whenever it would pass its word bound. When
 * realization surrogates are present, the result is the mean over them.
 */
#include "ann/surrogate_ga.h"

#include <algorithm>
#include <cstring>

#include "ann/surrogate.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/stop_flag.h"
#include "heuristics/decision_vector.h"
#include "input/run_context.h"

namespace valto {

namespace {

// Bounds the memo at about 32 MB (8-byte words: an entry's rates and some 16 words of its own
// for the result, the key's allocation and the table); past that it starts afresh.
constexpr size_t kMemoWords = size_t{1} << 22;
// Worked: with 48 rates an entry counts as 64 words, so the memo is dropped when adding would
// reach 65,537 entries; it never holds more than 65,536.
constexpr size_t kMemoEntryWords = 16;

// Every evaluation of a search (always with the GA.DAT coefficient) goes through the memo.
void evaluate(const RunContext& s, const Surrogate& sur, EvaluationState& e, SurrogateGa& run,
              Individual& ind) {
    // A hit also copies the stored feasibility state into e, so the caller sees the same state as
    // after a fresh evaluation.
    if (const EvaluationMemo::Result* known = run.memo.find(ind.x)) {
        ind.objective = known->objective;
        ind.feasible = known->feasible;
        e.feasibility = known->feasibility;
    } else {
        const Evaluation v = evaluateOnAllNetworks(s, run, sur, e, ind, run.ga.C);
        ind.objective = v.penalized;
        ind.feasible = v.feasibility == kFeasible ? 1 : 0;
        // The whole memo is dropped, not trimmed, once adding this entry would pass the bound.
        if ((run.memo.size() + 1) * (ind.x.size() + kMemoEntryWords) > kMemoWords) run.memo.clear();
        run.memo.remember(ind.x, {ind.objective, ind.feasible, e.feasibility});
    }
    // The fitness is taken against the reference of the moment (the seeds are evaluated before
    // it is set).
    const double f = (run.REF > 0 && ind.objective == 0) ? 0.000001 : ind.objective;
    ind.fitness = fitnessOf(run.REF, f);
}

// The previous generation's individuals take the places of worse ones of the new generation
// (rank against rank).
void merge(SurrogateGa& run, int generation) {
    std::vector<Individual>& current = run.newPop;
    const std::vector<Individual>& previous = run.oldPop;
    // A larger objective counts as worse, so the search minimises.
    const auto worseFirst = [](const Individual& a, const Individual& b) {
        return a.objective > b.objective;
    };
    std::stable_sort(current.begin(), current.end(), worseFirst);
    // The previous generation best first, as positions: it stays as it is (with an odd POP its
    // last individual is carried into the next generation unchanged).
    std::vector<size_t>& order = run.mergeOrder;
    order.resize(previous.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&previous](size_t a, size_t b) {
        return previous[a].objective < previous[b].objective;
    });
    // Worked: new objectives 9, 7, 5, 3 (worse first) and previous 2, 4, 6, 8 (best first) put 2
    // over 9 and 4 over 7, then stop because 6 > 5, leaving 2, 4, 5, 3. The loop stops at the
    // first rank where the previous individual is worse.
    for (size_t i = 0; i < current.size() && previous[order[i]].objective <= current[i].objective;
         ++i)
        current[i] = previous[order[i]];
    // Statistics run after the merge, so the fitness figures and the best record include the
    // carried-over individuals.
    statistics(current, run.REF, generation, run.stats, run.best);
}

void loadPopulation(RunContext& s, SurrogateGa& run, const Surrogate& sur, EvaluationState& e,
                    const GaBounds& bounds, const std::vector<std::vector<double>>& seeds) {
    std::vector<Individual> candidates;
    for (const std::vector<double>& x : seeds) {
        Individual ind = makeIndividual(run.g);
        ind.x = x;
        // Each seed is clamped into the current bounds for every variable and period before
        // encoding, so seeds from a wider subspace still encode within the bounds.
        for (int j = 1; j <= run.g.NDV; ++j)
            for (int p = 1; p <= run.g.NPER; ++p)
                ind.value(run.g, j, p) =
                    std::clamp(ind.value(run.g, j, p), bounds.lower(j, p), bounds.upper(j, p));
        encode(run.g, bounds, ind);
        evaluate(s, sur, e, run, ind);
        candidates.push_back(std::move(ind));
    }
    if (candidates.empty())
        stopWith("There is no strategy to start the genetic algorithm from.", -1);
    // Ascending objective puts the best seed first; the stable sort keeps the seed order among
    // ties.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Individual& a, const Individual& b) { return a.objective < b.objective; });
    const int pop = run.ga.POP;
    // With more seeds than POP the worst are dropped; with fewer, the remaining places are filled
    // below.
    const int loaded = std::min<int>(pop, static_cast<int>(candidates.size()));
    run.oldPop.assign(static_cast<size_t>(pop), makeIndividual(run.g));
    for (int k = 0; k < loaded; ++k)
        run.oldPop[static_cast<size_t>(k)] = candidates[static_cast<size_t>(k)];
    for (int k = loaded; k < pop; ++k) {
        // drawn is spread over 0..loaded-1. A next() equal to kMax would give loaded, hence the
        // clamp.
        int drawn = static_cast<int>(static_cast<double>(s.random.next()) * loaded / Random::kMax);
        run.oldPop[static_cast<size_t>(k)] =
            run.oldPop[static_cast<size_t>(std::min(drawn, loaded - 1))];
    }
    // The best seed's objective becomes the reference, and every individual is evaluated again so
    // its fitness is taken against it. Those objectives come from the memo, which holds every
    // seed.
    run.REF = run.oldPop[0].objective;
    for (Individual& ind : run.oldPop) evaluate(s, sur, e, run, ind);
    run.newPop = run.oldPop;
    // The best record starts from the best seed, with fitness 1 at generation 0.
    run.best = GaBest{};
    run.best.objective = run.REF;
    run.best.fitness = 1.0;
    run.best.generation = 0;
    run.best.feasible = run.oldPop[0].feasible;
    run.best.chrom = run.oldPop[0].chrom;
    run.best.x = run.oldPop[0].x;
    statistics(run.oldPop, run.REF, 0, run.stats, run.best);
}

}  // namespace

// Keys are compared bit by bit (see SameBits), so 0.0 and -0.0 are different keys. The hash reads
// the same bits, which keeps the two consistent, and the xor-shift after each multiply folds high
// bits into low ones.
size_t EvaluationMemo::Bits::operator()(const std::vector<double>& x) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the words of the rates
    for (double v : x) {
        uint64_t word;
        std::memcpy(&word, &v, sizeof word);
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

bool EvaluationMemo::SameBits::operator()(const std::vector<double>& a,
                                          const std::vector<double>& b) const {
    // Empty vectors compare equal without calling memcmp on their possibly null data.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

const EvaluationMemo::Result* EvaluationMemo::find(const std::vector<double>& x) const {
    const auto it = results_.find(x);
    return it == results_.end() ? nullptr : &it->second;
}

void EvaluationMemo::remember(const std::vector<double>& x, const Result& r) {
    // emplace leaves an existing entry for the same rates unchanged.
    results_.emplace(x, r);
}

Evaluation evaluateOnNetworks(const RunContext& s, const Surrogate& sur, EvaluationState& e,
                              const Individual& ind, double c) {
    const StirLayout& l = sur.layout();
    // One row per thread, refilled for every child: its state variables are the networks'.
    thread_local std::vector<double> row;
    // Every value is zeroed first, so state variables that no network predicts stay 0.
    row.assign(static_cast<size_t>(l.valuesPerRow()), 0.0);
    const size_t perPeriod = static_cast<size_t>(l.valuesPerPeriod());
    const int D = l.dvPerPeriod();
    const int nper = s.problem.stimuli.NPER;
    // ind.x is variable-major, (d - 1) * NPER + p - 1, while the row is period-major. With D = 2
    // and 3 periods, decision 2 of period 3 moves from ind.x[5] to row[2 * perPeriod + 1].
    for (int p = 1; p <= l.nper; ++p)
        for (int d = 1; d <= D; ++d)
            row[static_cast<size_t>(p - 1) * perPeriod + static_cast<size_t>(d - 1)] =
                ind.x[static_cast<size_t>(d - 1) * static_cast<size_t>(nper) +
                      static_cast<size_t>(p - 1)];
    // predict is set on every call so that it points at this call's surrogate, which changes
    // across realizations. It captures sur by reference and must not be used after sur is gone.
    e.predict = [&sur](std::vector<double>& values) { sur.predict(values); };
    return evaluateStrategy(s.problem, e, row, ValueSource::Networks, c);
}

Evaluation evaluateOnAllNetworks(const RunContext& s, const SurrogateGa& run, const Surrogate& sur,
                                 EvaluationState& e, const Individual& ind, double c) {
    if (run.realizationNets.empty()) return evaluateOnNetworks(s, sur, e, ind, c);
    Evaluation mean;
    mean.feasibility = kFeasible;
    // Means are plain averages, e.g. objectives 10 and 14 over two realizations give 12. A
    // realization that is not feasible marks the mean with its own code, and the last such code
    // wins.
    const double n = static_cast<double>(run.realizationNets.size());
    for (const Surrogate* net : run.realizationNets) {
        const Evaluation v = evaluateOnNetworks(s, *net, e, ind, c);
        mean.objective += v.objective / n;
        mean.penalized += v.penalized / n;
        if (v.feasibility != kFeasible) mean.feasibility = v.feasibility;
        // resize keeps the sums so far and pads new places with 0.
        mean.objectiveValues.resize(v.objectiveValues.size(), 0.0);
        for (size_t i = 0; i < v.objectiveValues.size(); ++i)
            mean.objectiveValues[i] += v.objectiveValues[i] / n;
    }
    // e then holds the combined feasibility instead of that of the last realization.
    e.feasibility = mean.feasibility;
    return mean;
}

bool runSurrogateGa(RunContext& s, SurrogateGa& run, const Surrogate& sur, EvaluationState& e,
                    RepairCounters& repair, const SurrogateGaCall& call,
                    const std::vector<std::vector<double>>& seeds) {
    s.ui().setTitle("VALTO: Genetic Algorithm in Progress....");
    s.ui().setStatus(3, "");
    if (s.config.seedOption > 0) s.random.applySeedOption(s.config.seedOption);
    deleteFile(s.folders.work, "GA_strategy.$$$");
    const int G = run.ga.maxGenerations;
    const StimuliModel& st = s.problem.stimuli;
    const GaBounds bounds = rhsBounds(s);
    // The layout and the operator counters are built once per SurrogateGa and carried across
    // calls.
    if (!run.initialized) {
        run.g = makeGaLayout(st.NDV(), st.NPER, run.ga.L);
        run.counters = {};
        run.initialized = true;
    }
    run.memo.clear();  // the networks, scales or subspace may have changed since the last search
    loadPopulation(s, run, sur, e, bounds, seeds);
    // Both values are captured before the generations run, to decide the return value.
    const double startObjective = run.best.objective;
    const std::vector<double> startX = run.best.x;

    s.ui().setProgressRange(1, G + 1);
    s.ui().setProgressPosition(1);
    s.ui().setStatus(2, "");
    RepairSettings settings;
    settings.inSubset = s.inSubset;
    Individual c1 = makeIndividual(run.g), c2 = makeIndividual(run.g);
    File updates = File::open(joinPath(s.folders.work, kGaUpdates), "at");
    for (int gen = 1; gen <= G; ++gen) {
        checkStopRequest();
        s.ui().setProgressPosition(gen + 1);
        preselect(s.random, run.oldPop, run.stats.averageFitness, run.selection);
        const int pop = run.ga.POP;
        for (int i = 0; i < pop - 1; i += 2) {
            const int mate1 = select(s.random, run.selection);
            const int mate2 = select(s.random, run.selection);
            const Individual& p1 = run.oldPop[static_cast<size_t>(mate1)];
            const Individual& p2 = run.oldPop[static_cast<size_t>(mate2)];
            const int site = crossover(s.random, run.g, run.ga.crossoverProbability, p1, p2, c1, c2,
                                       run.counters);
            mutation(s.random, run.g, bounds, run.ga.mutationProbability, c1, run.counters);
            mutation(s.random, run.g, bounds, run.ga.mutationProbability, c2, run.counters);
            for (Individual* child : {&c1, &c2}) {
                // A decode beyond the bounds only logs a warning; repair follows.
                if (!decode(run.g, bounds, *child)) s.log.warning(kDecodeBeyondBounds);
                repairStrategy(s, repair, settings, run.g, bounds, *child, p1, p2,
                               RepairMode::Child);
                evaluate(s, sur, e, run, *child);
                child->xsite = site;
                child->parent1 = mate1 + 1;
                child->parent2 = mate2 + 1;
            }
            // The children are copied in because c1 and c2 are reused for the next pair.
            run.newPop[static_cast<size_t>(i)] = c1;
            run.newPop[static_cast<size_t>(i + 1)] = c2;
        }
        const double before = run.best.objective;
        // Statistics on the unmerged generation update the best record first; merge computes them
        // again on the merged one.
        statistics(run.newPop, run.REF, gen, run.stats, run.best);
        merge(run, gen);
        // After the swap, oldPop holds the merged generation that the next selection draws from.
        std::swap(run.oldPop, run.newPop);
        // A line is added to the updates file only in generations where the best objective
        // changed.
        if (run.best.objective != before && updates)
            updates.printf("\n %4d %20.6lf", gen, run.best.objective);
        s.ui().setStatus(1, s.inSubset
                                ? format("Generation %5d of %5d (cycle #%d of %d for Subset #%d)",
                                         gen + 1, G, call.cycle, call.cycles, call.subset)
                                : format("Generation %5d of %5d (cycle %d of %d)", gen + 1, G,
                                         call.cycle, call.cycles));
        s.ui().setStatus(2, format("(Fitness Values: min=%8.4lg, avg= %8.4lg, max=%8.4lg, best "
                                   "fitness=%8.4lg, best generation=%7.1d)",
                                   run.stats.minFitness, run.stats.averageFitness,
                                   run.stats.maxFitness, run.best.fitness, run.best.generation));
        s.ui().refresh();
    }
    s.log.flush();
    s.ui().setTitle("VALTO");
    s.ui().setProgressPosition(1);
    s.ui().refresh();
    // Returns true only when the best objective fell below the starting best and the rates differ
    // from the starting ones. A change at an equal objective returns false.
    return run.best.objective < startObjective && run.best.x != startX;
}

}  // namespace valto
