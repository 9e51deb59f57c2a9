/*
 * Reads the block-centred flow input into a Bcf record, then handles cells drying and wetting and
 * fills the equations' conductances, vertical corrections and storage. readBcf runs once: it
 * splits each Ltype code into a layer type and an averaging method, reads TRPY and the DELR and
 * DELC of the grid shared with BAS, fills per-cell arrays through store, and makes isolated cells
 * inactive. updateWetDry changes state.ibound and state.hnew, and formulateBcf takes its
 * thicknesses and active set from those same arrays. So a wet/dry change shows up in the next
 * formulation.
 */
#include "bcf_package.h"

#include <cmath>

#include "common/fortran_format.h"
#include "common/list_directed.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

namespace {

// Reads one NCOL x NROW array for layer k and echoes where it came from. The label carries the
// 1-based layer, so k = 1 with name "HY" reads "HY layer 2".
std::vector<double> readLayer(PackageInput& input, const Grid& g, const std::string& name, int k,
                              Listing& listing) {
    std::string label = name + " layer " + std::to_string(k + 1);
    sim::ArrayOrigin origin;
    auto a = sim::readRealArray(input.units, input.in, g.ncol, g.nrow, label, &origin);
    echoArray(listing, label, origin);
    return a;
}

// The 3-D array is allocated zeroed on its first stored layer, so layers that never read this
// array keep 0. The layer array is row-major: row i, column j is element i*NCOL + j. With byArea
// each value is multiplied by g.area(i, j), so an area of 5000 turns a storage coefficient of
// 0.001 into 5.
void store(std::vector<double>& all, const std::vector<double>& layer, const Grid& g, int k,
           double scale = 1.0, bool byArea = false) {
    if (all.empty()) all.assign(g.cells(), 0.0);
    for (int i = 0; i < g.nrow; ++i) {
        for (int j = 0; j < g.ncol; ++j) {
            double v = layer[static_cast<std::size_t>(i) * g.ncol + j] * scale;
            all[g.index(k, i, j)] = byArea ? v * g.area(i, j) : v;
        }
    }
}

// Interblock transmissivity-times-width over length between two cells.
double interblock(int method, double t1, double t2, double len1, double len2, double width,
                  double b1, double b2, double k1, double k2) {
    // A non-positive transmissivity on either side gives no connection, which also keeps the
    // divisions and logarithms below away from zero. Take t1 = 10, t2 = 30, lengths 100 and 100,
    // width 50. Method 1 gives 50*40/200 = 10. The default (harmonic) gives 2*50*300/(1000+3000) =
    // 7.5.
    if (t1 <= 0 || t2 <= 0) return 0.0;
    switch (method) {
        case 1:
            return width * (t1 + t2) / (len1 + len2);
        case 2: {
            // Within 0.5% of a ratio of 1, (t2 - t1)/log(ratio) tends to 0/0, so the arithmetic
            // mean is used instead. For 10 and 30 the logarithmic mean is 20/ln 3, about 18.2,
            // giving 2*50*18.2/200, about 9.1.
            double ratio = t2 / t1;
            double mean =
                std::fabs(ratio - 1.0) < 0.005 ? 0.5 * (t1 + t2) : (t2 - t1) / std::log(ratio);
            return 2.0 * width * mean / (len1 + len2);
        }
        case 3: {
            // Method 3 takes the logarithmic mean of the two hydraulic conductivities and
            // multiplies it by the summed thicknesses.
            double ratio = k2 / k1;
            double kmean =
                std::fabs(ratio - 1.0) < 0.005 ? 0.5 * (k1 + k2) : (k2 - k1) / std::log(ratio);
            return width * (b1 + b2) * kmean / (len1 + len2);
        }
        default:
            return 2.0 * width * t1 * t2 / (t1 * len2 + t2 * len1);
    }
}

}  // namespace

// Type 1 gives head minus bottom, which is negative below the bottom; formulateBcf clamps it at 0.
// Type 3 caps the head at the top: head 12, top 10, bottom 2 gives 8.
double saturatedThickness(const Bcf& bcf, std::size_t n, int k, double head) {
    if (bcf.layerType[k] == 1) return head - bcf.bot[n];
    if (bcf.layerType[k] == 3) return std::min(head, bcf.top[n]) - bcf.bot[n];
    return 0.0;
}

