#pragma once
// The stream package of a strategy: the user's stream file with the diversion-block reaches
// carrying the strategy's diversions.
#include <string>

#include "models/model_layout.h"

namespace valto {

struct SimulationContext;

// Copies the user's stream file from dataFolder to simFolder line by line; every line whose
// first five integers name a diversion-block reach gets the flow w / W x D of its block's
// diversion D in the current stress period (rates.diversion) and is written anew as
// "%5d%5d%5d%5d%5d%15.3lf%10.3lf%10.2lf%10.2lf%10.2lf". The stress period advances once every
// diversion reach has been written. Returns the number of stress periods completed; message
// code 700 is the caller's when that is below nper.
int writeStreamFile(const std::string& dataFolder, const std::string& simFolder,
                    const std::string& streamFile, const Blocks& blocks, const BlockRates& rates,
                    int nper);

// The stream file of a simulation with the diversion rates of the strategy.
void writeStreamPackage(SimulationContext& c, const BlockRates& rates);

}  // namespace valto
