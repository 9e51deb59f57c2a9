// Conjugate gradients on the seven-point stencil of the grid, preconditioned with a modified
// incomplete Cholesky factorization (MIC(0)), and closed the way MODFLOW's PCG2 closes its
// inner iterations: the largest head change of an iteration at most HCLOSE and the largest
// residual at most RCLOSE. The coefficients live in grid-shaped arrays, so the memory is a
// fixed six doubles, a float and a flag per cell (a double more with layers), and a sweep is
// a plain pass over the grid.
#pragma once

#include <vector>

#include "flow_model.h"

namespace valto::flow {

struct GridCgClosure {
    double hclose = 1e-4;
    double rclose = 0;  // 0: no residual criterion
    int maxIterations = 100;
    double relax = 1.0;  // share of the dropped fill added back to the diagonal (MIC)
};

struct GridCgResult {
    bool closed = false;
    bool failed = false;  // not finite, or a breakdown of the iteration
    int iterations = 0;
    double residual = 0;  // largest equation residual at the returned heads (L3/T)
};

struct StencilView;

class GridCg {
  public:
    explicit GridCg(const Grid& grid);

    // Solves for the heads of the variable-head cells, starting from h (which also holds
    // the fixed heads); returns the new heads in h.
    GridCgResult solve(const Equations& eq, const std::vector<int>& ibound, std::vector<double>& h,
                       const GridCgClosure& closure);

  private:
    void assemble(const Equations& eq, const std::vector<int>& ibound);
    void rightHandSide(const Equations& eq, const std::vector<int>& ibound,
                       const std::vector<double>& h, double* b) const;
    // Calls f(c, m, conductance, face) for every link between two cells that are not
    // inactive; face 0 right, 1 front, 2 lower.
    template <typename F>
    void forEachLink(const Equations& eq, const std::vector<int>& ibound, F f) const;
    void factor(double relax);
    double precondition();                  // z = M^-1 r; returns r . z
    double multiply(double* out);           // out = A p; returns p . out
    double updateAndMultiply(double beta);  // p = z + beta p, q = A p; returns p . q
    double trueResidual(const Equations& eq, const std::vector<int>& ibound,
                        const std::vector<double>& h);

    // Arrays with a margin of one layer (one row in a single layer) on each side, so that
    // neighbour offsets of border cells read zeros instead of branching.
    std::vector<double> padded() const;
    double* at(std::vector<double>& v) const { return v.data() + margin_; }
    float* at(std::vector<float>& v) const { return v.data() + margin_; }

    StencilView view();

    const Grid& grid_;
    std::size_t n_, margin_, ncol_, layer_;
    bool layered_;  // more than one layer: couplings through the lower faces
    // Couplings to the right, front and lower neighbours (zero unless both cells are
    // variable-head cells), the diagonal, the inverted preconditioner diagonal.
    std::vector<double> right_, front_, down_, diag_;
    // The preconditioner's inverted pivots in single precision: they only shape the search
    // directions, and the smaller array is read twice per iteration.
    std::vector<float> invPivot_;
    std::vector<double> r_, z_, p_;
    std::vector<char> variable_;
};

}  // namespace valto::flow
