/*
 * Turns one strategy's STIR values (each period's decision variables, then its state variables
 * kind by kind) into objective values and a penalized total. evaluateStrategy takes the values as
 * given, or after the networks' predict function rewrites a copy, and forms the group totals of
 * every period. It then adds each objective's weighted value and any objective-bound penalty, and
 * optionally the constraint penalties. Every constraint penalty goes through Penalties, which
 * scales it by c times penaltyFactor and writes the feasibility code into the shared
 * EvaluationState. setObjectiveScale derives that state's scale and offset from a whole STIR file,
 * and penaltyFactor depends on them, so the file should be scanned before penalized evaluations.
 */
#include "strategies/objective.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/stop.h"
#include "input/problem.h"
#include "input/run_context.h"
#include "models/model_layout.h"

namespace valto {

namespace {

// Read access to the values of one strategy in STIR order.
// The positions of the kinds within a period are worked out once: an evaluation looks values up
// many times.
class StrategyView {
  public:
    // The start of each state kind within a period is the decision-variable count plus the counts
    // of the kinds before it; e.g. 4 DVs, 3 heads and 2 gradients give heads start 4 and gradients
    // start 7.
    StrategyView(const StirLayout& layout, const std::vector<double>& values)
        : layout_(layout), values_(values), perPeriod_(layout.valuesPerPeriod()) {
        size_t position = static_cast<size_t>(layout.dvPerPeriod());
        for (int k = 0; k < kSvKinds; ++k) {
            svStart_[static_cast<size_t>(k)] = position;
            position += static_cast<size_t>(layout.svCounts[static_cast<size_t>(k)]);
        }
    }

    // Pumping blocks follow the wells and the diversions in a period, so block b sits at 0-based
    // offset wells + diversions + b - 1.
    double pumpingBlock(int b, int p) const {
        return valueAt(p, layout_.wells + layout_.diversions + b - 1);
    }
    double diversionBlock(int b, int p) const {
        return valueAt(p, layout_.wells + layout_.diversions + layout_.pumpingBlocks + b - 1);
    }
    // Decision variable i (1..NDV) of period p in STIR order.
    double dv(int i, int p) const { return valueAt(p, i - 1); }
    // Both j and p are 1-based, and no range check is made, so callers keep j within count(kind)
    // and p within nper.
    double sv(SvKind kind, int j, int p) const {
        return values_[static_cast<size_t>(p - 1) * perPeriod_ +
                       svStart_[static_cast<size_t>(kind)] + static_cast<size_t>(j - 1)];
    }
    int count(SvKind kind) const { return layout_.count(kind); }
    const StirLayout& layout() const { return layout_; }

  private:
    // The value at 0-based position `offset` of period p.
    double valueAt(int p, int offset) const {
        return values_[static_cast<size_t>(p - 1) * perPeriod_ + static_cast<size_t>(offset)];
    }
    const StirLayout& layout_;
    const std::vector<double>& values_;
    size_t perPeriod_;
    // 0-based offset of each kind's first value within a period, filled by the constructor.
    std::array<size_t, kSvKinds> svStart_{};
};

// A read that returns the fallback (zero by default) for an unallocated table or an index outside
// its bounds, so missing input data counts as 0.
template <typename T>
T at(const Mat<T>& m, long r, long c, T fallback = T{}) {
    if (!m.allocated() || r < m.rowLo() || r > m.rowHi() || c < m.colLo() || c > m.colHi())
        return fallback;
    return m(r, c);
}
template <typename T>
T at(const Vec<T>& v, long i, T fallback = T{}) {
    if (!v.allocated() || i < v.lo() || i > v.hi()) return fallback;
    return v[i];
}

// at() for a table read many times over rows 1..rows and columns 1..cols: when the table holds
// all of them the check is made once, not at every read.
template <typename T>
class TableLookup {
  public:
    // whole_ is also true when rows or cols is below 1, because then no read happens at all.
    TableLookup(const Mat<T>& m, long rows, long cols)
        : m_(m),
          whole_(rows < 1 || cols < 1 ||
                 (m.allocated() && m.rowLo() <= 1 && m.rowHi() >= rows && m.colLo() <= 1 &&
                  m.colHi() >= cols)) {}
    T operator()(long r, long c) const { return whole_ ? m_(r, c) : at(m_, r, c); }

