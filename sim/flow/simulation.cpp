/*
 * Runs a whole flow model. runFlowModel reads the name file, opens the listing, reads every
 * package and hands them to a Run, which steps through each stress period and time step. In each
 * step, solveStep repeats the wet/dry update, the formulation and a linear solve until heads,
 * stream stages and the residual close. stepBudget then turns the final equations into budget
 * rates, and printAndSave and saveBudgets write what output control asks for through files that
 * SaveFiles opens once per unit. After each period the result files get the convergence flag, the
 * heads and the list-package flows.
 */
#include "simulation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "budget_file.h"
#include "cell_flows.h"
#include "flow_packages.h"
#include "link_file.h"
#include "result_files.h"
#include "volume_budget.h"

namespace valto::flow {

namespace {

// The high-water mark of this process's memory (VmHWM), in kB; 0 when unknown.
long peakResidentKb() {
    // Reads the process status pseudo-file; where it cannot be opened the function reports 0, and
    // callers print nothing.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        // kb stays 0 when no VmHWM line is found before end of file.
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

// A 64-bit fingerprint of a formulation (conductances, HCOF, RHS, cell status): two
// formulations with the same fingerprint are taken to be the same system. Keeping the
// fingerprint instead of a copy saves eight values per cell.
std::uint64_t fingerprint(const Equations& eq, const std::vector<int>& ibound) {
    // Fletcher-style sums in four lanes (a running sum and the sum of running sums, which
    // depends on where a word is); plain adds, so the loop vectorizes. Mixed at the end.
    std::uint64_t sum[4] = {}, sumOfSums[4] = {};
    // Full groups of four words feed lanes 0 to 3 in turn, and any leftover words all go to lane
    // 0. Example: six values put v0 to v3 in lanes 0 to 3, then v4 and v5 in lane 0.
    auto words = [&](const auto& v, auto bits) {
        std::size_t i = 0;
        for (; i + 4 <= v.size(); i += 4) {
            for (int l = 0; l < 4; ++l) {
                sum[l] += bits(v[i + l]);
                sumOfSums[l] += sum[l];
            }
        }
        for (; i < v.size(); ++i) {
            sum[0] += bits(v[i]);
            sumOfSums[0] += sum[0];
        }
    };
    // Hashing the bit pattern means two formulations match only when every value is bitwise equal,
    // so 0.0 and -0.0 count as different.
    auto real = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const auto* v : {&eq.cr, &eq.cc, &eq.cv, &eq.hcof, &eq.rhs}) words(*v, real);
    // Going through uint32 keeps a negative IBOUND such as -1 at 32 bits (0xFFFFFFFF) instead of
    // sign-extending it to 64.
    words(ibound, [](int b) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(b)); });
    // The eight lane totals are folded in one by one, with a multiply and a shift after each, so a
    // word's lane and order both change the result.
    std::uint64_t h = 1469598103934665603ull;
    for (int l = 0; l < 4; ++l) {
        for (std::uint64_t w : {sum[l], sumOfSums[l]}) {
            h = (h ^ w) * 0x100000001b3ull;
            h ^= h >> 29;
        }
    }
    return h;
}

// Output files opened by unit for OC saving.
struct SaveFiles {
    // One open file per unit, so outputs that share a unit write into the same stream, and it
    // stays open for the whole run.
    std::map<int, OutputFile> byUnit;

    std::FILE* get(int unit, const sim::NameFile& names, const std::filesystem::path& folder,
                   const char* what) {
        // A unit of 0 or less means "do not save"; callers then skip writing.
        if (unit <= 0) return nullptr;
        auto it = byUnit.find(unit);
        if (it != byUnit.end()) return it->second.get();
        const sim::NameFileEntry* e = names.byUnit(unit);
        if (!e) {
            throw InputError({names.name, 0, std::string(what) + " save unit"},
                             "a unit declared in the name file", "unit " + std::to_string(unit));
        }
        auto f = openOutput(sim::outputFilePath(folder, e->fileName));
        if (!f)
            throw InputError(names.at(*e, "file"), "a file that can be written",
                             sim::quoteInput(e->fileName));
        // The map owns the file; the returned pointer stays valid as long as this SaveFiles lives.
        return (byUnit[unit] = std::move(f)).get();
    }
};

