/*
 * Reads each package of a flow model once, re-reads the per-period records at the start of each
 * stress period, and forms one iteration's equations from them. readPackages must run first: BAS
 * supplies the grid, the FREE option and the IBOUND that the later readers use. The list packages
 * are appended in the order of listPackages, and readPeriodData and formulate index
 * FlowPackages::lists by that same order. formulate starts HCOF and RHS from zero on each call.
 */
#include "flow_packages.h"

namespace valto::flow {

namespace {

// Dereferences what files.find returns, so callers first check that the package is present, either
// with find or by its optional being set.
PackageInput inputFor(const ModelFiles& files, Package p, sim::UnitTable& units, bool freeFormat) {
    return PackageInput{units.open(*files.find(p)), units, freeFormat};
}

// This order fixes FlowPackages::lists: readPackages appends one entry per present package, and
// readPeriodData walks the table with the same skip, so index l names the same package in both.
constexpr std::pair<Package, ListKind> listPackages[] = {{Package::Wel, ListKind::Well},
                                                         {Package::Drn, ListKind::Drain},
                                                         {Package::Riv, ListKind::River},
                                                         {Package::Ghb, ListKind::GeneralHead}};

}  // namespace

FlowPackages readPackages(const ModelFiles& files, sim::UnitTable& units, Listing& listing) {
    FlowPackages p;
    // BAS comes first because its grid, its FREE flag and its IBOUND feed every later reader.
    LineReader& basIn = units.open(*files.find(Package::Bas));
    listing.print("\n BAS file '%s'\n", basIn.name().c_str());
    p.bas = readBasic(basIn, units, listing);
    bool free = p.bas.freeFormat;
    // The BAS IBOUND is moved into FlowPackages, and that copy is the one BCF is given.
    p.ibound = std::move(p.bas.ibound);

    auto bcfIn = inputFor(files, Package::Bcf, units, free);
    listing.print("\n BCF file '%s'\n", bcfIn.in.name().c_str());
    p.bcf = readBcf(bcfIn, files.bcf1Form, p.bas, p.ibound, listing);
    const Grid& g = p.bas.grid;

    for (auto [pkg, kind] : listPackages) {
        if (!files.find(pkg)) continue;
        auto in = inputFor(files, pkg, units, free);
        p.lists.push_back(readListPackage(in, kind, listing));
    }
    if (files.find(Package::Rch)) {
        auto in = inputFor(files, Package::Rch, units, free);
        p.recharge = readRecharge(in, listing);
    }
    if (files.find(Package::Evt)) {
        auto in = inputFor(files, Package::Evt, units, free);
        p.evapotranspiration = readEvapotranspiration(in, listing);
    }
    if (files.find(Package::Chd)) {
        // CHD, STR and HFB are read fixed-form whatever the BAS FREE option says; readPeriodData
        // does the same for CHD and STR.
        auto in = inputFor(files, Package::Chd, units, false);
        p.chd = readTimeVariantHead(in, listing);
    }
    if (files.find(Package::Str)) {
        auto in = inputFor(files, Package::Str, units, false);
        p.stream = readStream(in, listing);
    }
    if (files.find(Package::Hfb)) {
        auto in = inputFor(files, Package::Hfb, units, false);
        p.barriers = readBarriers(in, g, listing);
    }
    constexpr std::pair<Package, SolverFile> solvers[] = {{Package::Sip, SolverFile::Sip},
                                                          {Package::Sor, SolverFile::Sor},
                                                          {Package::Pcg, SolverFile::Pcg},
                                                          {Package::De4, SolverFile::De4}};
    // Every present solver file writes the same field, so when several are named, the last one in
    // this order is kept.
    for (auto [pkg, kind] : solvers) {
        if (!files.find(pkg)) continue;
        auto in = inputFor(files, pkg, units, free);
        p.solver = readSolverSettings(kind, in, listing);
    }
    if (files.find(Package::Oc)) {
        auto in = inputFor(files, Package::Oc, units, free);
        p.oc = readOutputControl(in, p.bas, listing);
    }
    return p;
}

// HFB, the solver and OC have no period data; readPackages reads them once.
void readPeriodData(FlowPackages& p, const ModelFiles& files, sim::UnitTable& units, int kper,
                    Listing& listing) {
    bool free = p.bas.freeFormat;
    const Grid& g = p.bas.grid;
    listing.print("\n STRESS PERIOD %d\n", kper);
    std::size_t l = 0;
    for (auto [pkg, kind] : listPackages) {
        if (!files.find(pkg)) continue;
        auto in = inputFor(files, pkg, units, free);
        readListPeriod(p.lists[l++], in, g, kper, listing);
    }
    // These optionals are set only for packages that are present, so inputFor's dereference holds.
    if (p.recharge) {
        auto in = inputFor(files, Package::Rch, units, free);
        readRechargePeriod(*p.recharge, in, g, kper, listing);
    }
    if (p.evapotranspiration) {
        auto in = inputFor(files, Package::Evt, units, free);
        readEvapotranspirationPeriod(*p.evapotranspiration, in, g, kper, listing);
    }
    if (p.chd) {
        auto in = inputFor(files, Package::Chd, units, false);
        readTimeVariantHeadPeriod(*p.chd, in, g, kper, listing);
    }
    if (p.stream) {
        auto in = inputFor(files, Package::Str, units, false);
        readStreamPeriod(*p.stream, in, g, kper, listing);
    }
}

void formulate(FlowPackages& p, const FlowState& state, const StepClock& clock, Equations& eq,
               PackageTerms& terms) {
    const Grid& g = p.bas.grid;
    // Only HCOF and RHS are zeroed, so each package below adds onto a fresh sum, while CR, CC and
    // CV keep their values.
    eq.clearTerms();
    formulateBcf(p.bcf, g, state, clock, eq);
    applyBarriers(p.barriers, p.bcf, g, state, eq);
    terms.lists.resize(p.lists.size());
    for (std::size_t l = 0; l < p.lists.size(); ++l) {
        // Each package's terms are stored in its own slot before being added, so terms.lists stays
        // index-aligned with p.lists.
        terms.lists[l] = listTerms(p.lists[l], state);
        addTerms(terms.lists[l], eq);
    }
    if (p.evapotranspiration) {
        evapotranspirationTerms(*p.evapotranspiration, g, state, terms.evapotranspiration);
        addTerms(terms.evapotranspiration, eq);
    }
    if (p.recharge) {
        rechargeTerms(*p.recharge, g, state, terms.recharge);
        addTerms(terms.recharge, eq);
    }
    // STR adds terms only when it has at least one reach.
    if (p.stream && p.stream->maxReaches >= 1) {
        terms.stream = streamTerms(*p.stream, state);
        addTerms(terms.stream, eq);
    }
}

}  // namespace valto::flow
