#pragma once
// Control locations of the state variables, groups and STIR options read from
// CONSTRAINTS.DAT. Location i = 1..count, stress period p = 1..NPER.
#include <string>

#include "core/arrays.h"

namespace valto {

inline constexpr int kMaxUserDefinedVariables = 20;

struct ConstraintsModel {
    bool read = false;

    // ---- Data table 0: STIR options ----
    int FLAG1 = 0;  // k > 0: rows also go to "STIR_temp%d.$$$" with k
    int flag1FirstSimulation = 0, flag1LastSimulation = 0;
    int FLAG2 = 0;  // 1: combine the files STIR_temp<first>..<last>
    int flag2First = 0, flag2Last = 0;

    // ---- Data table 1: counts (negative counts are kept as 0) ----
    int NGROUPS = 0;               // groups of pumping blocks (table 2)
    int NDGROUPS = 0;              // groups of diversions (table 3)
    int NPDGROUPS = 0;             // groups of wells and diversions (table 4)
    int NHD = 0;                   // head control locations (table 5)
    int NGRD = 0;                  // head gradient locations (table 6)
    int NSFL = 0;                  // stream flow locations (table 7)
    int NSTG = 0;                  // stream stage locations (table 8)
    int NDRI = 0;                  // drain seepage locations (table 9)
    int NDRIGROUPS = 0;            // drain seepage groups (table 10)
    int NRVI = 0;                  // river seepage locations (table 11)
    int NRVIGROUPS = 0;            // river seepage groups (table 12)
    int NSTI = 0;                  // stream seepage reaches (table 13)
    int NSTIGROUPS = 0;            // stream seepage groups (table 14)
    int NCMAX = 0;                 // maximum concentration zones (table 15)
    int NRESMAS = 0;               // residual contaminant mass zones (table 16)
    int NCR = 0;                   // concentration locations (table 17)
    int NMassRemoval = 0;          // mass removal locations (table 18)
    int NUserDefinedVariable = 0;  // user-defined variables (table 19), at most 20

    // ---- Table 2: groups of pumping blocks (g, m) ----
    Vec<int> NPINPGRP;  // member count ("PRE-OPT NPINPGRP"); -1 in the file expands to NWB
    Mat<int> PINPGRP;   // members, -k for pumping block k ("PRE-OPT PINPGRP")
    // ---- Table 3: groups of (single) diversions ----
    Vec<int> NDINDGRP;
    Mat<int> DINDGRP;
    // ---- Table 4: groups of wells and diversions ----
    Vec<int> NPINPDGRP, NDINPDGRP;
    Mat<int> PINPDGRP, DINPDGRP;

    // ---- Location records ----
    Vec<int> HDLAY, HDROW, HDCOL;                     // table 5
    Vec<int> HDGRD1, HDGRD2;                          // table 6: head location numbers
    Vec<int> SFLLAY, SFLROW, SFLCOL, SFLSEG, SFLRCH;  // table 7
    Vec<int> STGLAY, STGROW, STGCOL, STGSEG, STGRCH;  // table 8
    Vec<int> DRILAY, DRIROW, DRICOL;                  // table 9
    Vec<int> NINDRIGRP;                               // table 10: member count per drain group
    Mat<int> DDRIGRP;                                 // members: drain location numbers
    Vec<int> RVILAY, RVIROW, RVICOL;                  // table 11
    Vec<int> NRVIGRP;                                 // table 12
    Mat<int> RRVIGRP;
    Vec<int> STILAY, STIROW, STICOL, STISEG, STIRCH;  // table 13
    Vec<int> NSTIGRP;                                 // table 14
    Mat<int> SSTIGRP;

    // Table 15: maximum concentration in a zone.
    Vec<int> CMAXSPC;                 // species
    Vec<int> CMAXDMN;                 // zone number; -1 = every cell of the grid
    Vec<std::string> CMAXZoneFile;    // zone file in the data folder (empty when CMAXDMN is -1)
    Vec<int> CMAXDMNFLAG;             // zone file layout 0, 1 or 2
    Vec<double> CMAXDMNTime;          // transport time of the concentrations
    Vec<int> CmaxJustPassNoOfPeriod;  // OP4 only; 1 with a single stress period
    // Table 16: residual contaminant mass in a zone.
    Vec<int> RESMASSPC, RESMASDMN;
    Vec<std::string> resmassZoneFile;
    Vec<int> resmassdmnFileFlag;
    Vec<double> resmassdmnTime;
    Vec<int> resmassJustPassNoOfPeriod;
    // Table 17: concentration at a cell.
    Vec<int> CRSPC, CRLAY, CRROW, CRCOL;
    Vec<double> CRTIME;
    Vec<int> crJustPassNoOfPeriod;
    // Table 18: mass removal.
    Vec<int> MassRemovalSPC;
    Vec<double> MassRemovalTime;
    Vec<int> MassRemovalJustPassNoOfPeriod;
    // Table 19: user-defined variables. Option 1 names five files; any other option one name.
    Vec<int> UserSVoption;
    Vec<std::string> UserSVProgram;        // option 1: program computing the variable
    Vec<std::string> UserSVBoundsProgram;  // option 1: program for the soft decision bounds
    Vec<std::string> UserSVInputFile;      // option 1: program input (copied to the work folder)
    Vec<std::string> UserSVValueFile;      // option 1: file with the computed value
    Vec<std::string> UserSVArchiveFile;    // option 1: archived output file
    Vec<std::string> UserSVName;           // other options: the name in userSVs.dat
    Vec<int> UserDefinedVariableJustPassNoOfPeriod;

    // ---- Running extremes: smallest / largest simulated value, 1.0E30 / -1.0E30 at start ----
    Mat<double> WBSMIN, WBSMAX;  // (b, p) pumping blocks ("PRE-OPT WBSMIN")
    Mat<double> DBSMIN, DBSMAX;  // (b, p) diversion blocks
    Mat<double> HDSMIN, HDSMAX;  // (i, p) and so on for every location kind
    Mat<double> GRDSMIN, GRDSMAX;
    Mat<double> SFLSMIN, SFLSMAX;
    Mat<double> STGSMIN, STGSMAX;
    Mat<double> DRISMIN, DRISMAX;
    Mat<double> DRIGRPSMIN, DRIGRPSMAX;
    Mat<double> RVISMIN, RVISMAX;
    Mat<double> RVIGRPSMIN, RVIGRPSMAX;
    Mat<double> STISMIN, STISMAX;
    Mat<double> STIGRPSMIN, STIGRPSMAX;
    Mat<double> CMAXSMIN, CMAXSMAX;
    Mat<double> RESMASSMIN, RESMASSMAX;
    Mat<double> CRSMIN, CRSMAX;
    Mat<double> MassRemovalMin, MassRemovalMax;
    Vec<double> UserDefinedVariableMin, UserDefinedVariableMax;  // (i), no period dimension
};

}  // namespace valto
