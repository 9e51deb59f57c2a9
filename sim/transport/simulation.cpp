/*
 * Runs a transport model from start to end. runTransport opens the listing and drives
 * TransportRun: readInputs takes file names from answer lines, checks the BTN grid against the
 * link-file header and reads the enabled packages, then run walks each stress period and flow
 * step, loads the matching flow record from the link file and splits the flow step into transport
 * steps that advance every species through its own solver. Flow-dependent operators and source
 * concentrations are rebuilt when a new flow record arrives or a period begins. Output goes out at
 * the BTN output times, every few steps or at the end, and finish merges the per-species
 * concentration blocks into mt3d.tcn before runTransport writes the status file.
 */
#include "transport/simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "transport/flow_geometry.h"
#include "transport/link_file.h"
#include "transport/model_input.h"
#include "transport/outputs.h"
#include "transport/species_solver.h"
#include "transport/startup.h"
#include "transport/transport_operator.h"

namespace valto::transport {

namespace {

constexpr const char* kStatusName = "MT3DSTAT.$$$";
constexpr const char* kConcentrationName = "mt3d.tcn";
constexpr const char* kGridConfigurationName = "MT3D.CNF";
constexpr const char* kWellMassIn = "wellmass.in";
constexpr const char* kWellMassOut = "wellmass.out";
constexpr const char* kAnswers = "standard input (answer lines)";

// Puts the species number into a printf pattern: "MT3D%03d.UCN" with 7 gives "MT3D007.UCN";
// anything past 31 characters is cut off by snprintf.
std::string fileName(const char* pattern, int species) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, species);
    return buf;
}

// Lengths of the flow time steps of a stress period.
std::vector<double> stepLengths(const TransportPeriod& p) {
    // Lengths listed explicitly (present when TSMULT <= 0) are returned as given.
    if (!p.tslngh.empty()) return p.tslngh;
    std::vector<double> out;
    // Otherwise the first length makes the geometric series sum to PERLEN: PERLEN 7, NSTP 3 and
    // TSMULT 2 give 7·(1−2)/(1−8) = 1, so the steps are 1, 2 and 4.
    double dt = p.tsmult == 1 ? p.perlen / p.nstp
                              : p.perlen * (1 - p.tsmult) / (1 - std::pow(p.tsmult, p.nstp));
    for (int s = 0; s < p.nstp; ++s) {
        out.push_back(dt);
        dt *= p.tsmult;
    }
    return out;
}

// Everything kept per species: concentrations and fixed-cell flags, its solver, the source
// concentrations of the current flow record, the cumulative budget and its output files. outputs
// counts the blocks written to tcn, and finish uses it as the renumbering offset.
struct Species {
    SpeciesState state;
    std::unique_ptr<SpeciesSolver> solver;
    SourceTerms sources;
    MassBudget budget;
    OutFile tcn;  // blocks numbered per species, renumbered when mt3d.tcn is put together
    OutFile ucn, sorbedUcn, obs, mas;
    int outputs = 0;
};

// Call readInputs before run; run ends by calling finish. discrepancies reads the cumulative
// budgets as they stand when it is called.
class TransportRun {
  public:
    TransportRun(const std::filesystem::path& work, OutFile& listing, const RunOptions& options)
        : work_(work), listing_(listing), options_(options) {}

    void readInputs(std::istream& answers);
    void run();
    std::vector<double> discrepancies() const;

  private:
    std::filesystem::path resolve(const std::string& name) const {
        return resolveInputPath(name, work_);
    }
    void applySsmPeriod(int kper);
    void prepareSources();
    void setFlow(const LinkStep& step, bool steadyState);
    double transportStep(const TransportPeriod& period, double delt, bool implicitScheme,
                         int step) const;
    void advanceStep(double dt, bool steadyState, int kper, int kstp);
    void writeOutput(double time, int kper, int kstp);
    void writeWellMass(double time, int kper);
    void writeStepFiles(double time);
    void finish();

    std::filesystem::path work_;
    // Held by reference, so the listing passed to the constructor must outlive the run.
    OutFile& listing_;
    RunOptions options_;
    TransportInput in_;
    std::unique_ptr<LinkFileReader> link_;
    // One cell list per stress period from wellmass.in; it stays empty when the file is absent.
    std::vector<std::vector<CellIndex>> wellCells_;
    bool wellCellsGiven_ = false;
    std::vector<Species> species_;
    FlowState flow_;
    std::vector<DispersionOperator> dispersion_;
    std::vector<TransportOperator> operators_;  // shared by species with the same dispersion
    std::vector<SsmEntry> ssmEntries_;
    // Recharge and ET concentrations (species x areal cell) and the SSM list in force; each is
    // replaced only when a period supplies a new record.
    std::vector<std::vector<double>> crch_, cevt_;
    OutFile wellMass_;
    // Counted over the whole run; it drives the NPROBS, NPRMAS and negative NPRS intervals and
    // numbers the UCN records.
    int transportSteps_ = 0;
    int nonConverged_ = 0;
};

