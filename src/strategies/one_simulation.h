#pragma once
// One strategy simulated and recorded: what every optimizer, realization and worker does for a
// strategy, in the folder of its simulation context, touching no optimizer state.
#include <functional>
#include <string>
#include <vector>

#include "models/simulation.h"

namespace valto {

struct BlockRates;
class SimulationBatches;

struct SimulatedStrategy {
    SimulationOutcome outcome;
    std::vector<double> row;  // the STIR row (NPER x NV values) when the simulation qualified
};

// Simulates the rates as simulation n in the context's folder (model input, simulators, checks,
// archives). When the simulation qualifies, its STIR row is read from the archives and appended
// to stirName in the folder as a batch row. The archives stay: the caller deletes them
// (deleteArchives) unless the keep-ATF option is set, once it has taken what it needs.
// Messages name the simulation reportedAs (-1: n).
SimulatedStrategy runOneSimulation(SimulationContext& sim, const BlockRates& rates, int n,
                                   const std::string& stirName, int reportedAs = -1);

// One strategy of a batch: its rates (kept alive by the caller), its simulation number and the
// number its messages name (-1: number).
struct StrategyToSimulate {
    const BlockRates* rates = nullptr;
    int number = 0;
    int reportedAs = -1;
};

// runOneSimulation for a list of strategies, simulated side by side by batches (whose work
// context is `work`): announce(i) comes before simulation i is judged, deliver(i, sim, result)
// once it is judged, both on this thread and in list order. A qualified row is appended to
// stirName in the work folder before it is delivered, and the archives of every simulation are
// in the work folder by then. sim is the context the simulation ran in: its model outputs (well
// package, concentration files) stay there while deliver runs. With one job it is
// runOneSimulation strategy after strategy.
using AnnounceSimulation = std::function<void(size_t index)>;
using DeliverSimulated =
    std::function<void(size_t index, SimulationContext& sim, const SimulatedStrategy& result)>;
void runSimulations(SimulationBatches& batches, SimulationContext& work,
                    const std::vector<StrategyToSimulate>& strategies, const std::string& stirName,
                    const AnnounceSimulation& announce, const DeliverSimulated& deliver);

// The same, the results returned in list order.
std::vector<SimulatedStrategy> runSimulations(SimulationBatches& batches, SimulationContext& work,
                                              const std::vector<StrategyToSimulate>& strategies,
                                              const std::string& stirName);

// runOneSimulation at once in sim, a context handed to deliver (a worker folder or the work
// folder); the archives and the row go to the work folder as with runSimulations.
SimulatedStrategy runOneSimulationAgain(SimulationBatches& batches, SimulationContext& sim,
                                        SimulationContext& work, const StrategyToSimulate& strategy,
                                        const std::string& stirName);

}  // namespace valto
