// The list packages WEL, DRN, RIV and GHB: a list of cells per stress period, each with a
// few values, and a boundary law of one or two lines.
#pragma once

#include "cell_terms.h"
#include "listing.h"

namespace valto::flow {

enum class ListKind { Well, Drain, River, GeneralHead };

struct ListEntry {
    CellIndex cell;
    double value[3] = {0, 0, 0};  // Q | Elevation Cond | Stage Cond Rbot | Bhead Cond
    std::vector<double> aux;
};

struct ListPackage {
    ListKind kind = ListKind::Well;
    int maxEntries = 0;
    int cbUnit = 0;
    std::vector<std::string> auxNames;
    std::vector<ListEntry> entries;
};

// The budget label of a kind ("WELLS", "DRAINS", "RIVER LEAKAGE", "HEAD DEP BOUNDS").
const char* budgetLabel(ListKind kind);
const char* packageName(ListKind kind);

ListPackage readListPackage(PackageInput& input, ListKind kind, Listing& listing);
void readListPeriod(ListPackage& pkg, PackageInput& input, const Grid& grid, int kper,
                    Listing& listing);

// The law: the term of one entry at the current heads.
CellTerm listTerm(ListKind kind, const ListEntry& e, const FlowState& state);
std::vector<CellTerm> listTerms(const ListPackage& pkg, const FlowState& state);

// Reads the per-period count of a list package (ITMP) and checks it against the maximum;
// returns ITMP.
int readItmp(PackageInput& input, int maxEntries, int kper, const char* maxName);

}  // namespace valto::flow