// Borrows the inputs from runFlowModel, which must outlive it, and owns the state, the equations
// and the buffers reused from step to step. p is consumed: run() moves IBOUND, and sometimes the
// starting heads, out of it.
struct Run {
    const std::filesystem::path& folder;
    const sim::NameFile& names;
    const ModelFiles& files;
    sim::UnitTable& units;
    Listing& listing;
    FlowPackages& p;
    RunSummary& summary;
    const RunOptions& options;

    FlowState state{};
    Equations eq{};
    PackageTerms terms{};
    VolumeBudget budget{};
    std::vector<double> storage{};
    // Set only when a link file is written; otherwise face flows are built only if a budget save
    // needs them.
    bool cellArrays = false;  // an output needs face flows and storage of every cell
    // Kept between time steps so that their storage is reused.
    std::vector<double> before{}, previousStage{};

    void run();
    bool solveStep(const StepClock& clock, LinearSolver& solver);
    void stepBudget(const StepClock& clock, std::vector<CellTerm>& constantHead, FaceFlows& flows);
    void printAndSave(const OutputRequest& r, const StepClock& clock, SaveFiles& saves);
    void saveBudgets(const StepClock& clock, const std::vector<CellTerm>& constantHead,
                     FaceFlows& flows, SaveFiles& saves);
    std::vector<double> shownHeads() const;
};

// Heads as the outputs show them, with each cell passed through shownHead using HDRY and HNOFLO.
std::vector<double> Run::shownHeads() const {
    std::vector<double> h(state.hnew.size());
    for (std::size_t c = 0; c < h.size(); ++c) h[c] = shownHead(state, c, p.bcf.hdry, p.bas.hnoflo);
    return h;
}

// Returns true when the step closed. The loop allows maxOuter + 1 formulations: the extra one,
// after the last allowed solve, only checks whether the system is unchanged, and the loop breaks
// before solving again.
bool Run::solveStep(const StepClock& clock, LinearSolver& solver) {
    const SolverSettings& s = p.solver;
    bool previousExact = false;
    std::uint64_t previousSystem = 0;
    // An empty previous stage makes the first pass's stage change infinite, so a model with a
    // stream can never close on its first iteration.
    previousStage.clear();
    for (int iter = 1; iter <= s.maxOuter + 1; ++iter) {
        int changes = updateWetDry(p.bcf, p.bas.grid, iter, state, listing, clock);
        formulate(p, state, clock, eq, terms);
        // Manning stages follow the reach flows of the previous iteration: they must settle too.
        double stageChange = 0;
        if (p.stream) {
            const auto& stage = p.stream->stage;
            for (std::size_t r = 0; r < stage.size(); ++r) {
                // A change in reach count since the previous pass also counts as an infinite
                // change.
                stageChange = std::max(stageChange, previousStage.size() == stage.size()
                                                        ? std::fabs(stage[r] - previousStage[r])
                                                        : std::numeric_limits<double>::infinity());
            }
            previousStage = stage;
        }
        // The same system as the last exact solve: its heads already satisfy it.
        std::uint64_t system = fingerprint(eq, state.ibound);
        // previousExact requires an undamped, solved system, so the current heads solve the
        // previous system exactly. With no wet/dry changes and an equal fingerprint they solve
        // this one too, and no further solve is needed.
        if (iter > 1 && previousExact && changes == 0 && system == previousSystem) {
            return true;
        }
        // The outer limit has been used up: the step did not converge.
        if (iter > s.maxOuter) break;
        // Kept so that a failed solve can be undone and the head change measured.
        before = state.hnew;
        LinearResult r = solver.solve(eq, state.ibound, state.hnew);
        ++summary.outerIterations;
        summary.innerIterations += r.iterations;
        summary.factorizations += r.refactored ? 1 : 0;
        if (r.failed) {
            // The step keeps the heads from before the failed solve.
            state.hnew = before;
            listing.print(" the linear solver failed in iteration %d (singular or not finite)\n",
                          iter);
            return false;
        }
        double maxChange = 0;
        // Only active cells count. maxChange uses the undamped change d, so damping cannot make
        // closure easier. Example: with damp 0.5 and d = 0.2, the head moves by 0.1 but maxChange
        // is 0.2.
        for (std::size_t c = 0; c < before.size(); ++c) {
            if (state.ibound[c] <= 0) continue;
            double d = state.hnew[c] - before[c];
            if (s.damp != 1.0) state.hnew[c] = before[c] + s.damp * d;
            maxChange = std::max(maxChange, std::fabs(d));
        }
        // With a single solve per step, the solver's own result decides convergence; no closure
        // test is applied.
        if (s.singleSolve) return r.solved;
        // An rclose of 0 or less turns the residual test off.
        bool closed = r.solved && changes == 0 && maxChange <= s.hclose &&
                      stageChange <= s.hclose && (s.rclose <= 0 || r.residual <= s.rclose);
        if (closed) return true;
        // A damped update does not solve the system exactly, so the next iteration cannot skip its
        // solve.
        previousExact = r.solved && s.damp == 1.0;
        previousSystem = system;
    }
    return false;
}

