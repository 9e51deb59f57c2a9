#pragma once
// Objective functions read from OBJECTIVES.DAT. Objective i = 1..NOBJ, item j, period p.
#include "core/arrays.h"

namespace valto {

// Objective kinds (OBJTEST) derived from the type codes.
enum ObjectiveKind : int {
    kObjNone = 0,
    kObjWeightedRates = 1,     // code 1
    kObjLiftCost = 2,          // code 2
    kObjInstallation = 3,      // code 500
    kObjGoalSumAbs = 5,        // odd 3..99
    kObjGoalSumSqr = 6,        // even 4..98
    kObjGoalMaxAbs = 7,        // odd 101..199
    kObjExtreme = 8,           // 301..399
    kObjConcentrationMax = 9,  // 601
    kObjResidualMass = 10,     // 602
    kObjConcentration = 11,    // 603
    kObjMassRemoval = 12,      // 604
    kObjUserDefined = 13,      // 700
};

struct ObjectivesModel {
    bool read = false;

    int NOBJ = 0;
    Vec<int> OBJTYPE;                 // (i) type code as written
    Vec<int> OBJTEST;                 // (i) ObjectiveKind
    Vec<int> NVAR;                    // (i) items of the code's category (0 when none)
    Vec<double> OBJWT, OBJLO, OBJUP;  // (i) weight and bounds on the weighted value
    Vec<double> OBJMARG;              // (i) the reports' margins (0: no solver provides them)
    int maxGoalItems = 0;             // largest NVAR among the goal objectives (kinds 5..7)

    // Kind 1: weights per item and period. Single wells/diversions never occur (NW = ND = 0),
    // so CP and CD stay empty.
    Mat<double> CP, CD, CWB, CDB;  // CWB (b, p) pumping blocks, CDB (b, p) diversion blocks
    // Kind 2: lift cost. Blocks: location number (b), reference elevation and weight (b, p).
    Vec<int> HDQOBJ, STGQOBJ;
    Mat<double> PGSELEV, CPQ, DGSELEV, CDQ;
    Vec<int> WBHDQOBJ;            // head location of each pumping block
    Mat<double> WBPGSELEV, CWBQ;  // (b, p)
    Vec<int> DBSTGQOBJ;           // stage location of each diversion block
    Mat<double> DBDGSELEV, CDBQ;  // (b, p)
    // Kind 3: installation weights (b, p).
    Mat<double> CIP, CID, CIWB, CIDB;
    // Kinds 5 to 7: goals and deviation weights of the last goal objective read (j, p),
    // sized by maxGoalItems.
    Mat<double> GOAL, PP, PN, PS;
    // Goals copied per category after each goal objective's section (j, p).
    Mat<double> PGOAL, DGOAL, PGRPGOAL, DGRPGOAL, pdggrpGOAL;
    Mat<double> HDGOAL, GRDGOAL, SFLGOAL, STGGOAL;
    Mat<double> DRIGOAL, DRIGRPGOAL, RVIGOAL, RVIGRPGOAL, STIGOAL, STIGRP;
    Mat<double> CMAXGOAL, RESMASGOAL, CONCGOAL, MassRemovalGoal, UserDefinedVariableGoal;
    // Kinds 9 to 13: one weight per item (j).
    Vec<double> CCMAX, CRESMAS, CCRCNT, cMassRemoval, cUserDefinedVariable;

    // Derived at the end of the reading.
    // On unless some objective depends on simulated state variables.
    bool decisionVariablesOnly = true;
    // Off when some objective rules out the soft decision bounds of TS.DAT.
    bool softDecisionBoundsAllowed = true;
};

}  // namespace valto