void TransportRun::readInputs(std::istream& answers) {
    auto lines = readAnswerLines(answers);
    std::size_t next = 0;
    // Answer lines are consumed in a fixed order: the link file, the BTN file, then one line per
    // package enabled in TRNOP, in ADV, DSP, SSM, RCT, GCG order; running out throws an
    // InputError.
    auto take = [&](const std::string& what) -> AnswerLine {
        if (next >= lines.size())
            throw InputError({kAnswers, 0, "answer line for the " + what}, "a file name",
                             "end of input");
        return lines[next++];
    };
    AnswerLine linkLine = take("flow-transport link file");
    link_ = std::make_unique<LinkFileReader>(resolve(linkLine.text), linkLine.text);
    AnswerLine btnLine = take("BTN file");
    TextFile btnFile = TextFile::open(resolve(btnLine.text), btnLine.text);
    const LinkHeader& h = link_->header();
    // The grid check runs from the callback at item 3, before any BTN array is sized, so a
    // mismatched link file fails with a grid message instead of a confusing array error.
    in_.btn = readBtn(btnFile, [&](const Grid& g) {
        if (h.nlay != g.nlay || h.nrow != g.nrow || h.ncol != g.ncol)
            throw InputError({linkLine.text, 0, "link file header (NLAY NROW NCOL)"},
                             "the grid of " + btnLine.text + " item 3 (" + std::to_string(g.nlay) +
                                 " x " + std::to_string(g.nrow) + " x " + std::to_string(g.ncol) +
                                 ")",
                             std::to_string(h.nlay) + " x " + std::to_string(h.nrow) + " x " +
                                 std::to_string(h.ncol));
    });
    const Grid& g = in_.btn.grid;
    // MT3D.CNF only accompanies the binary concentration files, so it is written only with SAVUCN.
    if (in_.btn.savucn) writeGridConfiguration(work_ / kGridConfigurationName, in_.btn);
    listing_.print(" %s\n %s\n", in_.btn.title[0].c_str(), in_.btn.title[1].c_str());
    listing_.print(" LINK FILE %s; BASIC TRANSPORT FILE %s\n", linkLine.text.c_str(),
                   btnLine.text.c_str());
    listing_.print(" %d LAYERS %d ROWS %d COLUMNS, %d STRESS PERIODS, %d SPECIES (%d MOBILE)\n",
                   g.nlay, g.nrow, g.ncol, static_cast<int>(in_.btn.periods.size()), in_.btn.ncomp,
                   in_.btn.mcomp);
    listing_.print(" FLOW MODEL: %s, TERMS:", h.steady ? "STEADY STATE" : "TRANSIENT");
    for (const auto& t : h.terms) listing_.print(" %s", t.c_str());
    listing_.print("\n");

    const auto& trnop = in_.btn.trnop;
    if (trnop[0]) {
        AnswerLine l = take("ADV file");
        TextFile f = TextFile::open(resolve(l.text), l.text);
        in_.adv = readAdv(f);
        in_.hasAdv = true;
        listing_.print(" ADVECTION FILE %s: MIXELM %d PERCEL %g NADVFD %d\n", l.text.c_str(),
                       in_.adv.mixelm, in_.adv.percel, in_.adv.nadvfd);
        if (in_.adv.mixelm > 0)
            listing_.print(
                " WARNING: MIXELM %d (particle tracking) is solved with the explicit TVD scheme;"
                " the particle parameters are read and not used\n",
                in_.adv.mixelm);
    }
    if (trnop[1]) {
        AnswerLine l = take("DSP file");
        TextFile f = TextFile::open(resolve(l.text), l.text);
        in_.dsp = readDsp(f, in_.btn);
        in_.hasDsp = true;
        listing_.print(" DISPERSION FILE %s\n", l.text.c_str());
    }
    if (trnop[2]) {
        AnswerLine l = take("SSM file");
        TextFile f = TextFile::open(resolve(l.text), l.text);
        // Whether recharge and ET concentration records follow is decided by whether the link
        // header lists the RCH and EVT terms.
        in_.ssm = readSsm(f, in_.btn, h.has("RCH"), h.has("EVT"));
        in_.hasSsm = true;
        listing_.print(" SINK AND SOURCE FILE %s: MXSS %d\n", l.text.c_str(), in_.ssm.mxss);
    }
    if (trnop[3]) {
        AnswerLine l = take("RCT file");
        TextFile f = TextFile::open(resolve(l.text), l.text);
        in_.rct = readRct(f, in_.btn);
        in_.hasRct = true;
        listing_.print(" REACTION FILE %s: ISOTHM %d IREACT %d\n", l.text.c_str(), in_.rct.isothm,
                       in_.rct.ireact);
    }
    if (trnop[4]) {
        AnswerLine l = take("GCG file");
        TextFile f = TextFile::open(resolve(l.text), l.text);
        in_.gcg = readGcg(f);
        in_.hasGcg = true;
        listing_.print(" SOLVER FILE %s: MXITER %d ITER1 %d NCRS %d CCLOSE %g\n", l.text.c_str(),
                       in_.gcg.mxiter, in_.gcg.iter1, in_.gcg.ncrs, in_.gcg.cclose);
    }

    const auto wellIn = resolve(kWellMassIn);
    std::error_code ec;
    // wellmass.in is optional; the error_code overload turns a filesystem error into "does not
    // exist" instead of throwing.
    if (std::filesystem::exists(wellIn, ec)) {
        wellCells_ =
            readWellMassCells(wellIn, kWellMassIn, static_cast<int>(in_.btn.periods.size()));
        wellCellsGiven_ = true;
        // Each listed cell is checked against the grid here because writeWellMass indexes cells
        // without bounds checks.
        for (const auto& period : wellCells_)
            for (const auto& c : period)
                if (c[0] < 1 || c[0] > g.nlay || c[1] < 1 || c[1] > g.nrow || c[2] < 1 ||
                    c[2] > g.ncol)
                    throw InputError({kWellMassIn, 0, "pumping-block cell"},
                                     "a cell inside the grid",
                                     std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                                         std::to_string(c[2]));
    }

    for (int s = 0; s < in_.btn.ncomp; ++s) {
        Species sp;
        sp.state.c = in_.btn.sconc[static_cast<std::size_t>(s)];
        sp.state.fixed.assign(static_cast<std::size_t>(g.cells()), 0);
        // Negative ICBUND cells start fixed; SSM constant-concentration entries add more fixed
        // cells in applySsmPeriod.
        for (int c = 0; c < g.cells(); ++c)
            if (in_.btn.icbund[static_cast<std::size_t>(c)] < 0)
                sp.state.fixed[static_cast<std::size_t>(c)] = 1;
        sp.state.wellRemoved.assign(static_cast<std::size_t>(g.cells()), 0.0);
        // The last argument chooses the direct solver for grids with at most
        // options_.directSolverCells cells.
        sp.solver =
            std::make_unique<SpeciesSolver>(in_, s, g.cells() <= options_.directSolverCells);
        sp.solver->initialize(sp.state);
        // Blocks go to a scratch file per species because mt3d.tcn lists all of species 1 before
        // species 2, and finish assembles it after the run.
        sp.tcn = OutFile::temporary();
        if (in_.btn.savucn) sp.ucn = OutFile(work_ / fileName("MT3D%03d.UCN", s + 1), "wb");
        // A sorbed-concentration file is opened only when SAVUCN is set and RCT gives a sorption
        // isotherm.
        if (in_.btn.savucn && in_.hasRct && in_.rct.isothm > 0)
            sp.sorbedUcn = OutFile(work_ / fileName("MT3D%03dS.UCN", s + 1), "wb");
        if (!in_.btn.observations.empty()) {
            sp.obs = OutFile(work_ / fileName("MT3D%03d.OBS", s + 1));
            sp.obs.print(" STEP       TIME");
            for (const auto& o : in_.btn.observations)
                sp.obs.print("  (%d,%d,%d)", o.layer, o.row, o.column);
            sp.obs.print("\n");
        }
        if (in_.btn.chkmas) {
            sp.mas = OutFile(work_ / fileName("MT3D%03d.MAS", s + 1));
            sp.mas.print(" TIME  TOTAL_IN  TOTAL_OUT  NET  DISCREPANCY(%%)\n");
        }
        species_.push_back(std::move(sp));
    }
    wellMass_ = OutFile(work_ / kWellMassOut);
    wellMass_.print(
        " VALTO transport model: mass removed by the pumping-block cells of wellmass.in\n");
    wellMass_.print(
        " cumulative mass removed since the start of the run by the cells listed for the\n");
    wellMass_.print(" current stress period, and their flow-weighted mean concentration\n");
    wellMass_.print(
        " SPECIES     CELLS         0          TIME     CONCENTRATION      MASS REMOVED\n");
}

