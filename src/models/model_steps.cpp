// The session's model-coupling steps: each takes the problem model of the session, derives the
// plain values the writers need and works in the folder the simulation runs in.
#include "core/folders.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/stop.h"
#include "models/archives.h"
#include "models/model_input.h"
#include "models/stream_package.h"
#include "models/well_package.h"

namespace valto {

void writeModelFiles(Session& s) {
    const ModelLayout l = modelLayout(s);
    const std::string& folder = s.folders.work;
    if (!l.files.modflow.empty() && !writeNameFile(folder, l.files, l.simulator))
        s.ui().notice(kErrorCaption, kListRuleMessage);
    if (!l.files.mt3dms.empty()) writeTransportAnswers(folder, l.files.mt3dms, l.simulator);
    writeRateTable(folder, s.problem.stimuli.firstSimulation, s.problem.stimuli.NSIMS);
}

void writeModelSuperfile(Session& s) {
    const StimuliModel& st = s.problem.stimuli;
    std::vector<int> units;
    for (int j = 1; j <= 25 && st.BASICUNIT.allocated() && j <= st.BASICUNIT.hi(); ++j)
        units.push_back(st.BASICUNIT[j]);
    writeSuperfile(s.folders.data, modelLayout(s).files.modflow, units);
}

BlockRates ratesOf(const Session& s, int source, int strategy) {
    const StimuliModel& st = s.problem.stimuli;
    if (source == 2) {
        const BlockRates& c = s.models.candidate;
        if (c.pumping.allocated() && c.pumping.rowHi() == st.NWB && c.pumping.colHi() == st.NPER &&
            c.diversion.allocated() && c.diversion.rowHi() == st.NDB)
            return c;
        stopWith("The rates of the candidate strategy have not been set.", 0);
    }
    BlockRates r = zeroRates(st.NWB, st.NDB, st.NPER);
    if (strategy == 0) return r;  // the background simulation pumps nothing
    const bool pumping = st.NWB == 0 || (st.WBRATES.allocated() && strategy >= st.WBRATES.lo(0) &&
                                         strategy <= st.WBRATES.hi(0));
    const bool diversion =
        st.NDB == 0 || (st.DBRATES.allocated() && strategy >= st.DBRATES.rowLo() &&
                        strategy <= st.DBRATES.rowHi());
    if (!pumping || !diversion)
        stopWith("Strategy " + std::to_string(strategy) + " is not in the strategy table.", 0);
    for (int b = 1; b <= st.NWB; ++b)
        for (int k = 1; k <= st.NPER; ++k) r.pumping(b, k) = st.WBRATES(strategy, k, b);
    for (int b = 1; b <= st.NDB; ++b)
        for (int k = 1; k <= st.NPER; ++k) r.diversion(b, k) = st.DBRATES(strategy, b);
    return r;
}

void writeWellPackage(Session& s, const std::string& simFolder, int source, int strategy,
                      bool cellList) {
    const ModelLayout l = modelLayout(s);
    const std::string& well = l.files.wellFile;
    if (well.empty()) return;
    if (cellList) {
        writeWellMassList(s.folders.data, simFolder, well, l.blocks, l.grid.nper);
        return;
    }
    if (source == 1 && strategy == 0) {
        restoreUserWellFile(s.folders.data, simFolder, well);
        return;
    }
    writeWellFile(s.folders.data, simFolder, well, l.blocks, ratesOf(s, source, strategy),
                  l.grid.nper);
    refreshWellsJustActivated(simFolder, well);
}

void writeStreamPackage(Session& s, const std::string& simFolder, int source, int strategy) {
    const ModelLayout l = modelLayout(s);
    if (l.blocks.diversion.empty() || l.files.streamFile.empty()) return;
    // Diversions reach the stream file only from the candidate; a strategy of the table writes
    // flow 0 on every diversion reach.
    const BlockRates rates =
        source == 2 ? ratesOf(s, 2, strategy)
                    : zeroRates(static_cast<int>(l.blocks.pumping.size()),
                                static_cast<int>(l.blocks.diversion.size()), l.grid.nper);
    const int periods = writeStreamFile(s.folders.data, simFolder, l.files.streamFile, l.blocks,
                                        rates, l.grid.nper);
    if (periods < l.grid.nper) report(s, 700, 0, 1, "");
}

BlockRates archiveRates(const Session& s, int variant, int n) {
    if (variant == 3 || variant == 12) return ratesOf(s, 1, n);
    return ratesOf(s, 2, 0);
}

void archive(Session& s, const std::string& simFolder, int variant, int n) {
    const ModelLayout l = modelLayout(s);
    const BlockRates rates = variant == 4 ? BlockRates{} : archiveRates(s, variant, n);
    archiveOutputs(simFolder, variant, n, rates, archivedOutputs(l.locations, l.simulator),
                   l.files.wellFile);
    // Archives of this number may have been read before; they are parsed anew.
    s.models.archives.clear();
    if (s.models.concentrations.simulation() == n) s.models.concentrations.release();
    if (s.models.userArchive)
        s.models.userArchive(s, simFolder, archiveNames(variant, n).userArchive, n);
}

void keepWellFile(Session& s, const std::string& simFolder, int n) {
    if (s.problem.master.keepWellFile != 1) return;
    const std::string& well = s.problem.stimuli.wellFile;
    if (well.empty()) return;
    const int cycle = s.problem.stimuli.OP == 4 ? s.models.op4Cycle : 0;
    copyFile(simFolder, well, simFolder, keptWellFileName(well, n, cycle));
}

}  // namespace valto
