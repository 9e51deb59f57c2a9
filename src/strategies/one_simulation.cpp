#include "strategies/one_simulation.h"

#include "formats/stir_file.h"
#include "input/run_context.h"
#include "strategies/stir_writer.h"

namespace valto {

SimulatedStrategy runOneSimulation(SimulationContext& sim, const BlockRates& rates, int n,
                                   const std::string& stirName, int reportedAs) {
    SimulatedStrategy result;
    SimulationRequest request;
    request.rates = &rates;
    request.number = n;
    request.reportedAs = reportedAs;
    result.outcome = simulateStrategy(sim, request);
    if (!result.outcome.qualified()) return result;
    result.row = simulatedRow(sim, stirLayout(sim.run.problem), n);
    appendBatchRow(sim, stirName, n, result.row);
    return result;
}

}  // namespace valto
