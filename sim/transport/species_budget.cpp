// The mass budget of one species' transport step.
#include "transport/species_solver.h"

namespace valto::transport {

namespace {

// Changes at the level of rounding are no storage; left in they would dominate the
// discrepancy of runs where nothing moves.
double storageChange(double before, double after) {
    // Returns the storage decrease, so a positive value books released mass as inflow. Differences
    // within 1e-13 of the summed magnitudes count as zero. For example, before 1.0 and after 1.0 +
    // 1e-14 gives 1e-14 ≤ 2e-13, so the result is 0.
    const double d = before - after;
    return std::fabs(d) <= 1e-13 * (std::fabs(before) + std::fabs(after)) ? 0.0 : d;
}

}  // namespace

// Constant-concentration cells supply whatever closes their own balance. As in MT3DMS they
// take no part in reactions: a fixed cell books no decay, so none appears as extra inflow.
void SpeciesSolver::bookBudget(SpeciesState& s, const SourceTerms& src, const Step& step,
                               MassBudget& budget) const {
    const FlowState& flow = *flow_;
    const std::vector<double>& x = s.c;
    const std::size_t un = x.size();
    const double dt = step.dt;
    const int isothm = in_.hasRct ? in_.rct.isothm : 0;
    const bool decay = in_.hasRct && in_.rct.ireact == 1;
    // The constant-concentration term is found as a residual, so every term booked for a fixed
    // cell is also summed into that cell's fixedBalance.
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
            // This concentration choice matches assemble, so the booked fluxes are the ones the
            // solved system used. Sinks remove mass at the cell's concentration and inflows bring
            // the source concentration. Evapotranspiration with a given concentration below the
            // old cell value removes mass at that lower value, except in fixed cells.
            double conc = x[u];
            if (fs.q > 0)
                conc = src.conc[i];
            else if (fs.kind == SourceKind::Evapotranspiration && src.conc[i] >= 0 &&
                     src.conc[i] < step.cOld[u] && !s.fixed[u])
                conc = src.conc[i];
            const double mass = fs.q * conc * dt;
            book(budgetTermOf(fs.kind), fs.cell, mass);
            // Well extraction is kept per cell as a positive removed mass in s.wellRemoved.
            if (fs.kind == SourceKind::Well && mass < 0) s.wellRemoved[u] -= mass;
        }
        for (const auto& [cell, rate] : src.loading)
            if (flow.active[static_cast<std::size_t>(cell)])
                book(BudgetTerm::MassLoading, cell, rate * dt);
        // The water-storage term carries the end-of-step concentration, with the same sign as in
        // assemble.
        for (std::size_t u = 0; u < un; ++u)
            if (flow.active[u] && flow.sto[u] != 0.0)
                book(BudgetTerm::FlowStorage, static_cast<int>(u), flow.sto[u] * x[u] * dt);
    }
    // Decay and mass storage are booked straight into the budget and skip fixed cells, so they
    // never enter fixedBalance.
    for (std::size_t u = 0; u < un; ++u) {
        if (!flow.active[u] || s.fixed[u]) continue;
        const int c = static_cast<int>(u);
        if (decay) {
            const double v = flow.volume[u], l1 = speciesValue(in_.rct.rc1, species_, c),
                         l2 = speciesValue(in_.rct.rc2, species_, c);
            // Dissolved decay is l1·θ·V·C and equilibrium-sorbed decay is l2·ρ·V·S(C). Isotherm 4
            // adds its kinetic sorbed phase, and isotherms 5 and 6 add the immobile domain, using
            // the same capacities as cellMasses.
            double rate = l1 * in_.btn.prsity[u] * v * x[u] +
                          l2 * mobileSorptionDensity(c) * v * sorbedEq(c, x[u]);
            if (isothm == 4) rate += l2 * in_.rct.rhob[u] * v * s.sorbed[u];
            if (isothm == 5 || isothm == 6) {
                const double rhoIm = isothm == 6 ? in_.rct.rhob[u] - mobileSorptionDensity(c) : 0.0;
                const double kd = isothm == 6 ? speciesValue(in_.rct.sp1, species_, c) : 0.0;
                rate += (l1 * in_.rct.prsity2[u] + l2 * rhoIm * kd) * v * s.immobile[u];
            }
            budget.add(BudgetTerm::Decay, -rate * dt);
        }
        // In steady state nothing is stored. Otherwise the change is measured against the masses
        // snapshot taken by advance before the step.
        if (!step.steadyState) {
            auto [dissolved, other] = cellMasses(s, c);
            budget.add(BudgetTerm::MassStorage, storageChange(step.massOld[u].first, dissolved));
            budget.add(BudgetTerm::SorbedStorage, storageChange(step.massOld[u].second, other));
        }
    }
    // Immobile species have no flow terms, so they have no constant-concentration term either.
    if (!mobile_) return;
    std::vector<double> faceOut(un, 0.0);  // net mass leaving fixed cells across faces
    const bool central = in_.hasAdv && in_.adv.nadvfd == 2;
    for (std::size_t fi = 0; fi < flow.faces.size(); ++fi) {
        const Face& f = flow.faces[fi];
        const auto ua = static_cast<std::size_t>(f.a), ub = static_cast<std::size_t>(f.b);
        if (!s.fixed[ua] && !s.fixed[ub]) continue;
        // The face flux runs from a to b. The lagged cross-dispersion flux from the last assembly
        // is added so the booked flux equals the one in the solved system.
        double flux = op_->faceFlux(flow, fi, x, central);
        if (crossLagged_) flux += step.crossFlux[fi];
        faceOut[ua] += flux * dt;
        faceOut[ub] -= flux * dt;
    }
    for (std::size_t u = 0; u < un; ++u)
        if (s.fixed[u] && flow.active[u]) {
            // advOut holds the explicit advective net outflow rate, so it is scaled by dt to give
            // mass.
            const double out = faceOut[u] + (step.advOut.empty() ? 0.0 : step.advOut[u] * dt);
            // A fixed cell supplies what leaves it across faces, less the net mass it already
            // received from the other booked terms.
            budget.add(BudgetTerm::ConstantConcentration, out - fixedBalance[u]);
        }
}

}  // namespace valto::transport
