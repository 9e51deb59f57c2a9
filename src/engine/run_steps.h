#pragma once
// Steps of a run that the run driver and the entry points call in their fixed order.
#include <functional>

namespace valto {

struct Session;
struct SmiSettings;

// Work-folder housekeeping.
void housekeepingStart(Session& s);
void housekeepingEnd(Session& s);
// Frees the working arrays a run allocated (and, for OP0, the end-of-run housekeeping).
void releaseRunArrays(Session& s);

// The drivers that the other entry points hand over to; those whose modules are not part of the
// engine yet end the run with a message naming the missing capability.
void runOp4CycleDriver(Session& s);
// OP4 over the realizations of SMI.DAT (the stochastic model); `started` runs once the run's
// log is open.
void runStochasticOp4(Session& s, const SmiSettings& smi, const std::function<void()>& started);
void runAnalysisStep(Session& s, int argument);
void runAutomatedOperations(Session& s);
void runStochasticModel(Session& s);
void runStirCreationStep(Session& s);

}  // namespace valto
