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

SimulationBatches::SimulationBatches(SimulationContext& work, bool dataViews) : work_(work) {
    RunContext& s = work.run;
    removeWorkerFolders(work.folder);
    int n = s.jobs;
    if (s.mpi) {
        remote_ = std::make_unique<RemoteSimulators>(s);
        n = remote_->workers();
    }
    if (n <= 1 && !remote_) return;
    width_ = static_cast<size_t>(std::max(n, 1));
    for (int j = 1; j <= 2 * n; ++j) {
        const std::string folder = makeWorkerFolder(work, j, dataViews);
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
    // The DATA files of the name file (the heads or budgets the output control saves) are those
    // of the last simulation too, in the data folder, where its simulators write them.
    if (lastWorker_)
        for (const std::string& name : dataFolderDataFiles(work_.folder))
            if (fileExists(lastWorker_->folder, name))
                copyFile(lastWorker_->folder, name, work_.run.folders.data, name);
    workers_.clear();
    removeWorkerFolders(work_.folder);
}

int SimulationBatches::width() const {
    return static_cast<int>(width_);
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
    const size_t from = replayJournaled(requests, announce, deliver);
    if (remote_) {
        simulateRemotely(requests, from, announce, deliver);
        return;
    }
    // The next round's simulators start before this round is judged, so that the engine's own
    // time per simulation (judging, archives, rows, checkpoints) overlaps the simulators'. A stop
    // asked for meanwhile takes effect once the rounds already started are recorded.
    checkStopRequest();
    if (from >= requests.size()) return;
    std::future<std::vector<RecordedPrograms>> running = startRound(requests, from, 0);
    for (size_t first = from, round = 0; first < requests.size(); first += width_, ++round) {
        std::vector<RecordedPrograms> recorded = running.get();
        const size_t next = first + width_;
        const bool more = next < requests.size();
        const bool started = more && !stopRequested();
        if (started) running = startRound(requests, next, ((round + 1) % 2) * width_);
        judgeRound(requests, first, (round % 2) * width_, recorded, announce, deliver);
        if (!started) checkStopRequest();
    }
}

// A resumed run answers the simulations its journal holds from the journal, one after the other,
// before any round starts (they come first: the journal follows the order of judging).
size_t SimulationBatches::replayJournaled(const std::vector<SimulationRequest>& requests,
                                          const Announce& announce, const Deliver& deliver) {
    SimulationJournal* journal = work_.run.journal;
    size_t i = 0;
    for (; journal && i < requests.size(); ++i) {
        checkStopRequest();
        SimulationContext& worker = *workers_.front();
        SimulationOutcome outcome;
        if (!journal->replay(worker, requests[i], outcome)) break;
        announce(i);
        collectArchives(worker, work_.folder, requests[i].number);
        lastWorker_ = &worker;
        deliver(i, worker, outcome);
    }
    return i;
}

void SimulationBatches::simulateRemotely(const std::vector<SimulationRequest>& requests,
                                         size_t from, const Announce& announce,
                                         const Deliver& deliver) {
    // As on this machine, the workers simulate while the engine judges.
    const auto send = [&](size_t first, size_t folder) {
        const size_t count = std::min(width_, requests.size() - first);
        const std::vector<SimulationRequest> round(
            requests.begin() + static_cast<long>(first),
            requests.begin() + static_cast<long>(first + count));
        for (size_t k = 0; k < count; ++k) writeStrategyInput(*workers_[folder + k], round[k]);
        work_.run.log.flush();
        remote_->send(workers_, folder, round);
    };
    // Two rounds are out at a time: a worker finds its next round waiting when it answers one.
    checkStopRequest();
    if (from >= requests.size()) return;
    send(from, 0);
    size_t unsent = from + width_;
    if (unsent < requests.size() && !stopRequested()) {
        send(unsent, width_);
        unsent += width_;
    }
    for (size_t first = from, round = 0; first < unsent; first += width_, ++round) {
        std::vector<RecordedPrograms> recorded = remote_->receive();
        judgeRound(requests, first, (round % 2) * width_, recorded, announce, deliver);
        // The round after next uses the folders of the round just judged.
        if (unsent < requests.size() && !stopRequested()) {
            send(unsent, (round % 2) * width_);
            unsent += width_;
        }
    }
    checkStopRequest();
}

std::future<std::vector<RecordedPrograms>> SimulationBatches::startRound(
    const std::vector<SimulationRequest>& requests, size_t first, size_t folder) {
    const size_t count = std::min(width_, requests.size() - first);
    std::vector<SimulationRequest> round(requests.begin() + static_cast<long>(first),
                                         requests.begin() + static_cast<long>(first + count));
    for (size_t k = 0; k < count; ++k) writeStrategyInput(*workers_[folder + k], round[k]);
    work_.run.log.flush();
    return std::async(std::launch::async, [this, round = std::move(round), folder] {
        return runLocally(round, folder);
    });
}

void SimulationBatches::judgeRound(const std::vector<SimulationRequest>& requests, size_t first,
                                   size_t folder, std::vector<RecordedPrograms>& recorded,
                                   const Announce& announce, const Deliver& deliver) {
    RunContext& s = work_.run;
    for (size_t k = 0; k < recorded.size(); ++k) {
        SimulationContext& worker = *workers_[folder + k];
        const SimulationRequest& request = requests[first + k];
        announce(first + k);
        SimulationOutcome outcome;
        {
            RecordedRunsInUse use(s, recorded[k]);
            outcome = judgeAndArchive(worker, request);
        }
        if (s.journal) s.journal->record(worker, request, outcome);
        collectArchives(worker, work_.folder, request.number);
        lastWorker_ = &worker;
        deliver(first + k, worker, outcome);
    }
}

// Runs on a thread of its own: it reads the run's settings and its worker folders only.
std::vector<RecordedPrograms> SimulationBatches::runLocally(
    const std::vector<SimulationRequest>& round, size_t folder) {
    const RunContext& s = work_.run;
    const size_t count = round.size();
    std::vector<RecordedPrograms> recorded(count);
    ProcessOptions options;
    options.timeLimitSeconds = s.simulatorTimeLimit;
    const auto worker = [&](size_t k) -> SimulationContext& { return *workers_[folder + k]; };
    // The threads only wait for their programs; everything they need is made here.
    auto runStep = [&](const SimulatorStep& step, const std::vector<bool>& runs) {
        std::vector<std::thread> threads;
        for (size_t k = 0; k < count; ++k) {
            recorded[k].folder = worker(k).folder;
            if (!runs[k]) continue;
            ProcessOptions o = options;
            o.stdinPath = joinPath(worker(k).folder, step.answers);
            const std::string program = joinPath(s.folders.program, step.program);
            RecordedProgram& slot = recorded[k].runs.emplace_back();
            slot.program = step.program;
            threads.emplace_back([&slot, program, o, folder = worker(k).folder] {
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
        transport[k] = transportFollows(worker(k), round[k], worker(k).folder,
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
