/*
 * Advances one species' concentrations through a transport step and books its mass budget. setFlow
 * must come first: it stores the flow and operator used by every later call. advance snapshots old
 * concentrations and cell masses, optionally computes explicit TVD advective outflow and kinetic
 * exchange coefficients, then assembles and solves a linear system, repeating as a Picard
 * iteration for nonlinear isotherms. Afterwards it updates the kinetic sorbed or immobile phase
 * and calls bookBudget. Solves go through a cached sparse LU factorization, or through BiCGSTAB
 * when the direct path is off or fails.
 */
#include "transport/species_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <limits>

namespace valto::transport {

// The iterative solver's preconditioner is the diagonal: the matrices of implicit transport
// steps are dominated by their storage terms, and an incomplete factorization per species
// cost several times the memory of the matrix for little gain in time (bench/transport).
struct SpeciesSolver::Solvers {
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, Eigen::DiagonalPreconditioner<double>> iterative;
    // This is cleared for good once an LU factorization fails.
    bool direct = true;
};

// Species at or above mcomp are immobile and get no flow, source or advection terms.
SpeciesSolver::SpeciesSolver(const TransportInput& input, int species, bool direct)
    : in_(input),
      species_(species),
      mobile_(species < input.btn.mcomp),
      solvers_(std::make_unique<Solvers>()) {
    solvers_->direct = direct;
}

SpeciesSolver::~SpeciesSolver() = default;

// Returns the bulk density that equilibrium sorption uses in the mobile domain. Isotherm 6 scales
// rhob by the mobile porosity fraction; for example, rhob 1.6, θm 0.3 and θim 0.1 give 1.2. Other
// isotherms return 0, which removes equilibrium sorption terms.
double SpeciesSolver::mobileSorptionDensity(int cell) const {
    if (!in_.hasRct) return 0.0;
    const auto u = static_cast<std::size_t>(cell);
    switch (in_.rct.isothm) {
        case 1:
        case 2:
        case 3:
            return in_.rct.rhob[u];
        case 6: {
            const double tm = in_.btn.prsity[u], tim = in_.rct.prsity2[u];
            return in_.rct.rhob[u] * tm / (tm + tim);
        }
        default:
            return 0.0;
    }
}

// Returns the equilibrium sorbed concentration. Isotherms 1 and 6 are linear, isotherm 2 is
// Freundlich with the sign of c kept, and isotherm 3 is Langmuir, linear at its zero slope for c ≤
// 0. For example, Langmuir with k1 2, k2 5 and c 1 gives 10/3.
double SpeciesSolver::sorbedEq(int cell, double c) const {
    if (!in_.hasRct) return 0.0;
    const double k1 = speciesValue(in_.rct.sp1, species_, cell);
    const double k2 = speciesValue(in_.rct.sp2, species_, cell);
    switch (in_.rct.isothm) {
        case 1:
        case 6:
            return k1 * c;
        case 2:
            return std::copysign(k1 * std::pow(std::fabs(c), k2), c);
        case 3:
            return c > 0 ? k1 * k2 * c / (1 + k1 * c) : k1 * k2 * c;
        default:
            return 0.0;
    }
}

// Returns the isotherm derivative, which is k1 for linear isotherms. Callers reach it only when
// mobileSorptionDensity is positive, and that requires RCT input.
double SpeciesSolver::sorbedSlope(int cell, double c) const {
    const double k1 = speciesValue(in_.rct.sp1, species_, cell);
    const double k2 = speciesValue(in_.rct.sp2, species_, cell);
    switch (in_.rct.isothm) {
        case 2: {
            // Near zero a Freundlich exponent below 1 has an unbounded slope; take the chord
            // to a small concentration instead.
            const double a = std::max(std::fabs(c), 1e-6);
            // For example, with c 0 and k2 0.5, a is 1e-6 and the slope is 500·k1.
            return k1 * k2 * std::pow(a, k2 - 1);
        }
        case 3:
            return c > 0 ? k1 * k2 / ((1 + k1 * c) * (1 + k1 * c)) : k1 * k2;
        default:
            return k1;
    }
}

// s.c must already hold the initial concentrations. The kinetic sorbed phase (isotherm 4) starts
// at srconc or at sp1·C, and the immobile phase (isotherms 5 and 6) starts at srconc or at the
// mobile concentration.
void SpeciesSolver::initialize(SpeciesState& s) const {
    const int n = in_.btn.grid.cells();
    s.sorbed.assign(static_cast<std::size_t>(n), 0.0);
    s.immobile.assign(static_cast<std::size_t>(n), 0.0);
    if (!in_.hasRct) return;
    const bool given = in_.rct.igetsc > 0 && !in_.rct.srconc.empty();
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (in_.rct.isothm == 4)
            s.sorbed[u] = given ? in_.rct.srconc[static_cast<std::size_t>(species_)][u]
                                : speciesValue(in_.rct.sp1, species_, c) * s.c[u];
        if (in_.rct.isothm == 5 || in_.rct.isothm == 6)
            s.immobile[u] = given ? in_.rct.srconc[static_cast<std::size_t>(species_)][u] : s.c[u];
    }
}