Bcf readBcf(PackageInput& input, bool bcf1Form, Basic& bas, std::vector<int>& ibound,
            Listing& listing) {
    Bcf bcf;
    Grid& g = bas.grid;
    LineReader& in = input.in;
    static constexpr FieldSpec item1[] = {
        {"ISS", 'I', 10},    {"IBCFCB", 'I', 10}, {"HDRY", 'F', 10},  {"IWDFLG", 'I', 10},
        {"WETFCT", 'F', 10}, {"IWETIT", 'I', 10}, {"IHDWET", 'I', 10}};
    // In the BCF1 form only ISS and IBCFCB are read. HDRY, wetting, WETFCT, IWETIT and IHDWET keep
    // the Bcf defaults.
    std::span<const FieldSpec> fields(item1, bcf1Form ? 2 : 7);
    auto r1 = sim::readNumberRecord(in, input.form(RecordForm::ListDirected), fields,
                                    "item 1 (ISS IBCFCB ...)");
    bcf.steady = r1.integer(0) != 0;
    bcf.ibcfcb = r1.integer(1);
    if (!bcf1Form) {
        bcf.hdry = r1.real(2);
        bcf.wetting = r1.integer(3) != 0;
        bcf.wetfct = r1.real(4);
        // IWETIT below 1 becomes 1, so the modulo in updateWetDry never divides by zero.
        bcf.iwetit = std::max(1, r1.integer(5));
        bcf.ihdwet = r1.integer(6);
    }
    listing.print(" BCF: %s simulation, HDRY = %.10g%s\n",
                  bcf.steady ? "steady-state" : "transient", bcf.hdry,
                  bcf.wetting ? ", wetting on" : "");

    std::vector<int> ltype(g.nlay, 0);
    if (input.freeFormat) {
        sim::ListRead read(in, "item 2 (Ltype)");
        read.integers(ltype, "Ltype");
    } else {
        readFormatted(in, sim::FortranFormat::parse("(40I2)"), std::span<int>(ltype),
                      "item 2 (Ltype)");
    }
    InputLocation ltypeAt = in.at("item 2 (Ltype)");
    for (int k = 0; k < g.nlay; ++k) {
        int code = ltype[k];
        // Codes 30 and 32 are folded to 20 and 22, so 32 becomes type 2 with averaging 2.
        if (code == 30 || code == 32) code -= 10;
        // The units digit is the type and the tens digit the averaging method. For example, 13 is
        // type 3 with averaging 1, and 41 is rejected because its averaging digit is 4.
        int type = code % 10;
        int avg = code / 10;
        if (code < 0 || type > 3 || avg > 3) {
            throw InputError(ltypeAt, "layer codes with type digit 0-3 and averaging digit 0-3",
                             std::to_string(ltype[k]) + " for layer " + std::to_string(k + 1));
        }
        if (type == 1 && k > 0) {
            throw InputError(ltypeAt, "layer type 1 (unconfined) only in layer 1",
                             "type 1 in layer " + std::to_string(k + 1));
        }
        if (avg == 3 && bas.iapart == 0) {
            throw InputError(ltypeAt, "IAPART not 0 in the BAS file for averaging method 3",
                             "IAPART = 0 with code " + std::to_string(ltype[k]));
        }
        bcf.layerType.push_back(type);
        bcf.averaging.push_back(avg);
        listing.print(" layer %d: type %d, interblock method %d\n", k + 1, type, avg);
    }

    sim::ArrayOrigin origin;
    // DELR and DELC go into the grid shared with the Basic record, so every later package sees the
    // widths read here.
    bcf.trpy = sim::readRealVector(input.units, in, g.nlay, "TRPY", &origin);
    echoArray(listing, "TRPY", origin);
    g.delr = sim::readRealVector(input.units, in, g.ncol, "DELR", &origin);
    echoArray(listing, "DELR", origin);
    g.delc = sim::readRealVector(input.units, in, g.nrow, "DELC", &origin);
    echoArray(listing, "DELC", origin);
    for (int j = 0; j < g.ncol; ++j) {
        // Written as !(x > 0) so that NaN is rejected along with zero and negative widths.
        if (!(g.delr[j] > 0))
            throw InputError(in.at("DELR"), "positive column widths",
                             "DELR(" + std::to_string(j + 1) + ") = " + std::to_string(g.delr[j]));
    }
    for (int i = 0; i < g.nrow; ++i) {
        if (!(g.delc[i] > 0))
            throw InputError(in.at("DELC"), "positive row widths",
                             "DELC(" + std::to_string(i + 1) + ") = " + std::to_string(g.delc[i]));
    }

    std::size_t n = g.cells();
    // cvBase exists only for more than one layer; the isolation check below reads it only where a
    // layer above or below exists.
    if (g.nlay > 1) bcf.cvBase.assign(n, 0.0);
    for (int k = 0; k < g.nlay; ++k) {
        int t = bcf.layerType[k];
        // The arrays of a layer are read in this fixed order: Sf1, TRAN or HY and BOT, VCONT, Sf2,
        // TOP, WETDRY. Each depends on the layer type, steady state and wetting, so the file must
        // follow the same order. Storage and VCONT are stored times cell area, and the bottom
        // layer has no VCONT.
        if (!bcf.steady) store(bcf.sc1, readLayer(input, g, "Sf1", k, listing), g, k, 1.0, true);
        if (t == 0 || t == 2) store(bcf.tran, readLayer(input, g, "TRAN", k, listing), g, k);
        if (t == 1 || t == 3) {
            store(bcf.hy, readLayer(input, g, "HY", k, listing), g, k);
            store(bcf.bot, readLayer(input, g, "BOT", k, listing), g, k);
        }
        if (k < g.nlay - 1)
            store(bcf.cvBase, readLayer(input, g, "VCONT", k, listing), g, k, 1.0, true);
        if (!bcf.steady && (t == 2 || t == 3))
            store(bcf.sc2, readLayer(input, g, "Sf2", k, listing), g, k, 1.0, true);
        if (t == 2 || t == 3) store(bcf.top, readLayer(input, g, "TOP", k, listing), g, k);
        if (bcf.wetting && (t == 1 || t == 3))
            store(bcf.wetdry, readLayer(input, g, "WETDRY", k, listing), g, k);
    }
    // Arrays a model does not use stay empty (a confined steady model keeps TRAN alone).

    // A cell that can exchange water with no neighbour cannot be solved for: make it inactive.
    for (int k = 0; k < g.nlay; ++k) {
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                std::size_t c = g.index(k, i, j);
                if (ibound[c] == 0) continue;
                // Only the cell's own HY or TRAN is tested, not its neighbours'. A cell with
                // positive TRAN therefore stays active even if every neighbour is inactive.
                bool horizontal = bcf.variableTransmissivity(k) ? bcf.hy[c] > 0 : bcf.tran[c] > 0;
                bool vertical = (k > 0 && bcf.cvBase[g.index(k - 1, i, j)] > 0) ||
                                (k < g.nlay - 1 && bcf.cvBase[c] > 0);
                // A nonzero WETDRY keeps a cell active even without conductance, since it may wet
                // later.
                bool canWet = bcf.wetting && !bcf.wetdry.empty() && bcf.wetdry[c] != 0;
                if (!horizontal && !vertical && !canWet) {
                    ibound[c] = 0;
                    listing.print(
                        " cell (%d,%d,%d) has no conductance to any neighbour: made inactive\n",
                        k + 1, i + 1, j + 1);
                }
            }
        }
    }
    return bcf;
}

