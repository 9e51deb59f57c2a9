#pragma once
// The STIR row writer in campaign mode: one simulated strategy's decision variables and state
// variables, read back from its archives, as one row of the working STIR file; and the values
// of the background reference simulation ("background.$$$").
#include <string>
#include <vector>

#include "formats/stir_file.h"

namespace valto {

struct SimulationContext;

inline constexpr const char* kBackgroundValues = "background.$$$";

// The NPER x NV values of simulation q in row order, from the archives in the simulation's folder:
// the rates from the rate block, heads, gradients (first head minus second head), stream flows and
// stages, drain, river and stream seepage with their group totals (sums of the members), then the
// transport values (CMAX and residual mass of each zone, concentration at each cell, mass
// removal), each taken at its species and transport time and so the same in every period.
// With the zone-violation option each CMAX zone is listed in "ZoneViolation.out", which is then
// copied to "ZoneViolation%03d.out".
std::vector<double> simulatedRow(SimulationContext& sim, const StirLayout& l, int q);

// Appends the row of simulation q to the STIR file `stirName` in the simulation's folder, named by
// Simulation_Config.$$$, as the first row of a writer call (width 19, precision 15). A row
// that follows earlier rows of the file starts on a new line.
void appendCampaignRow(SimulationContext& sim, const std::string& stirName, int q);
// Appends the row of simulation q, whose values (from simulatedRow) the caller already holds, to
// the STIR file `stirName` in the simulation's folder as a batch row: the same fields as a
// campaign row, followed by a line feed.
void appendBatchRow(SimulationContext& sim, const std::string& stirName, int q,
                    const std::vector<double>& row);

// Appends a strategy under the given name (at most 11 characters, right-aligned) to the STIR
// file at path: the name, the values as a batch row writes them, a line feed.
void appendNamedRow(const std::string& path, const StirLayout& layout, const std::string& name,
                    const std::vector<double>& row);

// Writes "background.$$$" in the simulation's folder anew from the archives of simulation 0: per
// stress period "0.0000\t" for every decision variable, then the state variables in row order as "
// %*.*lg " (width 15, precision 10); every period after the first starts with the line feeder's
// forced feed and a further "\n"; a "\n" ends the file. The zone violation file is written only
// from OP2 on. Releases the kept concentration file at the end.
void writeBackgroundValues(SimulationContext& sim);

}  // namespace valto
