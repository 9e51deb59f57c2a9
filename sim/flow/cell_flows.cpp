/*
 * Turns the conductances left in Equations by the last formulation, together with the heads in
 * FlowState, into flows across cell faces. faceFlows fills three grid-sized arrays.
 * constantHeadFlows sums the face flows around each constant-head cell into budget terms. Both
 * read flows through FaceFlowAt, so they give the same values.
 */
#include "cell_flows.h"

namespace valto::flow {

double FaceFlowAt::right(std::size_t c) const {
    // Flow is conductance times head drop: conductance 2 with heads 10 and 7 gives 6 towards the
    // next column. For a cell in the last column c + 1 is the next row's first cell, so callers
    // test the column first.
    if (eq.cr[c] == 0 || state.ibound[c] == 0 || state.ibound[c + 1] == 0) return 0.0;
    return eq.cr[c] * (state.hnew[c] - state.hnew[c + 1]);
}

double FaceFlowAt::front(std::size_t c) const {
    std::size_t m = c + static_cast<std::size_t>(grid.ncol);
    if (eq.cc[c] == 0 || state.ibound[c] == 0 || state.ibound[m] == 0) return 0.0;
    return eq.cc[c] * (state.hnew[c] - state.hnew[m]);
}

double FaceFlowAt::lower(std::size_t c) const {
    std::size_t m = c + grid.layerCells();
    if (eq.cv[c] == 0 || state.ibound[c] == 0 || state.ibound[m] == 0) return 0.0;
    // The correction stored for the upper cell by formulateBcf is added, so the flow uses the
    // lower cell's top in place of its head.
    return eq.cv[c] * (state.hnew[c] - state.hnew[m]) + eq.cvCorrection[c];
}

FaceFlows faceFlows(const Grid& g, const Equations& eq, const FlowState& state) {
    std::size_t n = g.cells();
    FaceFlowAt at{g, eq, state};
    FaceFlows f;
    f.right.assign(n, 0.0);
    f.front.assign(n, 0.0);
    f.lower.assign(n, 0.0);
    for (int k = 0; k < g.nlay; ++k) {
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                std::size_t c = g.index(k, i, j);
                // Faces on the grid's edge are not evaluated and stay 0; these guards keep each
                // neighbour index inside its row, layer or grid.
                if (j < g.ncol - 1) f.right[c] = at.right(c);
                if (i < g.nrow - 1) f.front[c] = at.front(c);
                if (k < g.nlay - 1) f.lower[c] = at.lower(c);
            }
        }
    }
    return f;
}

std::vector<CellTerm> constantHeadFlows(const Grid& g, const Equations& eq, const FlowState& state,
                                        bool betweenConstantHeads) {
    FaceFlowAt f{g, eq, state};
    std::vector<CellTerm> terms;
    const auto& ib = state.ibound;
    std::size_t lc = g.layerCells();
    // Active neighbours always count, constant-head neighbours only with CHTOCH, and inactive ones
    // never do.
    auto counts = [&](std::size_t m) { return ib[m] > 0 || (betweenConstantHeads && ib[m] < 0); };
    for (int k = 0; k < g.nlay; ++k) {
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                std::size_t c = g.index(k, i, j);
                if (ib[c] >= 0) continue;
                double q = 0;  // out of the constant-head cell, into the aquifer
                // Flow out through the cell's own higher faces adds, and flow through a lower
                // neighbour's face towards it subtracts. With 3 out to the right and 1 in from the
                // left, q = 3 - 1 = 2.
                if (j < g.ncol - 1 && counts(c + 1)) q += f.right(c);
                if (j > 0 && counts(c - 1)) q -= f.right(c - 1);
                if (i < g.nrow - 1 && counts(c + g.ncol)) q += f.front(c);
                if (i > 0 && counts(c - g.ncol)) q -= f.front(c - g.ncol);
                if (k < g.nlay - 1 && counts(c + lc)) q += f.lower(c);
                if (k > 0 && counts(c - lc)) q -= f.lower(c - lc);
                CellTerm t;
                t.n = c;
                t.active = true;
                // With hcof 0, flow() gives 0*h - (-q) = q.
                t.rhs = -q;  // flow() with hcof 0 gives q
                t.layer = k + 1;
                t.row = i + 1;
                t.column = j + 1;
                terms.push_back(t);
            }
        }
    }
    return terms;
}

}  // namespace valto::flow