void TransportRun::applySsmPeriod(int kper) {
    if (!in_.hasSsm) return;
    // Indexed by kper − 1, so readSsm must have produced one entry per stress period.
    const SsmPeriod& p = in_.ssm.periods[static_cast<std::size_t>(kper - 1)];
    // A period without a new record keeps the previous one, so each record carries forward until
    // replaced.
    if (p.newRecharge) crch_ = p.crch;
    if (p.newEt) cevt_ = p.cevt;
    if (p.newList) ssmEntries_ = p.entries;
    const Grid& g = in_.btn.grid;
    // Constant-concentration entries set both the fixed flag and the value; a negative value
    // leaves that species alone in that cell, species beyond conc are skipped, and this method
    // sets flags but never clears them.
    for (const SsmEntry& e : ssmEntries_) {
        if (e.kind != SourceKind::ConstantConcentration) continue;
        const auto cell = static_cast<std::size_t>(g.index(e.layer - 1, e.row - 1, e.column - 1));
        for (std::size_t s = 0; s < species_.size() && s < e.conc.size(); ++s) {
            if (e.conc[s] < 0) continue;
            species_[s].state.fixed[cell] = 1;
            species_[s].state.c[cell] = e.conc[s];
        }
    }
}

void TransportRun::prepareSources() {
    const Grid& g = in_.btn.grid;
    std::map<std::pair<int, int>, const SsmEntry*> byCell;  // (ITYPE, cell); the last entry wins
    for (const SsmEntry& e : ssmEntries_)
        byCell[{static_cast<int>(e.kind), g.index(e.layer - 1, e.row - 1, e.column - 1)}] = &e;
    for (std::size_t s = 0; s < species_.size(); ++s) {
        SourceTerms& t = species_[s].sources;
        // One slot per flow source, parallel to flow_.sources; sources without a matching SSM
        // entry stay at concentration 0.
        t.conc.assign(flow_.sources.size(), 0.0);
        t.loading.clear();
        for (std::size_t i = 0; i < flow_.sources.size(); ++i) {
            const FlowSource& fs = flow_.sources[i];
            // Recharge and ET arrays are per row and column, so the layer is dropped: with 10 rows
            // and 20 columns, cell 205 maps to areal index 5.
            const auto areal = static_cast<std::size_t>(fs.cell % (g.nrow * g.ncol));
            if (fs.kind == SourceKind::Recharge)
                t.conc[i] = crch_.empty() ? 0.0 : crch_[s][areal];
            else if (fs.kind == SourceKind::Evapotranspiration)
                t.conc[i] = cevt_.empty() ? 0.0 : cevt_[s][areal];
            else if (auto it = byCell.find({static_cast<int>(fs.kind), fs.cell});
                     it != byCell.end() && s < it->second->conc.size())
                t.conc[i] = it->second->conc[s];
        }
        // Mass-loading entries carry a mass rate rather than a concentration of inflowing water,
        // so they go to a separate per-cell list instead of a source slot.
        for (const SsmEntry& e : ssmEntries_)
            if (e.kind == SourceKind::MassLoading && s < e.conc.size())
                t.loading.emplace_back(g.index(e.layer - 1, e.row - 1, e.column - 1), e.conc[s]);
    }
}

