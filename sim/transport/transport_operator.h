// Advection and dispersion between cells for one flow step, as a sparse matrix of face
// fluxes, and the matrix and right-hand side that each species assembles its step into.
#pragma once

#include <Eigen/Sparse>
#include <vector>

#include "transport/flow_geometry.h"
#include "transport/model_input.h"

namespace valto::transport {

// Species with the same dispersion share one operator; they assemble and solve one after the
// other, so the matrix and right-hand side are a workspace they share as well.
struct TransportOperator {
    const DispersionOperator* dispersion = nullptr;
    bool mobile = true;                  // false: no transport between cells (immobile species)
    bool implicitAdvection = true;       // finite differences; otherwise explicit TVD
    bool advectionInMatrix = true;       // implicit and an ADV package
    bool crossImplicit = false;          // the dispersion cross terms in the matrix
    Eigen::SparseMatrix<double> fluxes;  // column-major, every diagonal present
    // Where each row's entries and each diagonal sit in the value arrays, to overwrite rows.
    std::vector<int> rowStart, rowEntries, diagonal;
    Eigen::SparseMatrix<double> matrix;  // same pattern as fluxes
    Eigen::VectorXd rhs;

    // Face flux from a to b with the concentrations x, as the operator counts it.
    double faceFlux(const FlowState& flow, std::size_t face, const std::vector<double>& x,
                    bool central) const;
};

TransportOperator buildTransportOperator(const TransportInput& input, const FlowState& flow,
                                         const DispersionOperator* dispersion, bool mobile,
                                         bool implicitAdvection);

}  // namespace valto::transport
