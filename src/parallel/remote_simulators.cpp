#include "parallel/remote_simulators.h"

#include "core/stop.h"

#ifdef VALTO_WITH_MPI
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

RemoteSimulators::RemoteSimulators(RunServices& s) : s_(s) {
    stopWith("This build of VALTO cannot run simulations on MPI workers (built without VALTO_MPI).",
             1);
}
RemoteSimulators::~RemoteSimulators() = default;
int RemoteSimulators::workers() const {
    return 0;
}
void RemoteSimulators::start(const std::vector<std::unique_ptr<SimulationContext>>&) {}
void RemoteSimulators::send(const std::vector<std::unique_ptr<SimulationContext>>&, size_t,
                            const std::vector<SimulationRequest>&) {}
std::vector<RecordedPrograms> RemoteSimulators::receive() {
    return {};
}

#else

struct RemoteSimulators::SentRun {
    std::string text;
    MPI_Request request = MPI_REQUEST_NULL;
};

namespace {

enum Tag : int { kModelTag = 1, kRunTag = 2, kResultTag = 3, kEndTag = 4 };

// The outputs of a simulation that the engine reads back.
const std::vector<std::string> kOutputs = {"CONV.$$$",     "head.$$$", "river.$$$",
                                           "drain.$$$",    "ghb.$$$",  "stream.$$$",
                                           "MT3DSTAT.$$$", "mt3d.tcn", "wellmass.out"};

// A wait between polls that starts short and grows while nothing comes: a blocking probe or send
// spins on a core, which on a machine with as many workers as cores takes time from the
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

std::vector<FileBytes> filesOf(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<FileBytes> files;
    for (const std::string& name : names) {
        if (name.empty() || !fileExists(folder, name)) continue;
        FileBytes& f = files.emplace_back();
        f.name = resolveName(folder, name);
        if (!readWholeFile(joinPath(folder, name), f.bytes))
            stopWith("Cannot open " + joinPath(folder, name) + ".", 1);
    }
    return files;
}

std::vector<std::string> folderListing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    return names;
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

int MpiSession::serve(const std::string& programFolder) {
    const std::string scratch = (std::filesystem::temp_directory_path() /
                                 format("valto-worker-%d-%d", rank_, static_cast<int>(getpid())))
                                    .string();
    std::error_code ec;
    std::filesystem::create_directories(scratch, ec);
    int status = 0;
    PollPause pause;
    for (;;) {
        MPI_Status probed;
        int flag = 0;
        MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &probed);
        if (!flag) {
            pause.nothingYet();
            continue;
        }
        pause.arrived();
        const std::string message = receiveText(probed);
        if (probed.MPI_TAG == kEndTag) break;
        try {
            if (probed.MPI_TAG == kModelTag) {
                std::filesystem::remove_all(scratch, ec);
                std::filesystem::create_directories(scratch, ec);
                RemoteRun setup;
                setup.inputs = decodeFiles(message);
                for (const FileBytes& f : setup.inputs) {
                    File out = openOrStop(scratch, f.name, "wb");
                    out.write(f.bytes.data(), f.bytes.size());
                    out.close();
                }
            } else if (probed.MPI_TAG == kRunTag) {
                sendText(encodeResult(runInFolder(decodeRun(message), programFolder, scratch)), 0,
                         kResultTag);
            }
        } catch (const std::exception& e) {
            // Rank 0 sees no answer and reports the worker after its time-out.
            std::fprintf(stderr, "valto worker %d: %s\n", rank_, e.what());
            status = 1;
        } catch (const Stop& stop) {
            std::fprintf(stderr, "valto worker %d: %s\n", rank_, stop.text.c_str());
            status = 1;
        }
    }
    std::filesystem::remove_all(scratch, ec);
    return status;
}

RemoteSimulators::RemoteSimulators(RunServices& s) : s_(s) {
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (size < 2)
        stopWith("--mpi needs simulation workers: start valto with mpirun -np K, K of 2 or more.",
                 1);
    alive_.assign(static_cast<size_t>(size - 1), true);
}