int updateWetDry(const Bcf& bcf, const Grid& g, int iteration, FlowState& state, Listing& listing,
                 const StepClock& clock) {
    int changes = 0;
    for (int k = 0; k < g.nlay; ++k) {
        if (!bcf.variableTransmissivity(k)) continue;
        for (std::size_t c = g.index(k, 0, 0), end = c + g.layerCells(); c < end; ++c) {
            // Only cells with positive IBOUND dry, so constant-head cells never do. A dried cell
            // gets IBOUND 0, the dry flag and head HDRY.
            if (state.ibound[c] > 0 && state.hnew[c] <= bcf.bot[c]) {
                state.ibound[c] = 0;
                state.dry[c] = 1;
                state.hnew[c] = bcf.hdry;
                ++changes;
                // The offset within the layer gives row and column: with 10 columns, offset 23 is
                // row 3, column 4.
                std::size_t local = c - g.index(k, 0, 0);
                listing.print(" cell (%d,%zu,%zu) went dry in iteration %d of step %d, period %d\n",
                              k + 1, local / g.ncol + 1, local % g.ncol + 1, iteration, clock.kstp,
                              clock.kper);
            }
        }
    }
    // Wetting is tried on iterations 1, 1+IWETIT, 1+2*IWETIT and so on: IWETIT 3 gives 1, 4 and 7.
    if (!bcf.wetting || (iteration - 1) % bcf.iwetit != 0) return changes;
    std::vector<std::pair<std::size_t, double>> wetted;
    for (int k = 0; k < g.nlay; ++k) {
        if (!bcf.variableTransmissivity(k)) continue;
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                std::size_t c = g.index(k, i, j);
                double wd = bcf.wetdry[c];
                // Any cell with IBOUND 0 and a nonzero WETDRY can be wetted, whether it dried
                // earlier or was inactive from the start.
                if (state.ibound[c] != 0 || wd == 0) continue;
                // The threshold is bottom plus |WETDRY|: bottom 5 and WETDRY -2 give 7.
                double turnOn = bcf.bot[c] + std::fabs(wd);
                auto wets = [&](std::size_t m) {
                    return state.ibound[m] > 0 && state.hnew[m] >= turnOn;
                };
                std::optional<std::size_t> from;
                // The cell below is tried first. A negative WETDRY allows only that cell. A
                // positive one also tries, in order, the previous and next column, then the
                // previous and next row, and the first that reaches the threshold is used.
                if (k < g.nlay - 1 && wets(g.index(k + 1, i, j))) from = g.index(k + 1, i, j);
                if (!from && wd > 0) {
                    if (j > 0 && wets(c - 1))
                        from = c - 1;
                    else if (j < g.ncol - 1 && wets(c + 1))
                        from = c + 1;
                    else if (i > 0 && wets(c - g.ncol))
                        from = c - g.ncol;
                    else if (i < g.nrow - 1 && wets(c + g.ncol))
                        from = c + g.ncol;
                }
                if (!from) continue;
                // With IHDWET 0 the new head is bottom + WETFCT*(neighbour head - bottom): bottom
                // 5, neighbour 9 and WETFCT 0.5 give 7. Otherwise it is bottom + WETFCT*|WETDRY|,
                // so WETDRY 2 gives 6.
                double h = bcf.ihdwet == 0
                               ? bcf.bot[c] + bcf.wetfct * (state.hnew[*from] - bcf.bot[c])
                               : bcf.bot[c] + bcf.wetfct * std::fabs(wd);
                wetted.push_back({c, h});
                listing.print(" cell (%d,%d,%d) wetted in iteration %d of step %d, period %d\n",
                              k + 1, i + 1, j + 1, iteration, clock.kstp, clock.kper);
            }
        }
    }
    // Wetting is applied only after the scan, so a cell wetted in this pass cannot wet another in
    // the same pass, and the result does not depend on scan order.
    for (auto [c, h] : wetted) {
        state.ibound[c] = 1;
        state.dry[c] = 0;
        state.hnew[c] = h;
        if (!state.hold.empty()) state.hold[c] = h;  // storage counts from the wetted head
    }
    // The count is cells dried plus cells wetted.
    return changes + static_cast<int>(wetted.size());
}

