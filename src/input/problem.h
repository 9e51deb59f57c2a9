#pragma once
// The management problem as read from the input files: decision variables, control locations,
// constraint bounds, objectives and run options. Later parts of the engine read these fields
// directly.
#include "formats/stir_file.h"
#include "input/constraints.h"
#include "input/master.h"
#include "input/objectives.h"
#include "input/rhs.h"
#include "input/stimuli.h"

namespace valto {

// What the readers need to know about a stochastic run (set by the stochastic model).
struct StochasticLink {
    bool active = false;
    int smiOp = -1;        // the operation SMI.DAT names
    int realizations = 1;  // number of realizations
    int current = 1;       // the realization whose model input is in place
};

struct ProblemModel {
    StimuliModel stimuli;          // STIMULI.DAT and the basic package
    ConstraintsModel constraints;  // CONSTRAINTS.DAT
    RhsModel rhs;                  // RHS.DAT
    ObjectivesModel objectives;    // OBJECTIVES.DAT
    MasterOptions master;          // MASTER.DAT
    StochasticLink stochastic;
    // The operation of the automated step in progress; -1 outside automated operations.
    int automatedStepOp = -1;
};

// The layout of the problem as read from STIMULI.DAT and CONSTRAINTS.DAT.
StirLayout stirLayout(const ProblemModel& problem);

}  // namespace valto
