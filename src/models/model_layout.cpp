/*
 * Turns a run's problem model into the plain coupling values. modelLayout reads the simulator
 * flag, the MODFLOW and MT3DMS file lists, the well and stream files, the grid, the pumping and
 * diversion blocks, and the control locations out of the stimuli and constraints models. It copies
 * their 1-based arrays into 0-based vectors. Control locations are read through a guard that gives
 * 0 for an index the array does not hold, so a short or unallocated array still yields the stated
 * number of locations. Small helpers count pumping cells, build a rate table and split a block
 * rate among weighted members.
 */
#include "models/model_layout.h"

#include "input/run_context.h"

namespace valto {

// Sums the cells of every pumping block; blocks of 3 and 2 cells give 5.
int Blocks::pumpingCells() const {
    int n = 0;
    for (const PumpingBlock& b : pumping) n += static_cast<int>(b.cells.size());
    return n;
}

// Both tables are indexed 1-based as (block, period); 2 pumping blocks over 3 periods give a 2 by
// 3 pumping table.
BlockRates zeroRates(int pumpingBlocks, int diversionBlocks, int nper) {
    BlockRates r;
    r.pumping.create(1, pumpingBlocks, 1, nper, "pumping rates in Well Pack.");
    r.diversion.create(1, diversionBlocks, 1, nper, "diversion rates in Stream Pack.");
    return r;
}

// A weight of 2 out of a total of 8, with a block rate of 100, gives 25; a total of 0 gives 0
// whatever the weight.
double shareOf(double weight, double totalWeight, double blockRate) {
    if (totalWeight == 0) return 0;
    return weight / totalWeight * blockRate;
}

namespace {

// Reads v[i] only when v is allocated and i lies in [lo, hi]; otherwise it returns a
// value-initialized T, which is 0 for int.
template <typename T>
T at(const Vec<T>& v, long i) {
    return v.allocated() && i >= v.lo() && i <= v.hi() ? v[i] : T{};
}

// Builds n cells from three parallel 1-based arrays; a missing entry leaves that coordinate 0, so
// the result always has n elements.
std::vector<Cell> cells(int n, const Vec<int>& lay, const Vec<int>& row, const Vec<int>& col) {
    std::vector<Cell> out;
    for (int i = 1; i <= n; ++i) out.push_back({at(lay, i), at(row, i), at(col, i)});
    return out;
}

// Does the same as cells for reaches, which take two more parallel arrays for segment and reach.
std::vector<Reach> reaches(int n, const Vec<int>& lay, const Vec<int>& row, const Vec<int>& col,
                           const Vec<int>& seg, const Vec<int>& rch) {
    std::vector<Reach> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({at(lay, i), at(row, i), at(col, i), at(seg, i), at(rch, i)});
    return out;
}

}  // namespace

ModelLayout modelLayout(const RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& c = s.problem.constraints;
    ModelLayout l;
    // A flag of 2 selects SEAWAT; any other value, 0 included, selects MODFLOW96.
    l.simulator = st.QERN3_flag == 2 ? FlowSimulator::Seawat : FlowSimulator::Modflow96;
    // Entries 1..count are copied in order, so the name file keeps the list order; an unallocated
    // list gives none.
    for (int i = 1; i <= st.modflowFileCount && st.modelFiles.allocated(); ++i) {
        const ModelFile& f = st.modelFiles[i];
        l.files.modflow.push_back({f.type, f.unit, f.name});
    }
    for (int i = 1; i <= st.mt3dmsFileCount && st.mt3dmsFiles.allocated(); ++i)
        l.files.mt3dms.push_back(st.mt3dmsFiles[i]);
    // The well unit is set only when a well file is named, so wellUnit stays empty otherwise. The
    // stream entry follows streamPresent, not the file name.
    if (!st.wellFile.empty()) {
        l.files.wellUnit = st.wellUnit;
        l.files.wellFile = st.wellFile;
    }
    if (st.streamPresent) {
        l.files.streamUnit = st.streamUnit;
        l.files.streamFile = st.streamFile;
    }
    l.grid = {st.NLAY, st.NROW, st.NCOL, st.NPER};

    // Block b lands at pumping[b - 1]. totalWeight is taken from TUNITWB, not summed from the cell
    // weights, so shareOf divides by the stored total.
    for (int b = 1; b <= st.NWB; ++b) {
        PumpingBlock block;
        block.totalWeight = st.TUNITWB[b];
        for (int c2 = 1; c2 <= st.NINWB[b]; ++c2)
            block.cells.push_back({{st.WBLAY(b, c2), st.WBROW(b, c2), st.WBCOL(b, c2)},
                                   st.UNITWB(b, c2),
                                   st.WBRADIUS(b, c2)});
        l.blocks.pumping.push_back(std::move(block));
    }
    for (int b = 1; b <= st.NDB; ++b) {
        DiversionBlock block;
        block.totalWeight = st.TUNITDB[b];
        for (int e = 1; e <= st.NINDB[b]; ++e)
            block.reaches.push_back(
                {{st.DBLAY(b, e), st.DBROW(b, e), st.DBCOL(b, e), st.DBSEG(b, e), st.DBRCH(b, e)},
                 st.UNITDB(b, e)});
        l.blocks.diversion.push_back(std::move(block));
    }

    ControlLocations& loc = l.locations;
    loc.heads = cells(c.NHD, c.HDLAY, c.HDROW, c.HDCOL);
    loc.streamFlows = reaches(c.NSFL, c.SFLLAY, c.SFLROW, c.SFLCOL, c.SFLSEG, c.SFLRCH);
    loc.streamStages = reaches(c.NSTG, c.STGLAY, c.STGROW, c.STGCOL, c.STGSEG, c.STGRCH);
    loc.drains = cells(c.NDRI, c.DRILAY, c.DRIROW, c.DRICOL);
    loc.rivers = cells(c.NRVI, c.RVILAY, c.RVIROW, c.RVICOL);
    loc.streamSeepages = reaches(c.NSTI, c.STILAY, c.STIROW, c.STICOL, c.STISEG, c.STIRCH);
    // Groups and zones are carried as counts only; their members are not listed here.
    loc.drainGroups = c.NDRIGROUPS;
    loc.riverGroups = c.NRVIGROUPS;
    loc.streamGroups = c.NSTIGROUPS;
    loc.cmaxZones = c.NCMAX;
    loc.massZones = c.NRESMAS;
    loc.concentrations = c.NCR;
    loc.massRemovals = c.NMassRemoval;
    return l;
}

}  // namespace valto
