#pragma once
// The STIR row writer in campaign mode: one simulated strategy's decision variables and state
// variables, read back from its archives, as one row of the working STIR file.
#include <string>
#include <vector>

#include "strategies/stir_file.h"

namespace valto {

struct Session;

// The NPER x NV values of simulation q in row order, from the archives in simFolder: the rates
// from the rate block, heads, gradients (first head minus second head), stream flows and stages,
// drain, river and stream seepage with their group totals (sums of the members).
std::vector<double> simulatedRow(Session& s, const std::string& simFolder, const StirLayout& l,
                                 int q);

// Appends the row of simulation q to the STIR file `stirName` in simFolder, named by
// Simulation_Config.$$$, as the first row of a writer call (width 19, precision 15). A row
// that follows earlier rows of the file starts on a new line.
void appendCampaignRow(Session& s, const std::string& simFolder, const std::string& stirName,
                       int q);

}  // namespace valto