// Returns the dissolved mass and the sorbed-plus-immobile mass of a cell. Both are zero before
// setFlow and for inactive cells.
std::pair<double, double> SpeciesSolver::cellMasses(const SpeciesState& s, int cell) const {
    const auto u = static_cast<std::size_t>(cell);
    if (!flow_ || !flow_->active[u]) return {0.0, 0.0};
    const double v = flow_->volume[u];
    const double dissolved = v * in_.btn.prsity[u] * s.c[u];
    double other = v * mobileSorptionDensity(cell) * sorbedEq(cell, s.c[u]);
    if (in_.hasRct && in_.rct.isothm == 4) other += v * in_.rct.rhob[u] * s.sorbed[u];
    if (in_.hasRct && (in_.rct.isothm == 5 || in_.rct.isothm == 6)) {
        // Only isotherm 6 adds sorption capacity in the immobile domain: the density left after
        // mobileSorptionDensity, times sp1.
        const double rim = in_.rct.isothm == 6 ? (in_.rct.rhob[u] - mobileSorptionDensity(cell)) *
                                                     speciesValue(in_.rct.sp1, species_, cell)
                                               : 0.0;
        other += v * (in_.rct.prsity2[u] + rim) * s.immobile[u];
    }
    return {dissolved, other};
}

double SpeciesSolver::cellMass(const SpeciesState& s, int cell) const {
    auto [dissolved, other] = cellMasses(s, cell);
    return dissolved + other;
}

// The flow and operator are held by pointer and must outlive their use. Cross dispersion is lagged
// when a dispersion operator exists but is not implicit. The cached factorization is dropped
// because the matrix may change.
void SpeciesSolver::setFlow(const FlowState& flow, TransportOperator& op) {
    flow_ = &flow;
    op_ = &op;
    crossLagged_ = mobile_ && op.dispersion && !op.crossImplicit;
    factoredValues_.clear();
    patternAnalyzed_ = false;
}

// Returns the smallest R = 1 + ρ·S'(C)/θ over active cells; for example, ρ 1.6, slope 0.5 and θ
// 0.4 give 3. It returns 1 when no cell is active.
double SpeciesSolver::minRetardation(const SpeciesState& s) const {
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t u = 0; u < flow_->volume.size(); ++u) {
        if (!flow_->active[u]) continue;
        const int c = static_cast<int>(u);
        const double rho = mobileSorptionDensity(c);
        const double theta = in_.btn.prsity[u];
        smallest = std::min(smallest, rho > 0 ? 1 + rho * sorbedSlope(c, s.c[u]) / theta : 1.0);
    }
    return std::isfinite(smallest) ? smallest : 1.0;
}

// Returns the kinetic state variable that the exchange terms act on.
double SpeciesSolver::phase(const SpeciesState& s, std::size_t u) const {
    return in_.rct.isothm == 4 ? s.sorbed[u] : s.immobile[u];
}

