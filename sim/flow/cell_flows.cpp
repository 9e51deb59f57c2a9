#include "cell_flows.h"

namespace valto::flow {

FaceFlows faceFlows(const Grid& g, const Equations& eq, const FlowState& state) {
    std::size_t n = g.cells();
    std::size_t lc = g.layerCells();
    const auto& h = state.hnew;
    const auto& ib = state.ibound;
    FaceFlows f;
    f.right.assign(n, 0.0);
    f.front.assign(n, 0.0);
    f.lower.assign(n, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        if (ib[c] == 0) continue;
        if (eq.cr[c] != 0 && ib[c + 1] != 0) f.right[c] = eq.cr[c] * (h[c] - h[c + 1]);
        if (eq.cc[c] != 0 && ib[c + g.ncol] != 0) f.front[c] = eq.cc[c] * (h[c] - h[c + g.ncol]);
        if (eq.cv[c] != 0 && ib[c + lc] != 0)
            f.lower[c] = eq.cv[c] * (h[c] - h[c + lc]) + eq.cvCorrection[c];
    }
    return f;
}

std::vector<CellTerm> constantHeadFlows(const Grid& g, const FaceFlows& f, const FlowState& state,
                                        bool betweenConstantHeads) {
    std::vector<CellTerm> terms;
    const auto& ib = state.ibound;
    std::size_t lc = g.layerCells();
    auto counts = [&](std::size_t m) { return ib[m] > 0 || (betweenConstantHeads && ib[m] < 0); };
    for (int k = 0; k < g.nlay; ++k) {
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                std::size_t c = g.index(k, i, j);
                if (ib[c] >= 0) continue;
                double q = 0;  // out of the constant-head cell, into the aquifer
                if (j < g.ncol - 1 && counts(c + 1)) q += f.right[c];
                if (j > 0 && counts(c - 1)) q -= f.right[c - 1];
                if (i < g.nrow - 1 && counts(c + g.ncol)) q += f.front[c];
                if (i > 0 && counts(c - g.ncol)) q -= f.front[c - g.ncol];
                if (k < g.nlay - 1 && counts(c + lc)) q += f.lower[c];
                if (k > 0 && counts(c - lc)) q -= f.lower[c - lc];
                CellTerm t;
                t.n = c;
                t.active = true;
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
