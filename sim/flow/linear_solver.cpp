#include "linear_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#include <cmath>

namespace valto::flow {

namespace {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using Vector = Eigen::VectorXd;

// Models up to this many cells are solved directly; larger ones by conjugate gradients.
// Measured in bench/flow: the factorization beat incomplete-Cholesky CG on the 10 000 and
// 90 000 cell steady models (and CG limited to the usual ITER1 of 30 did not close on the
// larger one); CG only pays where memory for the factor becomes the limit.
constexpr std::size_t directLimit = 200000;

using Factorization = Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower>;

// Preconditions conjugate gradients with an earlier factorization: for a matrix that
// changed a little (the next outer iteration, the next time step) a few iterations
// replace a new factorization.
class FactorPreconditioner {
  public:
    using StorageIndex = int;
    enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic };
    FactorPreconditioner() = default;
    void use(const Factorization* factor) { factor_ = factor; }
    template <typename M>
    FactorPreconditioner& analyzePattern(const M&) {
        return *this;
    }
    template <typename M>
    FactorPreconditioner& factorize(const M&) {
        return *this;
    }
    template <typename M>
    FactorPreconditioner& compute(const M&) {
        return *this;
    }
    template <typename Rhs>
    Vector solve(const Rhs& b) const {
        return factor_->solve(b);
    }
    Eigen::ComputationInfo info() const { return Eigen::Success; }

  private:
    const Factorization* factor_ = nullptr;
};

// Iterations allowed before a changed matrix is factorized anew.
constexpr int reuseIterations = 25;

}  // namespace

const char* methodName(LinearMethod m) {
    switch (m) {
        case LinearMethod::Automatic:
            return "automatic";
        case LinearMethod::Direct:
            return "direct LDL^T";
        case LinearMethod::IncompleteCholeskyCG:
            return "conjugate gradients with incomplete Cholesky";
        case LinearMethod::DiagonalCG:
            return "conjugate gradients with diagonal scaling";
    }
    return "";
}

struct LinearSolver::Impl {
    const Grid& grid;
    int maxInner;
    SparseMatrix a;                             // lower triangle
    std::vector<int> diag, right, front, down;  // positions in a's value array, -1 none
    std::vector<double> lastValues;
    bool factored = false;
    Factorization direct;
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower, FactorPreconditioner> reuse;
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower,
                             Eigen::IncompleteCholesky<double, Eigen::Lower>>
        iccg;
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower, Eigen::DiagonalPreconditioner<double>> dcg;
    Vector b, x;
    const std::vector<int>* ibound = nullptr;  // of the current solve
    std::vector<double>* heads = nullptr;

    Impl(const Grid& g, int inner) : grid(g), maxInner(inner) {
        std::size_t n = g.cells();
        std::size_t lc = g.layerCells();
        std::vector<Eigen::Triplet<double>> t;
        t.reserve(4 * n);
        for (int k = 0; k < g.nlay; ++k) {
            for (int i = 0; i < g.nrow; ++i) {
                for (int j = 0; j < g.ncol; ++j) {
                    int c = static_cast<int>(g.index(k, i, j));
                    t.emplace_back(c, c, 1.0);
                    if (j < g.ncol - 1) t.emplace_back(c + 1, c, 0.0);
                    if (i < g.nrow - 1) t.emplace_back(c + g.ncol, c, 0.0);
                    if (k < g.nlay - 1) t.emplace_back(c + static_cast<int>(lc), c, 0.0);
                }
            }
        }
        a.resize(static_cast<int>(n), static_cast<int>(n));
        a.setFromTriplets(t.begin(), t.end());
        a.makeCompressed();
        diag.assign(n, -1);
        right.assign(n, -1);
        front.assign(n, -1);
        down.assign(n, -1);
        for (int c = 0; c < static_cast<int>(n); ++c) {
            for (int p = a.outerIndexPtr()[c]; p < a.outerIndexPtr()[c + 1]; ++p) {
                int r = a.innerIndexPtr()[p];
                if (r == c)
                    diag[c] = p;
                else if (r == c + 1 && c % g.ncol != g.ncol - 1)
                    right[c] = p;
                else if (r == c + g.ncol && (c / g.ncol) % g.nrow != g.nrow - 1)
                    front[c] = p;
                else if (r == c + static_cast<int>(lc))
                    down[c] = p;
            }
        }
        b.resize(static_cast<int>(n));
        x.resize(static_cast<int>(n));
    }
};

LinearSolver::LinearSolver(const Grid& grid, LinearMethod method, int maxInner)
    : impl_(std::make_unique<Impl>(grid, maxInner)), method_(method) {
    if (method_ == LinearMethod::Automatic) {
        method_ =
            grid.cells() <= directLimit ? LinearMethod::Direct : LinearMethod::IncompleteCholeskyCG;
    }
}

LinearSolver::~LinearSolver() = default;

