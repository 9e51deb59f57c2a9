#pragma once
// Archiving a simulation's outputs under its simulation number: the rate block
// "RATESIM.$$$", the ATF files of every archive variant and the copies of the well file.
#include <string>

#include "models/model_layout.h"

namespace valto {

struct Session;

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
void archiveOutputs(const std::string& simFolder, int variant, int n, const BlockRates& rates,
                    const ArchivedOutputs& outputs, const std::string& wellFile);

// The name a kept copy of the well file gets: the suffix goes before the first "."; in OP4
// (op4Cycle > 0) "_ANcy%d" for n = 29999, "_GRcy%d" for n = 30000 and "_cy%d_%d" otherwise.
std::string keptWellFileName(const std::string& wellFile, int n, int op4Cycle);

// The rates an archive variant records for simulation n: the strategy table for 3 and 12 (all
// zero for the background simulation 0), the current candidate otherwise.
BlockRates archiveRates(const Session& s, int variant, int n);

// The session's archive step, user-defined archive included.
void archive(Session& s, const std::string& simFolder, int variant, int n);
// Copies the well file when the keep-well-files option of MASTER.DAT is set.
void keepWellFile(Session& s, const std::string& simFolder, int n);

}  // namespace valto
