/*
 * Solves the heads of one outer iteration by one of two paths, chosen once in the LinearSolver
 * constructor: the grid stencil conjugate gradients (GridCg), or an Eigen sparse matrix in
 * Factored. Factored builds a fixed lower-triangle pattern over every cell at construction and
 * records where each cell's diagonal and right, front and lower couplings sit in the value array.
 * Each solve overwrites those values and the right-hand side, then does one of three things: tries
 * the previous direct factorization as a CG preconditioner, factorizes anew, or runs CG. finish
 * then rejects non-finite results and copies back the variable-head heads only.
 */
#include "linear_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#ifdef VALTO_HAVE_CHOLMOD
#include <Eigen/CholmodSupport>
#endif
#include <cmath>

#include "grid_cg.h"

namespace valto::flow {

namespace {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
using Vector = Eigen::VectorXd;

// Preconditions conjugate gradients with an earlier factorization: for a matrix that
// changed a little (the next outer iteration, the next time step) a few iterations
// replace a new factorization.
class FactorPreconditioner {
  public:
    using StorageIndex = int;
    // Eigen's ConjugateGradient uses its preconditioner through these members and analyzePattern,
    // factorize, compute, solve and info; this class supplies them around a factorization it does
    // not own.
    enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic };
    using Apply = Vector (*)(const void*, const Vector&);
    FactorPreconditioner() = default;
    template <typename F>
    void use(const F* factor) {
        factor_ = factor;
        apply_ = [](const void* f, const Vector& b) -> Vector {
            return static_cast<const F*>(f)->solve(b);
        };
    }
    // The three setup calls do nothing, so reuse.compute(a) only hands the matrix to CG and never
    // refactors; the factor set by use() stands in for the new matrix.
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
        return apply_(factor_, b);
    }
    Eigen::ComputationInfo info() const { return Eigen::Success; }

  private:
    const void* factor_ = nullptr;
    Apply apply_ = nullptr;
};

// Iterations allowed before a changed matrix is factorized anew.
constexpr int reuseIterations = 25;
// Relative tolerance of the Eigen iterative methods.
constexpr double eigenTolerance = 1e-13;

}  // namespace

const char* methodName(LinearMethod m) {
    switch (m) {
        case LinearMethod::Automatic:
            return "automatic";
        case LinearMethod::GridMicCG:
            return "conjugate gradients with modified incomplete Cholesky (MIC)";
        case LinearMethod::Direct:
            return "direct LDL^T";
        case LinearMethod::SupernodalCholesky:
            return "direct supernodal Cholesky (CHOLMOD)";
        case LinearMethod::IncompleteCholeskyCG:
            return "conjugate gradients with incomplete Cholesky";
        case LinearMethod::DiagonalCG:
            return "conjugate gradients with diagonal scaling";
    }
    return "";
}

// Exact, case-sensitive comparison against the six words; anything else gives nullopt.
std::optional<LinearMethod> methodFromWord(const std::string& word) {
    static const std::pair<const char*, LinearMethod> words[] = {
        {"automatic", LinearMethod::Automatic},
        {"mic-cg", LinearMethod::GridMicCG},
        {"ldlt", LinearMethod::Direct},
        {"cholmod", LinearMethod::SupernodalCholesky},
        {"iccg", LinearMethod::IncompleteCholeskyCG},
        {"diagcg", LinearMethod::DiagonalCG}};
    for (const auto& [w, m] : words) {
        if (word == w) return m;
    }
    return std::nullopt;
}

bool methodAvailable(LinearMethod m) {
#ifdef VALTO_HAVE_CHOLMOD
    constexpr bool cholmod = true;
#else
    constexpr bool cholmod = false;
#endif
    // Only the CHOLMOD method depends on the build.
    return cholmod || m != LinearMethod::SupernodalCholesky;
}

struct LinearSolver::Stencil {
    GridCg cg;
    GridCgClosure closure;
};

