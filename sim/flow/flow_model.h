// The state every flow package shares: the grid, the cell status (IBOUND), the heads and
// the finite-difference equations of one iteration, in MODFLOW's form
//   sum over neighbours m of C_nm (h_m - h_n) + HCOF_n h_n = RHS_n.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/array_reader.h"
#include "common/record_reader.h"

namespace valto::flow {

using sim::InputError;
using sim::InputLocation;
using sim::LineReader;

struct Grid {
    int nlay = 0;
    int nrow = 0;
    int ncol = 0;
    std::vector<double> delr;  // column widths (NCOL)
    std::vector<double> delc;  // row widths (NROW)

    std::size_t cells() const { return static_cast<std::size_t>(nlay) * nrow * ncol; }
    std::size_t layerCells() const { return static_cast<std::size_t>(nrow) * ncol; }
    // 0-based layer, row, column.
    std::size_t index(int k, int i, int j) const {
        return (static_cast<std::size_t>(k) * nrow + i) * ncol + j;
    }
    double area(int i, int j) const { return delr[j] * delc[i]; }
};

struct StressPeriod {
    double perlen = 0;
    int nstp = 0;
    double tsmult = 1;
};

// The clock of the current time step.
struct StepClock {
    int kper = 0;  // 1-based
    int kstp = 0;  // 1-based
    double delt = 0;
    double pertim = 0;
    double totim = 0;
    bool steady = true;
};

// Cell status and heads as the solution advances. IBOUND: < 0 constant head, 0 inactive
// or dry, > 0 variable head.
struct FlowState {
    std::vector<int> ibound;
    std::vector<double> hnew;
    std::vector<double> hold;  // heads at the start of the step; empty in a steady run
    std::vector<char> dry;     // 1 where a variable-head cell has gone dry
};

// Coefficients of one formulation: conductances of the right (CR), front (CC) and lower
// (CV) faces of each cell, and the HCOF and RHS terms.
struct Equations {
    std::vector<double> cr, cc, cv, hcof, rhs;
    // Flow added through the lower face where the cell below is a convertible layer whose
    // head is under its top (the flow from above then depends on that top, not its head).
    // Empty in a single layer.
    std::vector<double> cvCorrection;
    // The storage part of HCOF and RHS, kept apart for the budget; empty until a transient
    // formulation fills them.
    std::vector<double> storageHcof, storageRhs;

    void resize(std::size_t n, bool layered) {
        cvCorrection.assign(layered ? n : 0, 0.0);
        cr.assign(n, 0.0);
        cc.assign(n, 0.0);
        cv.assign(layered ? n : 0, 0.0);  // no lower faces in a single layer
        hcof.assign(n, 0.0);
        rhs.assign(n, 0.0);
    }
    void clearTerms() {
        std::fill(hcof.begin(), hcof.end(), 0.0);
        std::fill(rhs.begin(), rhs.end(), 0.0);
    }
};

// Where a package reads from: its file, the unit table for arrays on other units and
// how non-array records are laid out.
struct PackageInput {
    LineReader& in;
    sim::UnitTable& units;
    bool freeFormat = false;  // the BAS FREE option

    // The form of a record: free form is list-directed or word-parsed, by package.
    sim::RecordForm form(sim::RecordForm freeForm) const {
        return freeFormat ? freeForm : sim::RecordForm::Fixed;
    }
};

// A cell address read from a list record, checked against the grid.
struct CellIndex {
    int layer = 0, row = 0, column = 0;  // 1-based as read
    std::size_t n = 0;                   // index into the cell arrays
};

// Checks a 1-based (layer, row, column) against the grid; the error names the record.
CellIndex checkedCell(const Grid& grid, int layer, int row, int column, const InputLocation& where);

}  // namespace valto::flow
