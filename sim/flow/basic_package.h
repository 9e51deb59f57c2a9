// The basic package (BAS): titles, grid size, options, cell status (IBOUND), starting
// heads and the stress-period timing.
#pragma once

#include "flow_model.h"
#include "listing.h"

namespace valto::flow {

struct Basic {
    std::string title1, title2;
    Grid grid;  // DELR and DELC come later, from BCF
    int nper = 0;
    int itmuni = 0;
    bool xsection = false;
    bool chtoch = false;
    bool freeFormat = false;
    int iapart = 0;
    int istrt = 0;
    double hnoflo = 0;
    std::vector<int> ibound;    // as read
    std::vector<double> start;  // starting heads
    std::vector<StressPeriod> periods;
};

// Reads the whole BAS file (items 1-9).
Basic readBasic(LineReader& in, sim::UnitTable& units, Listing& listing);

// The lengths of the time steps of a period (PERLEN, NSTP, TSMULT).
std::vector<double> stepLengths(const StressPeriod& p);

// Reads one array per layer, or with XSECTION one NCOL x NLAY array, into a full 3-D
// array (layer, row, column).
std::vector<double> readLayeredReals(const Basic& bas, PackageInput& input, const std::string& name,
                                     Listing& listing);

// Echoes an array read to the listing: its constant or where it came from.
void echoArray(Listing& listing, const std::string& name, const sim::ArrayOrigin& origin);

}  // namespace valto::flow
