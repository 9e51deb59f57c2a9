#pragma once
// The parts of the management problem that the model coupling works with, as plain values:
// the simulators' file lists, the grid, the pumping and diversion blocks, the rates of one
// strategy and the control locations whose values are read back. The coupling functions take
// these (and the folder a simulation runs in), so that they can be used and tested without a
// whole run; modelLayout() derives them from the problem model of a run.
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"

namespace valto {

struct RunContext;

enum class FlowSimulator { Modflow96 = 1, Seawat = 2 };

struct ModflowFileEntry {
    std::string type;  // "LIST", "BAS", "BCF", "WEL", "STR", ...
    int unit = 0;
    std::string name;
};

struct ModelFiles {
    std::vector<ModflowFileEntry> modflow;  // in list order
    std::vector<std::string> mt3dms;        // the MT3DMS answers, "after" included
    std::optional<int> wellUnit;            // the unit of the "WEL" entry
    std::optional<int> streamUnit;          // the unit of the "STR" entry
    std::string wellFile;
    std::string streamFile;
};

struct Grid {
    int nlay = 0, nrow = 0, ncol = 0, nper = 0;
};

struct Cell {
    int layer = 0, row = 0, column = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Reach {
    int layer = 0, row = 0, column = 0, segment = 0, reach = 0;
    friend bool operator==(const Reach&, const Reach&) = default;
};

struct WellCell {
    Cell cell;
    double weight = 0;  // share of the block rate (UNITWB)
    double radius = 0;
};

struct PumpingBlock {
    std::vector<WellCell> cells;
    double totalWeight = 0;  // TUNITWB
};

struct DiversionReach {
    Reach id;
    double weight = 0;  // UNITDB
};

struct DiversionBlock {
    std::vector<DiversionReach> reaches;
    double totalWeight = 0;  // TUNITDB
};

struct Blocks {
    std::vector<PumpingBlock> pumping;  // block b is pumping[b - 1]
    std::vector<DiversionBlock> diversion;
    int pumpingCells() const;
};

// The rates of one strategy, per block and stress period (both 1-based).
struct BlockRates {
    Mat<double> pumping;    // (block, period)
    Mat<double> diversion;  // (block, period)
};
BlockRates zeroRates(int pumpingBlocks, int diversionBlocks, int nper);

// The share of a block rate that one of its cells (or reaches) takes. A block whose weights sum
// to zero gives every member 0 instead of dividing by zero.
double shareOf(double weight, double totalWeight, double blockRate);

// Control locations whose values are read back from the archives.
struct ControlLocations {
    std::vector<Cell> heads;
    std::vector<Reach> streamFlows;
    std::vector<Reach> streamStages;
    std::vector<Cell> drains;
    std::vector<Cell> rivers;
    std::vector<Reach> streamSeepages;
    int drainGroups = 0, riverGroups = 0, streamGroups = 0;
    int cmaxZones = 0, massZones = 0, concentrations = 0, massRemovals = 0;
};

}  // namespace valto

namespace valto {

// Everything above, derived from the problem model of a run.
struct ModelLayout {
    FlowSimulator simulator = FlowSimulator::Modflow96;
    ModelFiles files;
    Grid grid;
    Blocks blocks;
    ControlLocations locations;
};
ModelLayout modelLayout(const RunContext& s);

}  // namespace valto
