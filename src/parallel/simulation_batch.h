#pragma once
// Simulations side by side. A batch is a list of simulation requests (number, rates, archive
// variants); it is simulated N at a time, each in a worker folder of its own (or, with MPI, on
// a worker process), and the results are delivered in the order of the list, on the calling
// thread, each after its archives have been moved into the work folder. Only the simulators run
// side by side: the model input is written, the runs are judged, logged and archived by the
// engine's one thread, one simulation after the other, exactly as in a run of one simulation at
// a time, so that every file a run writes comes out the same for any N.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/run_services.h"
#include "models/simulation.h"

namespace valto {

class RemoteSimulators;

class SimulationBatches {
  public:
    // work: the operation's simulation context in the work folder. The number of workers comes
    // from the run (RunServices::jobs, or the MPI worker processes with RunServices::mpi); with
    // one, every simulation runs in the work folder itself, as it always has.
    // With dataViews each worker folder is a data folder of its own (makeWorkerFolder), for
    // requests that prepare model input of their own (SimulationRequest::prepareModel).
    explicit SimulationBatches(SimulationContext& work, bool dataViews = false);
    ~SimulationBatches();
    SimulationBatches(const SimulationBatches&) = delete;
    SimulationBatches& operator=(const SimulationBatches&) = delete;

    // How many simulations run at once.
    int width() const;

    // Called for request i, on this thread, in list order: announce before its result is
    // judged, deliver once it is judged and archived (its archives in the work folder). sim is
    // the context it ran in; deliver may simulate again there with simulateAgain.
    using Announce = std::function<void(size_t index)>;
    using Deliver =
        std::function<void(size_t index, SimulationContext& sim, const SimulationOutcome& outcome)>;
    void simulate(const std::vector<SimulationRequest>& requests, const Announce& announce,
                  const Deliver& deliver);

    // One more simulation in sim (a context handed to deliver), run at once; its archives end up
    // in the work folder.
    SimulationOutcome simulateAgain(SimulationContext& sim, const SimulationRequest& request);

  private:
    void judgeRound(const std::vector<SimulationRequest>& requests, size_t first, size_t folder,
                    std::vector<RecordedPrograms>& recorded, const Announce& announce,
                    const Deliver& deliver);
    size_t replayJournaled(const std::vector<SimulationRequest>& requests, const Announce& announce,
                           const Deliver& deliver);
    // Request i's worker folder when the lanes start at request `from`.
    size_t folderOf(size_t i, size_t from) const;
    using StartOnLane = std::function<void(size_t lane, size_t index)>;
    using TakeFromLane = std::function<RecordedPrograms(size_t lane, size_t index)>;
    void simulateInLanes(const std::vector<SimulationRequest>& requests, size_t from,
                         const Announce& announce, const Deliver& deliver, const StartOnLane& start,
                         const TakeFromLane& take);
    void simulateRemotely(const std::vector<SimulationRequest>& requests, size_t from,
                          const Announce& announce, const Deliver& deliver);
    void simulateLocally(const std::vector<SimulationRequest>& requests, size_t from,
                         const Announce& announce, const Deliver& deliver);
    // The simulators of one request in its worker folder (written already); their recorded runs.
    RecordedPrograms runOne(const SimulationRequest& request, SimulationContext& worker) const;

    SimulationContext& work_;
    // Sets of `width` worker folders take turns (two; three with MPI workers): the simulators
    // run in one set (or on the MPI workers from it) while the engine judges and records the
    // simulations before in another.
    size_t width_ = 1;
    size_t sets_ = 2;  // sets of `width` worker folders
    std::vector<std::unique_ptr<SimulationContext>> workers_;
    std::unique_ptr<RemoteSimulators> remote_;
    SimulationContext* lastWorker_ = nullptr;  // the worker folder of the last simulation judged
};

// What the simulators of a simulation are: the flow model program and its answer file, and
// whether the transport model follows a flow run that leaves it to run.
struct SimulatorStep {
    std::string program;
    std::string answers;  // the file on standard input, in the simulation's folder
};
SimulatorStep flowStep(const SimulationContext& c);
SimulatorStep transportStep();
// After the flow run `flow` in folder: whether the transport model runs next (as
// judgeAndArchive will decide when it takes the recorded runs).
bool transportFollows(const SimulationContext& c, const SimulationRequest& request,
                      const std::string& folder, const ProcessResult& flow);

}  // namespace valto
