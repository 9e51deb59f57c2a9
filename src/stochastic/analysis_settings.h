#pragma once
// ANALYSIS.DAT: whether the optimal strategy is simulated, and the Monte Carlo analysis around
// it: Nsim simulations with generated random parameter fields (Nsim > 0) or abs(Nsim)
// simulations with prepared parameter files (Nsim < 0).
#include <string>
#include <vector>

#include "stochastic/random_field.h"

namespace valto {

struct RunContext;

struct AnalysisSettings {
    int analysisSwitch = 0;                 // above 0: simulate the optimal strategy
    int Nsim = 0;                           // 0: no Monte Carlo analysis
    std::vector<FieldSettings> parameters;  // Nsim > 0, in table order
    std::vector<std::string> baseFiles;     // Nsim < 0
    std::vector<std::vector<std::string>> simulationFiles;  // Nsim < 0: per simulation, per base
    int simulations() const { return Nsim < 0 ? -Nsim : Nsim; }
    // The model input files the Monte Carlo simulations take from the work folder.
    std::vector<std::string> localFiles() const;
};

inline constexpr int kMaxRandomParameters = 254;
inline constexpr int kMaxBaseFiles = 99;
inline constexpr int kMaxPreparedSimulations = 254;

// Reads the working copy ANALYSIS.001 (the caller preprocesses ANALYSIS.DAT).
AnalysisSettings readAnalysisDat(RunContext& s);

// MODFANAL.DAT in the work folder: the name file of the run (MODFNAME.NAM) with the given files
// read from the work folder instead of the data folder.
void writeMonteCarloNameFile(RunContext& s, const std::vector<std::string>& localFiles);

}  // namespace valto
