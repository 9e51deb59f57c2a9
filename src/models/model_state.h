#pragma once
// State of the model coupling that lives between simulations: the current candidate's rates,
// the values kept for the simulation log, the parsed archives of the last simulations and the
// kept concentration file.
#include <string>
#include <vector>

#include "models/atf_reader.h"
#include "models/concentrations.h"
#include "models/model_layout.h"

namespace valto {

struct Session;

// Discrepancies of the last runs, stored for the OP0 simulation log while enabled is set.
struct SimulationLogValues {
    bool enabled = false;
    std::vector<double> flowDiscrepancies;  // per stress period, from "CONV.$$$"
    int species = 0;                        // from "MT3DSTAT.$$$"
    std::vector<double> speciesDiscrepancies;
};

// Writes the user-defined state-variable archive "<archiveName>%06d.ATF" of simulation n.
using UserArchiveWriter = void (*)(Session& s, const std::string& simFolder,
                                   const std::string& archiveName, int n);

struct ModelState {
    // The rates of the candidate an optimizer is evaluating (source 2 of the packages).
    BlockRates candidate;
    SimulationLogValues simulationLog;
    ArchiveCache archives;
    ConcentrationFile concentrations;
    int zoneViolationCells = 0;  // running total of the zone violation file
    int op4Cycle = 0;            // the OP4 cycle in progress (0 outside OP4)
    // Filled by the user-defined state variables; nothing is archived while it is empty.
    UserArchiveWriter userArchive = nullptr;
};

}  // namespace valto
