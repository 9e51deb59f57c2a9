#pragma once
// Realizations of the stochastic model put in place in worker folders, for strategies simulated
// side by side. Such a worker folder is a data folder of its own (copies of the files at the top
// of the data folder) with the simulation folder SOWORK inside it (makeWorkerFolder with a data
// view). A realization's program runs in the simulation folder, as it runs in the work folder of
// a run of one simulation at a time, so its "../" reaches the worker's copies and the files it
// writes beside itself land where the simulators run. The model files it changed among the
// copies are then copied into the simulation folder, where the simulators read them under their
// plain names, and with MPI sent with the run where the worker does not hold them as they are.
#include <map>
#include <string>
#include <vector>

#include "core/file_identity.h"
#include "stochastic/smi_file.h"

namespace valto {

struct RunContext;
struct SimulationContext;

class RealizationFolders {
  public:
    RealizationFolders(RunContext& s, const SmiSettings& smi);

    // Realization r (1-based) put in place in the folder of sim by its program; returns the
    // model files and the files the program changed there. A program that changes a file of the
    // data folder itself ends the run: the simulations side by side would not see it.
    std::vector<std::string> apply(SimulationContext& sim, int r);

  private:
    RunContext& s_;
    const SmiSettings& smi_;
    std::vector<std::string> modelFiles_;  // the data folder's files the simulators read
    bool modelFilesKnown_ = false;
    // Per simulation folder, the model files of its data folder as last copied: their identity
    // and when (system clock, nanoseconds).
    struct Copied {
        FileIdentity identity;
        long long copiedNs = 0;
    };
    std::map<std::string, std::map<std::string, Copied>> copied_;
};

}  // namespace valto
