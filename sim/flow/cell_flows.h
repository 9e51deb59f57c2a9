// Flows between cells at the solved heads, from the conductances of the last formulation.
#pragma once

#include "cell_terms.h"

namespace valto::flow {

struct FaceFlows {
    std::vector<double> right, front, lower;  // positive towards higher column, row, layer
};

// The flow through one face of cell c, positive towards the higher column, row or layer;
// 0 when either cell is inactive (or the face is on the grid's edge, where C is 0).
struct FaceFlowAt {
    const Grid& grid;
    const Equations& eq;
    const FlowState& state;

    double right(std::size_t c) const;
    double front(std::size_t c) const;
    double lower(std::size_t c) const;
};

// Every face flow of the grid (three values per cell: only for outputs that need them).
FaceFlows faceFlows(const Grid& grid, const Equations& eq, const FlowState& state);

// Net flow from each constant-head cell into its neighbours, one term per constant-head
// cell in cell order. betweenConstantHeads: also count flow to neighbouring constant-head
// cells (CHTOCH).
std::vector<CellTerm> constantHeadFlows(const Grid& grid, const Equations& eq,
                                        const FlowState& state, bool betweenConstantHeads);

}  // namespace valto::flow
