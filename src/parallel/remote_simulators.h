#pragma once
// Simulation workers on other processes of an MPI run (`mpirun -np K valto --mpi ...`): rank 0
// runs the engine, ranks 1 .. K-1 run simulators in scratch folders of their own. No file system
// is shared: rank 0 sends each worker the files of its worker folder once (the model), then per
// simulation the strategy's input files and the simulation number; the worker runs the
// simulators and sends back their results and the output files the engine reads, which rank 0
// writes into the worker folder before it judges the simulation as usual. A worker that does not
// answer within the run's worker time-out is named in the run log, its simulation is taken as
// ended by the time limit (unqualified) and the run goes on without it.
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
    // Sends each worker the files of its worker folder (the model); worker k gets folders[k]'s.
    void start(const std::vector<std::unique_ptr<SimulationContext>>& folders);
    // Sends worker k the simulation of request, whose input the engine has written in folder;
    // the worker takes it as soon as it has answered the ones posted to it before, so with one
    // posted ahead it never waits for this process.
    void post(size_t worker, SimulationContext& folder, const SimulationRequest& request);
    // Waits for the oldest simulation posted to worker k, writes its output files into its folder
    // and returns the programs' results.
    RecordedPrograms take(size_t worker);

  private:
    // A run's message, kept until the worker has taken it.
    struct SentRun;
    struct Posted;
    struct Worker;
    void giveUp(Posted& posted);

    RunServices& s_;
    std::vector<Worker> workers_;
    std::vector<SentRun> abandoned_;
};

}  // namespace valto