  private:
    const Mat<T>& m_;
    bool whole_;
};

// ---- Variable categories of goal programming and extreme values ----

struct Category {
    int items = 0;
    int periods = 0;
    // value and goals refer to the StrategyView, totals and goal tables passed to category(), so a
    // Category must not outlive them.
    std::function<double(int j, int p)> value;
    const Mat<double>* goals = nullptr;
};

// The lambda captures the view by reference; the view must live as long as the returned Category.
Category stateCategory(const StrategyView& v, SvKind kind, const Mat<double>& goals, int nper) {
    return {v.count(kind), nper, [&v, kind](int j, int p) { return v.sv(kind, j, p); }, &goals};
}

// The category of a normalized code (3, 5, ..., 79); items 0 for a code without one.
Category category(int code, const ProblemModel& problem, const StrategyView& v,
                  const std::vector<GroupTotals>& totals) {
    const ObjectivesModel& o = problem.objectives;
    const ConstraintsModel& c = problem.constraints;
    const int nper = v.layout().nper;
    auto zero = [](int, int) { return 0.0; };
    switch (code) {
        case 3:
            return {problem.stimuli.NW, nper, zero, &o.PGOAL};
        case 5:
            return {problem.stimuli.ND, nper, zero, &o.DGOAL};
        case 7:
            // Only the pumping groups take their values from the group totals; the well, diversion
            // and other group categories above and below evaluate to 0 for every item.
            return {c.NGROUPS, nper,
                    [&totals](int j, int p) { return totals[p - 1].pumping[j - 1]; }, &o.PGRPGOAL};
        case 9:
            return {c.NDGROUPS, nper, zero, &o.DGRPGOAL};
        case 11:
            return {c.NPDGROUPS, nper, zero, &o.pdggrpGOAL};
        case 13:
            return stateCategory(v, SvKind::Head, o.HDGOAL, nper);
        case 15:
            return stateCategory(v, SvKind::Gradient, o.GRDGOAL, nper);
        case 17:
            return stateCategory(v, SvKind::StreamFlow, o.SFLGOAL, nper);
        case 19:
            return stateCategory(v, SvKind::StreamStage, o.STGGOAL, nper);
        case 21:
            return stateCategory(v, SvKind::Drain, o.DRIGOAL, nper);
        case 23:
            return stateCategory(v, SvKind::DrainGroup, o.DRIGRPGOAL, nper);
        case 25:
            return stateCategory(v, SvKind::River, o.RVIGOAL, nper);
        case 27:
            return stateCategory(v, SvKind::RiverGroup, o.RVIGRPGOAL, nper);
        case 29:
            return stateCategory(v, SvKind::StreamSeepage, o.STIGOAL, nper);
        case 31:
            return stateCategory(v, SvKind::StreamGroup, o.STIGRP, nper);
        case 71:
            return stateCategory(v, SvKind::Cmax, o.CMAXGOAL, nper);
        case 73:
            return stateCategory(v, SvKind::ResidualMass, o.RESMASGOAL, nper);
        case 75:
            return stateCategory(v, SvKind::Concentration, o.CONCGOAL, nper);
        case 77:
            return stateCategory(v, SvKind::MassRemoval, o.MassRemovalGoal, nper);
        // A user-defined variable has a single value.
        case 79:
            return stateCategory(v, SvKind::UserDefined, o.UserDefinedVariableGoal, 1);
        default:
            return {};
    }
}

// The category code of a goal or extreme-value objective: kind 6 uses the even code after the
// odd one of its category, kinds 7 and 8 the code less 100 or 300.
int categoryCode(int kind, int objtype) {
    // E.g. a sum-of-squares objective with OBJTYPE 14 uses code 13 (heads), and an extreme-value
    // objective with OBJTYPE 382 uses code 82.
    switch (kind) {
        case kObjGoalSumSqr:
            return objtype - 1;
        case kObjGoalMaxAbs:
            return objtype - 100;
        case kObjExtreme:
            return objtype - 300;
        default:
            return objtype;
    }
}

// Each deviation is value minus goal, with a missing goal read as 0. Sum-abs weights an excess by
// PP and a shortfall by PN: d = 2 with PP 3 adds 6, d = -2 with PN 5 adds 10. Sum-sqr adds d², and
// max-abs keeps the largest |d|. A category without items gives 0.
double goalValue(const ProblemModel& problem, int kind, int objtype, const StrategyView& v,
                 const std::vector<GroupTotals>& totals) {
    const ObjectivesModel& o = problem.objectives;
    const Category cat = category(categoryCode(kind, objtype), problem, v, totals);
    double result = 0;
    for (int j = 1; j <= cat.items; ++j)
        for (int p = 1; p <= cat.periods; ++p) {
            const double d = cat.value(j, p) - at(*cat.goals, j, p);
            if (kind == kObjGoalSumAbs)
                result += d >= 0 ? at(o.PP, j, p) * d : at(o.PN, j, p) * -d;
            else if (kind == kObjGoalSumSqr)
                result += d * d;
            else
                result = std::max(result, std::fabs(d));
        }
    return result;
}

// Sum of |rate| over all pumping blocks in period p, so injection and extraction both add to it.
double totalAbsolutePumping(const StrategyView& v, int p) {
    double t = 0;
    for (int b = 1; b <= v.layout().pumpingBlocks; ++b) t += std::fabs(v.pumpingBlock(b, p));
    return t;
}

double extremeValue(const ProblemModel& problem, int objtype, const StrategyView& v,
                    const std::vector<GroupTotals>& totals) {
    const int code = categoryCode(kObjExtreme, objtype);
    // Code 82 is the largest total absolute block pumping over the periods. Period 1 seeds the
    // maximum, and the loop then checks every period, period 1 included.
    if (code == 82) {
        const int nper = v.layout().nper;
        if (nper < 1) return 0;
        double extreme = totalAbsolutePumping(v, 1);
        for (int p = 1; p <= nper; ++p) extreme = std::max(extreme, totalAbsolutePumping(v, p));
        return extreme;
    }
    if (code % 2 == 0) return 0;  // an even code names no category
    // The most negative value of the category, as a positive number; e.g. values 3, -2, -5 give 5.
    // A category whose values are all non-negative gives 0.
    const Category cat = category(code, problem, v, totals);
    double smallest = 0;
    for (int j = 1; j <= cat.items; ++j)
        for (int p = 1; p <= cat.periods; ++p) smallest = std::min(smallest, cat.value(j, p));
    return -smallest;
}

// Rate times unit cost, summed over every block and period; a missing cost reads as 0.
double weightedRates(const ObjectivesModel& o, const StrategyView& v) {
    double sum = 0;
    const StirLayout& l = v.layout();
    for (int p = 1; p <= l.nper; ++p) {
        for (int b = 1; b <= l.pumpingBlocks; ++b) sum += v.pumpingBlock(b, p) * at(o.CWB, b, p);
        for (int b = 1; b <= l.diversionBlocks; ++b)
            sum += v.diversionBlock(b, p) * at(o.CDB, b, p);
    }
    return sum;
}

// Each term is rate × unit cost × (ground elevation − head, or stream stage, at the location
// linked to the block).
double liftCost(const ObjectivesModel& o, const StrategyView& v) {
    double sum = 0;
    const StirLayout& l = v.layout();
    // A location outside 1..count(kind) (e.g. 0 when none is linked) reads as level 0, so the lift
    // becomes the full ground elevation.
    auto level = [&v](SvKind kind, int location, int p) {
        return location >= 1 && location <= v.count(kind) ? v.sv(kind, location, p) : 0.0;
    };
    for (int p = 1; p <= l.nper; ++p) {
        for (int b = 1; b <= l.pumpingBlocks; ++b)
            sum += v.pumpingBlock(b, p) * at(o.CWBQ, b, p) *
                   (at(o.WBPGSELEV, b, p) - level(SvKind::Head, at(o.WBHDQOBJ, b), p));
        for (int b = 1; b <= l.diversionBlocks; ++b)
            sum += v.diversionBlock(b, p) * at(o.CDBQ, b, p) *
                   (at(o.DBDGSELEV, b, p) - level(SvKind::StreamStage, at(o.DBSTGQOBJ, b), p));
    }
    return sum;
}

// A block is charged its installation cost once, at the first period whose |rate| exceeds
// kActiveRate. firstActive returns 0 for a block that is never active, and the if-initializer then
// skips it.
double installationCost(const ObjectivesModel& o, const StrategyView& v) {
    double sum = 0;
    const StirLayout& l = v.layout();
    auto firstActive = [&l](auto rate) {
        for (int p = 1; p <= l.nper; ++p)
            if (std::fabs(rate(p)) > kActiveRate) return p;
        return 0;
    };
    for (int b = 1; b <= l.pumpingBlocks; ++b)
        if (int p = firstActive([&](int q) { return v.pumpingBlock(b, q); }))
            sum += at(o.CIWB, b, p);
    for (int b = 1; b <= l.diversionBlocks; ++b)
        if (int p = firstActive([&](int q) { return v.diversionBlock(b, q); }))
            sum += at(o.CIDB, b, p);
    return sum;
}

// The weighted sum of the first-period values of a transport kind (or the single value of the
// user-defined variables).
double weightedStates(const StrategyView& v, SvKind kind, const Vec<double>& weights) {
    // Only period 1 is read, whatever nper is.
    double sum = 0;
    for (int j = 1; j <= v.count(kind); ++j) sum += v.sv(kind, j, 1) * at(weights, j);
    return sum;
}

// ---- Penalties ----

class Penalties {
  public:
    // cf_ holds c × f, so every amount added is scaled by the penalty coefficient and the factor
    // from penaltyFactor.
    Penalties(EvaluationState& e, double c, double f) : e_(e), cf_(c * f) {}

