/*
 * Moves decision variables between the block-major layout of Individual::x and the period-major
 * order of STIR rows. It also builds the GA bounds and the block rates from the stimuli and RHS
 * models. In both conversions the pumping blocks come first, and the diversion blocks follow at
 * positions NWB + k.
 */
#include "heuristics/decision_vector.h"

#include "input/run_context.h"

namespace valto {

namespace {

// Block-major index: with NPER = 3, variable j = 2 in period p = 1 is at (2 - 1) * 3 + 0 = 3.
size_t at(int NPER, int j, int p) {
    return static_cast<size_t>(j - 1) * NPER + (p - 1);
}

}  // namespace

GaBounds rhsBounds(const RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    const RhsModel& rhs = s.problem.rhs;
    GaBounds b(st.NDV(), st.NPER);
    for (int p = 1; p <= st.NPER; ++p) {
        for (int k = 1; k <= st.NWB; ++k) {
            b.lower(k, p) = rhs.WBLO(k, p);
            b.upper(k, p) = rhs.WBUP(k, p);
        }
        for (int k = 1; k <= st.NDB; ++k) {
            b.lower(st.NWB + k, p) = rhs.DBLO(k, p);
            b.upper(st.NWB + k, p) = rhs.DBUP(k, p);
        }
    }
    // Only the pumping blocks count as rate variables, so decode's range check covers them alone.
    b.rateDvs = st.NWB;
    return b;
}

BlockRates blockRatesOf(const StimuliModel& st, const Individual& ind) {
    BlockRates rates = zeroRates(st.NWB, st.NDB, st.NPER);
    for (int p = 1; p <= st.NPER; ++p) {
        for (int k = 1; k <= st.NWB; ++k) rates.pumping(k, p) = ind.x[at(st.NPER, k, p)];
        for (int k = 1; k <= st.NDB; ++k) rates.diversion(k, p) = ind.x[at(st.NPER, st.NWB + k, p)];
    }
    return rates;
}

std::vector<double> decisionsByPeriod(const StimuliModel& st, const Individual& ind) {
    std::vector<double> dv;
    dv.reserve(ind.x.size());
    for (int p = 1; p <= st.NPER; ++p)
        for (int j = 1; j <= st.NDV(); ++j) dv.push_back(ind.x[at(st.NPER, j, p)]);
    return dv;
}

std::vector<double> rowDecisions(const StirLayout& layout, int NDV,
                                 const std::vector<double>& row) {
    std::vector<double> dv;
    dv.reserve(static_cast<size_t>(NDV) * layout.nper);
    for (int p = 1; p <= layout.nper; ++p)
        for (int j = 1; j <= NDV; ++j) dv.push_back(row[layout.index(p, j)]);
    return dv;
}

void setRatesFromRow(const StirLayout& layout, int NDV, Individual& ind,
                     const std::vector<double>& row) {
    for (int p = 1; p <= layout.nper; ++p)
        for (int j = 1; j <= NDV; ++j) ind.x[at(layout.nper, j, p)] = row[layout.index(p, j)];
}

}  // namespace valto
