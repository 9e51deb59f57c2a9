#pragma once
// The optimum of a management problem whose heads respond linearly to the pumping rates
// (confined layers, constant transmissivity, steady state), found as a linear programme:
// head at control location k = h0_k + sum_j a_kj q_j, with h0 the heads with every block off
// and a_kj from one simulation per block. The flow simulator is run directly on a copy of the
// model files, not through the engine, so that the optimum does not depend on the engine's own
// model-input writers and archive reads; only the problem files are read with the engine's
// readers. Used by the tests that check what the optimizers find.
#include <filesystem>
#include <string>
#include <vector>

namespace valto::test {

struct ModelCell {
    int layer = 0, row = 0, column = 0;
};

// The problem as the linear programme needs it: one stress period, pumping blocks only, one
// objective of weighted rates, head bounds.
struct LinearProblem {
    std::vector<std::string> nameFileLines;  // name-file lines but the listing and well package
    int wellUnit = 0;                        // unit of the well package
    std::vector<std::vector<ModelCell>> blockCells;  // per block its cells ...
    std::vector<std::vector<double>> blockShares;    // ... and the share of the rate each pumps
    std::vector<double> rateLower, rateUpper;        // per block
    std::vector<double> weight;                      // per block: objective = sum weight x rate
    std::vector<ModelCell> heads;                    // head control locations
    std::vector<bool> headConstrained;
    std::vector<double> headLower, headUpper;
};

// Reads STIMULI.DAT, CONSTRAINTS.DAT, RHS.DAT and OBJECTIVES.DAT of dataFolder with the engine's
// readers (in a work folder below scratch). Throws std::runtime_error when the problem is not of
// the linear kind above (several periods, diversion blocks, other objectives, a user well list).
LinearProblem readLinearProblem(const std::filesystem::path& dataFolder,
                                const std::filesystem::path& programFolder,
                                const std::filesystem::path& scratch);

// Heads at the control locations for the block rates, from one run of the flow simulator
// `modflw96` in a fresh folder below scratch. Throws when the run fails or does not converge.
std::vector<double> simulateHeads(const LinearProblem& problem,
                                  const std::filesystem::path& programFolder,
                                  const std::filesystem::path& scratch,
                                  const std::vector<double>& rates);

struct ResponseModel {
    std::vector<double> h0;              // per head location, every block off
    std::vector<std::vector<double>> a;  // a[k][j]: head change at k per unit rate of block j
    double unitRate = 0;                 // the rate each block was run with
    int simulations = 0;
    // h0 + a q
    std::vector<double> heads(const std::vector<double>& rates) const;
};

// One simulation with every block off and one per block at half its largest magnitude bound.
ResponseModel responseModel(const LinearProblem& problem,
                            const std::filesystem::path& programFolder,
                            const std::filesystem::path& scratch);

struct LpOptimum {
    bool optimal = false;
    std::string status;         // GLPK's status in words
    double objective = 0;       // sum of weight x rate
    std::vector<double> rates;  // per block
    std::vector<double> heads;  // predicted by the response model
};

// Minimizes sum weight x rate subject to the rate bounds and, at every constrained head
// location, lower <= h0 + a q <= upper (GLPK simplex).
LpOptimum solveLp(const LinearProblem& problem, const ResponseModel& response);

// All of the above for one data folder, working in a temporary folder that is removed again.
LpOptimum linearOptimum(const std::filesystem::path& dataFolder,
                        const std::filesystem::path& programFolder);

}  // namespace valto::test
