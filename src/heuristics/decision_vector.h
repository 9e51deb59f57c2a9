#pragma once
// The decision variables of a strategy in the kernel's layout (Individual::x, index
// (j - 1) NPER + (p - 1); the pumping blocks 1..NWB, then the diversion blocks) beside the two
// other forms an optimizer needs: the block rates a simulation takes and the period-by-period
// order of a STIR row.
#include <vector>

#include "formats/stir_file.h"
#include "heuristics/ga_kernel.h"
#include "models/model_layout.h"

namespace valto {

struct RunContext;
struct StimuliModel;

// The bounds of RHS.DAT of every block and period; the pumping blocks are the rate variables.
GaBounds rhsBounds(const RunContext& s);

// The block rates of the strategy, for simulateStrategy.
BlockRates blockRatesOf(const StimuliModel& st, const Individual& ind);

// The decision variables of the strategy period by period (the order of a STIR row's decision
// variables and of a DecisionIndex).
std::vector<double> decisionsByPeriod(const StimuliModel& st, const Individual& ind);

// The decision variables of a STIR row (NPER x NV values) period by period.
std::vector<double> rowDecisions(const StirLayout& layout, int NDV, const std::vector<double>& row);

// Sets the strategy's rates from a STIR row.
void setRatesFromRow(const StirLayout& layout, int NDV, Individual& ind,
                     const std::vector<double>& row);

}  // namespace valto