// Builds the step's budget from the final equations. Stream routing is finished first so that the
// stream terms match the final heads, and the rates are then added into cumulative volumes with
// the step length.
void Run::stepBudget(const StepClock& clock, std::vector<CellTerm>& constantHead,
                     FaceFlows& flows) {
    const Grid& g = p.bas.grid;
    const auto& h = state.hnew;
    if (p.stream) finishStreamRouting(*p.stream, terms.stream, state);
    // Grid-sized flow arrays only for the outputs that write them.
    if (cellArrays) flows = faceFlows(g, eq, state);
    constantHead = constantHeadFlows(g, eq, state, p.bas.chtoch);
    RatePair sto;
    // Storage is grid-sized when an output needs cell arrays or storage terms exist; otherwise it
    // is empty. Skipped cells keep 0.
    storage.assign(cellArrays || !eq.storageHcof.empty() ? g.cells() : 0, 0.0);
    for (std::size_t c = 0; c < storage.size(); ++c) {
        if (state.ibound[c] <= 0 || eq.storageHcof.empty()) continue;
        // A positive q is counted as inflow and a negative one as outflow.
        double q = eq.storageHcof[c] * h[c] - eq.storageRhs[c];
        storage[c] = q;
        (q > 0 ? sto.in : sto.out) += std::fabs(q);
    }
    // Steady steps report no STORAGE term.
    if (!clock.steady) budget.setRate("STORAGE", sto);
    budget.setRate("CONSTANT HEAD", termRates(constantHead, h));
    for (std::size_t l = 0; l < p.lists.size(); ++l)
        budget.setRate(budgetLabel(p.lists[l].kind), termRates(terms.lists[l], h));
    if (p.evapotranspiration) budget.setRate("ET", termRates(terms.evapotranspiration, h));
    if (p.recharge) budget.setRate("RECHARGE", termRates(terms.recharge, h));
    if (p.stream) budget.setRate("STREAM LEAKAGE", termRates(terms.stream, h));
    budget.accumulate(clock.delt);
}