void TransportRun::setFlow(const LinkStep& step, bool steadyState) {
    operators_.clear();
    flow_ = buildFlowState(in_.btn, link_->header(), step);
    dispersion_.clear();
    if (in_.hasDsp)
        for (const auto& dm : in_.dsp.dmcoef)
            dispersion_.push_back(buildDispersion(flow_, in_.btn, in_.dsp, dm));
    // Advection is implicit with no ADV package, with MIXELM 0, or in a steady-state period;
    // otherwise the explicit scheme is built.
    const bool implicitAdvection = !in_.hasAdv || in_.adv.mixelm == 0 || steadyState;
    // One operator per dispersion coefficient set for the mobile species, one without
    // transport between cells for the immobile ones.
    const std::size_t mobileOperators = std::max<std::size_t>(dispersion_.size(), 1);
    // Room for the extra immobile operator is reserved first, so the push_backs below never
    // reallocate.
    operators_.reserve(mobileOperators + 1);
    for (std::size_t d = 0; d < mobileOperators; ++d)
        operators_.push_back(buildTransportOperator(
            in_, flow_, dispersion_.empty() ? nullptr : &dispersion_[d], true, implicitAdvection));
    if (in_.btn.ncomp > in_.btn.mcomp)
        operators_.push_back(buildTransportOperator(in_, flow_, nullptr, false, implicitAdvection));
    for (std::size_t s = 0; s < species_.size(); ++s) {
        const bool mobile = static_cast<int>(s) < in_.btn.mcomp;
        // Under MULTIDIFFUSION each mobile species takes its own operator, otherwise all take
        // operator 0; immobile species take the last one. With NCOMP 3 and MCOMP 2 and no
        // MULTIDIFFUSION, species 1 and 2 use operator 0 and species 3 operator 1.
        TransportOperator& op =
            mobile ? operators_[std::min(s, mobileOperators - 1)] : operators_.back();
        species_[s].solver->setFlow(flow_, op);
    }
}

