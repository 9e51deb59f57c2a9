#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "transport/flow_geometry.h"
#include "transport/mass_budget.h"
#include "transport/model_input.h"
#include "transport/transport_operator.h"

namespace valto::transport {

// A per-species RCT array's value in a cell; 0 when the array is not given.
inline double speciesValue(const std::vector<std::vector<double>>& v, int species, int cell) {
    if (v.empty()) return 0.0;
    return v[static_cast<std::size_t>(species)][static_cast<std::size_t>(cell)];
}

// What one species carries from step to step.
struct SpeciesState {
    std::vector<double> c;            // dissolved (mobile) concentration
    std::vector<double> sorbed;       // sorbed concentration, kinetic sorption only
    std::vector<double> immobile;     // immobile-domain concentration, dual domain only
    std::vector<char> fixed;          // constant-concentration cells
    std::vector<double> wellRemoved;  // mass taken out by WEL sinks, per cell, cumulative
};

// Source concentrations of one species for the current flow step and stress period.
struct SourceTerms {
    std::vector<double> conc;                     // per FlowState::sources entry
    std::vector<std::pair<int, double>> loading;  // cell, mass per time
};

struct StepReport {
    int outerIterations = 0;
    int linearIterations = 0;
    bool converged = true;
};

// One species' transport equation, step by step: assemble the step into the shared operator's
// matrix, solve it, then book the step's masses. A factorization is reused while the matrix
// stays the same.
class SpeciesSolver {
  public:
    // direct: sparse LU; otherwise BiCGSTAB with a diagonal preconditioner.
    SpeciesSolver(const TransportInput& input, int species, bool direct);
    ~SpeciesSolver();

    // The flow step and the operator (advection, dispersion) this species uses with it.
    void setFlow(const FlowState& flow, TransportOperator& op);
    // Smallest retardation factor of the active cells (1 without sorption).
    double minRetardation(const SpeciesState& state) const;
    // Advances from the state's concentrations by dt; adds this step's masses to budget.
    StepReport advance(SpeciesState& state, const SourceTerms& sources, double dt, bool steadyState,
                       MassBudget& budget);

    // Initial sorbed and immobile concentrations (SRCONC, or equilibrium with SCONC).
    void initialize(SpeciesState& state) const;
    // Dissolved plus sorbed plus immobile mass in a cell.
    double cellMass(const SpeciesState& state, int cell) const;
    // The dissolved (mobile) part and the sorbed plus immobile part.
    std::pair<double, double> cellMasses(const SpeciesState& state, int cell) const;
    // Sorbed concentration (mass per mass of solids) of a cell, for the sorbed-phase output:
    // the equilibrium isotherm, the kinetic sorbed phase, or the immobile-domain liquid phase.
    double sorbedConcentration(const SpeciesState& state, int cell) const;

  private:
    // The sorbed or immobile phase exchanging with the mobile one: its new value is
    // keep * old + take * C, and the mobile phase loses rate * (C - new / kd).
    struct Exchange {
        double rate = 0, keep = 0, take = 0, kd = 1;
    };
    // What a step needs besides the state: old values and the explicit terms.
    struct Step {
        double dt = 0, invDt = 0;
        bool steadyState = false;
        std::vector<double> cOld;
        std::vector<std::pair<double, double>> massOld;
        std::vector<double> advOut;  // explicit TVD: net advective mass rate out of a cell
        std::vector<Exchange> exchange;
        std::vector<double> crossFlux;  // lagged dispersion cross terms per face
    };

    double sorbedEq(int cell, double c) const;
    double sorbedSlope(int cell, double c) const;
    double mobileSorptionDensity(int cell) const;
    double phase(const SpeciesState& s, std::size_t u) const;
    std::vector<double> tvdNetOutflow(const SpeciesState& state, double dt) const;
    std::vector<Exchange> exchangeTerms(double invDt) const;
    void assemble(const SpeciesState& s, const SourceTerms& src, Step& step,
                  const std::vector<double>& ck);
    void solve(std::vector<double>& x, StepReport& report);
    void bookBudget(SpeciesState& s, const SourceTerms& src, const Step& step,
                    MassBudget& budget) const;

    const TransportInput& in_;
    int species_;
    bool mobile_;
    bool crossLagged_ = false;
    const FlowState* flow_ = nullptr;
    TransportOperator* op_ = nullptr;
    std::vector<double> factoredValues_;  // the matrix the LU factorization belongs to
    bool patternAnalyzed_ = false;
    struct Solvers;
    std::unique_ptr<Solvers> solvers_;
};

}  // namespace valto::transport
