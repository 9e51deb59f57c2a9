// Streamflow routing (STR): reaches grouped in segments, water routed downstream reach by
// reach, tributaries joining, diversions taking a set rate from another segment, stage
// given or from Manning's equation, and leakage to or from the aquifer.
#pragma once

#include "cell_terms.h"
#include "listing.h"

namespace valto::flow {

struct StreamReach {
    CellIndex cell;
    int segment = 0, reach = 0;
    double flow = 0, stage = 0, cond = 0, sbot = 0, stop = 0;
    double width = 0, slope = 0, rough = 0;
};

struct Stream {
    int maxReaches = 0;
    int segments = 0;      // NSS
    int tributaryMax = 0;  // NTRIB
    int ndiv = 0;
    int icalc = 0;
    double manningConstant = 0;
    int cbUnit = 0, cbUnitFlow = 0;
    std::vector<StreamReach> reaches;
    std::vector<std::vector<int>> tributaries;  // per segment (0-based index), segment numbers
    std::vector<int> divertFrom;                // per segment: source segment number, 0 none

    // Routing results of the last pass, one per reach. The outflow of the reach a diversion
    // is taken from is what is left after the diversion; a Manning stage is formed from the
    // mean of the reach's inflow and this outflow of the pass before.
    std::vector<double> inflow, outflow, stage, leakage;
    std::vector<char> diversionShort;  // per segment: the source lacked the water
};

Stream readStream(PackageInput& input, Listing& listing);
void readStreamPeriod(Stream& str, PackageInput& input, const Grid& grid, int kper,
                      Listing& listing);

// Routes the water for the current heads and returns one term per reach.
std::vector<CellTerm> streamTerms(Stream& str, const FlowState& state);
// Routes again with the leakage that the given terms give at the final heads, so the
// reach flows agree with the budget.
void finishStreamRouting(Stream& str, const std::vector<CellTerm>& terms, const FlowState& state);

}  // namespace valto::flow
