// Run steps whose modules are not part of the engine yet. Each ends the run with a message that
// names the missing capability; a module that provides a step removes it from this file.
#include "core/stop.h"
#include "engine/run_steps.h"
#include "engine/session.h"

namespace valto {

void runOp4CycleDriver(Session&) { stopNotAvailable("OP4 (Intelligent Space Tube Optimization)"); }

}  // namespace valto