// The length of transport step `step` (0-based) of a flow step of length delt, by MT3DMS's
// rules: the advection limit (see FlowState) caps the flow step; DT0 > 0 replaces it under
// finite differences, growing by TTSMULT from step to step, and caps it under TVD; TTSMAX
// caps both; DT0 < 0 forces |DT0|. Output times and the end of the flow step cut it later.
double TransportRun::transportStep(const TransportPeriod& period, double delt, bool implicitScheme,
                                   int step) const {
    // A steady-state period takes the whole flow step in one transport step.
    if (period.steadyState) return delt;
    // A negative DT0 forces |DT0| and skips both the advection limit and TTSMAX.
    if (period.dt0 < 0) return -period.dt0;
    double dt = delt;
    if (in_.hasAdv) {
        // The smallest retardation over all species makes the limit hold for the fastest-moving
        // species: PERCEL 0.75, retardation 2 and flow time 4 cap dt at 6.
        double retardation = std::numeric_limits<double>::infinity();
        for (const auto& sp : species_)
            retardation = std::min(retardation, sp.solver->minRetardation(sp.state));
        const double flowTime = implicitScheme ? flow_.meanFlowTime : flow_.outflowTime;
        dt = std::min(dt, in_.adv.percel * retardation * flowTime);
    }
    if (implicitScheme) {
        if (period.dt0 > 0) dt = period.dt0;
        // Growth uses the step index within the flow step: DT0 0.5, TTSMULT 1.2, third step (step
        // 2) gives 0.5·1.44 = 0.72.
        if (period.ttsmult > 1) dt *= std::pow(period.ttsmult, step);
    } else if (period.dt0 > 0) {
        dt = std::min(dt, period.dt0);
    }
    if (period.ttsmax > 0) dt = std::min(dt, period.ttsmax);
    return dt;
}

// All species advance by the same dt; each step budget is added to the cumulative one, and a step
// without solver closure is counted and reported but does not stop the run.
void TransportRun::advanceStep(double dt, bool steadyState, int kper, int kstp) {
    ++transportSteps_;
    for (std::size_t s = 0; s < species_.size(); ++s) {
        MassBudget step;
        StepReport r = species_[s].solver->advance(species_[s].state, species_[s].sources, dt,
                                                   steadyState, step);
        species_[s].budget += step;
        if (!r.converged) {
            ++nonConverged_;
            listing_.print(
                " WARNING: species %d, transport step %d (period %d, flow step %d): the solver did "
                "not"
                " reach closure (%d outer, %d inner iterations)\n",
                static_cast<int>(s + 1), transportSteps_, kper, kstp, r.outerIterations,
                r.linearIterations);
        }
    }
}

void TransportRun::writeStepFiles(double time) {
    const Grid& g = in_.btn.grid;
    for (auto& sp : species_) {
        // Observation and mass-summary lines appear every NPROBS and NPRMAS transport steps,
        // counted over the whole run rather than per flow step.
        if (sp.obs.isOpen() && transportSteps_ % in_.btn.nprobs == 0) {
            sp.obs.print("%5d %14.7g", transportSteps_, time);
            for (const auto& o : in_.btn.observations)
                sp.obs.print(" %14.7g", sp.state.c[static_cast<std::size_t>(
                                            g.index(o.layer - 1, o.row - 1, o.column - 1))]);
            sp.obs.print("\n");
        }
        // The totals written here are cumulative since the start of the run.
        if (sp.mas.isOpen() && transportSteps_ % in_.btn.nprmas == 0)
            sp.mas.print("%14.7g %20.10g %20.10g %20.10g %14.6g\n", time, sp.budget.totalIn(),
                         sp.budget.totalOut(), sp.budget.totalIn() - sp.budget.totalOut(),
                         sp.budget.discrepancyPercent());
    }
}

