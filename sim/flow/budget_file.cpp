/*
 * Writes cell-by-cell budget records as a raw byte stream: int32 values and doubles narrowed to
 * float, in the machine's in-memory byte order. Each public writer writes a header through
 * putHeader and then a body. The compact flag chooses between a full 3-D array and the smaller
 * list or column forms.
 */
#include "budget_file.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace valto::flow {

namespace {

void putInt(std::FILE* f, std::int32_t v) {
    std::fwrite(&v, 4, 1, f);
}
void putReal(std::FILE* f, double v) {
    // Narrowing to float keeps only about seven significant digits.
    float x = static_cast<float>(v);
    std::fwrite(&x, 4, 1, f);
}

// The labels are right-justified in 16 characters, as MODFLOW's are ("FLOW RIGHT FACE "
// keeps its own trailing blank).
void putHeader(std::FILE* f, const BudgetRecordHead& head, const char* text, int type) {
    const Grid& g = head.grid;
    putInt(f, head.clock.kstp);
    putInt(f, head.clock.kper);
    char label[16];
    // Text over 16 characters is cut to its first 16. Shorter text is right-justified, so
    // "STORAGE" gets 9 leading blanks.
    std::size_t len = std::min<std::size_t>(std::strlen(text), 16);
    std::memset(label, ' ', 16);
    std::memcpy(label + 16 - len, text, len);
    std::fwrite(label, 1, 16, f);
    putInt(f, g.ncol);
    putInt(f, g.nrow);
    // A negative NLAY marks the compact header, which goes on with ITYPE and the three times.
    putInt(f, head.compact ? -g.nlay : g.nlay);
    if (head.compact) {
        putInt(f, type);
        putReal(f, head.clock.delt);
        putReal(f, head.clock.pertim);
        putReal(f, head.clock.totim);
    }
}

void putReals(std::FILE* f, const std::vector<double>& values) {
    std::vector<float> v(values.begin(), values.end());
    std::fwrite(v.data(), 4, v.size(), f);
}

std::vector<double> summedPerCell(const Grid& g, const std::vector<CellTerm>& terms,
                                  const std::vector<double>& h) {
    std::vector<double> cells(g.cells(), 0.0);
    // Terms on the same cell add up, so two wells of -50 in one cell give -100; cells with no term
    // stay 0.
    for (const auto& t : terms) cells[t.n] += t.flow(h);
    return cells;
}

}  // namespace

void writeBudgetArray(std::FILE* f, const BudgetRecordHead& head, const char* text,
                      const std::vector<double>& values) {
    putHeader(f, head, text, 1);
    putReals(f, values);
}

void writeBudgetList(std::FILE* f, const BudgetRecordHead& head, const char* text,
                     const std::vector<CellTerm>& terms, const std::vector<double>& h) {
    if (!head.compact) {
        writeBudgetArray(f, head, text, summedPerCell(head.grid, terms, h));
        return;
    }
    putHeader(f, head, text, 2);
    putInt(f, static_cast<std::int32_t>(terms.size()));
    for (const auto& t : terms) {
        // The 0-based cell index is written 1-based, so index 0 is cell 1.
        putInt(f, static_cast<std::int32_t>(t.n + 1));
        putReal(f, t.flow(h));
    }
}

void writeBudgetColumns(std::FILE* f, const BudgetRecordHead& head, const char* text,
                        const std::vector<CellTerm>& terms, const std::vector<double>& h,
                        bool layerOneOption) {
    if (!head.compact) {
        writeBudgetArray(f, head, text, summedPerCell(head.grid, terms, h));
        return;
    }
    putHeader(f, head, text, layerOneOption ? 4 : 3);
    // ITYPE 3 puts a layer number for each term before the values, while ITYPE 4 writes the values
    // alone. No count is written for either form.
    if (!layerOneOption) {
        for (const auto& t : terms) putInt(f, t.layer);
    }
    std::vector<double> values;
    values.reserve(terms.size());
    for (const auto& t : terms) values.push_back(t.flow(h));
    putReals(f, values);
}

}  // namespace valto::flow
