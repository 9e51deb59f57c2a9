// The model-coupling steps of a run and of one simulation: each takes the problem model, derives
// the plain values the writers need and works in the folder the simulation runs in.
#include "core/folders.h"
#include "core/messages.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/model_input.h"
#include "models/simulation.h"
#include "models/stream_package.h"
#include "models/well_package.h"

namespace valto {

// Writes into the work folder. The name file is written only when there is a MODFLOW file list,
// and the notice appears when writeNameFile reports the LIST rule broken. The rate table is always
// written, for strategies firstSimulation..NSIMS.
void writeModelFiles(RunContext& s) {
    const ModelLayout l = modelLayout(s);
    const std::string& folder = s.folders.work;
    if (!l.files.modflow.empty() && !writeNameFile(folder, l.files, l.simulator))
        s.ui().notice(kErrorCaption, kListRuleMessage);
    if (!l.files.mt3dms.empty()) writeTransportAnswers(folder, l.files.mt3dms, l.simulator);
    writeRateTable(folder, s.problem.stimuli.firstSimulation, s.problem.stimuli.NSIMS);
}

// Takes at most 25 basic-package units, BASICUNIT[1..], stopping at its upper bound; an
// unallocated array gives an empty list. The superfile goes into the data folder, not the work
// folder.
void writeModelSuperfile(RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    std::vector<int> units;
    for (int j = 1; j <= 25 && st.BASICUNIT.allocated() && j <= st.BASICUNIT.hi(); ++j)
        units.push_back(st.BASICUNIT[j]);
    writeSuperfile(s.folders.data, modelLayout(s).files.modflow, units);
}

// Strategy 0 returns the table from zeroRates without consulting the strategy tables. A rate table
// has to hold the strategy only when blocks of that kind exist; with NWB 0 the pumping check
// passes even if WBRATES is unallocated. Pumping rates vary by period, but DBRATES has no period
// index, so a diversion block gets the same rate in every period: DBRATES(5, 2) = 3 gives
// r.diversion(2, k) = 3 for each k.
BlockRates ratesOf(const RunContext& s, int strategy) {
    const StimuliModel& st = s.problem.stimuli;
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

// Does nothing without a well file. Null rates put the user's well file back unchanged; otherwise
// the file is written from the blocks and rates, and the cells it reports as newly active are
// listed.
void writeWellPackage(SimulationContext& c, const BlockRates* rates) {
    const ModelLayout& l = c.layout;
    const std::string& well = l.files.wellFile;
    if (well.empty()) return;
    const std::string& data = c.run.folders.data;
    if (!rates) {
        restoreUserWellFile(data, c.folder, well);
        return;
    }
    std::vector<int> active;
    writeWellFile(data, c.folder, well, l.blocks, *rates, l.grid.nper, &active);
    writeWellsJustActivated(c.folder, active);
}

void writeWellMassList(SimulationContext& c) {
    const ModelLayout& l = c.layout;
    if (l.files.wellFile.empty()) return;
    writeWellMassList(c.run.folders.data, c.folder, l.files.wellFile, l.blocks, l.grid.nper);
}

// Skipped when there are no diversion blocks or no stream file. Message 700 is reported when
// writeStreamFile covers fewer periods than the grid has.
void writeStreamPackage(SimulationContext& c, const BlockRates& rates) {
    const ModelLayout& l = c.layout;
    if (l.blocks.diversion.empty() || l.files.streamFile.empty()) return;
    const int periods = writeStreamFile(c.run.folders.data, c.folder, l.files.streamFile, l.blocks,
                                        rates, l.grid.nper);
    if (periods < l.grid.nper) report(c.run, 700, 0, 1, "");
}

// The cache is cleared and refilled from the text archiveOutputs returns. A kept concentration
// file of simulation n is released so that it is read anew. The user archive is written last,
// under the same variant and number.
void archive(SimulationContext& c, int variant, int n, const BlockRates& rates) {
    auto written = archiveOutputs(c.folder, variant, n, rates,
                                  archivedOutputs(c.layout.locations, c.layout.simulator),
                                  c.layout.files.wellFile);
    // Archives of this number may have been read before; they are parsed anew, from the bytes
    // just written.
    c.state.archives.clear();
    for (auto& [name, text] : written) c.state.archives.remember(c.folder, name, std::move(text));
    if (c.state.concentrations.simulation() == n) c.state.concentrations.release();
    if (c.state.userArchive) c.state.userArchive(c, archiveNames(variant, n).userArchive, n);
}

// Acts only when keepWellFile is 1 and a well file is named. Under OP 4 the copy's name also
// carries the current cycle, and 0 otherwise, so the copies of different cycles stay apart.
void keepWellFile(SimulationContext& c, int n) {
    if (c.run.problem.master.keepWellFile != 1) return;
    const std::string& well = c.run.problem.stimuli.wellFile;
    if (well.empty()) return;
    const int cycle = c.run.problem.stimuli.OP == 4 ? c.state.op4Cycle : 0;
    copyFile(c.folder, well, c.folder, keptWellFileName(well, n, cycle));
}

}  // namespace valto
