#pragma once

#include <vector>

#include "transport/link_file.h"
#include "transport/model_input.h"

namespace valto::transport {

// A face between two transport-active cells; b is a's neighbour toward +x, +y or +z.
struct Face {
    int a, b;
    int dir;      // 0 column, 1 row, 2 layer direction
    double q;     // volumetric flow from a to b
    double dist;  // between the cell centres
    double area;
    double theta;       // porosity at the face
    double wa, wb;      // weights of a and b when interpolating to the face
    double vx, vy, vz;  // seepage velocity at the face
};

struct FlowSource {
    int cell;
    double q;  // into the aquifer
    SourceKind kind;
};

// One flow time step as transport sees it.
struct FlowState {
    std::vector<double> thk, volume;
    std::vector<char> active;  // ICBUND != 0 and wet
    std::vector<double> sto;
    std::vector<Face> faces;
    std::vector<FlowSource> sources;
    // Pore volume over flow, the smallest over the active cells, with the cell's flow taken
    // as the mean of its two faces in one direction (meanFlowTime) or as the sum over the
    // directions of the larger of the two (outflowTime); infinity without flow. A direction
    // counts from a cell's second position along it on. The automatic transport step is
    // PERCEL times the smallest retardation factor times the first (finite differences) or
    // the second (TVD), as in MT3DMS.
    double meanFlowTime = 0, outflowTime = 0;
};

FlowState buildFlowState(const BtnInput& btn, const LinkHeader& header, const LinkStep& step);

// Dispersive flux across each face: conductance * (C_a - C_b) plus, for the off-diagonal
// terms of the dispersion tensor, sum(coef * C) over a small stencil (flux from a to b).
struct DispersionOperator {
    std::vector<double> conductance;  // per face
    std::vector<int> crossStart;      // faces + 1 offsets into crossCell/crossCoef
    std::vector<int> crossCell;
    std::vector<double> crossCoef;
};

DispersionOperator buildDispersion(const FlowState& flow, const BtnInput& btn, const DspInput& dsp,
                                   const std::vector<double>& dmcoef);

}  // namespace valto::transport
