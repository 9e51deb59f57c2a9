#include "parallel/simulation_batch.h"

#include <chrono>
#include <thread>

#include "core/folders.h"
#include "core/stop_flag.h"
#include "input/run_context.h"
#include "models/simulation_journal.h"
#include "models/simulators.h"
#include "parallel/remote_protocol.h"
#include "parallel/remote_simulators.h"
#include "parallel/worker_folders.h"

namespace valto {

namespace {

// Takes the recorded runs of one simulation for as long as it is judged, also when judging it
// ends the run.
class RecordedRunsInUse {
  public:
    RecordedRunsInUse(RunServices& s, RecordedPrograms& runs) : s_(s) {
        s.recordedPrograms = &runs;
    }
    ~RecordedRunsInUse() { s_.recordedPrograms = nullptr; }
    RecordedRunsInUse(const RecordedRunsInUse&) = delete;
    RecordedRunsInUse& operator=(const RecordedRunsInUse&) = delete;

  private:
    RunServices& s_;
};

}  // namespace

SimulatorStep flowStep(const SimulationContext& c) {
    if (c.layout.simulator != FlowSimulator::Modflow96) return {"seawat", "seawat.dat"};
    return {"modflw96", "modflw96.dat"};
}

SimulatorStep transportStep() {
    return {"MT3DMS", "MT3D.$$$"};
}

bool transportFollows(const SimulationContext& c, const SimulationRequest& request,
                      const std::string& folder, const ProcessResult& flow) {
    const RunContext& s = c.run;
    return transportRuns(c, request) &&
           transportFollowsFlow(folder, flow, request.judge, s.problem.stimuli.NPER,
                                s.config.volumeBalanceError);
}

SimulationBatches::SimulationBatches(SimulationContext& work) : work_(work) {
    RunContext& s = work.run;
    removeWorkerFolders(work.folder);
    int n = s.jobs;
    if (s.mpi) {
        remote_ = std::make_unique<RemoteSimulators>(s);
        n = remote_->workers();
    }
    if (n <= 1 && !remote_) return;
    for (int j = 1; j <= n; ++j) {
        const std::string folder = makeWorkerFolder(work, j);
        workers_.push_back(std::make_unique<SimulationContext>(s, folder));
        workers_.back()->state.op4Cycle = work.state.op4Cycle;
    }
    if (remote_) remote_->start(workers_);
}

SimulationBatches::~SimulationBatches() {
    // The work folder keeps the flow model's listing of the last simulation, as after a run of
    // one simulation at a time.
    if (lastWorker_)
        for (const ModflowFileEntry& e : work_.layout.files.modflow)
            if (e.unit == 6 && fileExists(lastWorker_->folder, e.name))
                moveMatching(lastWorker_->folder, resolveName(lastWorker_->folder, e.name),
                             work_.folder, "");
    workers_.clear();
    removeWorkerFolders(work_.folder);
}

int SimulationBatches::width() const {
    return workers_.empty() ? 1 : static_cast<int>(workers_.size());
}

void SimulationBatches::simulate(const std::vector<SimulationRequest>& requests,
                                 const Announce& announce, const Deliver& deliver) {
    if (workers_.empty()) {
        for (size_t i = 0; i < requests.size(); ++i) {
            checkStopRequest();
            announce(i);
            deliver(i, work_, simulateStrategy(work_, requests[i]));
        }
        return;
    }
    const size_t width = workers_.size();
    for (size_t first = 0; first < requests.size(); first += width) {
        // A stop asked for while a round runs takes effect once the round is recorded.
        checkStopRequest();
        simulateRound(requests, first, std::min(width, requests.size() - first), announce, deliver);
    }
}

void SimulationBatches::simulateRound(const std::vector<SimulationRequest>& requests, size_t first,
                                      size_t count, const Announce& announce,
                                      const Deliver& deliver) {
    RunContext& s = work_.run;
    // Simulations a resumed run finds in its journal are answered in the work folder; the
    // others share out the workers.
    std::vector<SimulationOutcome> outcomes(count);
    std::vector<bool> replayed(count, false);
    std::vector<SimulationRequest> round;
    std::vector<size_t> roundOf(count, 0);
    for (size_t k = 0; k < count; ++k) {
        const SimulationRequest& request = requests[first + k];
        replayed[k] = s.journal && s.journal->replay(work_, request, outcomes[k]);
        if (replayed[k]) continue;
        roundOf[k] = round.size();
        round.push_back(request);
    }
    for (size_t j = 0; j < round.size(); ++j) writeStrategyInput(*workers_[j], round[j]);
    s.log.flush();
    std::vector<RecordedPrograms> recorded;
    if (!round.empty()) recorded = remote_ ? remote_->run(workers_, round) : runLocally(round);
    for (size_t k = 0; k < count; ++k) {
        announce(first + k);
        if (replayed[k]) {
            deliver(first + k, work_, outcomes[k]);
            continue;
        }
        const size_t j = roundOf[k];
        SimulationContext& worker = *workers_[j];
        const SimulationRequest& request = round[j];
        SimulationOutcome outcome;
        {
            RecordedRunsInUse use(s, recorded[j]);
            outcome = judgeAndArchive(worker, request);
        }
        if (s.journal) s.journal->record(worker, request, outcome);
        collectArchives(worker, work_.folder, request.number);
        lastWorker_ = &worker;
        deliver(first + k, worker, outcome);
    }
}

std::vector<RecordedPrograms> SimulationBatches::runLocally(
    const std::vector<SimulationRequest>& round) {
    const RunContext& s = work_.run;
    const size_t count = round.size();
    std::vector<RecordedPrograms> recorded(count);
    ProcessOptions options;
    options.timeLimitSeconds = s.simulatorTimeLimit;
    // The threads only wait for their programs; everything they need is made here.
    auto runStep = [&](const SimulatorStep& step, const std::vector<bool>& runs) {
        std::vector<std::thread> threads;
        for (size_t k = 0; k < count; ++k) {
            recorded[k].folder = workers_[k]->folder;
            if (!runs[k]) continue;
            ProcessOptions o = options;
            o.stdinPath = joinPath(workers_[k]->folder, step.answers);
            const std::string program = joinPath(s.folders.program, step.program);
            RecordedProgram& slot = recorded[k].runs.emplace_back();
            slot.program = step.program;
            threads.emplace_back([&slot, program, o, folder = workers_[k]->folder] {
                const auto start = std::chrono::steady_clock::now();
                slot.result = runProgram(program, {}, folder, o);
                slot.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
        }
        for (std::thread& t : threads) t.join();
    };
    runStep(flowStep(work_), std::vector<bool>(count, true));
    std::vector<bool> transport(count, false);
    bool any = false;
    for (size_t k = 0; k < count; ++k) {
        transport[k] = transportFollows(*workers_[k], round[k], workers_[k]->folder,
                                        recorded[k].runs.front().result);
        any = any || transport[k];
    }
    if (any) runStep(transportStep(), transport);
    return recorded;
}

SimulationOutcome SimulationBatches::simulateAgain(SimulationContext& sim,
                                                   const SimulationRequest& request) {
    const SimulationOutcome outcome = simulateStrategy(sim, request);
    if (&sim != &work_) collectArchives(sim, work_.folder, request.number);
    return outcome;
}

}  // namespace valto
