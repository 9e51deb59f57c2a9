#include "grid_cg.h"

#include <algorithm>
#include <cmath>

namespace valto::flow {

GridCg::GridCg(const Grid& grid)
    : grid_(grid),
      n_(grid.cells()),
      margin_(grid.nlay > 1 ? grid.layerCells() : static_cast<std::size_t>(grid.ncol)),
      ncol_(static_cast<std::size_t>(grid.ncol)),
      layer_(grid.layerCells()),
      layered_(grid.nlay > 1),
      right_(padded()),
      front_(padded()),
      down_(layered_ ? padded() : std::vector<double>()),
      diag_(padded()),
      invPivot_(n_ + 2 * margin_, 0.0f),
      r_(padded()),
      z_(padded()),
      p_(padded()),
      variable_(n_, 0) {}

std::vector<double> GridCg::padded() const {
    return std::vector<double>(n_ + 2 * margin_, 0.0);
}

template <typename F>
void GridCg::forEachLink(const Equations& eq, const std::vector<int>& ibound, F f) const {
    const int nrow = grid_.nrow, ncol = grid_.ncol, nlay = grid_.nlay;
    for (int k = 0; k < nlay; ++k) {
        for (int i = 0; i < nrow; ++i) {
            std::size_t c0 = grid_.index(k, i, 0);
            for (int j = 0; j < ncol; ++j) {
                std::size_t c = c0 + j;
                if (ibound[c] == 0) continue;
                if (j < ncol - 1 && eq.cr[c] != 0.0 && ibound[c + 1] != 0) f(c, c + 1, eq.cr[c], 0);
                if (i < nrow - 1 && eq.cc[c] != 0.0 && ibound[c + ncol_] != 0)
                    f(c, c + ncol_, eq.cc[c], 1);
                if (k < nlay - 1 && eq.cv[c] != 0.0 && ibound[c + layer_] != 0)
                    f(c, c + layer_, eq.cv[c], 2);
            }
        }
    }
}

// The MODFLOW equations negated, (sum C - HCOF) h_n - sum C h_m = -RHS, so that the matrix
// is symmetric positive definite. Only variable-head cells are unknowns: constant heads, and
// the head of a cell without links or head-dependent terms (which keeps its head), move to
// the right-hand side.
void GridCg::assemble(const Equations& eq, const std::vector<int>& ibound) {
    double* right = at(right_);
    double* front = at(front_);
    double* down = layered_ ? at(down_) : nullptr;
    double* diag = at(diag_);
    forEachLink(eq, ibound, [&](std::size_t c, std::size_t m, double cond, int) {
        diag[c] += cond;
        diag[m] += cond;
    });
    for (std::size_t c = 0; c < n_; ++c) {
        variable_[c] = 0;
        if (ibound[c] <= 0) continue;
        diag[c] -= eq.hcof[c];
        if (diag[c] > 0) variable_[c] = 1;
    }
    for (std::size_t c = 0; c < n_; ++c) {
        right[c] = front[c] = 0;
        if (layered_) down[c] = 0;
        if (!variable_[c]) diag[c] = 1;
    }
    double* couplings[] = {right, front, down};
    forEachLink(eq, ibound, [&](std::size_t c, std::size_t m, double cond, int face) {
        if (variable_[c] && variable_[m]) couplings[face][c] = cond;
    });
}

// b of the system: -RHS and the flows from the neighbours that are not unknowns.
void GridCg::rightHandSide(const Equations& eq, const std::vector<int>& ibound,
                           const std::vector<double>& h, double* b) const {
    for (std::size_t c = 0; c < n_; ++c) b[c] = variable_[c] ? -eq.rhs[c] : 0.0;
    forEachLink(eq, ibound, [&](std::size_t c, std::size_t m, double cond, int) {
        if (variable_[c] && !variable_[m]) b[c] += cond * h[m];
        if (variable_[m] && !variable_[c]) b[m] += cond * h[c];
    });
}

// The stencil's arrays, offset so that index c is cell c; `Layered` false leaves out the
// couplings between layers (down is then not read, and the margins need only be a row).
struct StencilView {
    const double *right, *front, *down, *diag;
    std::ptrdiff_t n, nc, nl;
};

namespace {

// z[q] = z[q] + m(q) z[q - 1] along a row (q counted in the direction `step`, z[-1] the cell
// before the first). The recurrence is the critical path of the substitutions; in blocks of
// four the terms that do not depend on the carried value are formed first, so the carried
// chain is one multiply and one add per block instead of per cell.
template <typename M>
inline void rowRecurrence(double* z, std::ptrdiff_t count, std::ptrdiff_t step, M m) {
    double carry = z[-step];
    std::ptrdiff_t q = 0;
    for (; q + 4 <= count; q += 4) {
        double m0 = m(q), m1 = m(q + 1), m2 = m(q + 2), m3 = m(q + 3);
        double a0 = z[q * step];
        double a1 = z[(q + 1) * step] + m1 * a0;
        double a2 = z[(q + 2) * step] + m2 * a1;
        double a3 = z[(q + 3) * step] + m3 * a2;
        double p1 = m1 * m0, p2 = m2 * p1, p3 = m3 * p2;
        z[q * step] = a0 + m0 * carry;
        z[(q + 1) * step] = a1 + p1 * carry;
        z[(q + 2) * step] = a2 + p2 * carry;
        carry = z[(q + 3) * step] = a3 + p3 * carry;
    }
    for (; q < count; ++q) carry = z[q * step] = z[q * step] + m(q) * carry;
}

// MIC(0): the pivots of an incomplete Cholesky factorization that keeps the stencil's
// pattern, with relax times the dropped fill of each row added back to its pivot.
template <bool Layered>
void factorPivots(const StencilView& a, const char* variable, double relax, float* inv) {
    const std::ptrdiff_t nc = a.nc, nl = a.nl;
    for (std::ptrdiff_t c = 0; c < a.n; ++c) {
        if (!variable[c]) {
            inv[c] = 1.0f;
            continue;
        }
        double w = a.right[c - 1], nn = a.front[c - nc];
        double pivot =
            a.diag[c] -
            w * (w + relax * (a.front[c - 1] + (Layered ? a.down[c - 1] : 0.0))) * inv[c - 1] -
            nn * (nn + relax * (a.right[c - nc] + (Layered ? a.down[c - nc] : 0.0))) * inv[c - nc];
        if constexpr (Layered) {
            double u = a.down[c - nl];
            pivot -= u * (u + relax * (a.right[c - nl] + a.front[c - nl])) * inv[c - nl];
        }
        // A pivot that collapses (possible where relax is close to 1) falls back to the
        // cell's own diagonal, which keeps the preconditioner positive definite.
        if (!(pivot > 1e-8 * a.diag[c])) pivot = a.diag[c];
        inv[c] = static_cast<float>(1.0 / pivot);
    }
}

// z = M^-1 r by forward and back substitution with the MIC factor, a grid row at a time:
// the terms from the row before and the layer above vectorize; only the link along the row
// is a recurrence. Returns r . z.
template <bool Layered>
double substitute(const StencilView& a, const float* inv, const double* r, double* z) {
    const std::ptrdiff_t nc = a.nc, nl = a.nl;
    const double *right = a.right, *front = a.front, *down = a.down;
    const std::ptrdiff_t rows = a.n / nc;
    for (std::ptrdiff_t row = 0; row < rows; ++row) {
        const std::ptrdiff_t c0 = row * nc;
        for (std::ptrdiff_t c = c0; c < c0 + nc; ++c) {
            double t = r[c] + front[c - nc] * z[c - nc];
            if constexpr (Layered) t += down[c - nl] * z[c - nl];
            z[c] = t * inv[c];
        }
        rowRecurrence(z + c0 + 1, nc - 1, 1, [&](std::ptrdiff_t q) {
            std::ptrdiff_t c = c0 + 1 + q;
            return right[c - 1] * inv[c];
        });
    }
    double rz = 0;
    for (std::ptrdiff_t row = rows - 1; row >= 0; --row) {
        const std::ptrdiff_t c0 = row * nc;
        for (std::ptrdiff_t c = c0; c < c0 + nc; ++c) {
            double t = front[c] * z[c + nc];
            if constexpr (Layered) t += down[c] * z[c + nl];
            z[c] += t * inv[c];
        }
        rowRecurrence(z + c0 + nc - 2, nc - 1, -1, [&](std::ptrdiff_t q) {
            std::ptrdiff_t c = c0 + nc - 2 - q;
            return right[c] * inv[c];
        });
        for (std::ptrdiff_t c = c0; c < c0 + nc; ++c) rz += r[c] * z[c];
    }
    return rz;
}

template <bool Layered>
inline double product(const StencilView& a, const double* p, std::ptrdiff_t c) {
    double v = a.diag[c] * p[c] - a.right[c] * p[c + 1] - a.right[c - 1] * p[c - 1] -
               a.front[c] * p[c + a.nc] - a.front[c - a.nc] * p[c - a.nc];
    if constexpr (Layered) v -= a.down[c] * p[c + a.nl] + a.down[c - a.nl] * p[c - a.nl];
    return v;
}

// q = A p; returns p . q.
template <bool Layered>
double multiply(const StencilView& a, const double* p, double* q) {
    double dot = 0;
    for (std::ptrdiff_t c = 0; c < a.n; ++c) {
        double v = product<Layered>(a, p, c);
        q[c] = v;
        dot += v * p[c];
    }
    return dot;
}

// p = z + beta p and q = A p in one pass: p is updated one layer (one row in a single
// layer) ahead of the product, so every neighbour the product reads is already new.
template <bool Layered>
double updateAndMultiply(const StencilView& a, const double* z, double beta, double* p, double* q) {
    const std::ptrdiff_t n = a.n;
    const std::ptrdiff_t lead = std::min(n, Layered ? a.nl : a.nc);
    for (std::ptrdiff_t c = 0; c < lead; ++c) p[c] = z[c] + beta * p[c];
    double dot = 0;
    for (std::ptrdiff_t c = 0; c + lead < n; ++c) {
        p[c + lead] = z[c + lead] + beta * p[c + lead];
        double v = product<Layered>(a, p, c);
        q[c] = v;
        dot += v * p[c];
    }
    for (std::ptrdiff_t c = n - lead; c < n; ++c) {
        double v = product<Layered>(a, p, c);
        q[c] = v;
        dot += v * p[c];
    }
    return dot;
}

}  // namespace

StencilView GridCg::view() {
    return {at(right_),
            at(front_),
            layered_ ? at(down_) : nullptr,
            at(diag_),
            static_cast<std::ptrdiff_t>(n_),
            static_cast<std::ptrdiff_t>(ncol_),
            static_cast<std::ptrdiff_t>(layer_)};
}

void GridCg::factor(double relax) {
    if (layered_)
        factorPivots<true>(view(), variable_.data(), relax, at(invPivot_));
    else
        factorPivots<false>(view(), variable_.data(), relax, at(invPivot_));
}

double GridCg::precondition() {
    return layered_ ? substitute<true>(view(), at(invPivot_), at(r_), at(z_))
                    : substitute<false>(view(), at(invPivot_), at(r_), at(z_));
}

double GridCg::multiply(double* out) {
    return layered_ ? flow::multiply<true>(view(), at(p_), out)
                    : flow::multiply<false>(view(), at(p_), out);
}

double GridCg::updateAndMultiply(double beta) {
    return layered_ ? flow::updateAndMultiply<true>(view(), at(z_), beta, at(p_), at(z_))
                    : flow::updateAndMultiply<false>(view(), at(z_), beta, at(p_), at(z_));
}

// r = b - A h at the given heads; returns the largest |r|.
double GridCg::trueResidual(const Equations& eq, const std::vector<int>& ibound,
                            const std::vector<double>& h) {
    double* p = at(p_);
    double* q = at(z_);  // z is free between iterations
    for (std::size_t c = 0; c < n_; ++c) p[c] = variable_[c] ? h[c] : 0.0;
    multiply(q);
    double* r = at(r_);
    rightHandSide(eq, ibound, h, r);
    double largest = 0;
    for (std::size_t c = 0; c < n_; ++c) {
        r[c] -= q[c];
        largest = std::max(largest, std::fabs(r[c]));
    }
    return largest;
}

GridCgResult GridCg::solve(const Equations& eq, const std::vector<int>& ibound,
                           std::vector<double>& h, const GridCgClosure& closure) {
    GridCgResult result;
    std::fill(diag_.begin(), diag_.end(), 0.0);
    assemble(eq, ibound);
    factor(closure.relax);
    double* r = at(r_);
    double* p = at(p_);
    // q = A p shares z's storage: updateAndMultiply reads z[c] before it writes q[c], and
    // the next substitution overwrites z only after q has been used.
    double* q = at(z_);
    double largestResidual = trueResidual(eq, ibound, h);
    std::fill(p_.begin(), p_.end(), 0.0);
    bool residualClosed = closure.rclose <= 0 || largestResidual <= closure.rclose;
    double rzOld = 0;
    for (int it = 1; it <= closure.maxIterations; ++it) {
        double rz = precondition();
        if (rz == 0.0) {  // exact already
            result.closed = true;
            break;
        }
        double beta = it == 1 ? 0.0 : rz / rzOld;
        double pq = updateAndMultiply(beta);
        if (!(pq > 0) || !std::isfinite(rz)) {
            result.failed = true;
            break;
        }
        double alpha = rz / pq;
        double largestChange = 0;
        largestResidual = 0;
        // p, and so the change, is zero wherever the cell is not a variable-head cell.
        for (std::size_t c = 0; c < n_; ++c) {
            double dh = alpha * p[c];
            h[c] += dh;
            largestChange = std::max(largestChange, std::fabs(dh));
            r[c] -= alpha * q[c];
            largestResidual = std::max(largestResidual, std::fabs(r[c]));
        }
        rzOld = rz;
        result.iterations = it;
        residualClosed = closure.rclose <= 0 || largestResidual <= closure.rclose;
        if (largestChange <= closure.hclose && residualClosed) {
            result.closed = true;
            break;
        }
    }
    for (std::size_t c = 0; c < n_; ++c) {
        if (!std::isfinite(h[c])) result.failed = true;
    }
    if (result.failed) {
        result.closed = false;
        return result;
    }
    // The recursive residual of the last iteration, as PCG2 closes on it (it follows the
    // true residual to round-off over the few dozen iterations of a solve).
    result.residual = largestResidual;
    return result;
}

}  // namespace valto::flow
