#pragma once
// The well package of a strategy: the user's well file with the pumping-block cells added,
// the cell list "wellmass.in" for the transport model, and "WellsJustActivated.$$$".
#include <string>
#include <vector>

#include "models/model_layout.h"

namespace valto {

struct RunContext;
struct SimulationContext;

inline constexpr const char* kNegativeItmpMessage = "You should not use ITMP=-1.";

// Reads the user's well file from dataFolder and writes the file of the same name in
// simFolder: "%10d%10d" with M + C and 0, then per stress period ITMP + C, the user's lines and
// one line per pumping-block cell with its share of the block rate of rates.pumping.
// A stress period that the user's file does not reach counts as ITMP 0.
// The file is made in memory and written whole. With activeBlocks given, it receives, in line
// order, the block number of every line of six items (layer, row, column, rate, radius, block)
// whose rate as written is not 0: what refreshWellsJustActivated would read back.
void writeWellFile(const std::string& dataFolder, const std::string& simFolder,
                   const std::string& wellFile, const Blocks& blocks, const BlockRates& rates,
                   int nper, std::vector<int>* activeBlocks = nullptr);
// "wellmass.in" in simFolder: per stress period the number of pumping-block cells and their
// layer, row and column. Reads the user's well file the same way (and refuses ITMP < 0).
void writeWellMassList(const std::string& dataFolder, const std::string& simFolder,
                       const std::string& wellFile, const Blocks& blocks, int nper);
// The background simulation: the user's well file, unchanged, in simFolder.
void restoreUserWellFile(const std::string& dataFolder, const std::string& simFolder,
                         const std::string& wellFile);
// Rewrites "WellsJustActivated.$$$" from the block lines of the well file in simFolder: the
// numbers of the blocks with a non-zero rate that are not yet in "WellsAllActivated.$$$".
void refreshWellsJustActivated(const std::string& simFolder, const std::string& wellFile);
// The same from the block numbers writeWellFile collected.
void writeWellsJustActivated(const std::string& simFolder, const std::vector<int>& activeBlocks);

// The rates of strategy k of the strategy table (all zero for the background simulation 0).
BlockRates ratesOf(const RunContext& s, int strategy);

// The well file of a simulation: the strategy's rates, or the user's own well file (rates null).
void writeWellPackage(SimulationContext& c, const BlockRates* rates);
// The well file as the cell list the transport model's mass-removal output needs.
void writeWellMassList(SimulationContext& c);

}  // namespace valto
