#pragma once
// Steps of a run that belong to other modules of the engine. The run driver calls them in its
// fixed order; each module defines its own.
namespace valto {

struct Session;

// Work-folder housekeeping.
void housekeepingStart(Session& s);
void housekeepingEnd(Session& s);

// Readers of the input files (working copies already written).
void readMasterDat(Session& s);
void readStimuliDat(Session& s);

// The operation branches of the run driver.
void runOp0Branch(Session& s);
void runOp1Branch(Session& s);
void runOp2Branch(Session& s);
void runOp3Branch(Session& s);

// The drivers that the other entry points hand over to.
void runOp4CycleDriver(Session& s);
void runAnalysisStep(Session& s, int argument);
void runAutomatedOperations(Session& s);
void runStochasticModel(Session& s);
void runStirCreationStep(Session& s);

// Frees the working arrays a run allocated.
void releaseRunArrays(Session& s);

}  // namespace valto
