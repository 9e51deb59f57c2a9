#include "transport/species_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <algorithm>
#include <cmath>
#include <limits>

namespace valto::transport {

namespace {

double valueOr(const std::vector<std::vector<double>>& v, int species, int cell) {
    if (v.empty()) return 0.0;
    return v[static_cast<std::size_t>(species)][static_cast<std::size_t>(cell)];
}

}  // namespace

struct SpeciesSolver::Solvers {
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    Eigen::BiCGSTAB<Eigen::SparseMatrix<double>, Eigen::IncompleteLUT<double>> iterative;
    bool direct = true;
};

SpeciesSolver::SpeciesSolver(const TransportInput& input, int species, bool direct)
    : in_(input),
      species_(species),
      mobile_(species < input.btn.mcomp),
      solvers_(std::make_unique<Solvers>()) {
    solvers_->direct = direct;
}

SpeciesSolver::~SpeciesSolver() = default;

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

double SpeciesSolver::sorbedEq(int cell, double c) const {
    if (!in_.hasRct) return 0.0;
    const double k1 = valueOr(in_.rct.sp1, species_, cell);
    const double k2 = valueOr(in_.rct.sp2, species_, cell);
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

double SpeciesSolver::sorbedSlope(int cell, double c) const {
    const double k1 = valueOr(in_.rct.sp1, species_, cell);
    const double k2 = valueOr(in_.rct.sp2, species_, cell);
    switch (in_.rct.isothm) {
        case 2: {
            // Near zero a Freundlich exponent below 1 has an unbounded slope; take the chord
            // to a small concentration instead.
            const double a = std::max(std::fabs(c), 1e-6);
            return k1 * k2 * std::pow(a, k2 - 1);
        }
        case 3:
            return c > 0 ? k1 * k2 / ((1 + k1 * c) * (1 + k1 * c)) : k1 * k2;
        default:
            return k1;
    }
}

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
                                : valueOr(in_.rct.sp1, species_, c) * s.c[u];
        if (in_.rct.isothm == 5 || in_.rct.isothm == 6)
            s.immobile[u] = given ? in_.rct.srconc[static_cast<std::size_t>(species_)][u] : s.c[u];
    }
}

std::pair<double, double> SpeciesSolver::cellMasses(const SpeciesState& s, int cell) const {
    const auto u = static_cast<std::size_t>(cell);
    if (!flow_ || !flow_->active[u]) return {0.0, 0.0};
    const double v = flow_->volume[u];
    const double dissolved = v * in_.btn.prsity[u] * s.c[u];
    double other = v * mobileSorptionDensity(cell) * sorbedEq(cell, s.c[u]);
    if (in_.hasRct && in_.rct.isothm == 4) other += v * in_.rct.rhob[u] * s.sorbed[u];
    if (in_.hasRct && (in_.rct.isothm == 5 || in_.rct.isothm == 6)) {
        const double rim = in_.rct.isothm == 6 ? (in_.rct.rhob[u] - mobileSorptionDensity(cell)) *
                                                     valueOr(in_.rct.sp1, species_, cell)
                                               : 0.0;
        other += v * (in_.rct.prsity2[u] + rim) * s.immobile[u];
    }
    return {dissolved, other};
}

double SpeciesSolver::cellMass(const SpeciesState& s, int cell) const {
    auto [dissolved, other] = cellMasses(s, cell);
    return dissolved + other;
}