double SpeciesSolver::sorbedConcentration(const SpeciesState& s, int cell) const {
    if (!in_.hasRct) return 0.0;
    const auto u = static_cast<std::size_t>(cell);
    switch (in_.rct.isothm) {
        case 4:
            return s.sorbed[u];
        case 5:
        case 6:
            return s.immobile[u];
        default:
            return sorbedEq(cell, s.c[u]);
    }
}

// Returns the explicit advective net outflow rate per cell. The face value is taken from the
// upwind cell, the downwind cell and the far-upwind cell one stride further upstream.
std::vector<double> SpeciesSolver::tvdNetOutflow(const SpeciesState& s, double dt) const {
    const Grid& g = in_.btn.grid;
    const std::size_t n = flow_->volume.size();
    std::vector<double> out(n, 0.0);
    const int strides[3] = {1, g.ncol, g.nrow * g.ncol};
    auto position = [&](int c, int dir) {
        return dir == 0 ? g.columnOf(c) : dir == 1 ? g.rowOf(c) : g.layerOf(c);
    };
    const int counts[3] = {g.ncol, g.nrow, g.nlay};
    for (const Face& f : flow_->faces) {
        if (f.q == 0.0) continue;
        const int up = f.q > 0 ? f.a : f.b;
        const int down = f.q > 0 ? f.b : f.a;
        // With positive q flowing from a to b, the far-upwind cell lies one stride before a. At a
        // grid edge or an inactive neighbour, far stays at up.
        const int step = f.q > 0 ? -strides[f.dir] : strides[f.dir];
        const int p = position(up, f.dir);
        int far = up;
        if ((f.q > 0 && p > 0) || (f.q < 0 && p + 1 < counts[f.dir]))
            if (flow_->active[static_cast<std::size_t>(up + step)]) far = up + step;
        const auto uu = static_cast<std::size_t>(up);
        const double cu = s.c[uu], cd = s.c[static_cast<std::size_t>(down)],
                     cuu = s.c[static_cast<std::size_t>(far)];
        const double rho = mobileSorptionDensity(up);
        const double retarded = in_.btn.prsity[uu] + (rho > 0 ? rho * sorbedSlope(up, cu) : 0.0);
        // The Courant number uses the retarded capacity at the upwind concentration and is capped
        // at 1.
        const double courant = std::min(1.0, std::fabs(f.q) * dt / (retarded * flow_->volume[uu]));
        // Third-order upwind (QUICKEST) face value bounded by the ULTIMATE limiter.
        double face = cu;
        const double span = cd - cuu;
        if (std::fabs(span) > 1e-30 * (std::fabs(cd) + std::fabs(cuu) + 1e-300)) {
            // nu is the normalized upwind value. Outside (0, 1) the profile is not locally
            // monotone, and the face keeps the first-order upwind value cu.
            const double nu = (cu - cuu) / span;
            if (nu > 0 && nu < 1) {
                double cf = 0.5 * (cu + cd) - 0.5 * courant * (cd - cu) -
                            (1 - courant * courant) / 6.0 * (cd - 2 * cu + cuu);
                double nf = (cf - cuu) / span;
                const double upper = courant > 0 ? std::min(1.0, nu / courant) : 1.0;
                // For example, cuu 0, cu 0.5, cd 1 and Courant 0.5 give nu 0.5 and cf 0.625. That
                // lies within [0.5, 1], so face is 0.625.
                nf = std::clamp(nf, nu, upper);
                face = cuu + nf * span;
            }
        }
        const double flux = f.q * face;  // from a to b
        out[static_cast<std::size_t>(f.a)] += flux;
        out[static_cast<std::size_t>(f.b)] -= flux;
    }
    return out;
}