// Prints and saves the heads, and the drawdown, for the layers the request marks.
void Run::printAndSave(const OutputRequest& r, const StepClock& clock, SaveFiles& saves) {
    const Grid& g = p.bas.grid;
    const OutputControl& oc = p.oc;
    std::vector<double> heads = shownHeads();
    std::vector<double> drawdown;
    if (r.any(r.printDrawdown) || r.any(r.saveDrawdown)) {
        // With ISTRT = 0 the starting heads were moved into the state, so drawdown stays empty and
        // both lambdas skip it.
        if (p.bas.istrt == 0) {
            listing.print(
                " drawdown requested but ISTRT = 0: starting heads were not kept; drawdown "
                "skipped\n");
        } else {
            // Starts from the shown heads, so cells with IBOUND 0 keep the shown value. Every
            // other cell gets start minus head, e.g. start 10 and head 8.5 give 1.5.
            drawdown = heads;
            for (std::size_t c = 0; c < g.cells(); ++c) {
                if (state.ibound[c] != 0) drawdown[c] = p.bas.start[c] - state.hnew[c];
            }
        }
    }
    auto print = [&](const char* what, const std::vector<char>& layers,
                     const std::vector<double>& v, int code) {
        if (v.empty()) return;
        // In cross-section mode the whole array is printed once, as ncol by nlay, if any layer is
        // requested.
        if (p.bas.xsection) {
            if (!r.any(layers)) return;
            char title[160];
            std::snprintf(title, sizeof title,
                          "  %s IN CROSS SECTION AT END OF TIME STEP %3d IN STRESS PERIOD %3d",
                          what, clock.kstp, clock.kper);
            listing.printLayerArray(title, v.data(), g.ncol, g.nlay, code);
            return;
        }
        for (int k = 0; k < g.nlay; ++k) {
            if (!layers[k]) continue;
            char title[160];
            std::snprintf(title, sizeof title,
                          "  %s IN LAYER %3d AT END OF TIME STEP %3d IN STRESS PERIOD %3d", what,
                          k + 1, clock.kstp, clock.kper);
            // Each layer's block starts at g.index(k, 0, 0) and is printed as ncol by nrow.
            listing.printLayerArray(title, v.data() + g.index(k, 0, 0), g.ncol, g.nrow, code);
        }
    };
    print("HEAD", r.printHead, heads, oc.headPrintFormat);
    print("DRAWDOWN", r.printDrawdown, drawdown, oc.drawdownPrintFormat);
    auto save = [&](const char* text, const std::vector<char>& layers, const std::vector<double>& v,
                    int unit, const std::string& format, bool label) {
        if (v.empty() || !r.any(layers)) return;
        std::FILE* f = saves.get(unit, names, folder, text);
        // Null when the unit is 0 or less.
        if (!f) return;
        for (int k = 0; k < g.nlay; ++k) {
            if (!layers[k]) continue;
            // An empty save format means a binary record.
            if (format.empty())
                writeBinaryLayer(f, clock, text, g, k, v);
            else
                writeFormattedLayer(f, clock, text, g, k, v, format, label);
        }
        listing.print(" %s saved on unit %d at step %d of period %d\n", text, unit, clock.kstp,
                      clock.kper);
    };
    save("HEAD", r.saveHead, heads, oc.headUnit, oc.headSaveFormat, oc.headLabel);
    save("DRAWDOWN", r.saveDrawdown, drawdown, oc.drawdownUnit, oc.drawdownSaveFormat,
         oc.drawdownLabel);
}

