/*
 * Reads the recharge, evapotranspiration, time-variant head and horizontal-barrier packages, and
 * turns them into terms of the flow equations. Each package reads its first item once, then a
 * record per stress period. For most arrays, a negative flag keeps the previous period's values,
 * and only the first period must supply them. rechargeTerms and evapotranspirationTerms build one
 * CellTerm per column from the current heads. applyTimeVariantHead rewrites heads and IBOUND in
 * place, and applyBarriers reduces conductances already placed in Equations.
 */
#include "areal_packages.h"

#include <cmath>

#include "bcf_package.h"
#include "list_packages.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

namespace {

// Rates are read per (row, column) in row order and multiplied by each cell's area, so the stored
// values are volumes per time; RECH 0.001 on a 100 by 50 cell gives 5.
std::vector<double> readAreaRates(PackageInput& input, const Grid& g, const std::string& name,
                                  Listing& listing) {
    sim::ArrayOrigin origin;
    auto a = sim::readRealArray(input.units, input.in, g.ncol, g.nrow, name, &origin);
    echoArray(listing, name, origin);
    for (int i = 0; i < g.nrow; ++i) {
        for (int j = 0; j < g.ncol; ++j)
            a[static_cast<std::size_t>(i) * g.ncol + j] *= g.area(i, j);
    }
    return a;
}

// Rejects any entry outside 1 to NLAY, and gets the row and column for the message from the flat
// index: c = 23 with NCOL 10 is row 3, column 4.
std::vector<int> readLayerIndex(PackageInput& input, const Grid& g, const std::string& name,
                                Listing& listing) {
    sim::ArrayOrigin origin;
    auto a = sim::readIntArray(input.units, input.in, g.ncol, g.nrow, name, &origin);
    echoArray(listing, name, origin);
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c] < 1 || a[c] > g.nlay) {
            throw InputError(input.in.at(name), "layer numbers 1-" + std::to_string(g.nlay),
                             std::to_string(a[c]) + " at row " + std::to_string(c / g.ncol + 1) +
                                 ", column " + std::to_string(c % g.ncol + 1));
        }
    }
    return a;
}

// Turns the 0-based (k, i, j) into the 1-based numbers the term carries, and leaves the rest of
// the term as constructed.
CellTerm columnTerm(const Grid& g, int k, int i, int j) {
    CellTerm t;
    t.n = g.index(k, i, j);
    t.layer = k + 1;
    t.row = i + 1;
    t.column = j + 1;
    return t;
}

std::string periodItem(const char* what, int kper) {
    return std::string(what) + " of stress period " + std::to_string(kper);
}

}  // namespace

// Only NRCHOP 1 to 3 is accepted, and IRCHCB is stored without a check.
Recharge readRecharge(PackageInput& input, Listing& listing) {
    static constexpr FieldSpec item1[] = {{"NRCHOP", 'I', 10}, {"IRCHCB", 'I', 10}};
    auto r = sim::readNumberRecord(input.in, input.form(RecordForm::ListDirected), item1,
                                   "item 1 (NRCHOP IRCHCB)");
    Recharge rch;
    rch.option = r.integer(0);
    rch.cbUnit = r.integer(1);
    if (rch.option < 1 || rch.option > 3) {
        throw InputError({input.in.name(), r.lineNumber, "item 1 (NRCHOP)"}, "1, 2 or 3",
                         std::to_string(rch.option));
    }
    listing.print(" RCH: option %d\n", rch.option);
    return rch;
}

void readRechargePeriod(Recharge& rch, PackageInput& input, const Grid& g, int kper,
                        Listing& listing) {
    static constexpr FieldSpec flags[] = {{"INRECH", 'I', 10}, {"INIRCH", 'I', 10}};
    // The span takes INRECH alone, or INRECH and INIRCH under option 2.
    std::span<const FieldSpec> fields(flags, rch.option == 2 ? 2 : 1);
    auto r = sim::readNumberRecord(input.in, input.form(RecordForm::ListDirected), fields,
                                   periodItem("item 2 (INRECH INIRCH)", kper));
    int inrech = r.integer(0);
    // -1 stands for an INIRCH that was not read, and it is only looked at under option 2.
    int inirch = rch.option == 2 ? r.integer(1) : -1;
    // A negative INRECH keeps the previous period's rates, which is an error until some period has
    // read them.
    if (inrech >= 0) {
        rch.rate =
            readAreaRates(input, g, "RECH of stress period " + std::to_string(kper), listing);
    } else if (rch.rate.empty()) {
        throw InputError({input.in.name(), r.lineNumber, periodItem("item 2 (INRECH)", kper)},
                         "INRECH >= 0 in the first stress period", std::to_string(inrech));
    }
    if (rch.option == 2) {
        if (inirch >= 0) {
            rch.layer =
                readLayerIndex(input, g, "IRCH of stress period " + std::to_string(kper), listing);
        } else if (rch.layer.empty()) {
            throw InputError({input.in.name(), r.lineNumber, periodItem("item 2 (INIRCH)", kper)},
                             "INIRCH >= 0 in the first stress period", std::to_string(inirch));
        }
    }
}