void SpeciesSolver::setFlow(const FlowState& flow, const DispersionOperator* dispersion,
                            bool implicitAdvection) {
    flow_ = &flow;
    disp_ = dispersion;
    implicitAdvection_ = implicitAdvection;
    const int n = in_.btn.grid.cells();
    const bool crossImplicit = in_.hasGcg && in_.gcg.ncrs == 1;
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(static_cast<std::size_t>(n) + flow.faces.size() * 8);
    for (int c = 0; c < n; ++c) t.emplace_back(c, c, 0.0);
    if (mobile_) {
        const bool central = in_.hasAdv && in_.adv.nadvfd == 2;
        for (std::size_t fi = 0; fi < flow.faces.size(); ++fi) {
            const Face& f = flow.faces[fi];
            auto flux = [&](int cell, double coef) {
                t.emplace_back(f.a, cell, coef);
                t.emplace_back(f.b, cell, -coef);
            };
            if (implicitAdvection && in_.hasAdv && f.q != 0.0) {
                if (central) {
                    flux(f.a, f.q * f.wa);
                    flux(f.b, f.q * f.wb);
                } else {
                    flux(f.q > 0 ? f.a : f.b, f.q);
                }
            }
            if (dispersion) {
                flux(f.a, dispersion->conductance[fi]);
                flux(f.b, -dispersion->conductance[fi]);
                if (crossImplicit)
                    for (int e = dispersion->crossStart[fi]; e < dispersion->crossStart[fi + 1];
                         ++e)
                        flux(dispersion->crossCell[static_cast<std::size_t>(e)],
                             dispersion->crossCoef[static_cast<std::size_t>(e)]);
            }
        }
    }
    operator_.resize(n, n);
    operator_.setFromTriplets(t.begin(), t.end());
    operator_.makeCompressed();
    // Where each row's entries sit in the value array, to overwrite rows of fixed cells.
    rowStart_.assign(static_cast<std::size_t>(n) + 1, 0);
    diagonal_.assign(static_cast<std::size_t>(n), 0);
    const int* outer = operator_.outerIndexPtr();
    const int* inner = operator_.innerIndexPtr();
    const int nnz = static_cast<int>(operator_.nonZeros());
    for (int p = 0; p < nnz; ++p) ++rowStart_[static_cast<std::size_t>(inner[p]) + 1];
    for (int r = 0; r < n; ++r)
        rowStart_[static_cast<std::size_t>(r) + 1] += rowStart_[static_cast<std::size_t>(r)];
    rowEntries_.assign(static_cast<std::size_t>(nnz), 0);
    std::vector<int> fill(rowStart_.begin(), rowStart_.end() - 1);
    for (int col = 0; col < n; ++col)
        for (int p = outer[col]; p < outer[col + 1]; ++p) {
            rowEntries_[static_cast<std::size_t>(fill[static_cast<std::size_t>(inner[p])]++)] = p;
            if (inner[p] == col) diagonal_[static_cast<std::size_t>(col)] = p;
        }
    matrix_ = operator_;
    rhs_.resize(n);
    factoredValues_.clear();
    patternAnalyzed_ = false;
}