// The Eigen methods on an assembled sparse matrix.
struct LinearSolver::Factored {
    const Grid& grid;
    LinearMethod method;
    int maxInner;
    SparseMatrix a;                             // lower triangle
    std::vector<int> diag, right, front, down;  // positions in a's value array, -1 none
    // Copy of a's values when it was last factorized; solve compares the newly assembled values
    // with it to detect a changed matrix.
    std::vector<double> lastValues;
    bool factored = false;
    Eigen::SimplicialLDLT<SparseMatrix, Eigen::Lower> ldlt;
#ifdef VALTO_HAVE_CHOLMOD
    Eigen::CholmodSupernodalLLT<SparseMatrix, Eigen::Lower> cholmod;
#endif
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower, FactorPreconditioner> reuse;
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower,
                             Eigen::IncompleteCholesky<double, Eigen::Lower>>
        iccg;
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower, Eigen::DiagonalPreconditioner<double>> dcg;
    Vector b, x;

    Factored(const Grid& g, LinearMethod m, int inner);
    void assemble(const Equations& eq, const std::vector<int>& ibound,
                  const std::vector<double>& h);
    bool factorize(bool first);
    LinearResult solve(const Equations& eq, const std::vector<int>& ibound, std::vector<double>& h);
    LinearResult finish(LinearResult result, const std::vector<int>& ibound,
                        std::vector<double>& h);
    bool direct() const {
        return method == LinearMethod::Direct || method == LinearMethod::SupernodalCholesky;
    }
};

