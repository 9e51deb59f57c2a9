#pragma once
// Readers of the problem-definition files. Each reads its working copy in the work folder,
// fills its part of the problem model and stops the operation on bad input.
namespace valto {

struct RunContext;

void readMasterDat(RunContext& s);
void readConstraintsDat(RunContext& s);
// Mode 1: rebuild the running extremes from STIR.$$$, then as mode 2; mode 2: the whole file;
// mode 3: only the decision-variable bounds (tables 1 and 2).
void readRhsDat(RunContext& s, int mode);
void readObjectivesDat(RunContext& s);
// Takes the group definitions and bounds that STIMULI.DAT defers to CONSTRAINTS.DAT and
// RHS.DAT (OP1 to OP4).
void resolveDeferredStimuli(RunContext& s);

}  // namespace valto
