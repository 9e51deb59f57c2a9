#pragma once
// A run with its problem model: the run services and what the readers have read. The readers
// fill the problem model; every later step reads it and leaves it as it is.
#include "core/run_services.h"
#include "input/problem.h"

namespace valto {

struct RunContext : RunServices {
    using RunServices::RunServices;
    ProblemModel problem;
    long long simulationsRun = 0;  // counted by the one function that simulates a strategy
};

}  // namespace valto
