/*
 * Reads the WEL, DRN, RIV and GHB list packages: item 1 gives the maximum entry count, the
 * cell-by-cell unit and the options. Each stress period then gives ITMP and its entries. The
 * KindInfo table supplies each kind's names and how many values an entry carries. listTerm turns
 * an entry into a cell's HCOF and RHS at the current head, and listTerms does so for a whole
 * package.
 */
#include "list_packages.h"

#include "common/word_reader.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

namespace {

struct KindInfo {
    const char* name;
    const char* label;
    const char* maxName;
    int values;
    const char* valueNames[3];
};

const KindInfo& info(ListKind kind) {
    // Indexed by the ListKind value, so the row order must match the enumeration; values counts
    // the entries of valueNames in use.
    static const KindInfo infos[] = {
        {"WEL", "WELLS", "MXWELL", 1, {"Q", "", ""}},
        {"DRN", "DRAINS", "MXDRN", 2, {"Elevation", "Cond", ""}},
        {"RIV", "RIVER LEAKAGE", "MXRIVR", 3, {"Stage", "Cond", "Rbot"}},
        {"GHB", "HEAD DEP BOUNDS", "MXBND", 2, {"Bhead", "Cond", ""}},
    };
    return infos[static_cast<int>(kind)];
}

}  // namespace

const char* budgetLabel(ListKind kind) {
    return info(kind).label;
}
const char* packageName(ListKind kind) {
    return info(kind).name;
}

ListPackage readListPackage(PackageInput& input, ListKind kind, Listing& listing) {
    ListPackage pkg;
    pkg.kind = kind;
    const KindInfo& k = info(kind);
    const FieldSpec fields[] = {{k.maxName, 'I', 10}, {"cell-by-cell unit", 'I', 10}};
    auto r = sim::readNumberRecord(input.in, input.form(RecordForm::Words), fields, "item 1");
    pkg.maxEntries = r.integer(0);
    pkg.cbUnit = r.integer(1);
    if (pkg.maxEntries < 0)
        throw InputError(input.in.at(std::string("item 1 (") + k.maxName + ")"),
                         "a count of 0 or more", std::to_string(pkg.maxEntries));
    sim::WordReader options(r.rest, input.in.at("item 1 (options)"));
    // Keywords are read until the line ends. AUXILIARY or AUX takes exactly one name, upper-cased,
    // up to five in total; any other keyword is passed over.
    for (std::string w = options.keyword(); !w.empty(); w = options.keyword()) {
        if (w == "AUXILIARY" || w == "AUX") {
            std::string name = options.word();
            if (name.empty())
                throw InputError(options.at("AUXILIARY"), "a name after AUXILIARY",
                                 "the end of the line");
            if (pkg.auxNames.size() == 5)
                throw InputError(options.at("AUXILIARY"), "at most 5 auxiliary values", "a sixth");
            pkg.auxNames.push_back(sim::upperCase(name));
        }
        // CBCALLOCATE/CBC only reserve memory for cell-by-cell flows: nothing to do here.
    }
    listing.print(" %s: at most %d entries per stress period\n", k.name, pkg.maxEntries);
    return pkg;
}

int readItmp(PackageInput& input, int maxEntries, int kper, const char* maxName) {
    static constexpr FieldSpec itmpField[] = {{"ITMP", 'I', 10}};
    std::string item = "item 2 (ITMP) of stress period " + std::to_string(kper);
    auto r = sim::readNumberRecord(input.in, input.form(RecordForm::ListDirected), itmpField, item);
    int itmp = r.integer(0);
    // Only the upper bound is checked: a negative ITMP is allowed and means reuse.
    if (itmp > maxEntries) {
        throw InputError(
            {input.in.name(), r.lineNumber, item},
            "at most " + std::string(maxName) + " = " + std::to_string(maxEntries) + " entries",
            "ITMP = " + std::to_string(itmp));
    }
    return itmp;
}

void readListPeriod(ListPackage& pkg, PackageInput& input, const Grid& grid, int kper,
                    Listing& listing) {
    const KindInfo& k = info(pkg.kind);
    int itmp = readItmp(input, pkg.maxEntries, kper, k.maxName);
    if (itmp < 0) {
        listing.print(" %s: entries of the last stress period reused\n", k.name);
        return;
    }
    // Entries are cleared before reading, so ITMP 0 leaves the period with none.
    pkg.entries.clear();
    std::vector<FieldSpec> fields{{"Layer", 'I', 10}, {"Row", 'I', 10}, {"Column", 'I', 10}};
    // The value fields follow layer, row and column. For RIV these are Stage, Cond and Rbot, read
    // as reals 3, 4 and 5.
    for (int v = 0; v < k.values; ++v) fields.push_back({k.valueNames[v], 'F', 10});
    for (int e = 0; e < itmp; ++e) {
        std::string item =
            "item 3, entry " + std::to_string(e + 1) + " of stress period " + std::to_string(kper);
        auto r = sim::readNumberRecord(input.in, input.form(RecordForm::Words), fields, item);
        ListEntry entry;
        entry.cell = checkedCell(grid, r.integer(0), r.integer(1), r.integer(2),
                                 {input.in.name(), r.lineNumber, item});
        for (int v = 0; v < k.values; ++v) entry.value[v] = r.real(3 + v);
        if (!pkg.auxNames.empty()) {
            sim::WordReader aux(r.rest, {input.in.name(), r.lineNumber, item});
            // Auxiliary values come from the rest of the line, in the order the names were
            // declared.
            for (const auto& name : pkg.auxNames) entry.aux.push_back(aux.real(name));
        }
        pkg.entries.push_back(std::move(entry));
    }
    listing.print(" %s: %d entries in stress period %d\n", k.name, itmp, kper);
}

CellTerm listTerm(ListKind kind, const ListEntry& e, const FlowState& state) {
    CellTerm t;
    t.n = e.cell.n;
    t.layer = e.cell.layer;
    t.row = e.cell.row;
    t.column = e.cell.column;
    // Inactive and constant-head cells return with active false and only the cell fields set.
    if (state.ibound[t.n] <= 0) return t;
    t.active = true;
    double h = state.hnew[t.n];
    const double* v = e.value;
    switch (kind) {
        case ListKind::Well:
            t.rhs = -v[0];
            break;
        case ListKind::Drain:
            // The drain acts only above its elevation. For example, Cond 2 at elevation 5 with
            // head 7 gives HCOF −2 and RHS −10.
            if (h > v[0]) {
                t.hcof = -v[1];
                t.rhs = -v[1] * v[0];
            }
            break;
        case ListKind::River:
            // Above Rbot the river term depends on head. At or below Rbot the term is fixed: stage
            // 10, Rbot 8, Cond 3 gives RHS −6.
            if (h > v[2]) {
                t.hcof = -v[1];
                t.rhs = -v[1] * v[0];
            } else {
                t.rhs = -v[1] * (v[0] - v[2]);
            }
            break;
        case ListKind::GeneralHead:
            t.hcof = -v[1];
            t.rhs = -v[1] * v[0];
            break;
    }
    return t;
}

std::vector<CellTerm> listTerms(const ListPackage& pkg, const FlowState& state) {
    std::vector<CellTerm> terms;
    terms.reserve(pkg.entries.size());
    // Terms are kept for inactive cells too, so the list has one term per entry, in entry order.
    for (const auto& e : pkg.entries) terms.push_back(listTerm(pkg.kind, e, state));
    return terms;
}

}  // namespace valto::flow
