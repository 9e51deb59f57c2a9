#pragma once
// Pieces the report writers share: the banner, rules, the marginal-value switch and lookups
// that read absent cells as 0.
#include <string>

#include "core/arrays.h"
#include "core/text_file.h"
#include "results/reports.h"

namespace valto::reporting {

inline constexpr double kReportTolerance = 0.00001;

inline const char* const kBanner =
    "\t\t VALTO: S/O Software for Groundwater Flow,\n\t\t Solute Transport, and Conjunctive Use "
    "Management";

inline void line(File& f, char c, int n) {
    f.printf("\n%s", std::string(static_cast<size_t>(n), c).c_str());
}

inline bool withMarginal(const ResultModel& m) {
    return m.qern == 1 || m.qern == 2;
}

template <typename T>
inline T at(const Mat<T>& a, long r, long c) {
    if (!a.allocated() || r < a.rowLo() || r > a.rowHi() || c < a.colLo() || c > a.colHi())
        return T{};
    return a(r, c);
}

// The number of items (rows) of a rate table; 0 when it was never made.
inline int itemsOf(const Mat<double>& rates) {
    return rates.allocated() ? static_cast<int>(rates.rowHi() - rates.rowLo() + 1) : 0;
}

}  // namespace valto::reporting
