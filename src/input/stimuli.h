#pragma once
// Decision variables and model description read from STIMULI.DAT (and the MODFLOW basic
// package it names). Arrays are 1-based like the file: block b, cell c, stress period p,
// strategy k.
#include <string>

#include "core/arrays.h"

namespace valto {

// One line of data table 2: a file of the MODFLOW name file.
struct ModelFile {
    std::string type;  // file type as written ("BAS", "BCF", "wel", "str", "LIST", ...)
    int unit = 0;      // Fortran unit number
    std::string name;  // file name, relative to the data folder
};

struct StimuliModel {
    bool read = false;  // set once a reading has completed in this program run

    // ---- Data table 1: run header ----
    int QERN = 0;        // formulation; 3 (4 is read like 3)
    int QERN3_flag = 0;  // simulator: 1 = MODFLOW96 with MT3DMS, 2 = SEAWAT
    int modflowFileCount = 0;
    int mt3dmsFileCount = 0;
    int NSIMS = 0;                // number of simulations of the operation
    int OP = 0;                   // operation 0..4 (replaced by the step's operation in automation)
    int firstSimulation = 1;      // simulations run from here to NSIMS (below 1 read as 1)
    int activationFlag = 0;       // ACTIVATION FLAG as read: -1, 0, 1, 2 or 3
    int activationFlagState = 0;  // per-period working copy the generators reset and change
    // ACTIVATION FLAG 2: the stress periods after the first in which new blocks may become
    // active (1..count).
    Vec<int> NoOfPeriodsNewItemCanBeActivated;
    // ACTIVATION FLAG 3: management period of each stress period (1..NPER); equal values
    // share one rate per decision variable.
    Vec<int> PeriodFlagForEqualRate;

    // ---- Data tables 2 and 3, basic package ----
    Vec<ModelFile> modelFiles;     // 1..modflowFileCount: the MODFLOW name file content
    Vec<std::string> mt3dmsFiles;  // 1..mt3dmsFileCount
    std::string basicFile;         // the file on unit 1
    int NLAY = 0, NROW = 0, NCOL = 0;
    int NPER = 0;             // number of stress periods, shared by every part
    bool freeFormat = false;  // the basic package's fourth line contains "free"
    Vec<int> BASICUNIT;       // 1..25 package units of the basic package (all 0 in free format)
    int bcfUnit = 0;          // unit and file of type "BCF"
    std::string bcfFile;
    int wellUnit = 0;  // unit and file of type "wel"
    std::string wellFile;
    int streamUnit = 0;  // unit and file of type "str"
    std::string streamFile;
    bool streamPresent = false;
    // "modoptions.dat" (data folder, copied to the work folder when present).
    bool modoptionsPresent = false;
    double modoptionsValue = 0;
    int modoptionsFlag = 0;             // 1: skip the convergence record after MODFLOW runs
    bool skipConvergenceCheck = false;  // modoptionsFlag == 1

    // ---- Data table 4: counts ----
    int NW = 0;                            // single wells: read, then always 0
    int ND = 0;                            // single diversions: read, then always 0
    int NWB = 0;                           // pumping blocks
    int NDB = 0;                           // diversion blocks
    int NGROUPS = 0;                       // groups of pumping blocks
    int NDV() const { return NWB + NDB; }  // decision variables per stress period

    // ---- Data table 5: pumping blocks (b = 1..NWB, c = 1..NINWB(b)) ----
    int maxCellsPerWellBlock = 0;  // largest NINWB: the cell dimension of the matrices below
    Vec<int> WBNUM;                // block number (equals b)
    Vec<int> NINWB;                // number of cells of the block
    Mat<int> WBLAY, WBROW, WBCOL;  // (b, c) model cell
    Mat<double> UNITWB;            // (b, c) share of the block rate pumped by the cell
    Mat<double> WBRADIUS;          // (b, c) well radius; 0 = no well head correction
    Mat<double> INITWB;            // (b, p) initial block rate (one value in the file)
    Vec<double> TUNITWB;           // (b) sum of UNITWB over the block's cells
    Mat<double> TINITWB;           // (b, p) sum over cells of UNITWB x INITWB(b, p)

    // ---- Data table 6: diversion blocks (b = 1..NDB, c = 1..NINDB(b)) ----
    int maxCellsPerDiversionBlock = 0;  // largest NINDB
    Vec<int> DBNUM;
    Vec<int> NINDB;
    Mat<int> DBLAY, DBROW, DBCOL;  // (b, c) stream cell
    Mat<int> DBSEG, DBRCH;         // (b, c) stream segment and reach
    Mat<double> UNITDB;            // (b, c) share of the block rate
    Mat<double> INITDB;            // (b, p) initial block rate, one per period in the file
    Vec<double> TUNITDB;
    Mat<double> TINITDB;  // (b, p)

    // ---- Groups of pumping blocks (g = 1..NGROUPS) ----
    // Membership comes from CONSTRAINTS.DAT through the resolution step.
    int maxGroupMembers = 0;
    Vec<int> NPINPGROUP;             // (g) number of members
    Mat<int> PINPGRP;                // (g, m) member: -k for pumping block k
    Mat<int> PGWellNoSelected;       // (g, p) number of members to be active
    Mat<double> PGroupLO, PGroupUP;  // (g, p) bounds on the group total

    // ---- Rate bounds per stress period (OP1..OP4) ----
    Mat<double> LOWBRATE, UPWBRATE;  // (b, p) pumping block bounds
    Vec<double> LOSUMWB, UPSUMWB;    // (p) bounds on the total of all pumping blocks
    Mat<double> LODBRATE, UPDBRATE;  // (b, p) diversion block bounds
    Vec<double> LOSUMDB, UPSUMDB;    // (p) bounds on the total of all diversion blocks

    // ---- Strategies ----
    // floor((1 + U/100) x NSIMS) with U the configuration's maximum percentage of unqualified
    // simulations; the strategy dimension of the rate arrays (times the number of
    // realizations when the stochastic model is active).
    int strategyCapacity = 0;
    int rateStrategies = 0;  // strategy dimension actually allocated for WBRATES/DBRATES
    Vec<int> SIMNUM;         // (k) OP0: strategy number read for simulation k
    Block<double> WBRATES;   // (k, p, b) rate of pumping block b in period p, strategy k
    Mat<double> DBRATES;     // (k, b) rate of diversion block b (all periods), strategy k
};

}  // namespace valto
