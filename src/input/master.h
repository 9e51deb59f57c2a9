#pragma once
// Run options read from MASTER.DAT.
#include <string>
#include <vector>

#include "core/arrays.h"

namespace valto {

// A periodloop update entry of data table 7.
struct UpdateEntry {
    std::string action;  // "UpdateFromDataFolder", ..., or a program in the program folder
    std::string file;    // file name, or "none"
};

struct MasterOptions {
    bool read = false;

    // Automated operations.
    int automatedCount = 0;               // N; 0 for an ordinary run
    Vec<int> automatedOperations;         // (1..N) OP codes ("Autmated Operations")
    std::vector<std::string> batchFiles;  // N names when N > 1, run before each operation

    // Data table 4.
    int GAlogOutput = 0;             // 1: log every mating of the genetic algorithm
    int simulationLog = 0;           // 1: write SimulationLog.OUT
    int keepATF = 0;                 // 1: keep the per-simulation archives
    int keepWellFile = 0;            // 1: keep a copy of every simulation's well file
    int KeepZV = 0;                  // 1: keep the zone violation files
    int keepModflowFiles = 0;        // 1: keep MODFLOW scratch files at the end of the run
    int keepMt3dmsFiles = 0;         // 1: keep MT3DMS scratch files
    int keepWorkingCopies = 0;       // 1: keep the "*.001" working copies
    int KeepGenTrialCycleFiles = 0;  // 1: keep per-generation / trial / cycle STIR files
    int keepEliteFiles = 0;          // always 0
    int mt3dmsFileRemoval = 0;       // -k: delete the k-th MT3DMS file at the end of the run
    int keepSubsetFiles = 0;         // 1: keep the subset ranking files
    int archiveInputs = 0;           // 1: copy the input files into the result folder
    int bestStrategyFiles = 0;       // 0, 1 or 2: copy the best strategy's files
    int KeepPreviousRuns = 0;        // 0, 1 or 2

    // Data table 5.
    std::vector<std::string> extraFiles;  // copied to the work folder when present

    // Data table 6.
    int stirCreationFlag = 0;   // 1 simulate and build the STIR file; 2 only create it
    int computeObjectives = 0;  // 1: compute objective values and penalties
    double penaltyCoefficient = 0;

    // Data table 7: periodloops.
    int periodloops = 0;               // P
    int patternOption = 0;             // 1: impose the best strategy's on/off pattern between loops
    std::vector<UpdateEntry> updates;  // K entries
};

}  // namespace valto