// The cell-by-cell records of every package whose budget unit is set, in the order of
// MODFLOW-96's budget calls.
void Run::saveBudgets(const StepClock& clock, const std::vector<CellTerm>& constantHead,
                      FaceFlows& flows, SaveFiles& saves) {
    // Each write is skipped when its package's unit is 0 or less, because file() then returns
    // null.
    const Grid& g = p.bas.grid;
    const auto& h = state.hnew;
    BudgetRecordHead head{clock, g, p.oc.compactBudget};
    auto file = [&](int unit, const char* what) { return saves.get(unit, names, folder, what); };
    if (std::FILE* f = file(p.bcf.ibcfcb, "BCF budget")) {
        if (!clock.steady) writeBudgetArray(f, head, "STORAGE", storage);
        writeBudgetList(f, head, "CONSTANT HEAD", constantHead, h);
        // Face flows are built here only when stepBudget did not build them.
        if (flows.right.empty()) flows = faceFlows(g, eq, state);
        // A face array is written only along a dimension with more than one cell.
        if (g.ncol > 1) writeBudgetArray(f, head, "FLOW RIGHT FACE ", flows.right);
        if (g.nrow > 1) writeBudgetArray(f, head, "FLOW FRONT FACE ", flows.front);
        if (g.nlay > 1) writeBudgetArray(f, head, "FLOW LOWER FACE ", flows.lower);
    }
    // WEL, DRN and RIV go in that order, followed by EVT, GHB, RCH and then STR.
    for (ListKind kind : {ListKind::Well, ListKind::Drain, ListKind::River}) {
        for (std::size_t l = 0; l < p.lists.size(); ++l) {
            if (p.lists[l].kind != kind) continue;
            if (std::FILE* f = file(p.lists[l].cbUnit, packageName(kind)))
                writeBudgetList(f, head, budgetLabel(kind), terms.lists[l], h);
        }
    }
    if (p.evapotranspiration) {
        if (std::FILE* f = file(p.evapotranspiration->cbUnit, "EVT"))
            writeBudgetColumns(f, head, "ET", terms.evapotranspiration, h,
                               p.evapotranspiration->option == 1);
    }
    for (std::size_t l = 0; l < p.lists.size(); ++l) {
        if (p.lists[l].kind != ListKind::GeneralHead) continue;
        if (std::FILE* f = file(p.lists[l].cbUnit, "GHB"))
            writeBudgetList(f, head, budgetLabel(ListKind::GeneralHead), terms.lists[l], h);
    }
    if (p.recharge) {
        if (std::FILE* f = file(p.recharge->cbUnit, "RCH"))
            writeBudgetColumns(f, head, "RECHARGE", terms.recharge, h, p.recharge->option == 1);
    }
    if (p.stream) {
        BudgetRecordHead full{clock, g, false};  // STR writes full arrays only
        if (std::FILE* f = file(p.stream->cbUnit, "STR"))
            writeBudgetList(f, full, "STREAM LEAKAGE", terms.stream, h);
        if (std::FILE* f = file(p.stream->cbUnitFlow, "STR flow")) {
            // Reaches in the same active cell add their outflow together; reaches in inactive
            // cells contribute nothing.
            std::vector<double> out(g.cells(), 0.0);
            for (std::size_t r = 0; r < p.stream->reaches.size(); ++r) {
                std::size_t n = p.stream->reaches[r].cell.n;
                if (state.ibound[n] > 0) out[n] += p.stream->outflow[r];
            }
            writeBudgetArray(f, full, "STREAM FLOW OUT ", out);
        }
    }
}