RemoteSimulators::~RemoteSimulators() {
    // Rounds still out (the run ended while they were simulated) are taken in, so that no
    // worker is left sending a result nobody receives.
    try {
        while (!pending_.empty()) receive();
    } catch (...) {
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
    return static_cast<int>(alive_.size());
}

void RemoteSimulators::start(const std::vector<std::unique_ptr<SimulationContext>>& folders) {
    held_.assign(alive_.size(), {});
    for (size_t k = 0; k < folders.size() && k < alive_.size(); ++k) {
        const std::string& folder = folders[k]->folder;
        const std::vector<FileBytes> files = filesOf(folder, folderListing(folder));
        for (const FileBytes& f : files) held_[k][f.name] = std::hash<std::string>{}(f.bytes);
        sendText(encodeFiles(files), static_cast<int>(k) + 1, kModelTag);
    }
}

void RemoteSimulators::send(const std::vector<std::unique_ptr<SimulationContext>>& folders,
                            size_t first, const std::vector<SimulationRequest>& round) {
    Pending& p = pending_.emplace_back();
    for (size_t k = 0; k < round.size(); ++k) p.folders.push_back(folders[first + k].get());
    p.round = round;
    p.recorded.assign(round.size(), {});
    p.waiting.assign(round.size(), false);
    p.sent.resize(round.size());
    RunContext& s = p.folders.front()->run;
    for (size_t k = 0; k < round.size(); ++k) {
        SimulationContext& c = *p.folders[k];
        p.recorded[k].folder = c.folder;
        // A worker left out: the simulation runs here when it is judged (nothing recorded).
        if (!alive_[k]) continue;
        RemoteRun run;
        run.number = round[k].number;
        run.timeLimit = s.simulatorTimeLimit;
        const SimulatorStep flow = flowStep(c);
        run.flowProgram = flow.program;
        run.flowAnswers = flow.answers;
        run.transport = transportRuns(c, round[k]);
        run.judge = round[k].judge;
        const SimulatorStep transport = transportStep();
        run.transportProgram = transport.program;
        run.transportAnswers = transport.answers;
        run.nper = s.problem.stimuli.NPER;
        run.volumeLimit = s.config.volumeBalanceError;
        run.inputs = filesOf(c.folder, {c.layout.files.wellFile, c.layout.files.streamFile});
        // Model files of the simulation's own (a realization's) go along when the worker does
        // not hold them as they are.
        for (FileBytes& f : filesOf(c.folder, c.state.preparedFiles)) {
            const size_t hash = std::hash<std::string>{}(f.bytes);
            const auto held = held_[k].find(f.name);
            if (held != held_[k].end() && held->second == hash) continue;
            held_[k][f.name] = hash;
            run.inputs.push_back(std::move(f));
        }
        run.outputs = kOutputs;
        // Not waited for: the worker may still be simulating the round before, and takes this
        // one when it is done.
        SentRun& sent = p.sent[k];
        sent.text = encodeRun(run);
        MPI_Isend(sent.text.data(), static_cast<int>(sent.text.size()), MPI_BYTE,
                  static_cast<int>(k) + 1, kRunTag, MPI_COMM_WORLD, &sent.request);
        p.waiting[k] = true;
    }
    p.sentAt = std::chrono::steady_clock::now();
}

std::vector<RecordedPrograms> RemoteSimulators::receive() {
    Pending& p = pending_.front();
    std::vector<RecordedPrograms> recorded = std::move(p.recorded);
    std::vector<bool>& waiting = p.waiting;
    const std::vector<SimulationRequest>& round = p.round;
    using Clock = std::chrono::steady_clock;
    // A worker starts a round once it has answered the round before.
    const Clock::time_point deadline =
        std::max(p.sentAt, lastAnswer_) + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(s_.workerTimeout));
    // A worker that stopped answering after this round was sent: the simulation runs here
    // when it is judged (nothing recorded).
    for (size_t k = 0; k < round.size(); ++k) {
        if (!waiting[k] || alive_[k]) continue;
        waiting[k] = false;
        abandoned_.push_back(std::move(p.sent[k]));
    }
    PollPause pause;
    for (size_t left = static_cast<size_t>(std::count(waiting.begin(), waiting.end(), true));
         left > 0;) {
        bool any = false;
        for (size_t k = 0; k < round.size(); ++k) {
            if (!waiting[k]) continue;
            int flag = 0;
            MPI_Status probed;
            MPI_Iprobe(static_cast<int>(k) + 1, kResultTag, MPI_COMM_WORLD, &flag, &probed);
            if (!flag) continue;
            any = true;
            waiting[k] = false;
            --left;
            RemoteResult result = decodeResult(receiveText(probed));
            MPI_Wait(&p.sent[k].request, MPI_STATUS_IGNORE);
            for (const FileBytes& f : result.outputs) {
                File out = openOrStop(p.folders[k]->folder, f.name, "wb");
                out.write(f.bytes.data(), f.bytes.size());
                out.close();
            }
            recorded[k].runs = std::move(result.runs);
        }
        if (left == 0) break;
        if (s_.workerTimeout > 0 && Clock::now() >= deadline) {
            for (size_t k = 0; k < round.size(); ++k) {
                if (!waiting[k]) continue;
                waiting[k] = false;
                alive_[k] = false;
                abandoned_.push_back(std::move(p.sent[k]));
                s_.log.printf(
                    "\n !!! MPI worker %d did not answer within %g seconds: simulation %d is "
                    "unqualified and the run goes on without that worker.\n",
                    static_cast<int>(k) + 1, s_.workerTimeout, round[k].number);
                // Taken as a simulator ended by the time limit: unqualified, the run goes on.
                RecordedProgram& lost = recorded[k].runs.emplace_back();
                lost.program = flowStep(*p.folders[k]).program;
                lost.result.started = true;
                lost.result.timedOut = true;
                lost.result.commandLine = format("MPI worker %d", static_cast<int>(k) + 1);
            }
            break;
        }
        if (any)
            pause.arrived();
        else
            pause.nothingYet();
    }
    lastAnswer_ = Clock::now();
    pending_.pop_front();
    return recorded;
}

#endif

}  // namespace valto
