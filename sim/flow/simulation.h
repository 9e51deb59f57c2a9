// A whole flow run: read the name file and every package, step through the stress
// periods, solve, and write the listing, the result files and the link file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "linear_solver.h"

namespace valto::flow {

struct RunOptions {
    LinearMethod method = LinearMethod::Automatic;
};

// What a run did, for tests and benchmarks.
struct RunSummary {
    int timeSteps = 0;
    int outerIterations = 0;
    long long innerIterations = 0;
    int factorizations = 0;
    bool allConverged = true;
    double discrepancy = 0;  // percent, cumulative, at the end of the run
    LinearMethod method = LinearMethod::Automatic;
};

// Runs the model whose name file is nameFile, relative to folder (the current folder of
// the run). Input errors go to err and the listing; returns the exit status (0 when the
// run reached its end, converged or not).
int runFlowModel(const std::filesystem::path& folder, const std::string& nameFile, std::FILE* err,
                 const RunOptions& options = {}, RunSummary* summary = nullptr);

}  // namespace valto::flow
