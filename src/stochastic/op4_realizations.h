#pragma once
// OP4 over several realizations: the names of realization rows in the STIR files, the random
// fields of realization option 1, and how a strategy's realizations add up to its reliability.
#include <string>
#include <vector>

#include "strategies/objective.h"

namespace valto {

struct RunContext;
struct SmiSettings;
struct AnalysisSettings;
class FieldGenerator;

// "<number>_mr_<r>": the row of strategy `number` under realization r.
std::string realizationRowName(const std::string& strategy, int r);
// The realization of a row named "<strategy>_mr_<r>", 0 for any other name.
int realizationOfRow(const std::string& name);
// The strategy part of such a name (the whole name for any other).
std::string strategyOfRow(const std::string& name);

// Realization option 1: for realizations 1 .. R - (realizations kept fixed), a random field of
// every random parameter of ANALYSIS.DAT (in table order) made in the work folder and stored as
// that realization's file of the data folder: the SMI.DAT realization-dependent files and the
// random parameters correspond one to one. A count that differs ends the run with a message.
void generateRealizationFields(RunContext& s, const SmiSettings& smi, const AnalysisSettings& a);

// Before a run starts: the realization files it will copy over the base names exist in the data
// folder (under option 1 those that are not generated), and under option 1 ANALYSIS.DAT gives a
// random parameter for each realization-dependent file. Each failure ends the run with a message
// naming the file.
void checkRealizationInput(const RunContext& s, const SmiSettings& smi, const AnalysisSettings& a);

// Regeneration option 11 or 22 with realization handling 1: the analysis of the last cycle's
// optimum runs over the Nsim realizations of ANALYSIS.DAT instead of the R of SMI.DAT.
bool analysisOverFields(const SmiSettings& smi);

// Before such a run starts: ANALYSIS.DAT gives Nsim > 0 random fields with a random parameter for
// each realization-dependent file, Nsim is at least the number of realizations kept fixed, and
// the files of those (realizations Nsim - fixed + 1 .. Nsim) are in the data folder. Each failure
// ends the run with a message.
void checkAnalysisRealizations(const RunContext& s, const SmiSettings& smi,
                               const AnalysisSettings& a);

// Realization v of that analysis made as random fields: every random parameter of ANALYSIS.DAT
// generated in the work folder and copied over its realization-dependent file's base name in the
// data folder. Unlike the realizations of the cycles, no numbered file of the data folder is
// written: the user's realization files, and the fields the cycles ran on, stay as they are.
void applyFieldRealization(RunContext& s, const SmiSettings& smi, const AnalysisSettings& a,
                           FieldGenerator& generator, int v, bool lineFiles);

// A strategy over its realizations: how many met every bound (model status 1), the reliability
// in percent, and the average objective and penalized objective.
struct Reliability {
    int realizations = 0;
    int reliable = 0;
    double percent = 0;
    double averageObjective = 0;
    double averagePenalized = 0;
};
Reliability reliabilityOf(const std::vector<Evaluation>& realizations);

}  // namespace valto
