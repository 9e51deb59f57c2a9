/*
 * Simulates strategies and records the qualified ones. Each entry point builds a SimulationRequest
 * that points at the caller's rates and has the simulation run directly, through
 * SimulationBatches, or again in a given context. It then hands the outcome to recorded, which
 * reads a qualified strategy's STIR row from the archives and appends it to the STIR file. For
 * batches and reruns this reading and appending happens in the work context, not in the context
 * the simulation ran in.
 */
#include "strategies/one_simulation.h"

#include "formats/stir_file.h"
#include "input/run_context.h"
#include "parallel/simulation_batch.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

SimulationRequest requestFor(const BlockRates& rates, int n, int reportedAs) {
    SimulationRequest request;
    // Only the address is stored, so the rates must stay alive until the simulation has run.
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
    // An unqualified outcome comes back with an empty row, and nothing is appended to the STIR
    // file.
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

void runSimulations(SimulationBatches& batches, SimulationContext& work,
                    const std::vector<StrategyToSimulate>& strategies, const std::string& stirName,
                    const AnnounceSimulation& announce, const DeliverSimulated& deliver) {
    std::vector<SimulationRequest> requests;
    for (const StrategyToSimulate& t : strategies)
        requests.push_back(requestFor(*t.rates, t.number, t.reportedAs));
    batches.simulate(requests, announce,
                     [&](size_t i, SimulationContext& sim, const SimulationOutcome& outcome) {
                         // Recorded in work, where the batch leaves the archives, while sim is
                         // passed on so deliver can still read the model outputs there.
                         deliver(i, sim, recorded(work, outcome, strategies[i].number, stirName));
                     });
}

std::vector<SimulatedStrategy> runSimulations(SimulationBatches& batches, SimulationContext& work,
                                              const std::vector<StrategyToSimulate>& strategies,
                                              const std::string& stirName) {
    std::vector<SimulatedStrategy> results;
    // There is no announcement, and results are gathered in the order deliver is called.
    runSimulations(
        batches, work, strategies, stirName, [](size_t) {},
        [&](size_t, SimulationContext&, const SimulatedStrategy& one) { results.push_back(one); });
    return results;
}

SimulatedStrategy runOneSimulationAgain(SimulationBatches& batches, SimulationContext& sim,
                                        SimulationContext& work, const StrategyToSimulate& strategy,
                                        const std::string& stirName) {
    const SimulationOutcome outcome = batches.simulateAgain(
        sim, requestFor(*strategy.rates, strategy.number, strategy.reportedAs));
    return recorded(work, outcome, strategy.number, stirName);
}

}  // namespace valto
