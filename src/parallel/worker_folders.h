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
std::string makeWorkerFolder(SimulationContext& work, int job);

// Moves the archives (*.ATF) and the kept copy of the well file of simulation n from a worker
// folder into the work folder, replacing files of the same names there.
void collectArchives(SimulationContext& worker, const std::string& workFolder, int n);

}  // namespace valto