LinearResult LinearSolver::solve(const Equations& eq, const std::vector<int>& ibound,
                                 std::vector<double>& h) {
    Impl& s = *impl_;
    s.ibound = &ibound;
    s.heads = &h;
    const Grid& g = s.grid;
    std::size_t n = g.cells();
    std::size_t lc = g.layerCells();
    double* v = s.a.valuePtr();
    std::fill(v, v + s.a.nonZeros(), 0.0);
    // Negated MODFLOW equations: (sum C - HCOF) h_n - sum C h_m = -RHS, symmetric positive.
    auto link = [&](std::size_t c, std::size_t m, double cond, int pos) {
        if (cond == 0.0) return;
        bool cActive = ibound[c] > 0, mActive = ibound[m] > 0;
        if (cActive) {
            v[s.diag[c]] += cond;
            if (ibound[m] < 0) s.b[c] += cond * h[m];
        }
        if (mActive) {
            v[s.diag[m]] += cond;
            if (ibound[c] < 0) s.b[m] += cond * h[c];
        }
        if (cActive && mActive) v[pos] = -cond;
    };
    for (std::size_t c = 0; c < n; ++c) s.b[c] = ibound[c] > 0 ? -eq.rhs[c] : h[c];
    for (std::size_t c = 0; c < n; ++c) {
        if (ibound[c] == 0) continue;
        if (s.right[c] >= 0 && ibound[c + 1] != 0) link(c, c + 1, eq.cr[c], s.right[c]);
        if (s.front[c] >= 0 && ibound[c + g.ncol] != 0) link(c, c + g.ncol, eq.cc[c], s.front[c]);
        if (s.down[c] >= 0 && ibound[c + lc] != 0) link(c, c + lc, eq.cv[c], s.down[c]);
    }
    for (std::size_t c = 0; c < n; ++c) {
        if (ibound[c] > 0) {
            v[s.diag[c]] -= eq.hcof[c];
            if (!(v[s.diag[c]] > 0)) {  // no link and no head-dependent term: hold the head
                v[s.diag[c]] = 1.0;
                s.b[c] = h[c];
            }
        } else {
            v[s.diag[c]] = 1.0;
        }
    }
    LinearResult result;
    bool changed = !s.factored || s.lastValues.size() != static_cast<std::size_t>(s.a.nonZeros()) ||
                   !std::equal(s.lastValues.begin(), s.lastValues.end(), v);
    if (changed && method_ == LinearMethod::Direct && s.factored) {
        // Try the last factorization as a preconditioner before factorizing again.
        s.reuse.preconditioner().use(&s.direct);
        s.reuse.compute(s.a);
        s.reuse.setMaxIterations(reuseIterations);
        s.reuse.setTolerance(1e-13);
        for (std::size_t c = 0; c < n; ++c) s.x[c] = h[c];
        s.x = s.reuse.solveWithGuess(s.b, s.x);
        if (s.reuse.info() == Eigen::Success) {
            result.solved = true;
            result.iterations = static_cast<int>(s.reuse.iterations());
            return finish(result);
        }
    }
    if (changed) {
        s.lastValues.assign(v, v + s.a.nonZeros());
        result.refactored = true;
        bool first = !s.factored;
        switch (method_) {
            case LinearMethod::Direct:
                if (first) s.direct.analyzePattern(s.a);
                s.direct.factorize(s.a);
                s.factored = s.direct.info() == Eigen::Success;
                break;
            case LinearMethod::IncompleteCholeskyCG:
                if (first) s.iccg.analyzePattern(s.a);
                s.iccg.factorize(s.a);
                s.factored = s.iccg.info() == Eigen::Success;
                break;
            default:
                if (first) s.dcg.analyzePattern(s.a);
                s.dcg.factorize(s.a);
                s.factored = s.dcg.info() == Eigen::Success;
                break;
        }
        if (!s.factored) {
            result.failed = true;
            return result;
        }
    }
    for (std::size_t c = 0; c < n; ++c) s.x[c] = h[c];
    int inner = s.maxInner > 0
                    ? s.maxInner
                    : std::max(500, static_cast<int>(std::sqrt(static_cast<double>(n))) * 20);
    constexpr double tolerance = 1e-13;
    auto iterate = [&](auto& cg) {
        cg.setMaxIterations(inner);
        cg.setTolerance(tolerance);
        s.x = cg.solveWithGuess(s.b, s.x);
        result.solved = cg.info() == Eigen::Success;
        result.iterations = static_cast<int>(cg.iterations());
    };
    if (method_ == LinearMethod::Direct) {
        s.x = s.direct.solve(s.b);
        result.solved = s.direct.info() == Eigen::Success;
        result.iterations = 1;
    } else if (method_ == LinearMethod::IncompleteCholeskyCG) {
        iterate(s.iccg);
    } else {
        iterate(s.dcg);
    }
    return finish(result);
}

LinearResult LinearSolver::finish(LinearResult result) {
    Impl& s = *impl_;
    std::size_t n = s.grid.cells();
    const std::vector<int>& ibound = *s.ibound;
    std::vector<double>& h = *s.heads;
    bool finite = true;
    for (std::size_t c = 0; c < n; ++c) finite = finite && std::isfinite(s.x[c]);
    if (!finite) {
        result.solved = false;
        result.failed = true;
        return result;
    }
    // Residual of the full (lower-stored, symmetric) system in flow units.
    Vector r = s.b - s.a.selfadjointView<Eigen::Lower>() * s.x;
    result.residual = r.lpNorm<Eigen::Infinity>();
    for (std::size_t c = 0; c < n; ++c) {
        if (ibound[c] > 0) h[c] = s.x[c];
    }
    return result;
}

}  // namespace valto::flow