// Column c holds the diagonal and the rows c+1, c+ncol and c+layerCells below it, so the whole
// pattern is the lower triangle. The zero-valued entries keep every link in the pattern, so the
// pattern never changes and the symbolic analysis is done once.
LinearSolver::Factored::Factored(const Grid& g, LinearMethod m, int inner)
    : grid(g), method(m), maxInner(inner) {
    std::size_t n = g.cells();
    std::size_t lc = g.layerCells();
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(4 * n);
    for (int k = 0; k < g.nlay; ++k) {
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j) {
                int c = static_cast<int>(g.index(k, i, j));
                t.emplace_back(c, c, 1.0);
                // The border tests keep the last column from linking to the next row's first cell,
                // the last row to the next layer's first row, and the lowest layer to anything.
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
    // The border tests are repeated here because offsets can coincide. With ncol = 1, row c+1
    // equals c+ncol; the right test c % 1 != 0 fails, so the entry is filed as front. With nrow =
    // 1, c+ncol equals c+lc, and it is filed as down.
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

void LinearSolver::Factored::assemble(const Equations& eq, const std::vector<int>& ibound,
                                      const std::vector<double>& h) {
    std::size_t n = grid.cells();
    std::size_t lc = grid.layerCells();
    double* v = a.valuePtr();
    // Zeroing the values instead of rebuilding the matrix keeps the pattern and the stored
    // positions valid.
    std::fill(v, v + a.nonZeros(), 0.0);
    // Negated MODFLOW equations: (sum C - HCOF) h_n - sum C h_m = -RHS, symmetric positive.
    auto link = [&](std::size_t c, std::size_t m, double cond, int pos) {
        if (cond == 0.0) return;
        bool cActive = ibound[c] > 0, mActive = ibound[m] > 0;
        if (cActive) {
            v[diag[c]] += cond;
            if (ibound[m] < 0) b[c] += cond * h[m];
        }
        if (mActive) {
            v[diag[m]] += cond;
            if (ibound[c] < 0) b[m] += cond * h[c];
        }
        if (cActive && mActive) v[pos] = -cond;
    };
    // This must run before the link loop, because link adds to b. Variable-head rows take -RHS;
    // fixed and inactive rows take their own head, so their identity rows return h unchanged.
    for (std::size_t c = 0; c < n; ++c) b[c] = ibound[c] > 0 ? -eq.rhs[c] : h[c];
    for (std::size_t c = 0; c < n; ++c) {
        // Links to or from inactive cells are skipped entirely; the position tests reject
        // neighbours across the grid border.
        if (ibound[c] == 0) continue;
        if (right[c] >= 0 && ibound[c + 1] != 0) link(c, c + 1, eq.cr[c], right[c]);
        if (front[c] >= 0 && ibound[c + grid.ncol] != 0) link(c, c + grid.ncol, eq.cc[c], front[c]);
        if (down[c] >= 0 && ibound[c + lc] != 0) link(c, c + lc, eq.cv[c], down[c]);
    }
    for (std::size_t c = 0; c < n; ++c) {
        if (ibound[c] > 0) {
            v[diag[c]] -= eq.hcof[c];
            // The negated test also catches NaN. For example, a cell with no links and HCOF 0 has
            // diagonal 0 and is turned into an identity row that keeps its current head.
            if (!(v[diag[c]] > 0)) {  // no link and no head-dependent term: hold the head
                v[diag[c]] = 1.0;
                b[c] = h[c];
            }
        } else {
            v[diag[c]] = 1.0;
        }
    }
}

// analyzePattern runs only when first is true; factorize then computes the numeric factor, or the
// preconditioner for the CG methods. The constructor sends Automatic, GridMicCG and unavailable
// methods to the stencil path, so the default case only meets DiagonalCG.
bool LinearSolver::Factored::factorize(bool first) {
    auto run = [&](auto& f) {
        if (first) f.analyzePattern(a);
        f.factorize(a);
        return f.info() == Eigen::Success;
    };
    switch (method) {
        case LinearMethod::Direct:
            return run(ldlt);
#ifdef VALTO_HAVE_CHOLMOD
        case LinearMethod::SupernodalCholesky:
            return run(cholmod);
#endif
        case LinearMethod::IncompleteCholeskyCG:
            return run(iccg);
        default:
            return run(dcg);
    }
}

LinearResult LinearSolver::Factored::solve(const Equations& eq, const std::vector<int>& ibound,
                                           std::vector<double>& h) {
    std::size_t n = grid.cells();
    assemble(eq, ibound, h);
    const double* v = a.valuePtr();
    LinearResult result;
    // A change means no factor yet, or any assembled value differs exactly. Only the matrix is
    // compared; a new right-hand side alone never forces a refactorization.
    bool changed = !factored || lastValues.size() != static_cast<std::size_t>(a.nonZeros()) ||
                   !std::equal(lastValues.begin(), lastValues.end(), v);
    // lastValues is not updated when this succeeds, so later calls still compare against the
    // matrix that was actually factored. They keep trying the old factor until 25 iterations no
    // longer reach the tolerance.
    if (changed && direct() && factored) {
        // Try the last factorization as a preconditioner before factorizing again.
        if (method == LinearMethod::Direct) reuse.preconditioner().use(&ldlt);
#ifdef VALTO_HAVE_CHOLMOD
        if (method == LinearMethod::SupernodalCholesky) reuse.preconditioner().use(&cholmod);
#endif
        reuse.compute(a);
        reuse.setMaxIterations(reuseIterations);
        reuse.setTolerance(eigenTolerance);
        for (std::size_t c = 0; c < n; ++c) x[c] = h[c];
        x = reuse.solveWithGuess(b, x);
        if (reuse.info() == Eigen::Success) {
            result.solved = true;
            result.iterations = static_cast<int>(reuse.iterations());
            return finish(result, ibound, h);
        }
    }
    if (changed) {
        lastValues.assign(v, v + a.nonZeros());
        result.refactored = true;
        // factored becomes false on failure, so the next call runs the symbolic analysis again.
        factored = factorize(!factored);
        if (!factored) {
            result.failed = true;
            return result;
        }
    }
    for (std::size_t c = 0; c < n; ++c) x[c] = h[c];
    // The default limit is 20·floor(sqrt n) with a floor of 500. For example, n = 10000 gives 2000
    // and n = 400 gives 500. The constructor uses the same formula for the stencil path.
    int inner = maxInner > 0
                    ? maxInner
                    : std::max(500, static_cast<int>(std::sqrt(static_cast<double>(n))) * 20);
    auto iterate = [&](auto& cg) {
        cg.setMaxIterations(inner);
        cg.setTolerance(eigenTolerance);
        x = cg.solveWithGuess(b, x);
        // Reaching the iteration limit reports NoConvergence, so solved is false, but x is still
        // passed through finish.
        result.solved = cg.info() == Eigen::Success;
        result.iterations = static_cast<int>(cg.iterations());
    };
    auto once = [&](auto& f) {
        x = f.solve(b);
        result.solved = f.info() == Eigen::Success;
        result.iterations = 1;
    };
    switch (method) {
        case LinearMethod::Direct:
            once(ldlt);
            break;
#ifdef VALTO_HAVE_CHOLMOD
        case LinearMethod::SupernodalCholesky:
            once(cholmod);
            break;
#endif
        case LinearMethod::IncompleteCholeskyCG:
            iterate(iccg);
            break;
        default:
            iterate(dcg);
            break;
    }
    return finish(result, ibound, h);
}

LinearResult LinearSolver::Factored::finish(LinearResult result, const std::vector<int>& ibound,
                                            std::vector<double>& h) {
    std::size_t n = grid.cells();
    bool finite = true;
    // Any NaN or infinity fails the whole solve and leaves h untouched.
    for (std::size_t c = 0; c < n; ++c) finite = finite && std::isfinite(x[c]);
    if (!finite) {
        result.solved = false;
        result.failed = true;
        return result;
    }
    // Residual of the full (lower-stored, symmetric) system in flow units.
    Vector r = b - a.selfadjointView<Eigen::Lower>() * x;
    // Identity rows count too. They contribute b − x, which is zero when the solve returns their
    // held heads.
    result.residual = r.lpNorm<Eigen::Infinity>();
    for (std::size_t c = 0; c < n; ++c) {
        // Only variable-head cells take the solution; fixed and inactive heads keep their values.
        if (ibound[c] > 0) h[c] = x[c];
    }
    return result;
}

LinearSolver::LinearSolver(const Grid& grid, LinearMethod method, const LinearClosure& closure)
    : method_(method) {
    // The stencil CG beat the factorizations at every size measured (bench/flow): see the
    // flow section of sim/README.md.
    if (method_ == LinearMethod::Automatic || !methodAvailable(method_))
        method_ = LinearMethod::GridMicCG;
    if (method_ == LinearMethod::GridMicCG) {
        GridCgClosure c;
        c.hclose = closure.hclose;
        c.rclose = closure.rclose;
        c.relax = closure.relax;
        std::size_t n = grid.cells();
        c.maxIterations =
            closure.maxInner > 0
                ? closure.maxInner
                : std::max(500, static_cast<int>(std::sqrt(static_cast<double>(n))) * 20);
        // GridCg keeps a reference to grid, as Factored does, so the grid must outlive this
        // solver.
        stencil_ = std::make_unique<Stencil>(Stencil{GridCg(grid), c});
    } else {
        factored_ = std::make_unique<Factored>(grid, method_, closure.maxInner);
    }
}

LinearSolver::~LinearSolver() = default;

LinearResult LinearSolver::solve(const Equations& eq, const std::vector<int>& ibound,
                                 std::vector<double>& h) {
    if (factored_) return factored_->solve(eq, ibound, h);
    GridCgResult r = stencil_->cg.solve(eq, ibound, h, stencil_->closure);
    LinearResult result;
    result.solved = r.closed;
    result.failed = r.failed;
    result.iterations = r.iterations;
    result.residual = r.residual;
    // Set on every stencil solve.
    result.refactored = true;
    return result;
}

}  // namespace valto::flow
