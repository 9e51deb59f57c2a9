/*
 * Builds one flow step's face-flux matrix from triplets. Every cell gets a diagonal entry. For a
 * mobile operator, each face adds advection (upstream, or central with face weights) when
 * advection is in the matrix, and dispersion conductance plus, when GCG ncrs is 1, the cross
 * terms. The compressed column-major values are then indexed by row and by diagonal, so assembly
 * can overwrite rows in place. Finally fluxes is copied into matrix as the shared workspace.
 * faceFlux evaluates one face with the same terms and signs.
 */
#include "transport/transport_operator.h"

namespace valto::transport {

TransportOperator buildTransportOperator(const TransportInput& in, const FlowState& flow,
                                         const DispersionOperator* dispersion, bool mobile,
                                         bool implicitAdvection) {
    TransportOperator op;
    op.dispersion = dispersion;
    op.mobile = mobile;
    op.implicitAdvection = implicitAdvection;
    op.advectionInMatrix = implicitAdvection && in.hasAdv;
    op.crossImplicit = in.hasGcg && in.gcg.ncrs == 1;
    const int n = in.btn.grid.cells();
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(static_cast<std::size_t>(n) + (mobile ? flow.faces.size() * 8 : 0));
    // Explicit zero diagonals keep every diagonal in the pattern, even for cells without faces or
    // for an immobile operator, so diagonal[] always has a position.
    for (int c = 0; c < n; ++c) t.emplace_back(c, c, 0.0);
    if (mobile) {
        const bool central = in.hasAdv && in.adv.nadvfd == 2;
        for (std::size_t fi = 0; fi < flow.faces.size(); ++fi) {
            const Face& f = flow.faces[fi];
            // Adds coef times x[cell] as flow out of a and into b: +coef in row a and -coef in row
            // b. Each column's face contributions therefore sum to zero.
            auto flux = [&](int cell, double coef) {
                t.emplace_back(f.a, cell, coef);
                t.emplace_back(f.b, cell, -coef);
            };
            if (op.advectionInMatrix && f.q != 0.0) {
                if (central) {
                    // Central weighting: q * (wa * x_a + wb * x_b).
                    flux(f.a, f.q * f.wa);
                    flux(f.b, f.q * f.wb);
                } else {
                    // Upstream weighting: for q > 0 the concentration of a is carried. For q = -2,
                    // -2 goes to (a,b) and +2 to (b,b).
                    flux(f.q > 0 ? f.a : f.b, f.q);
                }
            }
            if (dispersion) {
                // The two calls give conductance * (x_a - x_b) from a to b.
                flux(f.a, dispersion->conductance[fi]);
                flux(f.b, -dispersion->conductance[fi]);
                if (op.crossImplicit)
                    for (int e = dispersion->crossStart[fi]; e < dispersion->crossStart[fi + 1];
                         ++e)
                        flux(dispersion->crossCell[static_cast<std::size_t>(e)],
                             dispersion->crossCoef[static_cast<std::size_t>(e)]);
            }
        }
    }
    op.fluxes.resize(n, n);
    // setFromTriplets sums duplicate positions, so advection, dispersion and cross terms at one
    // position become a single entry.
    op.fluxes.setFromTriplets(t.begin(), t.end());
    op.fluxes.makeCompressed();
    // Releases the triplet storage, which can be about eight entries per face.
    t = {};
    op.rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    op.diagonal.assign(static_cast<std::size_t>(n), 0);
    const int* outer = op.fluxes.outerIndexPtr();
    const int* inner = op.fluxes.innerIndexPtr();
    const int nnz = static_cast<int>(op.fluxes.nonZeros());
    // Counts each row's entries into rowStart[r + 1], then takes a prefix sum. For example, counts
    // 2 and 3 give rowStart 0, 2, 5.
    for (int p = 0; p < nnz; ++p) ++op.rowStart[static_cast<std::size_t>(inner[p]) + 1];
    for (int r = 0; r < n; ++r)
        op.rowStart[static_cast<std::size_t>(r) + 1] += op.rowStart[static_cast<std::size_t>(r)];
    op.rowEntries.assign(static_cast<std::size_t>(nnz), 0);
    // fill is each row's write cursor. Columns are walked in order, so a row's positions in
    // rowEntries ascend by column.
    std::vector<int> fill(op.rowStart.begin(), op.rowStart.end() - 1);
    for (int col = 0; col < n; ++col)
        for (int p = outer[col]; p < outer[col + 1]; ++p) {
            op.rowEntries[static_cast<std::size_t>(fill[static_cast<std::size_t>(inner[p])]++)] = p;
            if (inner[p] == col) op.diagonal[static_cast<std::size_t>(col)] = p;
        }
    // matrix takes fluxes' pattern and values, so the row and diagonal indexes built above apply
    // to it as well.
    op.matrix = op.fluxes;
    op.rhs.resize(n);
    return op;
}

// Uses the same sign convention as the matrix: positive is flow from a to b. Advection counts only
// when advectionInMatrix, and cross terms only when crossImplicit; the caller chooses central
// versus upstream weighting.
double TransportOperator::faceFlux(const FlowState& flow, std::size_t fi,
                                   const std::vector<double>& x, bool central) const {
    const Face& f = flow.faces[fi];
    const auto ua = static_cast<std::size_t>(f.a), ub = static_cast<std::size_t>(f.b);
    double flux = 0;
    if (advectionInMatrix)
        flux += central ? f.q * (f.wa * x[ua] + f.wb * x[ub]) : f.q * (f.q > 0 ? x[ua] : x[ub]);
    if (dispersion) {
        flux += dispersion->conductance[fi] * (x[ua] - x[ub]);
        if (crossImplicit)
            for (int e = dispersion->crossStart[fi]; e < dispersion->crossStart[fi + 1]; ++e)
                flux +=
                    dispersion->crossCoef[static_cast<std::size_t>(e)] *
                    x[static_cast<std::size_t>(dispersion->crossCell[static_cast<std::size_t>(e)])];
    }
    return flux;
}

}  // namespace valto::transport
