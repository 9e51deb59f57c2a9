// Cell-by-cell budget files (IBCFCB, IWELCB, ... > 0 with SAVE BUDGET or ICBCFL), in the
// records MODFLOW-96 writes and MODFLOW post-processors read: 4-byte integers and reals,
// little-endian, written as a byte stream (no record-length markers).
//
// Full form, every term:  KSTP KPER TEXT(16) NCOL NROW NLAY, then NCOL*NROW*NLAY reals.
// Compact form (OC word COMPACT BUDGET): KSTP KPER TEXT NCOL NROW -NLAY, then
//   ITYPE DELT PERTIM TOTIM, then by ITYPE: 1 the 3-D array; 2 NLIST and NLIST pairs
//   (cell number (K-1)*NROW*NCOL + (I-1)*NCOL + J, flow); 3 a layer number per column, then
//   a value per column; 4 a value per column of layer 1.
// As in MODFLOW-96, the stream package writes full arrays in either form.
#pragma once

#include <cstdio>
#include <vector>

#include "cell_terms.h"

namespace valto::flow {

struct BudgetRecordHead {
    const StepClock& clock;
    const Grid& grid;
    bool compact = false;
};

// A 3-D array of cell flows (full form, or compact ITYPE 1).
void writeBudgetArray(std::FILE* f, const BudgetRecordHead& head, const char* text,
                      const std::vector<double>& values);
// A list of terms: compact ITYPE 2 (one entry per term, in list order), or in full form the
// 3-D array of the terms summed per cell.
void writeBudgetList(std::FILE* f, const BudgetRecordHead& head, const char* text,
                     const std::vector<CellTerm>& terms, const std::vector<double>& h);
// One term per grid column (recharge, ET): compact ITYPE 3 with the layer of each column,
// or ITYPE 4 when every term is in layer 1 by option (NRCHOP/NEVTOP 1); full form as a list.
void writeBudgetColumns(std::FILE* f, const BudgetRecordHead& head, const char* text,
                        const std::vector<CellTerm>& terms, const std::vector<double>& h,
                        bool layerOneOption);

}  // namespace valto::flow