// Prepares the state, the link file and the solver, then runs every time step of every period in
// order.
void Run::run() {
    const Grid& g = p.bas.grid;
    // Arrays no later stage reads are handed over instead of copied: IBOUND, and the
    // starting heads when ISTRT = 0 (no drawdown). HOLD serves only transient storage.
    state.ibound = std::move(p.ibound);
    if (p.bas.istrt == 0)
        state.hnew = std::move(p.bas.start);
    else
        state.hnew = p.bas.start;
    state.dry.assign(g.cells(), 0);
    for (std::size_t c = 0; c < g.cells(); ++c) {
        // Inactive cells start at HNOFLO.
        if (state.ibound[c] == 0) state.hnew[c] = p.bas.hnoflo;
    }
    // HOLD exists only for transient models, and each step refills it before solving.
    if (!p.bcf.steady) state.hold = state.hnew;
    eq.resize(g.cells(), g.nlay > 1);

    ResultFiles results = openResultFiles(names, folder, g);
    std::optional<LinkFile> link;
    if (const auto* e = files.find(Package::Link)) {
        auto f = openOutput(sim::outputFilePath(folder, e->fileName));
        if (!f)
            throw InputError(names.at(*e, "link file"), "a file that can be written",
                             sim::quoteInput(e->fileName));
        std::vector<std::string> labels;
        bool constantHeads = p.chd.has_value();
        // A constant-head label is needed when the CHD package is present or any IBOUND is
        // negative.
        for (int v : state.ibound) constantHeads = constantHeads || v < 0;
        if (constantHeads) labels.push_back("CNH");
        for (const char* name : {"WEL", "DRN", "RCH", "EVT", "RIV", "GHB", "STR"}) {
            bool present = false;
            for (const auto& l : p.lists)
                present = present || std::string(packageName(l.kind)) == name;
            // RCH, EVT and STR are not list packages, so their presence comes from their own
            // optionals, replacing the list search.
            if (std::string(name) == "RCH") present = p.recharge.has_value();
            if (std::string(name) == "EVT") present = p.evapotranspiration.has_value();
            if (std::string(name) == "STR") present = p.stream.has_value();
            if (present) labels.push_back(name);
        }
        link.emplace(std::move(f), g, p.bas.nper, p.bcf.steady, labels);
        // The link file needs face flows and storage for every cell at every step.
        cellArrays = true;
        listing.print(" flow terms for transport written to '%s'\n", e->fileName.c_str());
    }
    LinearClosure closure{p.solver.hclose, p.solver.rclose, p.solver.maxInner, p.solver.relax};
    LinearSolver solver(g, options.method, closure);
    summary.method = solver.method();
    listing.print(" linear solver: %s\n", methodName(solver.method()));
    SaveFiles saves;
    StepClock clock;
    clock.steady = p.bcf.steady;
    // Counts steps across all periods, for output control; it advances in the step loop's
    // increment.
    int stepIndex = 0;
    for (int kper = 1; kper <= p.bas.nper; ++kper) {
        readPeriodData(p, files, units, kper, listing);
        const StressPeriod& period = p.bas.periods[kper - 1];
        auto lengths = stepLengths(period);
        bool periodConverged = true;
        clock.kper = kper;
        clock.pertim = 0;
        for (int kstp = 1; kstp <= period.nstp; ++kstp, ++stepIndex) {
            clock.kstp = kstp;
            clock.delt = lengths[kstp - 1];
            clock.pertim += clock.delt;
            clock.totim += clock.delt;
            // Copies into the existing buffer so that HOLD keeps the heads from the end of the
            // previous step.
            if (!state.hold.empty())
                std::copy(state.hnew.begin(), state.hnew.end(), state.hold.begin());
            // Time-variant heads are set before the solve, using the elapsed period time.
            if (p.chd) applyTimeVariantHead(*p.chd, clock.pertim, period.perlen, state);
            bool converged = solveStep(clock, solver);
            ++summary.timeSteps;
            // A step that fails to converge does not stop the run; its budget and outputs are
            // still written.
            if (!converged) {
                periodConverged = false;
                summary.allConverged = false;
                listing.print(
                    "\n FAILED TO CONVERGE in time step %d of stress period %d (%d outer "
                    "iterations at most, "
                    "HCLOSE %.10g)\n",
                    kstp, kper, p.solver.maxOuter, p.solver.hclose);
            }
            std::vector<CellTerm> constantHead;
            FaceFlows flows;
            stepBudget(clock, constantHead, flows);
            bool last = kstp == period.nstp;
            OutputRequest request =
                requestForStep(p.oc, p.bas, clock, stepIndex, last, converged, listing);
            printAndSave(request, clock, saves);
            if (request.saveBudget) saveBudgets(clock, constantHead, flows, saves);
            if (request.printBudget) budget.print(listing, clock);
            if (link) {
                // CNH comes first, then the list packages in p.lists order, then RCH, EVT and STR,
                // even when their term lists are empty.
                std::vector<LinkTerms> lists{{"CNH", &constantHead}};
                for (std::size_t l = 0; l < p.lists.size(); ++l)
                    lists.push_back({packageName(p.lists[l].kind), &terms.lists[l]});
                lists.push_back({"RCH", &terms.recharge});
                lists.push_back({"EVT", &terms.evapotranspiration});
                lists.push_back({"STR", &terms.stream});
                link->writeStep(clock, p.bcf, g, state, flows, storage, lists);
            }
        }
        // Computed from cumulative volumes and overwritten each period, so the summary holds the
        // value at the end of the run.
        double discrepancy = VolumeBudget::discrepancy(budget.totalVolume());
        summary.discrepancy = discrepancy;
        writeConvergence(results, periodConverged, discrepancy);
        writeHeads(results, g, state, p.bcf.hdry, p.bas.hnoflo);
        for (std::size_t l = 0; l < p.lists.size(); ++l) {
            std::FILE* f = nullptr;
            if (p.lists[l].kind == ListKind::River) f = results.river.get();
            if (p.lists[l].kind == ListKind::Drain) f = results.drain.get();
            if (p.lists[l].kind == ListKind::GeneralHead) f = results.ghb.get();
            // Only river, drain and GHB lists have result files.
            if (f) writeListFlows(f, terms.lists[l], state.hnew);
        }
        if (p.stream && results.stream)
            writeStreamFlows(results.stream.get(), *p.stream, terms.stream, state.hnew);
    }
    listing.print("\n Run end: %d time steps, %d outer iterations, %lld inner iterations%s\n",
                  summary.timeSteps, summary.outerIterations, summary.innerIterations,
                  summary.allConverged ? "" : "; SOME TIME STEPS FAILED TO CONVERGE");
    if (long kb = peakResidentKb(); kb > 0) listing.print(" peak resident memory %ld kB\n", kb);
}

}  // namespace