// Returns the coefficients of implicit first-order exchange, so that the end-of-step phase equals
// keep·old + take·C. For isotherm 4, kd is used to turn the sorbed phase into an equivalent
// concentration; for isotherms 5 and 6 it is 1. In steady state invDt is 0, so keep becomes 0.
std::vector<SpeciesSolver::Exchange> SpeciesSolver::exchangeTerms(double invDt) const {
    const int isothm = in_.rct.isothm;
    const bool decay = in_.rct.ireact == 1;
    std::vector<Exchange> exchange(flow_->volume.size());
    for (std::size_t u = 0; u < exchange.size(); ++u) {
        if (!flow_->active[u]) continue;
        const int c = static_cast<int>(u);
        const double l1 = decay ? speciesValue(in_.rct.rc1, species_, c) : 0.0;
        const double l2 = decay ? speciesValue(in_.rct.rc2, species_, c) : 0.0;
        Exchange& e = exchange[u];
        if (isothm == 4) {
            const double kd = speciesValue(in_.rct.sp1, species_, c), rho = in_.rct.rhob[u];
            e.rate = speciesValue(in_.rct.sp2, species_, c);
            // Without a positive kd and rate, isotherm 4 has no exchange: rate 0 makes assemble
            // and advance skip the cell.
            if (!(kd > 0) || e.rate <= 0) {
                e.rate = 0;
                continue;
            }
            // This is solved from ρ(S−Sold)/dt = rate(C−S/kd) − l2ρS.
            const double den = rho * invDt + e.rate / kd + l2 * rho;
            e.keep = den > 0 ? rho * invDt / den : 0.0;
            e.take = den > 0 ? e.rate / den : 0.0;
            e.kd = kd;
        } else {
            const double tim = in_.rct.prsity2[u];
            const double rhoIm = isothm == 6 ? in_.rct.rhob[u] - mobileSorptionDensity(c) : 0.0;
            const double kd = isothm == 6 ? speciesValue(in_.rct.sp1, species_, c) : 0.0;
            e.rate = speciesValue(in_.rct.sp2, species_, c);
            const double capacity = tim + rhoIm * kd;
            const double den = capacity * invDt + e.rate + l1 * tim + l2 * rhoIm * kd;
            e.keep = den > 0 ? capacity * invDt / den : 0.0;
            e.take = den > 0 ? e.rate / den : 0.0;
            e.kd = 1.0;
        }
    }
    return exchange;
}