void TransportRun::writeWellMass(double time, int kper) {
    const Grid& g = in_.btn.grid;
    // With no wellmass.in an empty list is used, so a line per species is still written, with zero
    // cells and zero mass.
    static const std::vector<CellIndex> none;
    const std::vector<CellIndex>& cells =
        wellCells_.empty()
            ? none
            : wellCells_[std::min(static_cast<std::size_t>(kper), wellCells_.size()) - 1];
    for (std::size_t s = 0; s < species_.size(); ++s) {
        const SpeciesState& st = species_[s].state;
        double mass = 0, weighted = 0, pumped = 0, plain = 0;
        int counted = 0;
        for (const CellIndex& c : cells) {
            const int cell = g.index(c[0] - 1, c[1] - 1, c[2] - 1);
            const auto u = static_cast<std::size_t>(cell);
            // Removed mass is summed over every listed cell, active or not; the concentration uses
            // active cells only.
            mass += st.wellRemoved[u];
            if (!flow_.active[u]) continue;
            plain += st.c[u];
            ++counted;
            // The concentration is weighted by pumping rates of well sources with negative q in
            // each cell: c 2 at q −3 and c 4 at q −1 give (6+4)/4 = 2.5. Without pumping it is the
            // plain mean of active listed cells, and 0 when none is active.
            for (const FlowSource& fs : flow_.sources)
                if (fs.cell == cell && fs.kind == SourceKind::Well && fs.q < 0) {
                    weighted -= fs.q * st.c[u];
                    pumped -= fs.q;
                }
        }
        const double conc = pumped > 0 ? weighted / pumped : (counted > 0 ? plain / counted : 0.0);
        wellMass_.print("%10d%10d%10d %14.10g %18.10g %18.10g\n", static_cast<int>(s + 1),
                        static_cast<int>(cells.size()), 0, time, conc, mass);
    }
}

// Each call appends one block per species to its tcn scratch file, a layer record per layer to the
// UCN files, the optional concentration print and the budget table, then the well-mass lines.
void TransportRun::writeOutput(double time, int kper, int kstp) {
    const Grid& g = in_.btn.grid;
    const std::size_t layerCells =
        static_cast<std::size_t>(g.nrow) * static_cast<std::size_t>(g.ncol);
    listing_.print("\n OUTPUT AT TIME %.10g (STRESS PERIOD %d, FLOW STEP %d, TRANSPORT STEP %d)\n",
                   time, kper, kstp, transportSteps_);
    for (std::size_t s = 0; s < species_.size(); ++s) {
        Species& sp = species_[s];
        ++sp.outputs;
        // Inactive and dry cells show CINACT.
        auto masked = [&](auto value) {
            // Takes a per-cell getter so concentrations and sorbed concentrations share the same
            // masking.
            std::vector<double> v(static_cast<std::size_t>(g.cells()));
            for (int c = 0; c < g.cells(); ++c) {
                const auto u = static_cast<std::size_t>(c);
                v[u] = (flow_.active[u] && in_.btn.icbund[u] != 0) ? value(c) : in_.btn.cinact;
            }
            return v;
        };
        const std::vector<double> shown =
            masked([&](int c) { return sp.state.c[static_cast<std::size_t>(c)]; });
        // Block header: grid size, time and the species' own block number, which finish renumbers;
        // each cell line carries the shown value and the cell mass from the solver.
        sp.tcn.print("%d %d %d %.10g %d\n", g.nlay, g.nrow, g.ncol, time, sp.outputs);
        for (int c = 0; c < g.cells(); ++c) {
            const auto u = static_cast<std::size_t>(c);
            sp.tcn.print("%d %d %d %.10g %.10g\n", g.layerOf(c) + 1, g.rowOf(c) + 1,
                         g.columnOf(c) + 1, shown[u], sp.solver->cellMass(sp.state, c));
        }
        // One record per layer, each pointing at layer k's NROW·NCOL slice of the masked values.
        if (sp.ucn.isOpen())
            for (int k = 0; k < g.nlay; ++k)
                writeUcnLayer(sp.ucn, transportSteps_, kstp, kper, time, g.ncol, g.nrow, k + 1,
                              shown.data() + static_cast<std::size_t>(k) * layerCells);
        if (sp.sorbedUcn.isOpen()) {
            const std::vector<double> sorbed =
                masked([&](int c) { return sp.solver->sorbedConcentration(sp.state, c); });
            for (int k = 0; k < g.nlay; ++k)
                writeUcnLayer(sp.sorbedUcn, transportSteps_, kstp, kper, time, g.ncol, g.nrow,
                              k + 1, sorbed.data() + static_cast<std::size_t>(k) * layerCells);
        }
        if (in_.btn.ifmtcn != 0) {
            for (int k = 0; k < g.nlay; ++k) {
                listing_.print("\n CONCENTRATION OF SPECIES %d IN LAYER %d AT TIME %.10g\n",
                               static_cast<int>(s + 1), k + 1, time);
                for (int i = 0; i < g.nrow; ++i) {
                    listing_.print(" ROW %4d:", i + 1);
                    for (int j = 0; j < g.ncol; ++j) {
                        // Ten values per printed line; continuation lines are indented past the
                        // row label.
                        if (j > 0 && j % 10 == 0) listing_.print("\n          ");
                        listing_.print(" %12.5e",
                                       shown[static_cast<std::size_t>(g.index(k, i, j))]);
                    }
                    listing_.print("\n");
                }
            }
        }
        printBudget(listing_.get(), sp.budget, static_cast<int>(s + 1), time);
    }
    writeWellMass(time, kper);
}

