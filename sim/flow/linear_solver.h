// The linear system of one outer iteration, solved with Eigen. The matrix covers every
// cell with a fixed sparsity pattern (inactive and constant-head cells get identity
// rows), so its ordering and symbolic factorization are computed once per run, and the
// numeric factorization or preconditioner is reused while the coefficients stay the same.
#pragma once

#include <memory>
#include <vector>

#include "flow_model.h"

namespace valto::flow {

enum class LinearMethod {
    Automatic,             // by model size (see linear_solver.cpp)
    Direct,                // sparse LDL^T factorization
    IncompleteCholeskyCG,  // conjugate gradients, incomplete Cholesky preconditioner
    DiagonalCG,            // conjugate gradients, Jacobi preconditioner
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
    LinearSolver(const Grid& grid, LinearMethod method, int maxInner);
    ~LinearSolver();
    LinearSolver(const LinearSolver&) = delete;
    LinearSolver& operator=(const LinearSolver&) = delete;

    // Solves for the heads of the variable-head cells; h holds the current heads on entry
    // (the starting guess and the fixed heads) and the new heads on return.
    LinearResult solve(const Equations& eq, const std::vector<int>& ibound, std::vector<double>& h);
    LinearMethod method() const { return method_; }

  private:
    // Checks the result, takes its residual and copies the heads of variable-head cells.
    LinearResult finish(LinearResult result);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    LinearMethod method_;
};

const char* methodName(LinearMethod m);

}  // namespace valto::flow
