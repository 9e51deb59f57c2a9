#include "parallel/remote_simulators.h"

#include "core/stop.h"

#ifdef VALTO_WITH_MPI
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <thread>

#include "core/folders.h"
#include "core/format.h"
#include "input/run_context.h"
#include "parallel/remote_protocol.h"
#include "parallel/simulation_batch.h"
#endif

namespace valto {

#ifndef VALTO_WITH_MPI

bool mpiAvailable() {
    return false;
}
MpiSession::MpiSession(int*, char***) {}
MpiSession::~MpiSession() = default;
int MpiSession::serve(const std::string&) {
    return 1;
}

struct RemoteSimulators::SentRun {};
struct RemoteSimulators::Posted {};
struct RemoteSimulators::Worker {};

RemoteSimulators::RemoteSimulators(RunServices& s) : s_(s) {
    stopWith("This build of VALTO cannot run simulations on MPI workers (built without VALTO_MPI).",
             1);
}
RemoteSimulators::~RemoteSimulators() = default;
int RemoteSimulators::workers() const {
    return 0;
}
void RemoteSimulators::start(const std::vector<std::unique_ptr<SimulationContext>>&) {}
void RemoteSimulators::post(size_t, SimulationContext&, const SimulationRequest&) {}
RecordedPrograms RemoteSimulators::take(size_t) {
    return {};
}
void RemoteSimulators::giveUp(Posted&) {}

#else

struct RemoteSimulators::SentRun {
    std::string text;
    MPI_Request request = MPI_REQUEST_NULL;
};

// A simulation posted to a worker and not yet taken.
struct RemoteSimulators::Posted {
    SimulationContext* folder = nullptr;
    int number = 0;
    SentRun sent;  // no request: the worker was left out, the simulation runs here
    std::chrono::steady_clock::time_point sentAt;
};

struct RemoteSimulators::Worker {
    bool alive = true;
    std::deque<Posted> posted;  // oldest first, as the worker takes them
    std::chrono::steady_clock::time_point lastAnswer;
    double usualSeconds = 0;  // a simulation's simulators, recently
    // The model files of a simulation's own (a realization's) as last sent to the worker.
    std::map<std::string, std::string> held;
};

namespace {

enum Tag : int { kModelTag = 1, kRunTag = 2, kResultTag = 3, kEndTag = 4 };

// A wait between polls that starts short and grows while nothing comes: MPI's blocking calls
// spin on a core, which on a machine with as many workers as cores takes time from the
// simulators and from the engine; a long fixed pause leaves a finished simulation unread.
class PollPause {
  public:
    void nothingYet() {
        std::this_thread::sleep_for(pause_);
        pause_ = std::min(pause_ * 2, std::chrono::microseconds(200));
    }
    void arrived() { pause_ = std::chrono::microseconds(20); }

  private:
    std::chrono::microseconds pause_{20};
};

// Sends of which the sender does not wait for the receiver: each buffer is kept until MPI is
// done with it. Those still out at the end are given up (their receiver is gone or has no use
// for them) and their bytes stay until the program ends, as MPI may still read them.
class Outbox {
  public:
    ~Outbox() {
        static std::vector<std::string> unanswered;
        for (Item& item : items_) {
            MPI_Request_free(&item.request);
            unanswered.push_back(std::move(item.text));
        }
    }
    void send(std::string text, int rank, int tag) {
        tidy();
        Item& item = items_.emplace_back();
        item.text = std::move(text);
        MPI_Isend(item.text.data(), static_cast<int>(item.text.size()), MPI_BYTE, rank, tag,
                  MPI_COMM_WORLD, &item.request);
    }
    // Forgets the sends that are done.
    void tidy() {
        while (!items_.empty()) {
            int done = 0;
            MPI_Test(&items_.front().request, &done, MPI_STATUS_IGNORE);
            if (!done) return;
            items_.pop_front();
        }
    }

  private:
    struct Item {
        std::string text;
        MPI_Request request = MPI_REQUEST_NULL;
    };
    std::deque<Item> items_;
};

void sendText(const std::string& text, int rank, int tag) {
    MPI_Request request;
    MPI_Isend(text.data(), static_cast<int>(text.size()), MPI_BYTE, rank, tag, MPI_COMM_WORLD,
              &request);
    PollPause pause;
    for (int done = 0;;) {
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        pause.nothingYet();
    }
}

std::string receiveText(const MPI_Status& probed) {
    int size = 0;
    MPI_Get_count(&probed, MPI_BYTE, &size);
    std::string text(static_cast<size_t>(size), '\0');
    MPI_Recv(text.data(), size, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    return text;
}

// The file of folder named name (the exact name first: the engine wrote it so), if there is one.
bool readInput(const std::string& folder, const std::string& name, FileBytes& file) {
    if (name.empty()) return false;
    file.name = name;
    if (readWholeFile(folder + "/" + name, file.bytes)) return true;
    if (!fileExists(folder, name)) return false;
    file.name = resolveName(folder, name);
    if (!readWholeFile(joinPath(folder, name), file.bytes))
        stopWith("Cannot open " + joinPath(folder, name) + ".", 1);
    return true;
}

std::vector<FileBytes> folderFiles(const std::string& folder) {
    std::vector<FileBytes> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file()) continue;
        FileBytes& f = files.emplace_back();
        f.name = e.path().filename().string();
        if (!readWholeFile(e.path().string(), f.bytes))
            stopWith("Cannot open " + e.path().string() + ".", 1);
    }
    return files;
}

}  // namespace

