#pragma once
// Readers of the problem-definition files. Each reads its working copy in the work folder,
// fills its part of the problem model and stops the operation on bad input.
// readStimuliDat and readMasterDat are declared with the run steps (core/run_steps.h).
namespace valto {

struct Session;

void readConstraintsDat(Session& s);
// Makes sure STIMULI.DAT has been read once in this program run, then only preprocesses
// CONSTRAINTS.DAT.
void prepareConstraintsDat(Session& s);
// Mode 1: rebuild the running extremes from STIR.$$$, then as mode 2; mode 2: the whole file;
// mode 3: only the decision-variable bounds (tables 1 and 2).
void readRhsDat(Session& s, int mode);
void readObjectivesDat(Session& s);
// Takes the group definitions and bounds that STIMULI.DAT defers to CONSTRAINTS.DAT and
// RHS.DAT (OP1 to OP4).
void resolveDeferredStimuli(Session& s);

}  // namespace valto