void TransportRun::run() {
    const BtnInput& btn = in_.btn;
    const LinkHeader& header = link_->header();
    // The last flow record read; under a steady flow model it is reused until the link file offers
    // a later one.
    std::optional<LinkStep> current;
    double time = 0;
    std::size_t nextOutput = 0;
    const std::vector<double>& outputTimes = btn.timprs;
    bool outputAtCurrentTime = false;
    int lastKper = 1, lastKstp = 1;
    for (int kper = 1; kper <= static_cast<int>(btn.periods.size()); ++kper) {
        const TransportPeriod& period = btn.periods[static_cast<std::size_t>(kper - 1)];
        const std::string periodRecord =
            "BTN item 21 (PERLEN NSTP TSMULT) of stress period " + std::to_string(kper);
        // Applied before the first flow step of the period, whose kstp == 1 rebuild then picks up
        // the new SSM data.
        applySsmPeriod(kper);
        const auto lengths = stepLengths(period);
        for (int kstp = 1; kstp <= period.nstp; ++kstp) {
            const double delt = lengths[static_cast<std::size_t>(kstp - 1)];
            bool fresh = false;
            // Every record at or before the current period and step is read and the last kept, so
            // a steady flow model may supply a record for its first step only, which then serves
            // the rest of the run.
            if (header.steady) {
                for (auto p = link_->peekStep();
                     p && (p->first < kper || (p->first == kper && p->second <= kstp));
                     p = link_->peekStep()) {
                    current = link_->readStep();
                    fresh = true;
                }
                if (!current)
                    throw InputError({link_->name(), 0, "STEP record"},
                                     "a flow time step for stress period 1", "none");
            } else {
                // A transient flow model must supply exactly this period and step, with a length
                // equal within a relative 1e-5: for delt 10, 9.9999 to 10.0001 pass.
                auto p = link_->peekStep();
                if (!p || p->first != kper || p->second != kstp)
                    throw InputError({link_->name(), 0, "STEP record"},
                                     "period " + std::to_string(kper) + " step " +
                                         std::to_string(kstp) + " of the transient flow model",
                                     p ? "period " + std::to_string(p->first) + " step " +
                                             std::to_string(p->second)
                                       : "end of file");
                current = link_->readStep();
                fresh = true;
                if (std::fabs(current->delt - delt) > 1e-5 * delt)
                    throw InputError({btn.file, period.line, periodRecord},
                                     "step lengths of the flow model (step " +
                                         std::to_string(kstp) + ": " + formatNumber(current->delt) +
                                         ")",
                                     formatNumber(delt));
            }
            // Rebuilt on each new record, and at each period start because SSTATE and the SSM data
            // may change with the period.
            if (fresh || kstp == 1) {
                setFlow(*current, period.steadyState);
                prepareSources();
            }
            lastKper = kper;
            lastKstp = kstp;
            // Transport steps inside the flow step.
            const double eps = 1e-9 * std::max(1.0, std::fabs(time + delt));
            const double start = time;
            double elapsed = 0;
            const bool implicitScheme = !in_.hasAdv || in_.adv.mixelm == 0 || period.steadyState;
            int steps = 0;
            while (true) {
                // Writes every output time reached so far; a time passed before this flow step
                // began is dropped unless it is the first one or the clock is still at zero.
                while (nextOutput < outputTimes.size() && outputTimes[nextOutput] <= time + eps) {
                    if (outputTimes[nextOutput] >= start - eps || nextOutput == 0 || time == 0)
                        writeOutput(outputTimes[nextOutput], kper, kstp);
                    ++nextOutput;
                }
                const double remaining = delt - elapsed;
                if (remaining <= eps) break;
                double dt = transportStep(period, delt, implicitScheme, steps);
                // A non-positive or infinite step length falls back to the rest of the flow step.
                if (!(dt > 0) || !std::isfinite(dt)) dt = remaining;
                // A step that would pass the next output time is shortened to land on it, but
                // never below eps.
                if (nextOutput < outputTimes.size() && outputTimes[nextOutput] < time + dt)
                    dt = std::max(outputTimes[nextOutput] - time, eps);
                // A step within eps of the end of the flow step is stretched to reach it, so no
                // sliver step is left over.
                if (dt >= remaining - eps) dt = remaining;
                // MXSTRN bounds the transport steps of one flow step; needing more is reported as
                // an input error.
                if (++steps > period.mxstrn)
                    throw InputError(
                        {btn.file, period.stepLine,
                         "BTN item 23 (MXSTRN) of stress period " + std::to_string(kper)},
                        "at most MXSTRN = " + std::to_string(period.mxstrn) +
                            " transport steps in flow step " + std::to_string(kstp),
                        "more needed (step length " + formatNumber(dt) + ")");
                advanceStep(dt, period.steadyState, kper, kstp);
                elapsed += dt;
                // Landing exactly on start + delt for the final step keeps rounding from building
                // up across steps.
                time = dt >= remaining ? start + delt : start + elapsed;
                writeStepFiles(time);
                outputAtCurrentTime = false;
                // Negative NPRS prints every −NPRS transport steps; the flag records that the
                // latest time was printed so the final output is not repeated.
                if (btn.nprs < 0 && transportSteps_ % (-btn.nprs) == 0) {
                    writeOutput(time, kper, kstp);
                    outputAtCurrentTime = true;
                }
            }
            time = start + delt;
        }
    }
    // NPRS 0 prints only at the end; with negative NPRS the end is printed unless the last step
    // already was.
    if (btn.nprs == 0 || (btn.nprs < 0 && !outputAtCurrentTime))
        writeOutput(time, lastKper, lastKstp);
    if (nextOutput < outputTimes.size())
        listing_.print("\n WARNING: %d output times lie beyond the end of the simulation (%.10g)\n",
                       static_cast<int>(outputTimes.size() - nextOutput), time);
    finish();
}

