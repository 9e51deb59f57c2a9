#pragma once

#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <memory>
#include <utility>
#include <vector>

#include "transport/flow_geometry.h"
#include "transport/mass_budget.h"
#include "transport/model_input.h"

namespace valto::transport {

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

// Assembles and solves one species' transport equation step by step. The advection and
// dispersion operator is built once per flow step; a factorization is reused while the
// matrix stays the same.
class SpeciesSolver {
  public:
    // direct: sparse LU; otherwise BiCGSTAB with an incomplete LU preconditioner.
    SpeciesSolver(const TransportInput& input, int species, bool direct);
    ~SpeciesSolver();

    // implicitAdvection: advection in the matrix (finite differences); otherwise explicit TVD.
    void setFlow(const FlowState& flow, const DispersionOperator* dispersion,
                 bool implicitAdvection);
    // Largest step the explicit advection allows for this species (infinity when no flow).
    double courantLimit(const SpeciesState& state) const;
    // Advances from the state's concentrations by dt; adds this step's masses to budget.
    StepReport advance(SpeciesState& state, const SourceTerms& sources, double dt, bool steadyState,
                       MassBudget& budget);

    // Initial sorbed and immobile concentrations (SRCONC, or equilibrium with SCONC).
    void initialize(SpeciesState& state) const;
    // Dissolved plus sorbed plus immobile mass in a cell.
    double cellMass(const SpeciesState& state, int cell) const;
    // The dissolved (mobile) part and the sorbed plus immobile part.
    std::pair<double, double> cellMasses(const SpeciesState& state, int cell) const;

  private:
    struct Cell;  // per-cell coefficients of the current step
    double sorbedEq(int cell, double c) const;
    double sorbedSlope(int cell, double c) const;
    double mobileSorptionDensity(int cell) const;
    std::vector<double> tvdNetOutflow(const SpeciesState& state, double dt) const;
    void solve(std::vector<double>& x, StepReport& report);

    const TransportInput& in_;
    int species_;
    bool mobile_;
    const FlowState* flow_ = nullptr;
    const DispersionOperator* disp_ = nullptr;
    bool implicitAdvection_ = true;
    Eigen::SparseMatrix<double> operator_;  // face fluxes, column-major, every diagonal present
    std::vector<int> rowStart_, rowEntries_, diagonal_;
    Eigen::SparseMatrix<double> matrix_;
    Eigen::VectorXd rhs_;
    std::vector<double> factoredValues_;
    bool patternAnalyzed_ = false;
    struct Solvers;
    std::unique_ptr<Solvers> solvers_;
};

}  // namespace valto::transport
