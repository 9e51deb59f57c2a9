// Readers of the ADV, DSP, RCT and GCG files.
#include "transport/array_reader.h"
#include "transport/model_input.h"

namespace valto::transport {

namespace {

// A 1-D array of one value per layer spread over the layer's cells.
std::vector<double> spreadLayers(const std::vector<double>& perLayer, const Grid& g) {
    // perLayer needs one entry per layer; each cell takes the value of its layer, so with 3 layers
    // of 4 cells, entries 0..3 get perLayer[0], 4..7 get perLayer[1], and so on.
    std::vector<double> out(static_cast<std::size_t>(g.cells()));
    for (int n = 0; n < g.cells(); ++n)
        out[static_cast<std::size_t>(n)] = perLayer[static_cast<std::size_t>(g.layerOf(n))];
    return out;
}

}  // namespace

// Item 1 is read as fixed 10-character fields; NADVFD is optional and parsed only when its field
// holds an integer, otherwise it stays at 1.
AdvInput readAdv(TextFile& f) {
    AdvInput a;
    const std::string r1 = "ADV item 1 (MIXELM PERCEL MXPART NADVFD)";
    const std::string& rec = f.next(r1);
    InputLocation at = f.at(r1);
    a.mixelm = intField(rec, 1, 10, at, "MIXELM");
    a.percel = realField(rec, 11, 10, at, "PERCEL");
    a.mxpart = intField(rec, 21, 10, at, "MXPART");
    if (isFortranInt(fixedField(rec, 31, 10))) a.nadvfd = intField(rec, 31, 10, at, "NADVFD");
    if (a.mixelm < -1 || a.mixelm > 3)
        throw InputError(at, "MIXELM -1, 0, 1, 2 or 3", std::to_string(a.mixelm));
    // Written as a negated comparison so that a NaN PERCEL is rejected along with values at or
    // below 1e-5.
    if (!(a.percel > 1e-5)) throw InputError(at, "PERCEL above 1e-5", formatNumber(a.percel));
    // Under TVD (MIXELM −1) a Courant number above 1 is cut back to 1 rather than rejected.
    if (a.mixelm == -1 && a.percel > 1) a.percel = 1;
    // Any NADVFD other than 2 is treated as upstream weighting, so 0 and unexpected values both
    // become 1.
    if (a.nadvfd != 2) a.nadvfd = 1;
    // Particle-tracking choices also fall back to upstream weighting; their extra records are
    // still consumed, and which of items 3 to 5 exist depends on MIXELM, so the reader stays
    // aligned with the DSP-free remainder of the file.
    if (a.mixelm > 0) {
        a.nadvfd = 1;
        // Particle-tracking parameters: read so the file is checked, not used.
        f.next("ADV item 2 (ITRACK WD)");
        if (a.mixelm == 1 || a.mixelm == 3) f.next("ADV item 3 (DCEPS NPLANE NPL NPH NPMIN NPMAX)");
        if (a.mixelm == 2 || a.mixelm == 3) f.next("ADV item 4 (INTERP NLSINK NPSINK)");
        if (a.mixelm == 3) f.next("ADV item 5 (DCHMOC)");
    }
    return a;
}

DspInput readDsp(TextFile& f, const BtnInput& btn) {
    const Grid& g = btn.grid;
    DspInput d;
    bool multiDiffusion = false;
    // An optional keyword line starting with '$', after blank and comment lines.
    {
        // The look-ahead works on a copy, so when no '$' line follows, the blank and comment lines
        // stay in f for the array reader.
        TextFile probe = f;
        while (!probe.atEnd() && (trimmed(*probe.peek()).empty() || probe.peek()->front() == '#'))
            probe.next("DSP keywords");
        if (!probe.atEnd() && trimmed(*probe.peek()).rfind('$', 0) == 0) {
            // The leading '$' is dropped and the rest upper-cased, so the keyword matches in any
            // case; a bare '$' line is accepted as carrying no keyword.
            std::string words = upperCase(trimmed(probe.next("DSP keywords")).substr(1));
            if (trimmed(words) == "MULTIDIFFUSION")
                multiDiffusion = true;
            else if (!trimmed(words).empty())
                throw InputError(probe.at("DSP keyword line"), "the keyword MULTIDIFFUSION",
                                 "\"" + trimmed(words) + "\"");
            f = std::move(probe);
        }
    }
    d.al = readLayerArrays(f, g, "DSP item 1 (AL)");
    d.trpt = readRealArray(f, 1, g.nlay, "DSP item 2 (TRPT)");
    d.trpv = readRealArray(f, 1, g.nlay, "DSP item 3 (TRPV)");
    // Dispersivities are validated only after all three arrays are read, so the reported position
    // is where reading stopped.
    for (double a : d.al)
        if (a < 0)
            throw InputError(f.at("DSP item 1 (AL)"), "non-negative dispersivities",
                             formatNumber(a));
    // With MULTIDIFFUSION one 3-D DMCOEF array is read per mobile species; otherwise a single
    // per-layer array is spread over the cells, giving dmcoef one entry, and setFlow builds one
    // dispersion operator per entry.
    if (multiDiffusion) {
        for (int s = 0; s < btn.mcomp; ++s)
            d.dmcoef.push_back(
                readLayerArrays(f, g, "DSP item 4 (DMCOEF) species " + std::to_string(s + 1)));
    } else {
        d.dmcoef.push_back(spreadLayers(readRealArray(f, 1, g.nlay, "DSP item 4 (DMCOEF)"), g));
    }
    return d;
}

RctInput readRct(TextFile& f, const BtnInput& btn) {
    const Grid& g = btn.grid;
    RctInput r;
    const std::string r1 = "RCT item 1 (ISOTHM IREACT IRCTOP IGETSC)";
    const std::string& rec = f.next(r1);
    InputLocation at = f.at(r1);
    r.isothm = intField(rec, 1, 10, at, "ISOTHM");
    r.ireact = intField(rec, 11, 10, at, "IREACT");
    // IRCTOP and IGETSC are taken only when both fields hold integers; otherwise the defaults of
    // IRCTOP 1 and IGETSC 0 stand.
    if (isFortranInt(fixedField(rec, 21, 10)) && isFortranInt(fixedField(rec, 31, 10))) {
        r.irctop = intField(rec, 21, 10, at, "IRCTOP");
        r.igetsc = intField(rec, 31, 10, at, "IGETSC");
    }
    if (r.isothm < 0 || r.isothm > 6)
        throw InputError(at, "ISOTHM from 0 to 6", std::to_string(r.isothm));
    if (r.ireact != 0 && r.ireact != 1)
        throw InputError(at, "IREACT 0 or 1 (first-order reactions)", std::to_string(r.ireact));

    // IRCTOP 2 or more means full 3-D arrays per cell; smaller values read one value per layer and
    // spread it over the layer's cells.
    auto array = [&](const std::string& item) {
        if (r.irctop >= 2) return readLayerArrays(f, g, item);
        return spreadLayers(readRealArray(f, 1, g.nlay, item), g);
    };
    // Reaction arrays are read for every species (NCOMP), mobile and immobile alike.
    auto perSpecies = [&](const std::string& item) {
        std::vector<std::vector<double>> v;
        for (int s = 0; s < btn.ncomp; ++s)
            v.push_back(array(item + " species " + std::to_string(s + 1)));
        return v;
    };
    // The items present depend on ISOTHM and must be read in file order: RHOB for every sorption
    // type except 5, PRSITY2 for the dual-domain types 5 and 6, SRCONC only for types 4 and up
    // with IGETSC > 0, then SP1 and SP2 for any sorption, then RC1 and RC2 when IREACT is 1.
    if (r.isothm > 0 && r.isothm != 5) r.rhob = array("RCT item 2 (RHOB)");
    if (r.isothm == 5 || r.isothm == 6) r.prsity2 = array("RCT item 3 (PRSITY2)");
    if (r.igetsc > 0 && r.isothm >= 4) r.srconc = perSpecies("RCT item 4 (SRCONC)");
    if (r.isothm > 0) {
        r.sp1 = perSpecies("RCT item 5 (SP1)");
        r.sp2 = perSpecies("RCT item 6 (SP2)");
    }
    if (r.ireact == 1) {
        r.rc1 = perSpecies("RCT item 7 (RC1)");
        r.rc2 = perSpecies("RCT item 8 (RC2)");
    }
    // Value checks run after the whole file is read, so the reported location is the end of
    // reading.
    for (double v : r.rhob)
        if (v < 0)
            throw InputError(f.at("RCT item 2 (RHOB)"), "a non-negative bulk density",
                             formatNumber(v));
    for (double v : r.prsity2)
        if (v < 0 || v > 1)
            throw InputError(f.at("RCT item 3 (PRSITY2)"), "porosities from 0 to 1",
                             formatNumber(v));
    return r;
}

GcgInput readGcg(TextFile& f) {
    GcgInput c;
    const std::string r1 = "GCG item 1 (MXITER ITER1 ISOLVE NCRS)";
    // A list-directed record whose missing trailing values take the defaults given here.
    auto i = readListInts(f, {1, 50, 3, 0}, r1, "MXITER ITER1 ISOLVE NCRS");
    InputLocation at = f.at(r1);
    c.mxiter = i[0];
    c.iter1 = i[1];
    c.isolve = i[2];
    c.ncrs = i[3];
    if (c.mxiter < 1 || c.mxiter > 10000)
        throw InputError(at, "MXITER from 1 to 10000", std::to_string(c.mxiter));
    if (c.iter1 < 1 || c.iter1 > 100000)
        throw InputError(at, "ITER1 from 1 to 100000", std::to_string(c.iter1));
    if (c.isolve < 1 || c.isolve > 3)
        throw InputError(at, "ISOLVE 1, 2 or 3", std::to_string(c.isolve));
    const std::string r2 = "GCG item 2 (ACCL CCLOSE IPRGCG)";
    auto r = readListReals(f, {1.0, 1e-6, 999.0}, r2, "ACCL CCLOSE IPRGCG");
    // An ACCL of 0 is taken as 1 and a non-positive IPRGCG as 999, so these two never raise an
    // error.
    c.accl = r[0] == 0 ? 1.0 : r[0];
    c.cclose = r[1];
    c.iprgcg = r[2] <= 0 ? 999 : static_cast<int>(r[2]);
    // The negated test also rejects a NaN CCLOSE.
    if (!(c.cclose > 0)) throw InputError(f.at(r2), "a positive CCLOSE", formatNumber(c.cclose));
    return c;
}

}  // namespace valto::transport
