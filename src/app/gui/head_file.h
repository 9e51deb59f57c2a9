#pragma once
// What the head map shows: the heads a flow run saved in its binary head file, and the parts of
// the management problem drawn over them (pumping blocks, head control locations and their
// bounds). Nothing here depends on Qt.
#include <string>
#include <vector>

#include "formats/stir_file.h"

namespace valto {

struct RunServices;

// One layer of saved heads at the end of a time step.
struct HeadLayer {
    int period = 0, step = 0, layer = 0;
    int nrow = 0, ncol = 0;
    double totalTime = 0;
    std::vector<float> heads;  // row by row, column by column
    float at(int row, int column) const { return heads[size_t(row - 1) * ncol + (column - 1)]; }
};

// The layers of a head file: every record labelled HEAD of the last time step of each stress
// period (an earlier step of the same period is replaced by a later one).
struct SavedHeads {
    std::vector<HeadLayer> layers;
    const HeadLayer* find(int period, int layer) const;
    std::vector<int> periods() const;
    int layerCount() const;
};

// Reads a MODFLOW binary head file (single-precision records with their 4-byte record markers,
// as the flow simulator writes them). Records of other arrays (drawdown, ...) are skipped. An
// error text (naming the file and the record) when the file cannot be read or holds no heads.
SavedHeads readSavedHeads(const std::string& path, std::string& error);

struct MapCell {
    int layer = 0, row = 0, column = 0;
};

struct HeadLocation {
    MapCell cell;
    // Per stress period (index period - 1): whether the head is bounded, and its bounds.
    std::vector<bool> bounded;
    std::vector<double> lower, upper;
};

struct HeadMapProblem {
    int nlay = 0, nrow = 0, ncol = 0, nper = 0;
    std::vector<std::vector<MapCell>> pumpingBlocks;  // block b is pumpingBlocks[b - 1]
    std::vector<HeadLocation> headLocations;
    StirLayout stirLayout;  // where a STIR row holds the heads of the head control locations
    // Files of the MODFLOW file list that may hold saved heads (binary data files), as names
    // in the data folder.
    std::vector<std::string> binaryFiles;
};

// Reads STIMULI.DAT, CONSTRAINTS.DAT and (when present) RHS.DAT of the data folder with the
// engine's readers, in the scratch folder given (their working copies go there, the work folder
// of a run is left alone). Bad input stops with the readers' messages.
HeadMapProblem readHeadMapProblem(const RunServices& base, const std::string& scratchFolder);

// Whether a head lies outside the bounds of a location in a stress period (false when the
// location is not bounded there or the period is out of range).
bool violatesBounds(const HeadLocation& location, int period, double head);

}  // namespace valto
