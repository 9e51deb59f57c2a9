// What a boundary package adds to the equations of one formulation: one term per list
// entry (or per column for recharge and ET), flow into the cell = hcof * h - rhs. The
// budget, the interface files and the link file all use these same terms, so they add up
// with the heads the solver returned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow_model.h"

namespace valto::flow {

// Recharge and ET keep one term per grid column, so the layout is kept to 32 bytes.
struct CellTerm {
    double hcof = 0;
    double rhs = 0;
    std::uint32_t n = 0;
    int row = 0, column = 0;  // 1-based, for output lists
    std::int16_t layer = 0;
    bool active = false;  // false: the entry takes no part (inactive cell, no flow)

    double flow(const std::vector<double>& h) const { return active ? hcof * h[n] - rhs : 0.0; }
};

inline void addTerms(const std::vector<CellTerm>& terms, Equations& eq) {
    for (const auto& t : terms) {
        if (!t.active) continue;
        eq.hcof[t.n] += t.hcof;
        eq.rhs[t.n] += t.rhs;
    }
}

// Total inflow and outflow rates of a set of terms.
struct RatePair {
    double in = 0;
    double out = 0;
};

inline RatePair termRates(const std::vector<CellTerm>& terms, const std::vector<double>& h) {
    RatePair r;
    for (const auto& t : terms) {
        double q = t.flow(h);
        (q > 0 ? r.in : r.out) += std::abs(q);
    }
    return r;
}

}  // namespace valto::flow
