#include "strategies/one_simulation.h"

#include "formats/stir_file.h"
#include "input/run_context.h"
#include "parallel/simulation_batch.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

SimulationRequest requestFor(const BlockRates& rates, int n, int reportedAs) {
    SimulationRequest request;
    request.rates = &rates;
    request.number = n;
    request.reportedAs = reportedAs;
    return request;
}

// The row of a qualified simulation n, read from its archives in sim's folder and appended to
// stirName there.
SimulatedStrategy recorded(SimulationContext& sim, const SimulationOutcome& outcome, int n,
                           const std::string& stirName) {
    SimulatedStrategy result;
    result.outcome = outcome;
    if (!outcome.qualified()) return result;
    result.row = simulatedRow(sim, stirLayout(sim.run.problem), n);
    appendBatchRow(sim, stirName, n, result.row);
    return result;
}

}  // namespace

SimulatedStrategy runOneSimulation(SimulationContext& sim, const BlockRates& rates, int n,
                                   const std::string& stirName, int reportedAs) {
    return recorded(sim, simulateStrategy(sim, requestFor(rates, n, reportedAs)), n, stirName);
}

std::vector<SimulatedStrategy> runSimulations(SimulationBatches& batches, SimulationContext& work,
                                              const std::vector<StrategyToSimulate>& strategies,
                                              const std::string& stirName) {
    std::vector<SimulationRequest> requests;
    for (const StrategyToSimulate& t : strategies)
        requests.push_back(requestFor(*t.rates, t.number, t.reportedAs));
    std::vector<SimulatedStrategy> results;
    batches.simulate(
        requests, [](size_t) {},
        [&](size_t i, SimulationContext&, const SimulationOutcome& outcome) {
            results.push_back(recorded(work, outcome, strategies[i].number, stirName));
        });
    return results;
}

}  // namespace valto
