// Recharge (RCH) and evapotranspiration (EVT): a rate per column of cells, applied to one
// cell of each column chosen by the package's option.
#pragma once

#include "basic_package.h"
#include "cell_terms.h"

namespace valto::flow {

struct Recharge {
    int option = 1;  // NRCHOP: 1 top layer, 2 layer from IRCH, 3 highest active cell
    int cbUnit = 0;
    std::vector<double> rate;  // RECH times cell area, per (row, column)
    std::vector<int> layer;    // IRCH, 1-based
};

struct Evapotranspiration {
    int option = 1;  // NEVTOP: 1 top layer, 2 layer from IEVT
    int cbUnit = 0;
    std::vector<double> surface, maxRate, depth;  // SURF, EVTR times area, EXDP
    std::vector<int> layer;                       // IEVT, 1-based
};

Recharge readRecharge(PackageInput& input, Listing& listing);
void readRechargePeriod(Recharge& rch, PackageInput& input, const Grid& grid, int kper,
                        Listing& listing);
// One term per (row, column), in row order, into terms (whose storage is reused from one
// formulation to the next).
void rechargeTerms(const Recharge& rch, const Grid& grid, const FlowState& state,
                   std::vector<CellTerm>& terms);

Evapotranspiration readEvapotranspiration(PackageInput& input, Listing& listing);
void readEvapotranspirationPeriod(Evapotranspiration& evt, PackageInput& input, const Grid& grid,
                                  int kper, Listing& listing);
void evapotranspirationTerms(const Evapotranspiration& evt, const Grid& grid,
                             const FlowState& state, std::vector<CellTerm>& terms);

// Constant heads that change through a stress period (CHD).
struct ChdEntry {
    CellIndex cell;
    double startHead = 0, endHead = 0;
};
struct TimeVariantHead {
    int maxEntries = 0;
    std::vector<ChdEntry> entries;
};
TimeVariantHead readTimeVariantHead(PackageInput& input, Listing& listing);
void readTimeVariantHeadPeriod(TimeVariantHead& chd, PackageInput& input, const Grid& grid,
                               int kper, Listing& listing);
// Makes the listed cells constant-head and sets their heads for the step ending at
// pertim into a period of length perlen.
void applyTimeVariantHead(const TimeVariantHead& chd, double pertim, double perlen,
                          FlowState& state);

// Horizontal flow barriers (HFB): lower the conductance between two neighbouring cells.
struct Barrier {
    std::size_t n = 0;     // the cell with the lower row or column
    bool alongRow = true;  // true: between columns j and j+1 (CR); false: rows i and i+1 (CC)
    int k = 0, i = 0, j = 0;
    double hydchr = 0;
};
std::vector<Barrier> readBarriers(PackageInput& input, const Grid& grid, Listing& listing);
struct Bcf;
void applyBarriers(const std::vector<Barrier>& barriers, const Bcf& bcf, const Grid& grid,
                   const FlowState& state, Equations& eq);

}  // namespace valto::flow
