#pragma once
// Worker folders: SOWORK/job1 .. jobN, where simulations of one batch run side by side. Each
// holds what a simulation reads besides the strategy's own input: the simulators' answer and
// name files, with the model files of the data folder they name linked (or copied) beside them,
// so that the folder is complete on its own (and can be sent as it is to another machine).
#include <string>
#include <vector>

namespace valto {

struct SimulationContext;

// "job%d".
std::string workerFolderName(int job);

// Removes every worker folder a run left in the work folder (an interrupted or failed run).
void removeWorkerFolders(const std::string& workFolder);

// Makes worker folder job (1-based) under the work folder of `work` and fills it: the name file,
// the transport answers and the model options of the work folder (references to the data
// folder's files made plain names, those files linked beside them), the answer file, the head
// observation list and the well cell list. Returns its path.
//
// With dataView the worker folder is a data folder of the worker's own: copies of the files at
// the top of the data folder, with the simulation folder SOWORK inside it, whose path is
// returned, and the model files there copied instead of linked. A program that prepares a
// simulation's model input (a realization's program) runs in that simulation folder and finds
// the model files through "../" as from the work folder, in copies that are the worker's alone.
std::string makeWorkerFolder(SimulationContext& work, int job, bool dataView = false);

// The files of the data folder that the simulators of the work folder read (named through the
// data-folder prefix in its name file, transport answers and model options).
std::vector<std::string> dataFilesOfSimulations(const std::string& workFolder);

// Moves the archives (*.ATF) and the kept copy of the well file of simulation n from a worker
// folder into the work folder, replacing files of the same names there.
void collectArchives(SimulationContext& worker, const std::string& workFolder, int n);

// The DATA and DATA(BINARY) files that the work folder's name file gives the flow model in the
// data folder (the heads or budgets its output control saves). Side by side, each simulation
// writes them in its worker folder instead. A file the name file takes from the work folder (a
// Monte Carlo run's random field) is not among them.
std::vector<std::string> dataFolderDataFiles(const std::string& workFolder);

// The work folder takes the simulators' outputs of the simulation that ran in a worker folder (an
// output the simulation did not write is removed there too), as if it had run there.
void copySimulatorOutputs(const SimulationContext& worker, const std::string& workFolder);

}  // namespace valto