// Matrix values are overwritten in place from op.fluxes, so the two must share one sparsity
// pattern. ck is the current Picard iterate. Fixed and inactive rows become identity rows holding
// the present concentration.
void SpeciesSolver::assemble(const SpeciesState& s, const SourceTerms& src, Step& step,
                             const std::vector<double>& ck) {
    const FlowState& flow = *flow_;
    TransportOperator& op = *op_;
    const BtnInput& btn = in_.btn;
    const int n = btn.grid.cells();
    const bool decay = in_.hasRct && in_.rct.ireact == 1;
    const std::vector<double>& cOld = step.cOld;
    const double invDt = step.invDt;
    double* values = op.matrix.valuePtr();
    std::copy(op.fluxes.valuePtr(), op.fluxes.valuePtr() + op.fluxes.nonZeros(), values);
    Eigen::VectorXd& rhs = op.rhs;
    rhs.setZero();
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (!flow.active[u] || s.fixed[u]) {
            for (int e = op.rowStart[u]; e < op.rowStart[u + 1]; ++e)
                values[op.rowEntries[static_cast<std::size_t>(e)]] = 0.0;
            values[op.diagonal[u]] = 1.0;
            rhs[c] = s.c[u];
            continue;
        }
        const double v = flow.volume[u], th = btn.prsity[u];
        double d = th * v * invDt;
        double r = th * v * invDt * cOld[u];
        const double rho = mobileSorptionDensity(c);
        if (rho > 0) {
            const double dc = ck[u] - cOld[u];
            // Equilibrium sorbed storage ρV(S(C)−S(cOld))/dt is linearized with the chord through
            // cOld and ck. It falls back to the tangent when ck equals cOld.
            const double chord =
                std::fabs(dc) > 1e-12 * (std::fabs(ck[u]) + std::fabs(cOld[u])) + 1e-300
                    ? (sorbedEq(c, ck[u]) - sorbedEq(c, cOld[u])) / dc
                    : sorbedSlope(c, cOld[u]);
            d += rho * v * chord * invDt;
            r += rho * v * chord * invDt * cOld[u];
        }
        if (decay) {
            d += speciesValue(in_.rct.rc1, species_, c) * th * v;
            if (rho > 0) {
                // Sorbed decay l2·ρ·V·S(C) is linearized as a secant S(ck)/ck times C.
                const double secant =
                    std::fabs(ck[u]) > 1e-12 ? sorbedEq(c, ck[u]) / ck[u] : sorbedSlope(c, ck[u]);
                d += speciesValue(in_.rct.rc2, species_, c) * rho * v * secant;
            }
        }
        if (!step.exchange.empty() && step.exchange[u].rate > 0) {
            const Exchange& e = step.exchange[u];
            // The exchange term rate·(C − S/kd) has the end-of-step S from exchangeTerms
            // substituted, which splits it into a diagonal part and a right-hand-side part.
            d += v * e.rate * (1 - e.take / e.kd);
            r += v * e.rate * e.keep * phase(s, u) / e.kd;
        }
        if (mobile_) {
            d -= flow.sto[u];
            if (!step.advOut.empty()) r -= step.advOut[u];
        }
        values[op.diagonal[u]] += d;
        rhs[c] += r;
    }
    if (!mobile_) return;
    for (std::size_t i = 0; i < flow.sources.size(); ++i) {
        const FlowSource& fs = flow.sources[i];
        const auto u = static_cast<std::size_t>(fs.cell);
        if (s.fixed[u]) continue;
        // Inflows and low-concentration evapotranspiration go to the right-hand side. Other sinks
        // are implicit: q < 0 adds −q to the diagonal.
        if (fs.q > 0)
            rhs[fs.cell] += fs.q * src.conc[i];
        else if (fs.kind == SourceKind::Evapotranspiration && src.conc[i] >= 0 &&
                 src.conc[i] < cOld[u])
            rhs[fs.cell] += fs.q * src.conc[i];
        else
            values[op.diagonal[u]] -= fs.q;
    }
    for (const auto& [cell, rate] : src.loading)
        if (flow.active[static_cast<std::size_t>(cell)] && !s.fixed[static_cast<std::size_t>(cell)])
            rhs[cell] += rate;
    // Cross-dispersion fluxes come from the iterate ck and are kept in step.crossFlux so
    // bookBudget can reuse them.
    if (crossLagged_) {
        const DispersionOperator& disp = *op.dispersion;
        for (std::size_t fi = 0; fi < flow.faces.size(); ++fi) {
            double flux = 0;
            for (int e = disp.crossStart[fi]; e < disp.crossStart[fi + 1]; ++e)
                flux += disp.crossCoef[static_cast<std::size_t>(e)] *
                        ck[static_cast<std::size_t>(disp.crossCell[static_cast<std::size_t>(e)])];
            step.crossFlux[fi] = flux;
            const Face& f = flow.faces[fi];
            if (!s.fixed[static_cast<std::size_t>(f.a)]) rhs[f.a] -= flux;
            if (!s.fixed[static_cast<std::size_t>(f.b)]) rhs[f.b] += flux;
        }
    }
}