void TransportRun::finish() {
    const Grid& g = in_.btn.grid;
    // The file holds, per species, a grid line and then that species' blocks with block numbers
    // shifted by all earlier species' outputs: after 3 blocks of species 1, species 2's first
    // block becomes 4.
    OutFile tcn(work_ / kConcentrationName);
    int offset = 0;
    for (auto& sp : species_) {
        tcn.print("%d %d %d\n", g.nlay, g.nrow, g.ncol);
        std::rewind(sp.tcn.get());
        char line[512];
        long cellLines = 0;
        while (std::fgets(line, sizeof line, sp.tcn.get())) {
            // cellLines counts the cell lines left in the current block, so the line after the
            // last cell line is parsed as the next header.
            if (cellLines == 0) {
                int l, r, c, k;
                double t;
                // Header fields are the grid sizes, the time and the species block number; only
                // the number changes.
                if (std::sscanf(line, "%d %d %d %lf %d", &l, &r, &c, &t, &k) == 5)
                    tcn.print("%d %d %d %.10g %d\n", l, r, c, t, k + offset);
                cellLines = g.cells();
            } else {
                // Cell lines are copied unchanged.
                tcn.print("%s", line);
                --cellLines;
            }
        }
        offset += sp.outputs;
    }
    listing_.print("\n END OF RUN: %d TRANSPORT STEPS", transportSteps_);
    if (nonConverged_ > 0) listing_.print(", %d WITHOUT SOLVER CLOSURE", nonConverged_);
    listing_.print("\n");
    for (std::size_t s = 0; s < species_.size(); ++s)
        listing_.print(" SPECIES %d: CUMULATIVE MASS DISCREPANCY %.6g PERCENT\n",
                       static_cast<int>(s + 1), species_[s].budget.discrepancyPercent());
}

std::vector<double> TransportRun::discrepancies() const {
    std::vector<double> d;
    for (const auto& sp : species_) d.push_back(sp.budget.discrepancyPercent());
    return d;
}

}  // namespace

// Returns 0 after a complete run with status 1 and the discrepancies, 1 after an input error and 2
// after any other exception, both of which write status 0; a failure while writing that status is
// swallowed so the return code still reaches the caller.
int runTransport(std::istream& answers, const std::filesystem::path& workFolder,
                 std::ostream& errors, const RunOptions& options) {
    OutFile listing;
    try {
        // The listing is created inside the try block, so failing to create it is reported like
        // any other error; isOpen guards the later prints.
        listing = OutFile(workFolder / kListingName);
        listing.print(" MT3DMS-COMPATIBLE TRANSPORT MODEL (VALTO)\n\n");
        TransportRun run(workFolder, listing, options);
        run.readInputs(answers);
        run.run();
        writeStatusFile(workFolder / kStatusName, 1, run.discrepancies());
        return 0;
    } catch (const InputError& e) {
        // Input errors fall through to the status write after the handlers and return 1.
        errors << "MT3DMS input error: " << e.what() << "\n";
        if (listing.isOpen()) listing.print("\n INPUT ERROR: %s\n", e.what());
    } catch (const std::exception& e) {
        errors << "MT3DMS error: " << e.what() << "\n";
        if (listing.isOpen()) listing.print("\n ERROR: %s\n", e.what());
        try {
            writeStatusFile(workFolder / kStatusName, 0, {});
        } catch (const std::exception&) {
        }
        return 2;
    }
    try {
        writeStatusFile(workFolder / kStatusName, 0, {});
    } catch (const std::exception&) {
    }
    return 1;
}

}  // namespace valto::transport
