#pragma once
// The folder "Best Strategy" of the work folder: the model files and archives of the best
// strategy found so far, copied each time an optimizer finds a better one.
#include <string>

namespace valto {

struct SimulationContext;

// Copies the files of simulation n, whose model input and output are still in the simulation's
// folder and whose archives have not been deleted yet. With the best-strategy option 1 the
// transport files are copied as well. workFolder: where the archives and the folder "Best
// Strategy" are, when the simulation ran in a worker folder (empty: the simulation's folder).
void copyBestStrategyFiles(SimulationContext& sim, int n, const std::string& workFolder = {});

}  // namespace valto
