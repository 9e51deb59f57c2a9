#pragma once

#include <string>
#include <vector>

#include "transport/model_input.h"
#include "transport/text_input.h"

namespace valto::transport {

// MT3DMS array input (RARRAY / IARRAY): a control record "IREAD CNSTNT FMTIN IPRN" in columns
// 1-10, 11-20, 21-40, 41-50, then the values. IREAD 0 constant; 100 formatted inline, one READ
// per row; 101 block; 102 zonal; 103 list-directed inline. Arrays on other units cannot be
// reached without a name file and are reported as input errors.
// Values come back row by row, column fastest. `name` names the item in messages.
std::vector<double> readRealArray(TextFile& file, int nrow, int ncol, const std::string& name);
std::vector<int> readIntArray(TextFile& file, int nrow, int ncol, const std::string& name);
// One array per layer of the grid, layer after layer ("<name> layer k" in messages).
std::vector<double> readLayerArrays(TextFile& file, const Grid& grid, const std::string& name);

}  // namespace valto::transport