// Picks one cell per column. Option 1 uses layer 1, and option 2 uses the IRCH layer. Option 3
// uses the first layer from the top whose IBOUND is not zero, falling to the bottom layer if all
// are zero. IBOUND 0, 0, 1 down a column picks layer 3.
void rechargeTerms(const Recharge& rch, const Grid& g, const FlowState& state,
                   std::vector<CellTerm>& terms) {
    terms.clear();
    terms.reserve(g.layerCells());
    for (int i = 0; i < g.nrow; ++i) {
        for (int j = 0; j < g.ncol; ++j) {
            std::size_t rc = static_cast<std::size_t>(i) * g.ncol + j;
            int k = 0;
            if (rch.option == 2) k = rch.layer[rc] - 1;
            if (rch.option == 3) {
                while (k < g.nlay - 1 && state.ibound[g.index(k, i, j)] == 0) ++k;
            }
            CellTerm t = columnTerm(g, k, i, j);
            // Only a variable-head cell (IBOUND > 0) gets an active term; the others still add
            // one, so terms keeps exactly one entry per column.
            if (state.ibound[t.n] > 0) {
                t.active = true;
                t.rhs = -rch.rate[rc];
            }
            terms.push_back(t);
        }
    }
}

// NEVTOP may only be 1 or 2; unlike recharge, there is no search for the highest active cell.
Evapotranspiration readEvapotranspiration(PackageInput& input, Listing& listing) {
    static constexpr FieldSpec item1[] = {{"NEVTOP", 'I', 10}, {"IEVTCB", 'I', 10}};
    auto r = sim::readNumberRecord(input.in, input.form(RecordForm::ListDirected), item1,
                                   "item 1 (NEVTOP IEVTCB)");
    Evapotranspiration evt;
    evt.option = r.integer(0);
    evt.cbUnit = r.integer(1);
    if (evt.option < 1 || evt.option > 2) {
        throw InputError({input.in.name(), r.lineNumber, "item 1 (NEVTOP)"}, "1 or 2",
                         std::to_string(evt.option));
    }
    listing.print(" EVT: option %d\n", evt.option);
    return evt;
}

void readEvapotranspirationPeriod(Evapotranspiration& evt, PackageInput& input, const Grid& g,
                                  int kper, Listing& listing) {
    static constexpr FieldSpec flags[] = {
        {"INSURF", 'I', 10}, {"INEVTR", 'I', 10}, {"INEXDP", 'I', 10}, {"INIEVT", 'I', 10}};
    // INIEVT is read only under option 2; otherwise the first three flags are taken.
    std::span<const FieldSpec> fields(flags, evt.option == 2 ? 4 : 3);
    auto r = sim::readNumberRecord(input.in, input.form(RecordForm::ListDirected), fields,
                                   periodItem("item 2 (INSURF INEVTR INEXDP INIEVT)", kper));
    std::string suffix = " of stress period " + std::to_string(kper);
    // need throws when a flag is negative and no earlier period supplied that array; otherwise it
    // tells whether to read a new one.
    auto need = [&](int flag, bool have, const char* name) {
        if (flag < 0 && !have) {
            throw InputError({input.in.name(), r.lineNumber, periodItem("item 2", kper)},
                             std::string(name) + " >= 0 in the first stress period",
                             std::to_string(flag));
        }
        return flag >= 0;
    };
    // The arrays follow in the file in the order SURF, EVTR, EXDP, IEVT, and each is read only
    // when its flag asks for it.
    if (need(r.integer(0), !evt.surface.empty(), "INSURF")) {
        sim::ArrayOrigin origin;
        evt.surface =
            sim::readRealArray(input.units, input.in, g.ncol, g.nrow, "SURF" + suffix, &origin);
        echoArray(listing, "SURF" + suffix, origin);
    }
    if (need(r.integer(1), !evt.maxRate.empty(), "INEVTR"))
        evt.maxRate = readAreaRates(input, g, "EVTR" + suffix, listing);
    if (need(r.integer(2), !evt.depth.empty(), "INEXDP")) {
        sim::ArrayOrigin origin;
        evt.depth =
            sim::readRealArray(input.units, input.in, g.ncol, g.nrow, "EXDP" + suffix, &origin);
        echoArray(listing, "EXDP" + suffix, origin);
    }
    if (evt.option == 2 && need(r.integer(3), !evt.layer.empty(), "INIEVT")) {
        evt.layer = readLayerIndex(input, g, "IEVT" + suffix, listing);
    }
}

