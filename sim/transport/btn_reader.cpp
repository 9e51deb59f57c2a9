/*
 * Parses the transport basic input records in their fixed order: titles, grid sizes and species
 * counts, units, package switches, layer types, geometry, porosity, boundary flags, starting
 * concentrations, output and observation controls, and then the timing records of each stress
 * period. Each record is read with next, and its fields are taken from fixed columns; optional
 * trailing fields are filled only when they parse. Many out-of-range values stop reading with an
 * InputError naming the record, while a few optional values are pulled back to defaults instead.
 * The grid is handed to onGrid as soon as its sizes pass their check, before any array is read.
 */
#include <algorithm>

#include "transport/array_reader.h"
#include "transport/model_input.h"

namespace valto::transport {

namespace {

// A blank field counts as false instead of an error, so short TRNOP, SAVUCN or CHKMAS fields are
// accepted.
bool lenientLogical(const std::string& rec, int column, int width, const InputLocation& at,
                    const std::string& item) {
    std::string f = trimmed(fixedField(rec, column, width));
    return f.empty() ? false : parseFortranLogical(f, at, item);
}

// The !(v > 0) test also rejects NaN, and the reported entry number is 1-based.
void requirePositive(const std::vector<double>& v, const TextFile& f, const std::string& item) {
    for (std::size_t c = 0; c < v.size(); ++c)
        if (!(v[c] > 0))
            throw InputError(f.at(item), "positive values (entry " + std::to_string(c + 1) + ")",
                             formatNumber(v[c]));
}

TransportPeriod readPeriod(TextFile& f, int kper) {
    TransportPeriod p;
    const std::string period = " of stress period " + std::to_string(kper);
    const std::string r21 = "BTN item 21 (PERLEN NSTP TSMULT)" + period;
    const std::string& rec = f.next(r21);
    InputLocation at = f.at(r21);
    p.line = at.line;
    p.perlen = realField(rec, 1, 10, at, "PERLEN");
    p.nstp = intField(rec, 11, 10, at, "NSTP");
    p.tsmult = realField(rec, 21, 10, at, "TSMULT");
    // Any text past column 30 that starts with SSTATE, in any letter case, marks the period as
    // steady.
    p.steadyState =
        upperCase(trimmed(rec.size() > 30 ? rec.substr(30) : "")).rfind("SSTATE", 0) == 0;
    if (!(p.perlen > 0)) throw InputError(at, "a positive PERLEN", formatNumber(p.perlen));
    if (p.nstp < 1 || p.nstp > 100000)
        throw InputError(at, "NSTP from 1 to 100000", std::to_string(p.nstp));
    // A TSMULT of zero or less means the NSTP step lengths are listed explicitly on the next
    // records, eight per line.
    if (p.tsmult <= 0) {
        const std::string r22 = "BTN item 22 (TSLNGH)" + period;
        p.tslngh = readFormatted(f, "(8F10.0)", static_cast<std::size_t>(p.nstp), r22);
        for (double t : p.tslngh)
            if (!(t > 0)) throw InputError(f.at(r22), "positive step lengths", formatNumber(t));
    }
    const std::string r23 = "BTN item 23 (DT0 MXSTRN TTSMULT TTSMAX)" + period;
    const std::string& rec23 = f.next(r23);
    at = f.at(r23);
    p.stepLine = at.line;
    p.dt0 = realField(rec23, 1, 10, at, "DT0");
    p.mxstrn = intField(rec23, 11, 10, at, "MXSTRN");
    // TTSMULT and TTSMAX are taken only when both fields hold reals; otherwise they keep their
    // defaults. A TTSMULT below 1 is then raised to 1.
    if (isFortranReal(fixedField(rec23, 21, 10)) && isFortranReal(fixedField(rec23, 31, 10))) {
        p.ttsmult = realField(rec23, 21, 10, at, "TTSMULT");
        p.ttsmax = realField(rec23, 31, 10, at, "TTSMAX");
    }
    if (p.ttsmult < 1) p.ttsmult = 1;
    if (p.mxstrn < 1) throw InputError(at, "a positive MXSTRN", std::to_string(p.mxstrn));
    return p;
}

}  // namespace

BtnInput readBtn(TextFile& f, const std::function<void(const Grid&)>& onGrid) {
    BtnInput b;
    b.file = f.name();
    b.title[0] = f.next("BTN item 1 (title)");
    b.title[1] = f.next("BTN item 2 (title)");

    const std::string r3 = "BTN item 3 (NLAY NROW NCOL NPER NCOMP MCOMP)";
    const std::string& rec3 = f.next(r3);
    InputLocation at = f.at(r3);
    Grid& g = b.grid;
    g.nlay = intField(rec3, 1, 10, at, "NLAY");
    g.nrow = intField(rec3, 11, 10, at, "NROW");
    g.ncol = intField(rec3, 21, 10, at, "NCOL");
    int nper = intField(rec3, 31, 10, at, "NPER");
    // NCOMP and MCOMP are read only as a pair, and a missing or non-positive count becomes 1.
    if (isFortranInt(fixedField(rec3, 41, 10)) && isFortranInt(fixedField(rec3, 51, 10))) {
        b.ncomp = intField(rec3, 41, 10, at, "NCOMP");
        b.mcomp = intField(rec3, 51, 10, at, "MCOMP");
    }
    if (b.ncomp < 1) b.ncomp = 1;
    if (b.mcomp < 1) b.mcomp = 1;
    // The product is formed in double, so a grid of more than 2e7 cells is rejected without int
    // overflow.
    if (g.nlay < 1 || g.nrow < 1 || g.ncol < 1 ||
        static_cast<double>(g.nlay) * g.nrow * g.ncol > 2e7)
        throw InputError(
            at, "a positive grid size NLAY NROW NCOL",
            std::to_string(g.nlay) + " " + std::to_string(g.nrow) + " " + std::to_string(g.ncol));
    // onGrid sees the grid after its sizes pass but before NPER and the species counts are
    // checked.
    if (onGrid) onGrid(g);
    if (nper < 1 || nper > 100000)
        throw InputError(at, "NPER from 1 to 100000", std::to_string(nper));
    if (b.ncomp > 100 || b.mcomp > b.ncomp)
        throw InputError(at, "NCOMP up to 100 and MCOMP not above NCOMP",
                         std::to_string(b.ncomp) + " " + std::to_string(b.mcomp));

    const std::string& rec4 = f.next("BTN item 4 (TUNIT LUNIT MUNIT)");
    b.tunit = trimmed(fixedField(rec4, 1, 4));
    b.lunit = trimmed(fixedField(rec4, 5, 4));
    b.munit = trimmed(fixedField(rec4, 9, 4));

    const std::string r5 = "BTN item 5 (TRNOP)";
    const std::string& rec5 = f.next(r5);
    // These are ten two-column logical flags in columns 1 through 20.
    for (int t = 0; t < 10; ++t)
        b.trnop[static_cast<std::size_t>(t)] =
            lenientLogical(rec5, 2 * t + 1, 2, f.at(r5), "TRNOP(" + std::to_string(t + 1) + ")");

    const std::string r6 = "BTN item 6 (LAYCON)";
    auto laycon = readFormatted(f, "(40I2)", static_cast<std::size_t>(g.nlay), r6);
    for (double v : laycon) b.laycon.push_back(static_cast<int>(v));

    g.delr = readRealArray(f, 1, g.ncol, "BTN item 7 (DELR)");
    requirePositive(g.delr, f, "BTN item 7 (DELR)");
    g.delc = readRealArray(f, 1, g.nrow, "BTN item 8 (DELC)");
    requirePositive(g.delc, f, "BTN item 8 (DELC)");
    g.htop = readRealArray(f, g.nrow, g.ncol, "BTN item 9 (HTOP)");
    g.dz = readLayerArrays(f, g, "BTN item 10 (DZ)");
    b.prsity = readLayerArrays(f, g, "BTN item 11 (PRSITY)");
    // ICBUND is read layer by layer as integers, in the same layer-row-column order as PRSITY and
    // DZ, so the loop below can index all three with one cell number.
    for (int k = 0; k < g.nlay; ++k) {
        auto layer =
            readIntArray(f, g.nrow, g.ncol, "BTN item 12 (ICBUND) layer " + std::to_string(k + 1));
        b.icbund.insert(b.icbund.end(), layer.begin(), layer.end());
    }
    for (std::size_t c = 0; c < b.prsity.size(); ++c) {
        if (b.prsity[c] < 0 || b.prsity[c] > 1)
            throw InputError(f.at("BTN item 11 (PRSITY)"), "porosities from 0 to 1",
                             formatNumber(b.prsity[c]));
        // A zero porosity inactivates the cell, so the thickness check that follows applies only
        // to cells that are still active.
        if (b.prsity[c] == 0) b.icbund[c] = 0;
        if (b.icbund[c] != 0 && !(g.dz[c] > 0))
            throw InputError(f.at("BTN item 10 (DZ)"),
                             "a positive thickness in active cell " + std::to_string(c + 1),
                             formatNumber(g.dz[c]));
    }
    // One full set of layer arrays is read for each species, NCOMP sets in all.
    for (int s = 0; s < b.ncomp; ++s)
        b.sconc.push_back(
            readLayerArrays(f, g, "BTN item 13 (SCONC) species " + std::to_string(s + 1)));

    const std::string r14 = "BTN item 14 (CINACT THKMIN)";
    const std::string& rec14 = f.next(r14);
    b.cinact = realField(rec14, 1, 10, f.at(r14), "CINACT");
    if (isFortranReal(fixedField(rec14, 11, 10)))
        b.thkmin = realField(rec14, 11, 10, f.at(r14), "THKMIN");
    // THKMIN is used as a fraction of DZ: a negative value becomes 0, and anything above 0.05 is
    // replaced by 0.01.
    if (b.thkmin < 0) b.thkmin = 0;
    if (b.thkmin > 0.05) b.thkmin = 0.01;

    const std::string r15 = "BTN item 15 (IFMTCN IFMTNP IFMTRF IFMTDP SAVUCN)";
    const std::string& rec15 = f.next(r15);
    at = f.at(r15);
    b.ifmtcn = intField(rec15, 1, 10, at, "IFMTCN");
    b.ifmtnp = intField(rec15, 11, 10, at, "IFMTNP");
    b.ifmtrf = intField(rec15, 21, 10, at, "IFMTRF");
    b.ifmtdp = intField(rec15, 31, 10, at, "IFMTDP");
    b.savucn = lenientLogical(rec15, 41, 10, at, "SAVUCN");

    const std::string r16 = "BTN item 16 (NPRS)";
    b.nprs = intField(f.next(r16), 1, 10, f.at(r16), "NPRS");
    if (b.nprs > 100000) throw InputError(f.at(r16), "NPRS up to 100000", std::to_string(b.nprs));
    if (b.nprs > 0) {
        const std::string r17 = "BTN item 17 (TIMPRS)";
        b.timprs = readFormatted(f, "(8F10.0)", static_cast<std::size_t>(b.nprs), r17);
        // The print times are sorted in ascending order, so they may be listed in any order.
        std::sort(b.timprs.begin(), b.timprs.end());
    }

    const std::string r18 = "BTN item 18 (NOBS NPROBS)";
    const std::string& rec18 = f.next(r18);
    int nobs = intField(rec18, 1, 10, f.at(r18), "NOBS");
    if (isFortranInt(fixedField(rec18, 11, 10)))
        b.nprobs = intField(rec18, 11, 10, f.at(r18), "NPROBS");
    // A missing or non-positive NPROBS becomes 1.
    if (b.nprobs < 1) b.nprobs = 1;
    // NOBS is bounded by the cell count. Each point's KOBS, IOBS and JOBS are 1-based and must lie
    // inside the grid.
    if (nobs < 0 || nobs > g.cells())
        throw InputError(f.at(r18), "NOBS from 0 to the number of cells", std::to_string(nobs));
    for (int o = 0; o < nobs; ++o) {
        const std::string r19 = "BTN item 19 (KOBS IOBS JOBS) point " + std::to_string(o + 1);
        const std::string& rec = f.next(r19);
        at = f.at(r19);
        ObservationPoint p{intField(rec, 1, 10, at, "KOBS"), intField(rec, 11, 10, at, "IOBS"),
                           intField(rec, 21, 10, at, "JOBS")};
        if (p.layer < 1 || p.layer > g.nlay || p.row < 1 || p.row > g.nrow || p.column < 1 ||
            p.column > g.ncol)
            throw InputError(at, "a cell inside the grid",
                             std::to_string(p.layer) + " " + std::to_string(p.row) + " " +
                                 std::to_string(p.column));
        b.observations.push_back(p);
    }

    const std::string r20 = "BTN item 20 (CHKMAS NPRMAS)";
    const std::string& rec20 = f.next(r20);
    b.chkmas = lenientLogical(rec20, 1, 10, f.at(r20), "CHKMAS");
    if (isFortranInt(fixedField(rec20, 11, 10)))
        b.nprmas = intField(rec20, 11, 10, f.at(r20), "NPRMAS");
    // A missing or non-positive NPRMAS becomes 1.
    if (b.nprmas < 1) b.nprmas = 1;

    // The periods are read last and in order, each with its own timing records.
    for (int kper = 1; kper <= nper; ++kper) b.periods.push_back(readPeriod(f, kper));
    return b;
}

}  // namespace valto::transport