// Returns 1 on an input error and 2 when memory runs out; any other exception propagates. The
// summary is copied out after an input error, but not after a memory failure.
int runFlowModel(const std::filesystem::path& folder, const std::string& nameFile, std::FILE* err,
                 const RunOptions& options, RunSummary* summaryOut) {
    RunSummary summary;
    Listing listing;
    auto report = [&](const std::string& text) {
        std::fprintf(err, "modflw96: %s\n", text.c_str());
        listing.print("\n INPUT ERROR: %s\n", text.c_str());
    };
    try {
        auto path = sim::findInputFile(folder, nameFile);
        std::optional<LineReader> in;
        if (path) in = LineReader::open(*path, nameFile);
        if (!in)
            throw InputError({nameFile, 0, "name file"}, "an existing, readable name file",
                             "no such file");
        sim::NameFile names = readNameFile(*in);
        ModelFiles files = classifyNameFile(names);
        // Until this line, the listing is a default Listing that no file backs yet.
        listing = Listing(openOutput(sim::outputFilePath(folder, files.list->fileName)));
        if (!listing.isOpen()) {
            throw InputError(names.at(*files.list, "LIST file"),
                             "a listing file that can be written",
                             sim::quoteInput(files.list->fileName));
        }
        listing.print(
            " modflw96: block-centred finite-difference groundwater flow\n name file '%s'\n",
            nameFile.c_str());
        for (const auto& c : names.comments) listing.print(" %s\n", c.c_str());
        sim::UnitTable units(names, folder);
        FlowPackages packages = readPackages(files, units, listing);
        // The packages are passed by reference, and Run moves arrays out of them.
        Run run{folder, names, files, units, listing, packages, summary, options};
        run.run();
    } catch (const InputError& e) {
        report(e.what());
        if (summaryOut) *summaryOut = summary;
        return 1;
    } catch (const std::bad_alloc&) {
        report("not enough memory for this model");
        return 2;
    }
    if (summaryOut) *summaryOut = summary;
    return 0;
}

}  // namespace valto::flow
