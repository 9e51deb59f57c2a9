/*
 * Checks a 1-based cell read from input against the grid and returns it with its 0-based flat
 * index; outside the grid it throws InputError naming the allowed ranges.
 */
#include "flow_model.h"

namespace valto::flow {

CellIndex checkedCell(const Grid& grid, int layer, int row, int column,
                      const InputLocation& where) {
    if (layer < 1 || layer > grid.nlay || row < 1 || row > grid.nrow || column < 1 ||
        column > grid.ncol) {
        throw InputError(where,
                         "a cell inside the grid (layer 1-" + std::to_string(grid.nlay) +
                             ", row 1-" + std::to_string(grid.nrow) + ", column 1-" +
                             std::to_string(grid.ncol) + ")",
                         "layer " + std::to_string(layer) + ", row " + std::to_string(row) +
                             ", column " + std::to_string(column));
    }
    // The 1-based numbers are kept for messages and output; the index is built from their 0-based
    // forms.
    return {layer, row, column, grid.index(layer - 1, row - 1, column - 1)};
}

}  // namespace valto::flow
