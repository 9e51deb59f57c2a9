#pragma once
// Everything that lives between operations: the run services (folders, configuration record,
// run log, random generator, front end, flags) and the problem model. Every operation receives
// the Session by reference; there are no mutable globals. The layers below the engine take the
// part they need (RunServices or RunContext); what belongs to one simulation lives in its
// SimulationContext.
#include "heuristics/op2.h"
#include "input/run_context.h"
#include "stochastic/analysis_step.h"

namespace valto {

// The optimizers' session state with the engine's steps they call.
inline HeuristicsSession engineHeuristics() {
    HeuristicsSession h;
    h.analyzeBest = analyzeRunOptimum;
    return h;
}

struct Session : RunContext {
    using RunContext::RunContext;
    // What the optimizers keep for the whole program session.
    HeuristicsSession heuristics = engineHeuristics();
};

}  // namespace valto
