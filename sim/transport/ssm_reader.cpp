/*
 * Reads the SSM input into one SsmPeriod per stress period of the BTN input. After a skipped flag
 * record and the MXSS limit, each period may bring new recharge and evapotranspiration
 * concentration arrays and a new list of point entries. Each entry is a fixed-column record that
 * is checked against the grid and the accepted ITYPE codes. With several species, the per-species
 * concentrations are read list-directed from the record's tail. Every failure surfaces as an
 * InputError naming the record, what was expected and what was found.
 */
#include "common/list_directed.h"
#include "transport/array_reader.h"
#include "transport/model_input.h"

namespace valto::transport {

namespace {

// ITYPE codes that readEntry accepts; any other code is rejected before the cast to SourceKind.
bool knownType(int itype) {
    switch (itype) {
        case -1:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 15:
        case 21:
            return true;
        default:
            return false;
    }
}

// One nrow by ncol array per species, in species order; each gets its own record name so that a
// message says which species failed.
std::vector<std::vector<double>> arealArrays(TextFile& f, const BtnInput& btn,
                                             const std::string& item) {
    std::vector<std::vector<double>> v;
    for (int s = 0; s < btn.ncomp; ++s)
        v.push_back(readRealArray(f, btn.grid.nrow, btn.grid.ncol,
                                  item + " species " + std::to_string(s + 1)));
    return v;
}

SsmEntry readEntry(TextFile& f, const BtnInput& btn, const std::string& record) {
    const std::string& rec = f.next(record);
    InputLocation at = f.at(record);
    SsmEntry e{};
    // Fields are 10 columns wide: KSS 1-10, ISS 11-20, JSS 21-30, CSS 31-40, ITYPE 41-50. A short
    // record reads as blanks, which parse as 0 and then fail the grid check.
    e.layer = intField(rec, 1, 10, at, "KSS");
    e.row = intField(rec, 11, 10, at, "ISS");
    e.column = intField(rec, 21, 10, at, "JSS");
    double css = realField(rec, 31, 10, at, "CSS");
    int itype = intField(rec, 41, 10, at, "ITYPE");
    const Grid& g = btn.grid;
    // Indices stay 1-based; for example layer 4 in a 3-layer grid, or a blank layer read as 0, is
    // rejected here.
    if (e.layer < 1 || e.layer > g.nlay || e.row < 1 || e.row > g.nrow || e.column < 1 ||
        e.column > g.ncol)
        throw InputError(
            at, "a cell inside the grid (KSS ISS JSS)",
            std::to_string(e.layer) + " " + std::to_string(e.row) + " " + std::to_string(e.column));
    if (!knownType(itype))
        throw InputError(at, "ITYPE -1, 1, 2, 3, 4, 5, 15 or 21", std::to_string(itype));
    e.kind = static_cast<SourceKind>(itype);
    // With a single species the fixed-column CSS is the concentration.
    if (btn.ncomp == 1) {
        e.conc = {css};
    } else {
        // The species' concentrations follow column 50 in free form.
        auto rest = valto::sim::LineReader::fromString(
            rec.size() > 50 ? rec.substr(50) : std::string(), f.name());
        valto::sim::ListRead read(rest, record);
        try {
            for (int s = 0; s < btn.ncomp; ++s) e.conc.push_back(read.real("CSSMS"));
        } catch (const InputError& error) {
            throw InputError(
                at, std::to_string(btn.ncomp) + " species concentrations CSSMS after column 50",
                error.found());
        }
    }
    return e;
}

}  // namespace

SsmInput readSsm(TextFile& f, const BtnInput& btn, bool rechargeActive, bool etActive) {
    SsmInput s;
    f.next("SSM item 1 (FWEL FDRN FRCH FEVT FRIV FGHB)");  // the flow model's terms decide
    const std::string r2 = "SSM item 2 (MXSS)";
    const std::string& rec2 = f.next(r2);
    s.mxss = intField(rec2, 1, 10, f.at(r2), "MXSS");
    // MXSS is checked before any period, because each period's NSS is compared with it.
    if (s.mxss < 0 || s.mxss > 10000000)
        throw InputError(f.at(r2), "MXSS from 0 to 10000000", std::to_string(s.mxss));
    for (std::size_t kper = 1; kper <= btn.periods.size(); ++kper) {
        const std::string period = " of stress period " + std::to_string(kper);
        SsmPeriod p;
        if (rechargeActive) {
            const std::string r3 = "SSM item 3 (INCRCH)" + period;
            int incrch = intField(f.next(r3), 1, 10, f.at(r3), "INCRCH");
            // A negative INCRCH leaves newRecharge false and crch empty, so the period brings no
            // recharge arrays.
            if (incrch >= 0) {
                p.newRecharge = true;
                p.crch = arealArrays(f, btn, "SSM item 4 (CRCH)" + period);
            }
        }
        if (etActive) {
            const std::string r5 = "SSM item 5 (INCEVT)" + period;
            int incevt = intField(f.next(r5), 1, 10, f.at(r5), "INCEVT");
            if (incevt >= 0) {
                p.newEt = true;
                p.cevt = arealArrays(f, btn, "SSM item 6 (CEVT)" + period);
            }
        }
        const std::string r7 = "SSM item 7 (NSS)" + period;
        int nss = intField(f.next(r7), 1, 10, f.at(r7), "NSS");
        // Only the upper bound is checked here. A negative NSS passes and leaves newList false,
        // while NSS 0 sets newList with an empty entry list.
        if (nss > s.mxss)
            throw InputError(f.at(r7), "NSS not above MXSS (" + std::to_string(s.mxss) + ")",
                             std::to_string(nss));
        if (nss >= 0) {
            p.newList = true;
            for (int e = 0; e < nss; ++e)
                p.entries.push_back(readEntry(
                    f, btn,
                    "SSM item 8 (KSS ISS JSS CSS ITYPE) entry " + std::to_string(e + 1) + period));
        }
        s.periods.push_back(std::move(p));
    }
    return s;
}

}  // namespace valto::transport
