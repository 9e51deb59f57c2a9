// Run steps whose modules are not part of the engine yet. Each ends the run with a message that
// names the missing capability; a module that provides a step removes it from this file.
#include "core/folders.h"
#include "core/run_steps.h"
#include "core/session.h"
#include "core/stop.h"
#include "models/model_input.h"

namespace valto {

namespace {
[[noreturn]] void notBuilt(const char* what) {
    throw Stop{kErrorCaption, std::string(what) + " is not available in this version of VALTO.",
               1, Icon::Error};
}
}  // namespace

void runOp2Branch(Session&) { notBuilt("OP2 (genetic algorithm optimization)"); }
void runOp3Branch(Session&) { notBuilt("OP3 (simulated annealing optimization)"); }
void runOp4CycleDriver(Session&) { notBuilt("OP4 (Intelligent Space Tube Optimization)"); }
void runAnalysisStep(Session&, int) { notBuilt("The analysis step"); }
void runAutomatedOperations(Session&) { notBuilt("The automated operations"); }
void runStochasticModel(Session&) { notBuilt("The stochastic model"); }
void runStirCreationStep(Session&) { notBuilt("The STIR file creation step"); }

}  // namespace valto
