// Flows between cells at the solved heads, from the conductances of the last formulation.
#pragma once

#include "cell_terms.h"

namespace valto::flow {

struct FaceFlows {
    std::vector<double> right, front, lower;  // positive towards higher column, row, layer
};

FaceFlows faceFlows(const Grid& grid, const Equations& eq, const FlowState& state);

// Net flow from each constant-head cell into its neighbours, one term per constant-head
// cell in cell order. betweenConstantHeads: also count flow to neighbouring constant-head
// cells (CHTOCH).
std::vector<CellTerm> constantHeadFlows(const Grid& grid, const FaceFlows& flows,
                                        const FlowState& state, bool betweenConstantHeads);

}  // namespace valto::flow