void evapotranspirationTerms(const Evapotranspiration& evt, const Grid& g, const FlowState& state,
                             std::vector<CellTerm>& terms) {
    terms.clear();
    terms.reserve(g.layerCells());
    for (int i = 0; i < g.nrow; ++i) {
        for (int j = 0; j < g.ncol; ++j) {
            std::size_t rc = static_cast<std::size_t>(i) * g.ncol + j;
            // The cell is in layer 1, or in the IEVT layer under option 2.
            int k = evt.option == 2 ? evt.layer[rc] - 1 : 0;
            CellTerm t = columnTerm(g, k, i, j);
            if (state.ibound[t.n] > 0) {
                t.active = true;
                double h = state.hnew[t.n];
                double surf = evt.surface[rc];
                double rate = evt.maxRate[rc];
                double depth = evt.depth[rc];
                // Three cases. Above the surface the full rate is a constant. Within the
                // extinction depth the rate falls linearly in h, through hcof and rhs: rate 2,
                // depth 4, surf 10, h 8 gives 2*(8-6)/4 = 1. At or below surf - depth nothing is
                // taken. h equal to surf takes the linear branch and yields the full rate. Depth
                // zero never reaches the division, because surf - h < 0 is false there.
                if (h > surf) {
                    t.rhs = rate;  // the full rate
                } else if (surf - h < depth) {
                    double c = rate / depth;  // rate falls linearly to zero at the extinction depth
                    t.hcof = -c;
                    t.rhs = -c * (surf - depth);
                }
            }
            terms.push_back(t);
        }
    }
}

// The first item is always read in fixed columns, whatever FREE says.
TimeVariantHead readTimeVariantHead(PackageInput& input, Listing& listing) {
    static constexpr FieldSpec item1[] = {{"MXCHD", 'I', 10}};
    auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, item1, "item 1 (MXCHD)");
    TimeVariantHead chd;
    chd.maxEntries = r.integer(0);
    listing.print(" CHD: at most %d cells per stress period\n", chd.maxEntries);
    return chd;
}

void readTimeVariantHeadPeriod(TimeVariantHead& chd, PackageInput& input, const Grid& g, int kper,
                               Listing& listing) {
    PackageInput fixed{input.in, input.units, false};  // CHD is fixed format whatever FREE says
    int itmp = readItmp(fixed, chd.maxEntries, kper, "MXCHD");
    // A negative ITMP keeps the previous period's cells, because entries is cleared only after
    // this point.
    if (itmp < 0) return;
    chd.entries.clear();
    static constexpr FieldSpec fields[] = {{"Layer", 'I', 10},
                                           {"Row", 'I', 10},
                                           {"Column", 'I', 10},
                                           {"Shead", 'F', 10},
                                           {"Ehead", 'F', 10}};
    for (int e = 0; e < itmp; ++e) {
        std::string item =
            "item 3, entry " + std::to_string(e + 1) + " of stress period " + std::to_string(kper);
        auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, fields, item);
        ChdEntry entry;
        // checkedCell gets the 1-based layer, row and column, and this entry's location for its
        // messages.
        entry.cell = checkedCell(g, r.integer(0), r.integer(1), r.integer(2),
                                 {input.in.name(), r.lineNumber, item});
        entry.startHead = r.real(3);
        entry.endHead = r.real(4);
        chd.entries.push_back(entry);
    }
    listing.print(" CHD: %d cells in stress period %d\n", itmp, kper);
}

// Heads move linearly through the period with f = pertim / perlen: start 10, end 14, halfway gives
// 12. Cells with IBOUND 0 are skipped. The others become constant-head by making IBOUND negative
// with its magnitude kept.
void applyTimeVariantHead(const TimeVariantHead& chd, double pertim, double perlen,
                          FlowState& state) {
    double f = pertim / perlen;
    for (const auto& e : chd.entries) {
        std::size_t n = e.cell.n;
        if (state.ibound[n] == 0) continue;
        state.ibound[n] = -std::abs(state.ibound[n]);
        state.hnew[n] = e.startHead + (e.endHead - e.startHead) * f;
        // hold is set to the same head, so the cell shows no change over the step; it is written
        // only when it is allocated.
        if (!state.hold.empty()) state.hold[n] = state.hnew[n];
    }
}