// The direct path reuses the last LU factorization when the matrix values are bit-identical. The
// pattern is analyzed once per setFlow. A failed factorization switches to the iterative solver
// and retries once, which cannot recurse again.
void SpeciesSolver::solve(std::vector<double>& x, StepReport& report) {
    Eigen::SparseMatrix<double>& matrix = op_->matrix;
    Eigen::Map<Eigen::VectorXd> xv(x.data(), static_cast<Eigen::Index>(x.size()));
    if (solvers_->direct) {
        const std::size_t nnz = static_cast<std::size_t>(matrix.nonZeros());
        const double* values = matrix.valuePtr();
        const bool same = factoredValues_.size() == nnz &&
                          std::equal(values, values + nnz, factoredValues_.begin());
        if (!same) {
            if (!patternAnalyzed_) solvers_->lu.analyzePattern(matrix);
            patternAnalyzed_ = true;
            solvers_->lu.factorize(matrix);
            if (solvers_->lu.info() != Eigen::Success) {
                solvers_->direct = false;  // singular pivots: let the iterative solver try
                factoredValues_ = {};
                solve(x, report);
                return;
            }
            factoredValues_.assign(values, values + nnz);
        }
        xv = solvers_->lu.solve(op_->rhs);
        return;
    }
    auto& it = solvers_->iterative;
    it.compute(matrix);
    // The tolerance is GCG cclose capped at 1e-6. The iteration limit is iter1 (200 without GCG
    // input), at least 1.
    it.setTolerance(std::min(in_.hasGcg ? in_.gcg.cclose : 1e-6, 1e-6));
    it.setMaxIterations(std::max(in_.hasGcg ? in_.gcg.iter1 : 200, 1));
    Eigen::VectorXd guess = xv;
    xv = it.solveWithGuess(op_->rhs, guess);
    report.linearIterations += static_cast<int>(it.iterations());
    // A failed solve only marks the report; x keeps the iterative result.
    if (it.info() != Eigen::Success) report.converged = false;
}

StepReport SpeciesSolver::advance(SpeciesState& s, const SourceTerms& src, double dt,
                                  bool steadyState, MassBudget& budget) {
    StepReport report;
    const FlowState& flow = *flow_;
    const auto un = s.c.size();
    const int isothm = in_.hasRct ? in_.rct.isothm : 0;
    const bool nonlinear = isothm == 2 || isothm == 3;
    Step step;
    step.dt = dt;
    // An invDt of 0 removes every storage term from the steady-state system.
    step.invDt = steadyState ? 0.0 : 1.0 / dt;
    step.steadyState = steadyState;
    step.cOld = s.c;
    step.massOld.resize(un);
    for (std::size_t u = 0; u < un; ++u) step.massOld[u] = cellMasses(s, static_cast<int>(u));
    // Explicit outflow is needed only when advection is not in the matrix.
    if (mobile_ && in_.hasAdv && !op_->implicitAdvection) step.advOut = tvdNetOutflow(s, dt);
    if (isothm >= 4) step.exchange = exchangeTerms(step.invDt);
    step.crossFlux.assign(crossLagged_ ? flow.faces.size() : 0, 0.0);

    std::vector<double> ck = step.cOld, x = step.cOld;
    // Linear isotherms need one solve. Nonlinear ones iterate up to mxiter times (50 by default).
    const int maxOuter = nonlinear ? std::max(in_.hasGcg ? in_.gcg.mxiter : 50, 1) : 1;
    for (int outer = 0; outer < maxOuter; ++outer) {
        ++report.outerIterations;
        assemble(s, src, step, ck);
        solve(x, report);
        if (!nonlinear) break;
        double change = 0, scale = 0;
        for (std::size_t u = 0; u < un; ++u) {
            if (!flow.active[u]) continue;
            change = std::max(change, std::fabs(x[u] - ck[u]));
            scale = std::max(scale, std::fabs(x[u]));
        }
        ck = x;
        const double closure = in_.hasGcg ? in_.gcg.cclose : 1e-6;
        // Convergence is measured against the largest active |x|; for example, a change of 1e-7
        // with scale 0.5 and cclose 1e-6 passes, since the bound is 5e-7.
        if (change <= closure * std::max(scale, 1e-30)) break;
        if (outer + 1 == maxOuter) report.converged = false;
    }
    s.c = std::move(x);
    // phase still holds the start-of-step value here, because the iteration never changes the
    // kinetic phase.
    for (std::size_t u = 0; u < step.exchange.size(); ++u) {
        const Exchange& e = step.exchange[u];
        if (!flow.active[u] || e.rate <= 0) continue;
        const double next = e.keep * phase(s, u) + e.take * s.c[u];
        (isothm == 4 ? s.sorbed[u] : s.immobile[u]) = next;
    }
    // The budget reads the updated concentrations and phases.
    bookBudget(s, src, step, budget);
    return report;
}

}  // namespace valto::transport
