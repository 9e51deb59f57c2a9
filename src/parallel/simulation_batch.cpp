#include "parallel/simulation_batch.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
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
    // A worker process is ahead of the engine by two simulations, not one: the results are
    // judged in order, and a worker whose simulations ran faster than another's would otherwise
    // wait for the slower one's to be judged.
    if (remote_) sets_ = 3;
    for (int j = 1; j <= static_cast<int>(sets_) * n; ++j) {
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
    // So do the simulators' outputs and the strategy's model input.
    if (lastWorker_) {
        copySimulatorOutputs(*lastWorker_, work_.folder);
        for (const std::string& name : {work_.layout.files.wellFile, work_.layout.files.streamFile})
            if (!name.empty() && fileExists(lastWorker_->folder, name))
                copyFile(lastWorker_->folder, name, work_.folder, name);
    }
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
    checkStopRequest();
    if (from >= requests.size()) return;
    if (remote_) {
        simulateRemotely(requests, from, announce, deliver);
        return;
    }
    simulateLocally(requests, from, announce, deliver);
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

namespace {

// The simulators of one request each on a lane of their own: lane k simulates requests k, k + N,
// k + 2N ... one after the other, each as soon as its input is written, so that a lane never
// waits for another lane's simulator.
class Lanes {
  public:
    Lanes(size_t count, std::function<RecordedPrograms(size_t)> run, size_t results)
        : run_(std::move(run)), results_(results), queues_(count) {
        for (size_t k = 0; k < count; ++k) threads_.emplace_back([this, k] { serve(k); });
    }
    // A lane still simulating finishes that simulation; what is queued behind it is dropped.
    ~Lanes() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    void queue(size_t lane, size_t request) {
        {
            std::lock_guard lock(mutex_);
            queues_[lane].push_back(request);
        }
        changed_.notify_all();
    }
    // Waits for request i's recorded runs.
    RecordedPrograms take(size_t i) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return results_[i].has_value() || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        RecordedPrograms taken = std::move(*results_[i]);
        results_[i].reset();
        return taken;
    }

  private:
    void serve(size_t lane) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return closing_ || !queues_[lane].empty(); });
            if (closing_) return;
            const size_t i = queues_[lane].front();
            queues_[lane].pop_front();
            lock.unlock();
            std::optional<RecordedPrograms> recorded;
            std::exception_ptr failure;
            try {
                recorded = run_(i);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            results_[i] = std::move(recorded);
            if (failure) failure_ = failure;
            changed_.notify_all();
        }
    }

    std::function<RecordedPrograms(size_t)> run_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::vector<std::optional<RecordedPrograms>> results_;
    std::vector<std::deque<size_t>> queues_;
    std::vector<std::thread> threads_;
};

}  // namespace

size_t SimulationBatches::folderOf(size_t i, size_t from) const {
    return ((i - from) / width_ % sets_) * width_ + (i - from) % width_;
}

// Request i runs on lane (i - from) mod N, in the worker folder it would take in rounds of N from
// `from` on, the sets of folders taking turns; the request as many rounds later as there are sets
// reuses its folder once it is judged, so that each lane has its next simulations waiting while
// it simulates one.
// The engine writes each request's input, and judges the requests in order, on this thread.
void SimulationBatches::simulateInLanes(const std::vector<SimulationRequest>& requests, size_t from,
                                        const Announce& announce, const Deliver& deliver,
                                        const StartOnLane& start, const TakeFromLane& take) {
    const size_t n = width_;
    size_t issued = from;
    const auto issue = [&] {
        writeStrategyInput(*workers_[folderOf(issued, from)], requests[issued]);
        work_.run.log.flush();
        start((issued - from) % n, issued);
        ++issued;
    };
    while (issued < requests.size() && issued < from + n) issue();
    // A stop asked for meanwhile takes effect once the simulations already started are recorded.
    while (issued < requests.size() && issued < from + sets_ * n && !stopRequested()) issue();
    for (size_t i = from; i < issued; ++i) {
        std::vector<RecordedPrograms> recorded{take((i - from) % n, i)};
        judgeRound(requests, i, folderOf(i, from), recorded, announce, deliver);
        if (issued < requests.size() && !stopRequested()) issue();
    }
    checkStopRequest();
}

void SimulationBatches::simulateLocally(const std::vector<SimulationRequest>& requests, size_t from,
                                        const Announce& announce, const Deliver& deliver) {
    Lanes lanes(
        width_, [&](size_t i) { return runOne(requests[i], *workers_[folderOf(i, from)]); },
        requests.size());
    simulateInLanes(
        requests, from, announce, deliver, [&](size_t lane, size_t i) { lanes.queue(lane, i); },
        [&](size_t, size_t i) { return lanes.take(i); });
}

// As on this machine, with worker process k in place of lane k: its outputs come back into the
// worker folder the request's input was written in.
void SimulationBatches::simulateRemotely(const std::vector<SimulationRequest>& requests,
                                         size_t from, const Announce& announce,
                                         const Deliver& deliver) {
    simulateInLanes(
        requests, from, announce, deliver,
        [&](size_t lane, size_t i) {
            remote_->post(lane, *workers_[folderOf(i, from)], requests[i]);
        },
        [&](size_t lane, size_t) { return remote_->take(lane); });
}

// Runs on a lane: it reads the run's settings and its worker folder only.
RecordedPrograms SimulationBatches::runOne(const SimulationRequest& request,
                                           SimulationContext& worker) const {
    const RunContext& s = work_.run;
    RecordedPrograms recorded;
    recorded.folder = worker.folder;
    ProcessOptions options;
    options.timeLimitSeconds = s.simulatorTimeLimit;
    const auto run = [&](const SimulatorStep& step) -> const ProcessResult& {
        ProcessOptions o = options;
        o.stdinPath = joinPath(worker.folder, step.answers);
        RecordedProgram& slot = recorded.runs.emplace_back();
        slot.program = step.program;
        const auto start = std::chrono::steady_clock::now();
        slot.result = runProgram(joinPath(s.folders.program, step.program), {}, worker.folder, o);
        slot.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return slot.result;
    };
    const ProcessResult flow = run(flowStep(work_));
    if (transportFollows(worker, request, worker.folder, flow)) run(transportStep());
    return recorded;
}

SimulationOutcome SimulationBatches::simulateAgain(SimulationContext& sim,
                                                   const SimulationRequest& request) {
    const SimulationOutcome outcome = simulateStrategy(sim, request);
    if (&sim != &work_) collectArchives(sim, work_.folder, request.number);
    return outcome;
}

}  // namespace valto
