#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "transport/model_input.h"

namespace valto::transport {

enum class BudgetTerm {
    ConstantConcentration,
    ConstantHead,
    Wells,
    Drains,
    Rivers,
    GeneralHead,
    Streams,
    Recharge,
    Evapotranspiration,
    MassLoading,
    FlowStorage,
    Decay,
    MassStorage,
    SorbedStorage,
};
constexpr std::size_t kBudgetTerms = 14;

// Masses in and out of the aquifer by term (always >= 0).
struct MassBudget {
    std::array<double, kBudgetTerms> in{}, out{};

    void add(BudgetTerm term, double mass) {
        auto t = static_cast<std::size_t>(term);
        if (mass >= 0)
            in[t] += mass;
        else
            out[t] -= mass;
    }
    MassBudget& operator+=(const MassBudget& other);
    double totalIn() const;
    double totalOut() const;
    // 100 (IN - OUT) / ((IN + OUT) / 2); 0 when nothing moved.
    double discrepancyPercent() const;
};

BudgetTerm budgetTermOf(SourceKind kind);
const char* budgetLabel(BudgetTerm term);

// The cumulative budget table of the listing.
void printBudget(std::FILE* out, const MassBudget& cumulative, int species, double time);

}  // namespace valto::transport
