// The files the engine reads back at the end of each stress period (convergence, heads at
// the head locations, river/drain/GHB/stream flows), and saved heads and drawdowns.
#pragma once

#include <array>
#include <filesystem>
#include <map>

#include "cell_terms.h"
#include "common/name_file.h"
#include "listing.h"
#include "stream_package.h"

namespace valto::flow {

// The interface files declared by DATA lines on units 100, 101, 91, 92, 94 and 93.
struct ResultFiles {
    OutputFile conv, head, river, drain, ghb, stream;
    bool headLocationsGiven = false;
    std::vector<CellIndex> headLocations;  // from "modflobs.$$$"
};

// Opens the declared files; reads the head locations. Errors name the file and line.
ResultFiles openResultFiles(const sim::NameFile& names, const std::filesystem::path& folder,
                            const Grid& grid);

// The head a cell shows in outputs: HDRY for a dry cell, HNOFLO for an inactive one.
double shownHead(const FlowState& state, std::size_t n, double hdry, double hnoflo);

void writeConvergence(ResultFiles& files, bool converged, double discrepancy);
void writeHeads(ResultFiles& files, const Grid& grid, const FlowState& state, double hdry,
                double hnoflo);
void writeListFlows(std::FILE* f, const std::vector<CellTerm>& terms, const std::vector<double>& h);
void writeStreamFlows(std::FILE* f, const Stream& str, const std::vector<CellTerm>& terms,
                      const std::vector<double>& h);

// Binary head/drawdown saving in the layout other MODFLOW tools read: per layer a header
// record (KSTP, KPER, PERTIM, TOTIM, TEXT, NCOL, NROW, ILAY) and the array, 4-byte values,
// each record between 4-byte length markers.
void writeBinaryLayer(std::FILE* f, const StepClock& clock, const char* text, const Grid& grid,
                      int layer, const std::vector<double>& values);
// Formatted saving with a Fortran output format (HEAD SAVE FORMAT), optionally labelled.
void writeFormattedLayer(std::FILE* f, const StepClock& clock, const char* text, const Grid& grid,
                         int layer, const std::vector<double>& values, const std::string& format,
                         bool label);

}  // namespace valto::flow