double SpeciesSolver::courantLimit(const SpeciesState& s) const {
    if (!mobile_ || !in_.hasAdv) return std::numeric_limits<double>::infinity();
    const std::size_t n = flow_->volume.size();
    std::vector<double> outflow(n, 0.0);
    for (const Face& f : flow_->faces)
        outflow[static_cast<std::size_t>(f.q > 0 ? f.a : f.b)] += std::fabs(f.q);
    double limit = std::numeric_limits<double>::infinity();
    for (std::size_t u = 0; u < n; ++u) {
        if (!flow_->active[u] || outflow[u] <= 0) continue;
        const int c = static_cast<int>(u);
        const double rho = mobileSorptionDensity(c);
        const double retarded = in_.btn.prsity[u] + (rho > 0 ? rho * sorbedSlope(c, s.c[u]) : 0.0);
        limit = std::min(limit, retarded * flow_->volume[u] / outflow[u]);
    }
    return limit;
}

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
        const double courant = std::min(1.0, std::fabs(f.q) * dt / (retarded * flow_->volume[uu]));
        // Third-order upwind (QUICKEST) face value bounded by the ULTIMATE limiter.
        double face = cu;
        const double span = cd - cuu;
        if (std::fabs(span) > 1e-30 * (std::fabs(cd) + std::fabs(cuu) + 1e-300)) {
            const double nu = (cu - cuu) / span;
            if (nu > 0 && nu < 1) {
                double cf = 0.5 * (cu + cd) - 0.5 * courant * (cd - cu) -
                            (1 - courant * courant) / 6.0 * (cd - 2 * cu + cuu);
                double nf = (cf - cuu) / span;
                const double upper = courant > 0 ? std::min(1.0, nu / courant) : 1.0;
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

void SpeciesSolver::solve(std::vector<double>& x, StepReport& report) {
    const std::size_t nnz = static_cast<std::size_t>(matrix_.nonZeros());
    const double* values = matrix_.valuePtr();
    const bool same =
        factoredValues_.size() == nnz && std::equal(values, values + nnz, factoredValues_.begin());
    Eigen::Map<Eigen::VectorXd> xv(x.data(), static_cast<Eigen::Index>(x.size()));
    if (solvers_->direct) {
        if (!same) {
            if (!patternAnalyzed_) solvers_->lu.analyzePattern(matrix_);
            patternAnalyzed_ = true;
            solvers_->lu.factorize(matrix_);
            if (solvers_->lu.info() != Eigen::Success) {
                solvers_->direct = false;  // singular pivots: let the iterative solver try
                factoredValues_.clear();
                solve(x, report);
                return;
            }
            factoredValues_.assign(values, values + nnz);
        }
        xv = solvers_->lu.solve(rhs_);
        return;
    }
    auto& it = solvers_->iterative;
    if (!same) {
        it.preconditioner().setDroptol(1e-4);
        it.compute(matrix_);
        factoredValues_.assign(values, values + nnz);
    }
    it.setTolerance(std::min(in_.hasGcg ? in_.gcg.cclose : 1e-6, 1e-6));
    it.setMaxIterations(std::max(in_.hasGcg ? in_.gcg.iter1 : 200, 1));
    Eigen::VectorXd guess = xv;
    xv = it.solveWithGuess(rhs_, guess);
    report.linearIterations += static_cast<int>(it.iterations());
    if (it.info() != Eigen::Success) report.converged = false;
}

StepReport SpeciesSolver::advance(SpeciesState& s, const SourceTerms& src, double dt,
                                  bool steadyState, MassBudget& budget) {
    StepReport report;
    const BtnInput& btn = in_.btn;
    const FlowState& flow = *flow_;
    const int n = btn.grid.cells();
    const auto un = static_cast<std::size_t>(n);
    const double invDt = steadyState ? 0.0 : 1.0 / dt;
    const int isothm = in_.hasRct ? in_.rct.isothm : 0;
    const bool decay = in_.hasRct && in_.rct.ireact == 1;
    const bool nonlinear = isothm == 2 || isothm == 3;
    const bool crossLagged = mobile_ && disp_ && !(in_.hasGcg && in_.gcg.ncrs == 1);
    const std::vector<double> cOld = s.c;
    std::vector<std::pair<double, double>> massOld(un);
    for (int c = 0; c < n; ++c) massOld[static_cast<std::size_t>(c)] = cellMasses(s, c);
    std::vector<double> advOut;
    if (mobile_ && in_.hasAdv && !implicitAdvection_) advOut = tvdNetOutflow(s, dt);

    // Exchange with the sorbed (kinetic) or immobile phase: that phase's new value is
    // keep * old + take * C, and the mobile phase loses rate * (C - new / kd).
    struct Exchange {
        double rate = 0, keep = 0, take = 0, kd = 1;
    };
    std::vector<Exchange> exchange(isothm >= 4 ? un : 0);
    for (std::size_t u = 0; u < exchange.size(); ++u) {
        if (!flow.active[u]) continue;
        const int c = static_cast<int>(u);
        const double l1 = decay ? valueOr(in_.rct.rc1, species_, c) : 0.0;
        const double l2 = decay ? valueOr(in_.rct.rc2, species_, c) : 0.0;
        Exchange& e = exchange[u];
        if (isothm == 4) {
            const double kd = valueOr(in_.rct.sp1, species_, c), rho = in_.rct.rhob[u];
            e.rate = valueOr(in_.rct.sp2, species_, c);
            if (!(kd > 0) || e.rate <= 0) {
                e.rate = 0;
                continue;
            }
            const double den = rho * invDt + e.rate / kd + l2 * rho;
            e.keep = den > 0 ? rho * invDt / den : 0.0;
            e.take = den > 0 ? e.rate / den : 0.0;
            e.kd = kd;
        } else {
            const double tim = in_.rct.prsity2[u];
            const double rhoIm = isothm == 6 ? in_.rct.rhob[u] - mobileSorptionDensity(c) : 0.0;
            const double kd = isothm == 6 ? valueOr(in_.rct.sp1, species_, c) : 0.0;
            e.rate = valueOr(in_.rct.sp2, species_, c);
            const double capacity = tim + rhoIm * kd;
            const double den = capacity * invDt + e.rate + l1 * tim + l2 * rhoIm * kd;
            e.keep = den > 0 ? capacity * invDt / den : 0.0;
            e.take = den > 0 ? e.rate / den : 0.0;
            e.kd = 1.0;
        }
    }
    auto phaseOld = [&](std::size_t u) { return isothm == 4 ? s.sorbed[u] : s.immobile[u]; };

    std::vector<double> ck = cOld, x = cOld;
    std::vector<double> crossFlux(crossLagged ? flow.faces.size() : 0, 0.0);
    const int maxOuter = nonlinear ? std::max(in_.hasGcg ? in_.gcg.mxiter : 50, 1) : 1;
    double* values = matrix_.valuePtr();
    for (int outer = 0; outer < maxOuter; ++outer) {
        ++report.outerIterations;
        std::copy(operator_.valuePtr(), operator_.valuePtr() + operator_.nonZeros(), values);
        rhs_.setZero();
        for (int c = 0; c < n; ++c) {
            const auto u = static_cast<std::size_t>(c);
            if (!flow.active[u] || s.fixed[u]) {
                for (int e = rowStart_[u]; e < rowStart_[u + 1]; ++e)
                    values[rowEntries_[static_cast<std::size_t>(e)]] = 0.0;
                values[diagonal_[u]] = 1.0;
                rhs_[c] = s.c[u];
                continue;
            }
            const double v = flow.volume[u], th = btn.prsity[u];
            double d = th * v * invDt;
            double r = th * v * invDt * cOld[u];
            const double rho = mobileSorptionDensity(c);
            if (rho > 0) {
                const double dc = ck[u] - cOld[u];
                const double chord =
                    std::fabs(dc) > 1e-12 * (std::fabs(ck[u]) + std::fabs(cOld[u])) + 1e-300
                        ? (sorbedEq(c, ck[u]) - sorbedEq(c, cOld[u])) / dc
                        : sorbedSlope(c, cOld[u]);
                d += rho * v * chord * invDt;
                r += rho * v * chord * invDt * cOld[u];
            }
            if (decay) {
                d += valueOr(in_.rct.rc1, species_, c) * th * v;
                if (rho > 0) {
                    const double secant = std::fabs(ck[u]) > 1e-12 ? sorbedEq(c, ck[u]) / ck[u]
                                                                   : sorbedSlope(c, ck[u]);
                    d += valueOr(in_.rct.rc2, species_, c) * rho * v * secant;
                }
            }
            if (!exchange.empty() && exchange[u].rate > 0) {
                const Exchange& e = exchange[u];
                d += v * e.rate * (1 - e.take / e.kd);
                r += v * e.rate * e.keep * phaseOld(u) / e.kd;
            }
            if (mobile_) {
                d -= flow.sto[u];
                if (!advOut.empty()) r -= advOut[u];
            }
            values[diagonal_[u]] += d;
            rhs_[c] += r;
        }
        if (mobile_) {
            for (std::size_t i = 0; i < flow.sources.size(); ++i) {
                const FlowSource& fs = flow.sources[i];
                const auto u = static_cast<std::size_t>(fs.cell);
                if (s.fixed[u]) continue;
                if (fs.q > 0)
                    rhs_[fs.cell] += fs.q * src.conc[i];
                else if (fs.kind == SourceKind::Evapotranspiration && src.conc[i] >= 0 &&
                         src.conc[i] < cOld[u])
                    rhs_[fs.cell] += fs.q * src.conc[i];
                else
                    values[diagonal_[u]] -= fs.q;
            }
            for (const auto& [cell, rate] : src.loading)
                if (flow.active[static_cast<std::size_t>(cell)] &&
                    !s.fixed[static_cast<std::size_t>(cell)])
                    rhs_[cell] += rate;
            if (crossLagged) {
                for (std::size_t fi = 0; fi < flow.faces.size(); ++fi) {
                    double flux = 0;
                    for (int e = disp_->crossStart[fi]; e < disp_->crossStart[fi + 1]; ++e)
                        flux += disp_->crossCoef[static_cast<std::size_t>(e)] *
                                ck[static_cast<std::size_t>(
                                    disp_->crossCell[static_cast<std::size_t>(e)])];
                    crossFlux[fi] = flux;
                    const Face& f = flow.faces[fi];
                    if (!s.fixed[static_cast<std::size_t>(f.a)]) rhs_[f.a] -= flux;
                    if (!s.fixed[static_cast<std::size_t>(f.b)]) rhs_[f.b] += flux;
                }
            }
        }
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
        if (change <= closure * std::max(scale, 1e-30)) break;
        if (outer + 1 == maxOuter) report.converged = false;
    }
    s.c = x;
    for (std::size_t u = 0; u < exchange.size(); ++u) {
        if (!flow.active[u] || exchange[u].rate <= 0) continue;
        double next = exchange[u].keep * phaseOld(u) + exchange[u].take * x[u];
        (isothm == 4 ? s.sorbed[u] : s.immobile[u]) = next;
    }

    // Mass budget of the step. Constant-concentration cells supply whatever closes their
    // own balance.
    std::vector<double> fixedBalance(un, 0.0);  // net mass into fixed cells from all other terms
    auto book = [&](BudgetTerm term, int cell, double mass) {
        budget.add(term, mass);
        if (s.fixed[static_cast<std::size_t>(cell)])
            fixedBalance[static_cast<std::size_t>(cell)] += mass;
    };
    if (mobile_) {
        for (std::size_t i = 0; i < flow.sources.size(); ++i) {
            const FlowSource& fs = flow.sources[i];
            const auto u = static_cast<std::size_t>(fs.cell);
            double conc = x[u];
            if (fs.q > 0)
                conc = src.conc[i];
            else if (fs.kind == SourceKind::Evapotranspiration && src.conc[i] >= 0 &&
                     src.conc[i] < cOld[u] && !s.fixed[u])
                conc = src.conc[i];
            const double mass = fs.q * conc * dt;
            book(budgetTermOf(fs.kind), fs.cell, mass);
            if (fs.kind == SourceKind::Well && mass < 0) s.wellRemoved[u] -= mass;
        }
        for (const auto& [cell, rate] : src.loading)
            if (flow.active[static_cast<std::size_t>(cell)])
                book(BudgetTerm::MassLoading, cell, rate * dt);
        for (int c = 0; c < n; ++c)
            if (flow.active[static_cast<std::size_t>(c)] &&
                flow.sto[static_cast<std::size_t>(c)] != 0.0)
                book(BudgetTerm::FlowStorage, c,
                     flow.sto[static_cast<std::size_t>(c)] * x[static_cast<std::size_t>(c)] * dt);
    }
    for (int c = 0; c < n; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (!flow.active[u]) continue;
        if (decay) {
            const double v = flow.volume[u], l1 = valueOr(in_.rct.rc1, species_, c),
                         l2 = valueOr(in_.rct.rc2, species_, c);
            double rate = l1 * btn.prsity[u] * v * x[u] +
                          l2 * mobileSorptionDensity(c) * v * sorbedEq(c, x[u]);
            if (isothm == 4) rate += l2 * in_.rct.rhob[u] * v * s.sorbed[u];
            if (isothm == 5 || isothm == 6) {
                const double rhoIm = isothm == 6 ? in_.rct.rhob[u] - mobileSorptionDensity(c) : 0.0;
                const double kd = isothm == 6 ? valueOr(in_.rct.sp1, species_, c) : 0.0;
                rate += (l1 * in_.rct.prsity2[u] + l2 * rhoIm * kd) * v * s.immobile[u];
            }
            book(BudgetTerm::Decay, c, -rate * dt);
        }
        if (!steadyState && !s.fixed[u]) {
            // Changes at the level of rounding are no storage; left in they would dominate the
            // discrepancy of runs where nothing moves.
            auto [dissolved, other] = cellMasses(s, c);
            auto change = [](double before, double after) {
                const double d = before - after;
                return std::fabs(d) <= 1e-13 * (std::fabs(before) + std::fabs(after)) ? 0.0 : d;
            };
            budget.add(BudgetTerm::MassStorage, change(massOld[u].first, dissolved));
            budget.add(BudgetTerm::SorbedStorage, change(massOld[u].second, other));
        }
    }
    if (mobile_) {
        std::vector<double> faceOut(un, 0.0);  // net mass leaving fixed cells across faces
        const bool central = in_.hasAdv && in_.adv.nadvfd == 2;
        for (std::size_t fi = 0; fi < flow.faces.size(); ++fi) {
            const Face& f = flow.faces[fi];
            const auto ua = static_cast<std::size_t>(f.a), ub = static_cast<std::size_t>(f.b);
            if (!s.fixed[ua] && !s.fixed[ub]) continue;
            double flux = 0;
            if (implicitAdvection_ && in_.hasAdv)
                flux +=
                    central ? f.q * (f.wa * x[ua] + f.wb * x[ub]) : f.q * (f.q > 0 ? x[ua] : x[ub]);
            if (disp_) {
                flux += disp_->conductance[fi] * (x[ua] - x[ub]);
                if (crossLagged)
                    flux += crossFlux[fi];
                else
                    for (int e = disp_->crossStart[fi]; e < disp_->crossStart[fi + 1]; ++e)
                        flux += disp_->crossCoef[static_cast<std::size_t>(e)] *
                                x[static_cast<std::size_t>(
                                    disp_->crossCell[static_cast<std::size_t>(e)])];
            }
            faceOut[ua] += flux * dt;
            faceOut[ub] -= flux * dt;
        }
        for (std::size_t u = 0; u < un; ++u)
            if (s.fixed[u] && flow.active[u]) {
                double out = faceOut[u] + (advOut.empty() ? 0.0 : advOut[u] * dt);
                budget.add(BudgetTerm::ConstantConcentration, out - fixedBalance[u]);
            }
    }
    return report;
}

}  // namespace valto::transport