    // The bound rule: only with switch 1; w x excess is taken in single precision.
    void bound(double v, double lo, double up, double w, double tol, int on) {
        if (on != 1) return;
        // A violation is measured from the bound itself, not from the bound widened by tol: with
        // lo 10, tol 0.1 and v 9, w × 1 is added. Each violation overwrites feasibility, so the
        // last violated rule decides the reported code.
        if (lo - tol > v) {
            add(static_cast<float>(w * (lo - v)));
            e_.feasibility = kBoundViolated;
        } else if (v > up + tol) {
            add(static_cast<float>(w * (v - up)));
            e_.feasibility = kBoundViolated;
        }
    }
    // The amount is added unweighted apart from cf_; kind 1 and any other kind map to the two
    // rule-violation codes.
    void fixedAmount(double amount, int kind) {
        add(amount);
        e_.feasibility = kind == 1 ? kRuleViolatedKind1 : kRuleViolatedKind2;
        e_.ruleViolation = true;
    }
    void add(double amount) { sum_ += cf_ * amount; }
    double sum() const { return sum_; }

  private:
    EvaluationState& e_;
    double cf_;
    double sum_ = 0;
};

// Block members are stored as negative numbers in PINPGRP, so block b matches the entry -b.
bool inPumpingGroup(const ConstraintsModel& c, int block) {
    for (int g = 1; g <= c.NGROUPS; ++g)
        for (int m = 1; m <= at(c.NPINPGRP, g); ++m)
            if (at(c.PINPGRP, g, m) == -block) return true;
    return false;
}

// Decision variable i of STIR order is a pumping block (its number) or 0.
int pumpingBlockOf(const StirLayout& l, int i) {
    // Returns 0 for wells, diversions and diversion blocks, whose positions lie outside the
    // pumping-block range.
    const int b = i - l.wells - l.diversions;
    return b >= 1 && b <= l.pumpingBlocks ? b : 0;
}

void decisionRulePenalties(const ProblemModel& problem, const EvaluationState& e,
                           const StrategyView& v, Penalties& pen) {
    const StimuliModel& st = problem.stimuli;
    const StirLayout& l = v.layout();
    const int ndv = l.dvPerPeriod();
    // Stress periods mapped onto one management period must share their rates.
    if (st.activationFlag == 3)
        for (int p = 1; p <= l.nper; ++p)
            for (int q = 1; q < p; ++q) {
                // Each pair of periods with equal flags is compared DV by DV. With periods 1–3 all
                // sharing a flag, pairs (2,1), (3,1) and (3,2) are tested, and every differing DV
                // in each pair adds one fixed penalty.
                if (at(st.PeriodFlagForEqualRate, p) != at(st.PeriodFlagForEqualRate, q)) continue;
                for (int i = 1; i <= ndv; ++i)
                    if (std::fabs(v.dv(i, p) - v.dv(i, q)) > kActiveRate)
                        pen.fixedAmount(e.dvPenaltyWeight, 2);
            }
    // With ACTIVATION FLAG 1 a DV outside the groups may not start after the first period.
    if (st.activationFlag == 1 && !e.inSubset)
        for (int i = 1; i <= ndv; ++i) {
            const int b = pumpingBlockOf(l, i);
            if (b > 0 && inPumpingGroup(problem.constraints, b)) continue;
            // before records whether the DV has been active in any earlier period. Rates 0, 0, 5,
            // 5 give one penalty at period 3, and a DV active in period 1 gives none.
            bool before = l.nper >= 1 && std::fabs(v.dv(i, 1)) > kActiveRate;
            for (int p = 2; p <= l.nper; ++p) {
                const bool now = std::fabs(v.dv(i, p)) > kActiveRate;
                if (now && !before) pen.fixedAmount(e.dvPenaltyWeight, 2);
                before = before || now;
            }
        }
}

void decisionBoundPenalties(const ProblemModel& problem, EvaluationState& e, const StrategyView& v,
                            Penalties& pen) {
    const RhsModel& r = problem.rhs;
    const StirLayout& l = v.layout();
    // Feasibility is reset so this pass can tell whether it found a violation. If it found none,
    // the code from earlier passes is put back. If it did, kBoundViolated replaces whatever the
    // rule pass set.
    const int before = e.feasibility;
    e.feasibility = kFeasible;
    for (int p = 1; p <= l.nper; ++p) {
        for (int b = 1; b <= l.pumpingBlocks; ++b) {
            const double rate = v.pumpingBlock(b, p);
            // An idle grouped block is exempt from its own bounds, so a group member may be
            // switched off.
            if (std::fabs(rate) < kActiveRate && inPumpingGroup(problem.constraints, b)) continue;
            pen.bound(rate, at(r.WBLO, b, p), at(r.WBUP, b, p), e.dvPenaltyWeight, kBoundTolerance,
                      1);
        }
        for (int b = 1; b <= l.diversionBlocks; ++b)
            pen.bound(v.diversionBlock(b, p), at(r.DBLO, b, p), at(r.DBUP, b, p), e.dvPenaltyWeight,
                      kBoundTolerance, 1);
    }
    // A violated DV bound counts as a rule violation of the run.
    if (e.feasibility != kFeasible) e.ruleViolation = true;
    if (e.feasibility == kFeasible) e.feasibility = before;
}

void groupPenalties(const ProblemModel& problem, EvaluationState& e,
                    const std::vector<GroupTotals>& totals, int nper, Penalties& pen) {
    const RhsModel& r = problem.rhs;
    const ConstraintsModel& c = problem.constraints;
    for (int p = 1; p <= nper; ++p) {
        const GroupTotals& t = totals[p - 1];
        for (int g = 1; g <= c.NGROUPS; ++g) {
            // The tolerance grows with the group size: 5 members and kBoundTolerance t allow 5t.
            // The group's flag switches the check on.
            pen.bound(t.pumping[g - 1], at(r.PGLO, g, p), at(r.PGUP, g, p), kGroupPenaltyWeight,
                      at(c.NPINPGRP, g) * kBoundTolerance, at(r.PGFLAG, g, p));
            // The limit on active members is taken as an absolute value. Each member above it adds
            // kGroupPenaltyWeight, scaled by c × f in add(); e.g. 4 active against 2 allowed adds
            // 2 × weight × c × f.
            const int allowed = std::abs(at(r.NPMAX, g, p));
            if (t.activeMembers[g - 1] > allowed) {
                pen.add(kGroupPenaltyWeight * (t.activeMembers[g - 1] - allowed));
                // Too many active members is a violated constraint like any other.
                e.feasibility = kBoundViolated;
            }
        }
        for (int g = 1; g <= c.NDGROUPS; ++g)
            pen.bound(t.diversion[g - 1], at(r.DGLO, g, p), at(r.DGUP, g, p), kGroupPenaltyWeight,
                      at(c.NDINDGRP, g) * kBoundTolerance, at(r.DGFLAG, g, p));
        for (int g = 1; g <= c.NPDGROUPS; ++g)
            pen.bound(t.flow[g - 1], at(r.PDGLO, g, p), at(r.PDGUP, g, p), kGroupPenaltyWeight,
                      (at(c.NPINPDGRP, g) + at(c.NDINPDGRP, g)) * kBoundTolerance,
                      at(r.PDGFLAG, g, p));
    }
}

struct KindBounds {
    SvKind kind;
    const Mat<int>* flag;
    const Mat<double>*lo, *up;
};

void statePenalties(const ProblemModel& problem, const EvaluationState& e, const StrategyView& v,
                    Penalties& pen) {
    const RhsModel& r = problem.rhs;
    // These kinds are bounded in every management period.
    const KindBounds periodic[] = {
        {SvKind::Head, &r.HDFLAG, &r.HDLO, &r.HDUP},
        {SvKind::Gradient, &r.GRDFLAG, &r.GRDLO, &r.GRDUP},
        {SvKind::StreamFlow, &r.SFLFLAG, &r.SFLLO, &r.SFLUP},
        {SvKind::StreamStage, &r.STGFLAG, &r.STGLO, &r.STGUP},
        {SvKind::Drain, &r.DRIFLAG, &r.DRILO, &r.DRIUP},
        {SvKind::DrainGroup, &r.DRIGRPFLAG, &r.DRIGRPLO, &r.DRIGRPUP},
        {SvKind::River, &r.RVIFLAG, &r.RVILO, &r.RVIUP},
        {SvKind::RiverGroup, &r.RVIGRPFLAG, &r.RVIGRPLO, &r.RVIGRPUP},
        {SvKind::StreamSeepage, &r.STIFLAG, &r.STILO, &r.STIUP},
        {SvKind::StreamGroup, &r.STIGRPFLAG, &r.STIGRPLO, &r.STIGRPUP},
    };
    // Transport kinds hold a single value, so only period 1 of their bound tables is read.
    const KindBounds once[] = {
        {SvKind::Cmax, &r.CMAXFLAG, &r.CMAXLO, &r.CMAXUP},
        {SvKind::ResidualMass, &r.RESMASFLAG, &r.RESMASLO, &r.RESMASUP},
        {SvKind::Concentration, &r.CONCFLAG, &r.CONCLO, &r.CONCUP},
        {SvKind::MassRemoval, &r.MassRemovalFlag, &r.MassRemovalLo, &r.MassRemovalUp},
    };
    const int nper = v.layout().nper;
    const double w = e.svPenaltyWeight;
    const auto kindPenalties = [&](const KindBounds& k, int periods) {
        const int n = v.count(k.kind);
        if (n < 1) return;
        // Each table is checked once for full coverage of n × periods, so the inner loop normally
        // skips per-read bound checks.
        const TableLookup<double> lo(*k.lo, n, periods), up(*k.up, n, periods);
        const TableLookup<int> flag(*k.flag, n, periods);
        for (int j = 1; j <= n; ++j)
            for (int p = 1; p <= periods; ++p)
                pen.bound(v.sv(k.kind, j, p), lo(j, p), up(j, p), w, kBoundTolerance, flag(j, p));
    };
    for (const KindBounds& k : periodic) kindPenalties(k, nper);
    // With no periods the transport and user-defined values are not read at all.
    if (nper < 1) return;
    for (const KindBounds& k : once) kindPenalties(k, 1);
    for (int j = 1; j <= v.count(SvKind::UserDefined); ++j)
        pen.bound(v.sv(SvKind::UserDefined, j, 1), at(r.UserDefinedVariableLo, j),
                  at(r.UserDefinedVariableUp, j), w, kBoundTolerance,
                  at(r.UserDefinedVariableFlag, j));
}

// The total pumping of each period against the bounds of data table 22 of RHS.DAT; the check is
// switched on by EIRAT 0. Single wells do not exist, so the well total and the total of wells
// and blocks are the block total, which is tested once.
void totalPenalties(const ProblemModel& problem, const StrategyView& v, Penalties& pen) {
    const RhsModel& r = problem.rhs;
    const StirLayout& l = v.layout();
    // Wells count in this test, but only block rates are summed.
    if (l.pumpingBlocks == 0 && l.wells == 0) return;
    for (int p = 1; p <= l.nper; ++p) {
        double total = 0;
        for (int b = 1; b <= l.pumpingBlocks; ++b) total += v.pumpingBlock(b, p);
        // The tolerance scales with the number of decision variables per period, and the test runs
        // only when EIRAT is 0.
        pen.bound(total, at(r.LOSUMWB, p), at(r.UPSUMWB, p), kGroupPenaltyWeight,
                  l.dvPerPeriod() * kBoundTolerance, r.EIRAT == 0 ? 1 : 0);
    }
}

}  // namespace

// offset/scale is minus the midpoint of the range that setObjectiveScale observed. Smallest 10 and
// largest 30 give scale 0.08 and offset -1.6, so the factor is 20.
double penaltyFactor(const EvaluationState& e) {
    const double midpoint = std::fabs(e.offset / e.scale);
    if (midpoint > 0.00001) return midpoint;
    // With a midpoint near 0 this works out to the larger of the observed largest value and 0.8.
    return std::max((0.8 - e.offset) / e.scale, 0.8);
}

namespace {

// Refills t in place: an evaluation forms the totals of every period, the search on the networks
// ten thousand evaluations at a time.
void fillGroupTotals(const ProblemModel& problem, const StrategyView& v, int period,
                     GroupTotals& t) {
    const ConstraintsModel& c = problem.constraints;
    // assign resizes and zeroes each vector while keeping its capacity, so refilling the
    // thread-local totals does not allocate on each evaluation.
    t.pumping.assign(static_cast<size_t>(std::max(c.NGROUPS, 0)), 0.0);
    t.activeMembers.assign(t.pumping.size(), 0);
    t.diversion.assign(static_cast<size_t>(std::max(c.NDGROUPS, 0)), 0.0);
    t.flow.assign(static_cast<size_t>(std::max(c.NPDGROUPS, 0)), 0.0);
    for (int g = 1; g <= c.NGROUPS; ++g)
        for (int m = 1; m <= at(c.NPINPGRP, g); ++m) {
            // Members past the layout's block count are also skipped. The totals sum signed rates,
            // and activeMembers counts rates above kActiveRate.
            const int member = at(c.PINPGRP, g, m);
            // Positive members are single wells, which never occur.
            if (member >= 0 || -member > v.layout().pumpingBlocks) continue;
            const double rate = v.pumpingBlock(-member, period);
            t.pumping[g - 1] += rate;
            if (std::fabs(rate) > kActiveRate) ++t.activeMembers[g - 1];
        }
}

}  // namespace

// A one-off version of the per-period totals that evaluateStrategy keeps in a reused buffer.
GroupTotals groupTotals(const ProblemModel& problem, const StirLayout& layout,
                        const std::vector<double>& values, int period) {
    GroupTotals t;
    fillGroupTotals(problem, StrategyView(layout, values), period, t);
    return t;
}

Evaluation evaluateStrategy(const ProblemModel& problem, EvaluationState& e,
                            const std::vector<double>& values, ValueSource source, double c) {
    const StirLayout layout = stirLayout(problem);
    // The predicted row reuses one buffer per thread (the networks' search evaluates by the ten
    // thousand); the prediction never evaluates a strategy itself.
    thread_local std::vector<double> predicted;
    const std::vector<double>* used = &values;
    // The networks source needs a predict function; it rewrites a copy of the values in place, so
    // the caller's vector is left unchanged.
    if (source == ValueSource::Networks) {
        if (!e.predict) errorAndEnd("Something wrong with determining the obj. value");
        predicted.assign(values.begin(), values.end());
        e.predict(predicted);
        used = &predicted;
    }
    const StrategyView v(layout, *used);
    thread_local std::vector<GroupTotals> totals;
    totals.resize(static_cast<size_t>(std::max(layout.nper, 0)));
    // Every period's totals are filled before the objectives run, because goal and extreme-value
    // categories and group penalties read them.
    for (int p = 1; p <= layout.nper; ++p) fillGroupTotals(problem, v, p, totals[p - 1]);

    const ObjectivesModel& o = problem.objectives;
    std::vector<double> objectiveValues(static_cast<size_t>(std::max(0, o.NOBJ)), 0.0);
    const double f = penaltyFactor(e);
    // With c = 0 or NoPenalty, objective values are reported unweighted and objective bounds are
    // ignored.
    const bool boundPenalties = c != 0 && source != ValueSource::NoPenalty;
    e.feasibility = kFeasible;
    double sum = 0;
    double value = 0;  // kind 4 and unknown kinds keep the previous objective's value
    for (int i = 1; i <= o.NOBJ; ++i) {
        const int kind = o.OBJTEST[i];
        switch (kind) {
            case kObjWeightedRates:
                value = weightedRates(o, v);
                break;
            case kObjLiftCost:
                value = liftCost(o, v);
                break;
            case kObjInstallation:
                value = installationCost(o, v);
                break;
            case kObjGoalSumAbs:
            case kObjGoalSumSqr:
            case kObjGoalMaxAbs:
                value = goalValue(problem, kind, o.OBJTYPE[i], v, totals);
                break;
            case kObjExtreme:
                value = extremeValue(problem, o.OBJTYPE[i], v, totals);
                break;
            case kObjConcentrationMax:
                value = weightedStates(v, SvKind::Cmax, o.CCMAX);
                break;
            case kObjResidualMass:
                value = weightedStates(v, SvKind::ResidualMass, o.CRESMAS);
                break;
            case kObjConcentration:
                value = weightedStates(v, SvKind::Concentration, o.CCRCNT);
                break;
            case kObjMassRemoval:
                value = weightedStates(v, SvKind::MassRemoval, o.cMassRemoval);
                break;
            case kObjUserDefined:
                value = weightedStates(v, SvKind::UserDefined, o.cUserDefinedVariable);
                break;
            default:
                break;
        }
        double& reported = objectiveValues[static_cast<size_t>(i - 1)];
        reported = value;
        const double weighted = o.OBJWT[i] * value;
        sum += weighted;
        if (!boundPenalties) continue;
        // The value reported is now the weighted one, and OBJLO/OBJUP are compared with it; e.g.
        // weighted 12 against OBJUP 10 adds c × f × 2.
        reported = weighted;
        if (weighted < o.OBJLO[i]) {
            sum += c * f * (o.OBJLO[i] - weighted);
            e.feasibility = kObjectiveBoundViolated;
        } else if (weighted > o.OBJUP[i]) {
            sum += c * f * (weighted - o.OBJUP[i]);
            e.feasibility = kObjectiveBoundViolated;
        }
    }

    Evaluation result;
    result.objectiveValues = std::move(objectiveValues);
    result.objective = sum;
    // objective already contains the objective-bound penalties; penalized adds the constraint
    // penalties on top.
    result.penalized = sum;
    // The penalty passes run in a fixed order, and because each violation overwrites feasibility,
    // the last pass that finds one sets the result's code.
    const bool constraintPenalties =
        c != 0 && !e.objectiveOnly &&
        (source == ValueSource::Networks || source == ValueSource::StirRow ||
         source == ValueSource::StirRowAlt || source == ValueSource::Simulation);
    if (constraintPenalties) {
        Penalties pen(e, c, f);
        decisionRulePenalties(problem, e, v, pen);
        decisionBoundPenalties(problem, e, v, pen);
        groupPenalties(problem, e, totals, layout.nper, pen);
        statePenalties(problem, e, v, pen);
        totalPenalties(problem, v, pen);
        result.penalized += pen.sum();
    }
    if (result.penalized > kLargestPenalized)
        errorAndEnd("Penalized OF value is too large (> 1.0E307). Check the penalty coefficient.");
    result.feasibility = e.feasibility;
    return result;
}

// A name made of leading digits, either alone or followed by '_', becomes the plain number:
// "00012_a" and "12" both give "12". Names such as "12a" or "_3" stay as they are.
std::string strategyKey(const std::string& rowName) {
    size_t digits = 0;
    while (digits < rowName.size() && std::isdigit(static_cast<unsigned char>(rowName[digits])))
        ++digits;
    if (digits > 0 && (digits == rowName.size() || rowName[digits] == '_'))
        return std::to_string(std::atol(rowName.c_str()));
    return rowName;
}

namespace {

void addTermOf(const EvaluationState& e, const std::string& key, Evaluation& v) {
    bool violated = false;
    // The term function reports through violated whether the realization broke a constraint.
    v.penalized += e.realizationTerm(key, e, violated);
    // A violation only marks a feasible result, so a more specific code already set is kept.
    if (violated && v.feasibility == kFeasible) v.feasibility = kBoundViolated;
}

}  // namespace

// Both overloads use the same key form, so simulation number 12 and row "0012" address the same
// term.
void addRealizationTerm(const EvaluationState& e, int n, Evaluation& v) {
    if (e.realizationTerm) addTermOf(e, std::to_string(n), v);
}

void addRealizationTerm(const EvaluationState& e, const std::string& rowName, Evaluation& v) {
    if (e.realizationTerm) addTermOf(e, strategyKey(rowName), v);
}

// The scratch state takes the feasibility writes, so e stays untouched; only the state-variable
// weight is copied, while the factor comes from e's scale and offset.
double statePenalty(const ProblemModel& problem, const EvaluationState& e,
                    const std::vector<double>& values, double c) {
    EvaluationState scratch;  // takes the feasibility the penalty rule writes
    scratch.svPenaltyWeight = e.svPenaltyWeight;
    const StirLayout layout = stirLayout(problem);
    Penalties pen(scratch, c, penaltyFactor(e));
    statePenalties(problem, scratch, StrategyView(layout, values), pen);
    return pen.sum();
}

void setObjectiveScale(const ProblemModel& problem, EvaluationState& e,
                       const std::string& stirPath) {
    const StirLayout layout = stirLayout(problem);
    StirReader reader(stirPath, layout, true);
    StirRow row;
    double smallest = kLargestPenalized, largest = -kLargestPenalized;
    for (;;) {
        const StirReader::Next n = reader.next(row);
        if (n == StirReader::Next::End) break;
        if (n == StirReader::Next::Short) {
            if (!row.name.empty())
                errorAndEnd(format("Error occurs while reading %s in evaluating contvar objectives",
                                   row.name.c_str()));
            errorAndEnd("Error occurs while reading the STIR file for calculating obj. values.");
        }
        // c = 0 disables every penalty, so penalized equals the weighted objective sum.
        const Evaluation r = evaluateStrategy(problem, e, row.values, ValueSource::StirRow, 0);
        smallest = std::min(smallest, r.penalized);
        largest = std::max(largest, r.penalized);
    }
    // A file without strategies observes no range; the scale stays as it was.
    if (smallest > largest) return;
    double range = largest - smallest;
    // A file whose rows all score alike gets a tiny range, which keeps the division finite.
    if (range == 0) range = 0.00001;
    e.scale = 1.6 / range;
    // Together with the scale this maps the smallest value to -0.8 and the largest to 0.8; e.g.
    // values 10..30 give scale 0.08 and offset -1.6.
    e.offset = -0.8 - smallest * e.scale;
}

// Runs the user programs first (when given), then evaluates without penalties.
bool softDecisionBoundTest(const ProblemModel& problem, EvaluationState& e, int operation,
                           SoftBound& bound, const std::vector<double>& values,
                           const std::function<void()>& runUserPrograms) {
    if (operation < 2 || operation > 4)
        errorAndEnd("Soft decision bounds is not used for specified OP.");
    if (runUserPrograms) runUserPrograms();
    const Evaluation r = evaluateStrategy(problem, e, values, ValueSource::NoPenalty, 0);
    // Accepted only when the objective beats the best so far by more than the tolerance: with best
    // 100 and tolerance 1, 98.9 passes and 99 is rejected and counted.
    if (bound.bestSoFar - bound.tolerance > r.objective) return true;
    ++bound.rejected;
    return false;
}

namespace {
// The destination is re-created with the source's index ranges under the given name before the
// values are copied.
void copyMat(const Mat<double>& from, Mat<double>& to, std::string name) {
    to.create(from.rowLo(), from.rowHi(), from.colLo(), from.colHi(), std::move(name));
    for (long r = from.rowLo(); r <= from.rowHi(); ++r)
        for (long c = from.colLo(); c <= from.colHi(); ++c) to(r, c) = from(r, c);
}
}  // namespace

void saveRates(const BlockRates& current, SavedRates& saved) {
    // Prate2 and Drate2 are created with empty ranges (1..0), so only the block rates are saved.
    saved.Prate2.create(1, 0, 1, 0, "Prate2");
    saved.Drate2.create(1, 0, 1, 0, "Drate2");
    copyMat(current.pumping, saved.WBrate2, "WBrate2");
    copyMat(current.diversion, saved.DBrate2, "DBrate2");
}

void restoreRates(const SavedRates& saved, BlockRates& current) {
    // The current tables keep their own names when restored.
    copyMat(saved.WBrate2, current.pumping, current.pumping.name());
    copyMat(saved.DBrate2, current.diversion, current.diversion.name());
}

bool keepZoneViolationFile(const RunContext& s, const std::string& folder, int n) {
    if (s.problem.master.KeepZV != 1) return false;
    // Only with KeepZV 1; e.g. n = 42 copies to ZoneViolation000042.out in the same folder, and
    // the result is copyFile's.
    return copyFile(folder, "ZoneViolation.out", folder, format("ZoneViolation%06d.out", n));
}

}  // namespace valto
