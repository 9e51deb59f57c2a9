#pragma once
// Archiving a simulation's outputs under its simulation number: the rate block
// "RATESIM.$$$", the ATF files of every archive variant and the copies of the well file.
#include <string>
#include <utility>
#include <vector>

#include "models/model_layout.h"

namespace valto {

struct SimulationContext;

// The ATF names of one archive variant for simulation n.
struct ArchiveNames {
    std::string heads, rivers, drains, streams, concentrations, massRemoval, rates, wells;
    std::string userArchive;  // "UserOBJ", "UserOBJ_Unqualified", ... (n is added by its writer)
};
// Variants 3, 4, 8 and 9 use the plain names, 6 the "_Unqualified" set, 7 the "Unqualified_"
// set and 12 the "UnqualifiedGenFlag0_" set.
ArchiveNames archiveNames(int variant, int n);

// Which outputs a problem reads back, and so which ATF files an archive writes.
struct ArchivedOutputs {
    bool rivers = false, drains = false, streams = false, concentrations = false,
         massRemoval = false, rateBlockAlone = false;  // the last: SEAWAT is the flow model
};
ArchivedOutputs archivedOutputs(const ControlLocations& locations, FlowSimulator simulator);

// "RATESIM.$$$": every rate as "%25.6lf  ", pumping blocks period by period, then diversion
// blocks period by period, then a line end.
void writeRateBlock(const std::string& simFolder, const BlockRates& rates);

// Writes the rate block and the ATF files of variant (3, 6, 7, 8, 9, 12) for simulation n:
// each is the rate block followed by its output file; an output the run did not write gives no
// ATF file. Variant 4 copies the outputs (and the well file) without a rate block.
// Returns the archives written with a rate block, by name, with their bytes.
std::vector<std::pair<std::string, std::string>> archiveOutputs(const std::string& simFolder,
                                                                int variant, int n,
                                                                const BlockRates& rates,
                                                                const ArchivedOutputs& outputs,
                                                                const std::string& wellFile);

// The name a kept copy of the well file gets: the suffix goes before the first "."; in OP4
// (op4Cycle > 0) "_ANcy%d" for n = 29999, "_GRcy%d" for n = 30000 and "_cy%d_%d" otherwise.
std::string keptWellFileName(const std::string& wellFile, int n, int op4Cycle);

// The archive step of a simulation: the rate block and ATF files of variant for simulation n with
// the given rates, and the user-defined archive.
void archive(SimulationContext& c, int variant, int n, const BlockRates& rates);
// Copies the well file when the keep-well-files option of MASTER.DAT is set.
void keepWellFile(SimulationContext& c, int n);

// The archive files a simulation n leaves in its folder (the plain names of variant 3, the
// user-defined archives included), as deleted once its row is written when the keep-ATF option
// is off; or those of another variant.
std::vector<std::string> archiveFiles(int n, int variant = 3);
void deleteArchives(const std::string& folder, int n);

}  // namespace valto