void formulateBcf(const Bcf& bcf, const Grid& g, const FlowState& state, const StepClock& clock,
                  Equations& eq) {
    const auto& ib = state.ibound;
    const auto& h = state.hnew;
    // Saturated thickness (variable-transmissivity layers) and transmissivity of a cell,
    // formed where they are needed rather than kept in grid-sized arrays.
    for (int k = 0; k < g.nlay; ++k) {
        bool variable = bcf.variableTransmissivity(k);
        // Thickness is clamped at 0, and is 0 for inactive cells and constant-transmissivity
        // layers.
        auto thickness = [&](std::size_t c) {
            return variable && ib[c] != 0 ? std::max(0.0, saturatedThickness(bcf, c, k, h[c]))
                                          : 0.0;
        };
        auto transmissivity = [&](std::size_t c, double b) {
            if (ib[c] == 0) return 0.0;
            return variable ? bcf.hy[c] * b : bcf.tran[c];
        };
        // HY is empty when no layer has variable transmissivity, so it is read through this guard.
        auto hy = [&](std::size_t c) { return bcf.hy.empty() ? 0.0 : bcf.hy[c]; };
        int method = bcf.averaging[k];
        // In a constant-transmissivity layer HY is not read, so method 3 falls back to
        // logarithmic.
        if (!variable && method == 3) method = 2;
        // TRPY scales only the column-direction (cc) transmissivities and conductivities; the
        // row-direction (cr) values are used as they are.
        double trpy = bcf.trpy[k];
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                std::size_t c = g.index(k, i, j);
                // Every cell's conductances are reset before the IBOUND test. This lets inactive
                // cells, and cells whose neighbours became inactive, lose conductances left from
                // the previous formulation.
                eq.cr[c] = eq.cc[c] = 0.0;
                if (!eq.cv.empty()) eq.cv[c] = 0.0;
                if (!eq.cvCorrection.empty()) eq.cvCorrection[c] = 0.0;
                if (ib[c] == 0) continue;
                double bc = thickness(c);
                double tc = transmissivity(c, bc);
                if (j < g.ncol - 1 && ib[c + 1] != 0) {
                    double bm = thickness(c + 1);
                    // Between columns j and j+1 the flow width is DELC(i) and the lengths are the
                    // two DELR. The cc term below uses DELR(j) as width and the two DELC as
                    // lengths.
                    eq.cr[c] = interblock(method, tc, transmissivity(c + 1, bm), g.delr[j],
                                          g.delr[j + 1], g.delc[i], bc, bm, hy(c), hy(c + 1));
                }
                if (i < g.nrow - 1 && ib[c + g.ncol] != 0) {
                    std::size_t m = c + g.ncol;
                    double bm = thickness(m);
                    eq.cc[c] =
                        interblock(method, trpy * tc, trpy * transmissivity(m, bm), g.delc[i],
                                   g.delc[i + 1], g.delr[j], bc, bm, trpy * hy(c), trpy * hy(m));
                }
                // The vertical conductance does not depend on head; it is only dropped when the
                // cell below is inactive.
                if (k < g.nlay - 1 && ib[g.index(k + 1, i, j)] != 0) eq.cv[c] = bcf.cvBase[c];
            }
        }
    }
    // A convertible cell whose head is below its top takes water from above at a rate set
    // by that top: the difference is carried on the right-hand sides.
    for (int k = 1; k < g.nlay; ++k) {
        if (!bcf.convertible(k)) continue;
        for (std::size_t c = g.index(k, 0, 0), end = c + g.layerCells(); c < end; ++c) {
            std::size_t up = c - g.layerCells();
            if (ib[c] <= 0 || eq.cv[up] == 0 || h[c] >= bcf.top[c]) continue;
            // For example, conductance 2, head 8 and top 10 give a correction of -4. The upper
            // cell's right-hand side gains -4 and the lower cell's gains +4. The value is stored
            // in cvCorrection so that FaceFlowAt::lower adds it to the vertical flow.
            double correction = eq.cv[up] * (h[c] - bcf.top[c]);
            eq.cvCorrection[up] = correction;
            if (ib[up] > 0) eq.rhs[up] += correction;
            eq.rhs[c] -= correction;
        }
    }
    // In steady state no storage is added, and storageHcof and storageRhs are not reassigned.
    if (clock.steady) return;
    eq.storageHcof.assign(g.cells(), 0.0);
    eq.storageRhs.assign(g.cells(), 0.0);
    for (int k = 0; k < g.nlay; ++k) {
        bool conv = bcf.convertible(k);
        for (std::size_t c = g.index(k, 0, 0), end = c + g.layerCells(); c < end; ++c) {
            if (ib[c] <= 0) continue;
            double hc, rc;
            if (!conv) {
                // Confined storage: HCOF -S/DELT and RHS -S/DELT times the old head. S 100 and
                // DELT 10 give HCOF -10; with an old head of 20, RHS is -200.
                double s = bcf.sc1[c] / clock.delt;
                hc = -s;
                rc = -s * state.hold[c];
            } else {
                double tp = bcf.top[c];
                // The old and new coefficients are chosen separately by where each head stands
                // against the top. When both heads are above the top, RHS reduces to -S1/DELT
                // times the old head, the confined form.
                double sOld = (state.hold[c] > tp ? bcf.sc1[c] : bcf.sc2[c]) / clock.delt;
                double sNew = (h[c] > tp ? bcf.sc1[c] : bcf.sc2[c]) / clock.delt;
                hc = -sNew;
                rc = -sOld * (state.hold[c] - tp) - sNew * tp;
            }
            // The storage terms are also kept on their own, apart from hcof and rhs, which hold
            // the sum of all terms.
            eq.storageHcof[c] = hc;
            eq.storageRhs[c] = rc;
            eq.hcof[c] += hc;
            eq.rhs[c] += rc;
        }
    }
}

}  // namespace valto::flow
