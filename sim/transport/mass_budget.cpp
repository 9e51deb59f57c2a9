/*
 * Accumulates and reports solute mass budgets. Each MassBudget holds in and out totals per budget
 * term, indexed by the BudgetTerm value, and += adds another budget term by term so that budgets
 * can be summed. budgetTermOf maps a source kind onto its budget term, and budgetLabel gives the
 * printed name. The label table must list the names in the order of BudgetTerm's values, because
 * it is indexed by them. printBudget writes the table, showing outflows as negative numbers.
 */
#include "transport/mass_budget.h"

#include <cmath>

namespace valto::transport {

MassBudget& MassBudget::operator+=(const MassBudget& other) {
    for (std::size_t t = 0; t < kBudgetTerms; ++t) {
        in[t] += other.in[t];
        out[t] += other.out[t];
    }
    return *this;
}

double MassBudget::totalIn() const {
    double s = 0;
    for (double v : in) s += v;
    return s;
}

double MassBudget::totalOut() const {
    double s = 0;
    for (double v : out) s += v;
    return s;
}

// The difference is taken relative to the mean of in and out. For in 110 and out 90, this gives
// 100 * 20 / 100 = 20 percent. With no mass moved, it returns 0 rather than dividing by zero.
double MassBudget::discrepancyPercent() const {
    const double i = totalIn(), o = totalOut();
    if (i + o <= 0) return 0.0;
    return 100.0 * (i - o) / (0.5 * (i + o));
}

BudgetTerm budgetTermOf(SourceKind kind) {
    switch (kind) {
        case SourceKind::ConstantConcentration:
            return BudgetTerm::ConstantConcentration;
        case SourceKind::ConstantHead:
            return BudgetTerm::ConstantHead;
        case SourceKind::Well:
            return BudgetTerm::Wells;
        case SourceKind::Drain:
            return BudgetTerm::Drains;
        case SourceKind::River:
            return BudgetTerm::Rivers;
        case SourceKind::GeneralHead:
            return BudgetTerm::GeneralHead;
        case SourceKind::MassLoading:
            return BudgetTerm::MassLoading;
        case SourceKind::Stream:
            return BudgetTerm::Streams;
        case SourceKind::Recharge:
            return BudgetTerm::Recharge;
        case SourceKind::Evapotranspiration:
            return BudgetTerm::Evapotranspiration;
    }
    // Reached only for a value outside the enumerators, which is then counted under Wells.
    return BudgetTerm::Wells;
}

const char* budgetLabel(BudgetTerm term) {
    static const char* labels[kBudgetTerms] = {"CONSTANT CONCENTRATION",
                                               "CONSTANT HEAD",
                                               "WELLS",
                                               "DRAINS",
                                               "RIVERS",
                                               "GENERAL-HEAD-DEPENDENT",
                                               "STREAMS",
                                               "RECHARGE",
                                               "EVAPOTRANSPIRATION",
                                               "MASS LOADING",
                                               "FLOW STORAGE",
                                               "DECAY OR BIODEGRADATION",
                                               "MASS STORAGE (SOLUTE)",
                                               "MASS STORAGE (SORBED/IMMOBILE)"};
    return labels[static_cast<std::size_t>(term)];
}

void printBudget(std::FILE* out, const MassBudget& b, int species, double time) {
    std::fprintf(out, "\n CUMULATIVE MASS BUDGETS OF SPECIES %d AT TIME %.10g\n", species, time);
    std::fprintf(out, " %-30s %20s %20s\n", "", "IN", "OUT");
    std::fprintf(out, " %-30s %20s %20s\n", "", "----------------", "----------------");
    // Outflows print as negative, and a zero outflow prints as 0 rather than -0. The discrepancy
    // line uses six significant digits.
    for (std::size_t t = 0; t < kBudgetTerms; ++t)
        std::fprintf(out, " %-30s %20.10g %20.10g\n", budgetLabel(static_cast<BudgetTerm>(t)),
                     b.in[t], b.out[t] > 0 ? -b.out[t] : 0.0);
    std::fprintf(out, " %-30s %20.10g %20.10g\n", "TOTAL", b.totalIn(),
                 b.totalOut() > 0 ? -b.totalOut() : 0.0);
    std::fprintf(out, " %-30s %20.10g\n", "NET (IN - OUT)", b.totalIn() - b.totalOut());
    std::fprintf(out, " %-30s %20.6g\n", "DISCREPANCY (PERCENT)", b.discrepancyPercent());
}

}  // namespace valto::transport