// Barriers are read layer by layer: a count NBRLAY for each layer, then that many records, each
// naming two cells of that layer that share a face.
std::vector<Barrier> readBarriers(PackageInput& input, const Grid& g, Listing& listing) {
    static constexpr FieldSpec item1[] = {{"NHFB", 'I', 10}};
    sim::readNumberRecord(input.in, RecordForm::Fixed, item1, "item 1 (NHFB)");
    std::vector<Barrier> barriers;
    static constexpr FieldSpec count[] = {{"NBRLAY", 'I', 10}};
    static constexpr FieldSpec fields[] = {{"IROW1", 'I', 10},
                                           {"ICOL1", 'I', 10},
                                           {"IROW2", 'I', 10},
                                           {"ICOL2", 'I', 10},
                                           {"HYDCHR", 'F', 10}};
    for (int k = 0; k < g.nlay; ++k) {
        std::string layerItem = "NBRLAY of layer " + std::to_string(k + 1);
        int n = sim::readNumberRecord(input.in, RecordForm::Fixed, count, layerItem).integer(0);
        for (int b = 0; b < n; ++b) {
            std::string item =
                "barrier " + std::to_string(b + 1) + " of layer " + std::to_string(k + 1);
            auto r = sim::readNumberRecord(input.in, RecordForm::Fixed, fields, item);
            InputLocation at{input.in.name(), r.lineNumber, item};
            auto c1 = checkedCell(g, k + 1, r.integer(0), r.integer(1), at);
            auto c2 = checkedCell(g, k + 1, r.integer(2), r.integer(3), at);
            bool sameRow = c1.row == c2.row && std::abs(c1.column - c2.column) == 1;
            bool sameColumn = c1.column == c2.column && std::abs(c1.row - c2.row) == 1;
            if (!sameRow && !sameColumn) {
                throw InputError(at, "two cells side by side in a row or a column",
                                 "(" + std::to_string(c1.row) + "," + std::to_string(c1.column) +
                                     ") and (" + std::to_string(c2.row) + "," +
                                     std::to_string(c2.column) + ")");
            }
            // The barrier is stored on the cell with the smaller flat index. That is the left cell
            // of a row pair or the upper cell of a column pair, and it is the cell whose CR or CC
            // entry applyBarriers adjusts.
            const CellIndex& first = c1.n < c2.n ? c1 : c2;
            barriers.push_back({first.n, sameRow, k, first.row - 1, first.column - 1, r.real(4)});
        }
    }
    listing.print(" HFB: %zu barriers\n", barriers.size());
    return barriers;
}

void applyBarriers(const std::vector<Barrier>& barriers, const Bcf& bcf, const Grid& g,
                   const FlowState& state, Equations& eq) {
    for (const auto& b : barriers) {
        // The neighbour is the next column (n + 1) or the next row (n + NCOL) in the same layer.
        std::size_t other = b.alongRow ? b.n + 1 : b.n + g.ncol;
        double& c = b.alongRow ? eq.cr[b.n] : eq.cc[b.n];
        // A zero conductance stays zero, and skipping it also keeps the denominator below from
        // being zero when tdw is zero.
        if (c <= 0) continue;
        double tdw = b.hydchr;
        // In a layer whose transmissivity depends on head, HYDCHR is scaled by the mean saturated
        // thickness of the two cells, each floored at zero.
        if (bcf.variableTransmissivity(b.k)) {
            double t1 = std::max(0.0, saturatedThickness(bcf, b.n, b.k, state.hnew[b.n]));
            double t2 = std::max(0.0, saturatedThickness(bcf, other, b.k, state.hnew[other]));
            tdw *= 0.5 * (t1 + t2);
        }
        double width = b.alongRow ? g.delc[b.i] : g.delr[b.j];
        // Combines the barrier conductance tdw*width in series with c: c 10, tdw 0.5, width 20
        // gives 0.5*10*20/(10+10) = 5. The width is DELC[i] for a face between columns and DELR[j]
        // for a face between rows.
        c = tdw * c * width / (tdw * width + c);
    }
}

}  // namespace valto::flow
