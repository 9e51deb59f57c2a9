// The linear system of one outer iteration. The default is conjugate gradients on the grid
// stencil with a modified incomplete Cholesky preconditioner (grid_cg.h), closed like
// MODFLOW's PCG2; the sparse factorizations of Eigen (and CHOLMOD where the build found it)
// stay available as run options. Their matrix covers every cell with a fixed sparsity
// pattern (inactive and constant-head cells get identity rows), so the ordering and symbolic
// factorization are computed once per run, and the numeric factorization is reused while
// the coefficients stay the same.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow_model.h"

namespace valto::flow {

enum class LinearMethod {
    Automatic,             // see linear_solver.cpp
    GridMicCG,             // stencil conjugate gradients, MIC(0), PCG2 closure
    Direct,                // sparse LDL^T factorization (Eigen)
    SupernodalCholesky,    // CHOLMOD supernodal LL^T, when built with it
    IncompleteCholeskyCG,  // conjugate gradients, Eigen's incomplete Cholesky
    DiagonalCG,            // conjugate gradients, Jacobi preconditioner
};

// The closure of one linear solve: the solver file's HCLOSE, RCLOSE and inner iteration
// limit (0: the method's default) and the PCG relaxation of the MIC preconditioner.
struct LinearClosure {
    double hclose = 1e-4;
    double rclose = 0;
    int maxInner = 0;
    double relax = 1.0;
};

struct LinearResult {
    bool solved = false;  // false: the iteration limit came first, or the method failed
    bool failed = false;  // the matrix could not be factored or the result is not finite
    int iterations = 0;   // inner iterations (1 for a direct solve)
    double residual = 0;  // largest equation residual at the new heads (L3/T)
    bool refactored = false;
};

class LinearSolver {
  public:
    LinearSolver(const Grid& grid, LinearMethod method, const LinearClosure& closure);
    ~LinearSolver();
    LinearSolver(const LinearSolver&) = delete;
    LinearSolver& operator=(const LinearSolver&) = delete;

    // Solves for the heads of the variable-head cells; h holds the current heads on entry
    // (the starting guess and the fixed heads) and the new heads on return.
    LinearResult solve(const Equations& eq, const std::vector<int>& ibound, std::vector<double>& h);
    LinearMethod method() const { return method_; }

  private:
    struct Factored;
    struct Stencil;
    std::unique_ptr<Factored> factored_;
    std::unique_ptr<Stencil> stencil_;
    LinearMethod method_;
};

const char* methodName(LinearMethod m);
// The method of a run option word (automatic, mic-cg, ldlt, cholmod, iccg, diagcg).
std::optional<LinearMethod> methodFromWord(const std::string& word);
// Whether this build can run the method.
bool methodAvailable(LinearMethod m);

}  // namespace valto::flow
