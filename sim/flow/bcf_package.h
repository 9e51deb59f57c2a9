// Block-centred flow (BCF1/2/3/5): layer types, interblock conductances, vertical
// conductance, storage, and cells that dry and wet again.
#pragma once

#include "basic_package.h"

namespace valto::flow {

struct Bcf {
    bool steady = true;
    int ibcfcb = 0;
    double hdry = 0;
    bool wetting = false;
    double wetfct = 0;
    int iwetit = 1;
    int ihdwet = 0;
    std::vector<int> layerType;  // units digit of Ltype (LAYCON)
    std::vector<int> averaging;  // tens digit: 0 harmonic, 1 arithmetic, 2 logarithmic, 3 mixed
    std::vector<double> trpy;
    // Per cell (layer, row, column); arrays a layer type does not use stay 0.
    std::vector<double> sc1, sc2;  // storage coefficients times cell area
    std::vector<double> tran, hy, bot, top, wetdry;
    std::vector<double> cvBase;  // Vcont times area: conductance to the cell below

    bool variableTransmissivity(int k) const { return layerType[k] == 1 || layerType[k] == 3; }
    bool convertible(int k) const { return layerType[k] == 2 || layerType[k] == 3; }
};

// Reads the BCF file. bcf1Form: the name file declared BCF1, whose first record holds
// only ISS and IBCFCB. Sets the grid's DELR and DELC, and makes cells that cannot
// exchange water with any neighbour inactive (as the caller's IBOUND).
Bcf readBcf(PackageInput& input, bool bcf1Form, Basic& bas, std::vector<int>& ibound,
            Listing& listing);

// Saturated thickness of a cell, or 0 for layers of constant transmissivity.
double saturatedThickness(const Bcf& bcf, std::size_t n, int k, double head);

// Dries out cells whose head fell below their bottom and, on wetting iterations, wets
// cells whose neighbours' heads reached the threshold. Returns the number of changes.
int updateWetDry(const Bcf& bcf, const Grid& grid, int iteration, FlowState& state,
                 Listing& listing, const StepClock& clock);

// Conductances, storage and the convertible-layer correction for the heads in state.
void formulateBcf(const Bcf& bcf, const Grid& grid, const FlowState& state, const StepClock& clock,
                  Equations& eq);

}  // namespace valto::flow
