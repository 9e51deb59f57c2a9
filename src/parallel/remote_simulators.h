#pragma once
// Simulation workers on other processes of an MPI run (`mpirun -np K valto --mpi ...`): rank 0
// runs the engine, ranks 1 .. K-1 run simulators in scratch folders of their own. No file system
// is shared: rank 0 sends each worker the files of its worker folder once (the model), then per
// simulation the strategy's input files and the simulation number; the worker runs the
// simulators and sends back their results and the output files the engine reads, which rank 0
// writes into the worker folder before it judges the simulation as usual. A worker that does not
// answer within the run's worker time-out is named in the run log, its simulation is taken as
// ended by the time limit (unqualified) and the run goes on without it.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/run_services.h"
#include "models/simulation.h"

namespace valto {

// Whether this build can run simulations on MPI workers.
bool mpiAvailable();

// MPI for the length of a run with --mpi: started by the constructor, ended by the destructor
// (rank 0 first tells the workers still in use that the run is over).
class MpiSession {
  public:
    MpiSession(int* argc, char*** argv);
    ~MpiSession();
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;

    bool isWorker() const { return rank_ > 0; }
    // A worker rank: serves simulations until rank 0 says the run is over; returns the exit
    // status. programFolder holds the simulators on this machine; the scratch folder goes below
    // the system's temporary folder and is removed at the end.
    int serve(const std::string& programFolder);

  private:
    int rank_ = 0;
};

class RemoteSimulators {
  public:
    explicit RemoteSimulators(RunServices& s);
    ~RemoteSimulators();
    RemoteSimulators(const RemoteSimulators&) = delete;
    RemoteSimulators& operator=(const RemoteSimulators&) = delete;

    // The worker processes (ranks 1 .. K-1).
    int workers() const;
    // Sends each worker the files of its worker folder (the model); worker k serves
    // folders[k].
    void start(const std::vector<std::unique_ptr<SimulationContext>>& folders);
    // Simulates round[k] on worker k, whose input is written in folders[first + k]; writes the
    // output files back there and returns the programs' results. send starts a round, receive
    // waits for the oldest round out; a worker takes the rounds sent to it in order, so the
    // next round can be sent before the one before is received.
    void send(const std::vector<std::unique_ptr<SimulationContext>>& folders, size_t first,
              const std::vector<SimulationRequest>& round);
    std::vector<RecordedPrograms> receive();

  private:
    RunServices& s_;
    std::vector<bool> alive_;  // per worker
    // Per worker, the files its folder holds, by name: a hash of their bytes as last sent.
    std::vector<std::map<std::string, size_t>> held_;
    // A run's message, kept until the worker has taken it.
    struct SentRun;
    // The rounds sent and not yet received, oldest first.
    struct Pending {
        std::vector<SimulationContext*> folders;
        std::vector<SimulationRequest> round;
        std::vector<RecordedPrograms> recorded;
        std::vector<bool> waiting;
        std::vector<SentRun> sent;
        std::chrono::steady_clock::time_point sentAt;
    };
    std::deque<Pending> pending_;
    std::chrono::steady_clock::time_point lastAnswer_;
    std::vector<SentRun> abandoned_;
};

}  // namespace valto
