#pragma once
// Right-hand sides read from RHS.DAT: decision-variable bounds, group bounds and the bounds
// of the state variables at every control location of CONSTRAINTS.DAT.
// Block or location i, group g, stress period p; all 1-based.
#include "core/arrays.h"

namespace valto {

struct RhsModel {
    bool read = false;  // the whole file (mode 1 or 2) has been read

    // Input from TS.DAT: diversion bounds below this rate are meaningless (0 = no check).
    double smallestMeaningfulDiversionRate = 0;
    // Input from TS.DAT: the smallest meaningful pumping-block rate (0 = none).
    double smallestMeaningfulPumpingRate = 0;

    // ---- Table 1: pumping blocks ----
    Mat<double> WBLO, WBUP;        // (b, p)
    Vec<double> LOSUMWB, UPSUMWB;  // (p) total pumping bounds, from table 22
    // ---- Table 2: diversion blocks ----
    Mat<double> DBLO, DBUP;        // (b, p)
    Vec<double> LOSUMDB, UPSUMDB;  // (p)
    // Statistics of the bound ranges (used by tabu search and the GA adjustments).
    double meanWellBlockRange = 0;
    double smallestWellBlockRange = 0;
    double meanDiversionBlockRange = 0;

    // ---- Table 3: groups of pumping blocks ----
    Mat<int> NPMAX;          // (g, p) members that may be active; |NPMAX| is the count
    Mat<int> PGFLAG;         // (g, p) 1 = the group total is constrained
    Mat<double> PGLO, PGUP;  // (g, p)
    // ---- Table 4: groups of diversions ----
    Vec<int> NDMAX;  // (g)
    Mat<int> DGFLAG;
    Mat<double> DGLO, DGUP;
    // ---- Table 5: groups of wells and diversions ----
    Vec<int> NPDMAX;
    Mat<int> PDGFLAG;
    Mat<double> PDGLO, PDGUP;

    // ---- State-variable bounds (i, p): flag 1 = constrained, lower, upper ----
    Mat<int> HDFLAG;  // table 6: heads
    Mat<double> HDLO, HDUP;
    Vec<double> GRDCONST;  // table 7: gradient multiplier per location
    Mat<int> GRDFLAG;
    Mat<double> GRDLO, GRDUP;
    Mat<int> SFLFLAG;  // table 8: stream flows
    Mat<double> SFLLO, SFLUP;
    Mat<int> STGFLAG;  // table 9: stream stages
    Mat<double> STGLO, STGUP;
    Mat<int> DRIFLAG;  // table 10: drain seepage
    Mat<double> DRILO, DRIUP;
    Mat<int> DRIGRPFLAG;  // table 11: drain groups
    Mat<double> DRIGRPLO, DRIGRPUP;
    Mat<int> RVIFLAG;  // table 12: river seepage
    Mat<double> RVILO, RVIUP;
    Mat<int> RVIGRPFLAG;  // table 13: river groups
    Mat<double> RVIGRPLO, RVIGRPUP;
    Mat<int> STIFLAG;  // table 14: stream seepage
    Mat<double> STILO, STIUP;
    Mat<int> STIGRPFLAG;  // table 15: stream groups
    Mat<double> STIGRPLO, STIGRPUP;
    // Tables 16 to 19 give one triple per location, copied to every period.
    Mat<int> CMAXFLAG;  // table 16: maximum concentration zones
    Mat<double> CMAXLO, CMAXUP;
    Mat<int> RESMASFLAG;  // table 17: residual mass zones
    Mat<double> RESMASLO, RESMASUP;
    Mat<int> CONCFLAG;  // table 18: concentrations
    Mat<double> CONCLO, CONCUP;
    Mat<int> MassRemovalFlag;  // table 19: mass removal
    Mat<double> MassRemovalLo, MassRemovalUp;
    // Table 20: user-defined variables, one triple per variable (no period dimension).
    Vec<int> UserDefinedVariableFlag;
    Vec<double> UserDefinedVariableLo, UserDefinedVariableUp;

    // ---- Table 22 ----
    int EIRAT = 0;  // total-pumping option (0 and 999 accepted by later parts)
    double totalPumpingLo = 0, totalPumpingUp = 0;

    // ---- Result arrays, created with the bounds, filled by evaluation and reports ----
    Mat<double> WBOBJ, WBMARG, WBBESTSIM;  // (b, p)
    Mat<double> DBOBJ, DBMARG, DBBESTSIM;  // (b, p)
    Mat<double> PGOBJ, PGMARG;             // (g, p)
};

}  // namespace valto