bool mpiAvailable() {
    return true;
}

MpiSession::MpiSession(int* argc, char*** argv) {
    int provided = 0;
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    // A worker that fails is reported by rank 0 instead of ending the run at once (where the
    // MPI implementation lets the run go on at all).
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
}

MpiSession::~MpiSession() {
    if (rank_ == 0) {
        int size = 1;
        MPI_Comm_size(MPI_COMM_WORLD, &size);
        // Every worker gets the end, also one left out after a time-out: it reads it once its
        // simulator has ended.
        for (int r = 1; r < size; ++r) sendText("", r, kEndTag);
    }
    MPI_Finalize();
}

// Per simulation a worker receives the run, writes its inputs, runs the simulators and sends the
// outputs back without waiting for rank 0 to take them, so that the next run, posted ahead,
// starts at once.
int MpiSession::serve(const std::string& programFolder) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              format("valto-worker-%d-%d", rank_, static_cast<int>(getpid())))
                                 .string();
    ScratchFolder scratch(programFolder, path);
    int status = 0;
    {
        Outbox outbox;
        PollPause pause;
        for (;;) {
            MPI_Status probed;
            int flag = 0;
            MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &probed);
            if (!flag) {
                outbox.tidy();
                pause.nothingYet();
                continue;
            }
            pause.arrived();
            const std::string message = receiveText(probed);
            if (probed.MPI_TAG == kEndTag) break;
            try {
                if (probed.MPI_TAG == kModelTag)
                    scratch.setUp(decodeFiles(message));
                else if (probed.MPI_TAG == kRunTag)
                    outbox.send(encodeResult(scratch.run(decodeRun(message))), 0, kResultTag);
            } catch (const std::exception& e) {
                // Rank 0 sees no answer and reports the worker after its time-out.
                std::fprintf(stderr, "valto worker %d: %s\n", rank_, e.what());
                status = 1;
            } catch (const Stop& stop) {
                std::fprintf(stderr, "valto worker %d: %s\n", rank_, stop.text.c_str());
                status = 1;
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return status;
}

RemoteSimulators::RemoteSimulators(RunServices& s) : s_(s) {
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (size < 2)
        stopWith("--mpi needs simulation workers: start valto with mpirun -np K, K of 2 or more.",
                 1);
    workers_.resize(static_cast<size_t>(size - 1));
}

RemoteSimulators::~RemoteSimulators() {
    // Simulations still out (the run ended while they were simulated) are taken in and dropped,
    // so that no worker is left sending a result nobody receives; their folders may be gone.
    for (size_t k = 0; k < workers_.size(); ++k) {
        Worker& w = workers_[k];
        while (!w.posted.empty()) {
            w.posted.front().folder = nullptr;
            try {
                take(k);
            } catch (...) {
                break;
            }
        }
    }
    // Runs sent to a worker that stopped answering may never be taken; their bytes stay until
    // the end of the program, as MPI may still read them.
    static std::vector<std::string> unanswered;
    for (SentRun& run : abandoned_) {
        MPI_Request_free(&run.request);
        unanswered.push_back(std::move(run.text));
    }
}

int RemoteSimulators::workers() const {
    return static_cast<int>(workers_.size());
}

void RemoteSimulators::start(const std::vector<std::unique_ptr<SimulationContext>>& folders) {
    for (size_t k = 0; k < folders.size() && k < workers_.size(); ++k) {
        sendText(encodeFiles(folderFiles(folders[k]->folder)), static_cast<int>(k) + 1, kModelTag);
    }
}

void RemoteSimulators::post(size_t worker, SimulationContext& c, const SimulationRequest& request) {
    Worker& w = workers_[worker];
    Posted& p = w.posted.emplace_back();
    p.folder = &c;
    p.number = request.number;
    p.sentAt = std::chrono::steady_clock::now();
    // A worker left out: the simulation runs here when it is judged (nothing recorded).
    if (!w.alive) return;
    const RunContext& s = c.run;
    RemoteRun run;
    run.number = request.number;
    run.timeLimit = s.simulatorTimeLimit;
    const SimulatorStep flow = flowStep(c);
    run.flowProgram = flow.program;
    run.flowAnswers = flow.answers;
    run.transport = transportRuns(c, request);
    run.judge = request.judge;
    const SimulatorStep transport = transportStep();
    run.transportProgram = transport.program;
    run.transportAnswers = transport.answers;
    run.nper = s.problem.stimuli.NPER;
    run.volumeLimit = s.config.volumeBalanceError;
    for (const std::string& name : {c.layout.files.wellFile, c.layout.files.streamFile})
        if (FileBytes f; readInput(c.folder, name, f)) run.inputs.push_back(std::move(f));
    // Model files of the simulation's own (a realization's) go along unless the worker got them
    // as they are with the simulation before.
    for (const std::string& name : c.state.preparedFiles) {
        FileBytes f;
        if (!readInput(c.folder, name, f)) continue;
        const auto held = w.held.find(f.name);
        if (held != w.held.end() && held->second == f.bytes) continue;
        w.held[f.name] = f.bytes;
        run.inputs.push_back(std::move(f));
    }
    run.outputs = simulatorOutputs();
    p.sent.text = encodeRun(run);
    MPI_Isend(p.sent.text.data(), static_cast<int>(p.sent.text.size()), MPI_BYTE,
              static_cast<int>(worker) + 1, kRunTag, MPI_COMM_WORLD, &p.sent.request);
}

// A simulation of a worker that no longer answers: its message stays with MPI, the simulation
// runs here when it is judged.
void RemoteSimulators::giveUp(Posted& posted) {
    if (posted.sent.request != MPI_REQUEST_NULL) abandoned_.push_back(std::move(posted.sent));
    posted.sent.request = MPI_REQUEST_NULL;
}

RecordedPrograms RemoteSimulators::take(size_t worker) {
    using Clock = std::chrono::steady_clock;
    Worker& w = workers_[worker];
    Posted p = std::move(w.posted.front());
    w.posted.pop_front();
    RecordedPrograms recorded;
    if (p.folder) recorded.folder = p.folder->folder;
    if (!w.alive || p.sent.request == MPI_REQUEST_NULL) {
        giveUp(p);
        return recorded;
    }
    const int rank = static_cast<int>(worker) + 1;
    // A worker starts a simulation once it has answered the one before.
    const Clock::time_point started = std::max(p.sentAt, w.lastAnswer);
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const Clock::time_point deadline = started + seconds(s_.workerTimeout);
    // An answer not there yet is not polled for before most of a usual simulation has passed:
    // each poll wakes this process, which takes a core from a simulator.
    Clock::time_point firstPoll = started + seconds(0.75 * w.usualSeconds);
    if (s_.workerTimeout > 0) firstPoll = std::min(firstPoll, deadline);
    PollPause pause;
    for (bool first = true;; first = false) {
        int flag = 0;
        MPI_Status probed;
        MPI_Iprobe(rank, kResultTag, MPI_COMM_WORLD, &flag, &probed);
        if (flag) {
            RemoteResult result = decodeResult(receiveText(probed));
            MPI_Wait(&p.sent.request, MPI_STATUS_IGNORE);
            w.lastAnswer = Clock::now();
            double simulated = 0;
            for (const RecordedProgram& run : result.runs) simulated += run.seconds;
            // A quick simulation counts at once, a slow one only by a quarter: waking too early
            // costs a poll, too late a worker's time.
            w.usualSeconds = w.usualSeconds == 0
                                 ? simulated
                                 : std::min(simulated, 0.75 * w.usualSeconds + 0.25 * simulated);
            if (p.folder)
                for (const FileBytes& f : result.outputs) writeReceivedOutput(p.folder->folder, f);
            recorded.runs = std::move(result.runs);
            return recorded;
        }
        if (s_.workerTimeout > 0 && Clock::now() >= deadline) break;
        if (first && Clock::now() < firstPoll)
            std::this_thread::sleep_until(firstPoll);
        else
            pause.nothingYet();
    }
    w.alive = false;
    giveUp(p);
    for (Posted& later : w.posted) giveUp(later);
    s_.log.printf(
        "\n !!! MPI worker %d did not answer within %g seconds: simulation %d is "
        "unqualified and the run goes on without that worker.\n",
        rank, s_.workerTimeout, p.number);
    // Taken as a simulator ended by the time limit: unqualified, the run goes on.
    if (p.folder) {
        RecordedProgram& lost = recorded.runs.emplace_back();
        lost.program = flowStep(*p.folder).program;
        lost.result.started = true;
        lost.result.timedOut = true;
        lost.result.commandLine = format("MPI worker %d", rank);
    }
    return recorded;
}

#endif

}  // namespace valto
