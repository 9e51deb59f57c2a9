#pragma once
// SMI.DAT: the stochastic model's operation, its realizations and how each is prepared.
#include <string>
#include <vector>

namespace valto {

struct RunContext;

struct SmiSettings {
    int operation = -1;  // below 0: the stochastic model is off; else 0, 2 or 4
    int realizations = 0;
    // OP0 and OP2: per realization its robustness multiplier and the program that prepares it.
    std::vector<double> multipliers;
    std::vector<std::string> programs;
    // OP4: the realization-dependent input files (realization i of kfield.dat is kfield<i>.dat).
    std::vector<std::string> realizationFiles;
    // OP2: the objective-value coefficient of each realization, and whether realization 1 is the
    // base model that has already been simulated.
    std::vector<double> objectiveCoefficients;
    int baseIsFirst = 0;
    // OP0: simulate the user strategies under every realization, and write the robustness
    // summary for the named variable.
    int simulateFlag = 0;
    int summaryFlag = 0;
    std::string evaluatedVariable;
    int handling = 1;  // 1: realizations together, 2: each its own networks and reports
    // Data table 12 (OP4 only; 0 for the other operations).
    int realizationOption = 0;
    int storedRealizations = 0;
    int regeneration = 0;
    double requiredReliability = 0;
    int fixedRealizations = 0;

    bool active() const { return operation >= 0; }
};

// Reads the working copy SMI.001 (the caller preprocesses SMI.DAT); every message ends the run.
SmiSettings readSmiDat(RunContext& s);

// Realization i of a realization-dependent file: the number before the extension.
std::string realizationFileName(const std::string& base, int i);

// The name a realization-dependent file is copied over in the data folder (lower case), where the
// model reads it.
std::string realizationBaseName(const std::string& base);

// Prepares realization i (1-based) in the work folder: OP0 and OP2 run its program from the
// program folder; OP4 copies each realization file of the data folder over its base name.
void applyRealization(RunContext& s, const SmiSettings& smi, int i);

// Runs the program of realization i (OP0, OP2) in folder; a program that is missing, cannot be
// run or fails ends the run.
void runRealizationProgram(RunContext& s, const SmiSettings& smi, int i, const std::string& folder);

}  // namespace valto
