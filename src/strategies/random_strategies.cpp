/*
 * Draws random rate strategies for a set of items over stress periods and writes them into the
 * stimuli tables of pumping and diversion blocks. A Generator first tightens each item's bounds to
 * the smallest meaningful rate, then fills each simulation number in turn. The number's type,
 * taken from cumulative boundaries, picks how rates are drawn. Each period picks candidate items
 * and group members, draws their rates and repairs group and overall totals, and it is drawn again
 * when the repairs fail. A finished strategy is kept only when its active rates are meaningful and
 * it differs from every earlier one; the activation-flag state carries from strategy to strategy
 * and is handed back for the next call.
 */
#include "strategies/random_strategies.h"

#include <algorithm>
#include <cmath>

#include "core/format.h"
#include "core/front_end.h"
#include "core/random.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "input/stimuli_reader.h"

namespace valto {

namespace {

// Threshold on absolute rate for an item to count as active, and the per-value tolerance of every
// bound and total test below.
constexpr double kTiny = 0.00001;

enum Type { kType1 = 1, kType2, kType3a, kType3b, kType3c, kType4 };

// The texts that differ between the two entries.
struct EntryTexts {
    const char* wrongFlag;
    const char* tooManyActivations;
    const char* checkGroup;
    const char* groupTotal;
    const char* itemBounds;
};

// Texts for the Shared entry; kCallers holds the same messages for the other entries, and the
// Generator picks one set once in its constructor.
const EntryTexts kShared = {
    "You have specified wrong flags for activating blocks during the random strategies "
    "generation.",
    "Maximum number of activation in a group is larger than total number of items in the group.",
    "Check the group constraint, especially the number of block activations.",
    "Total pumping constraint violated in one group while generating random pumping strategies!",
    "Total pumping constraint violated in one group while generating random pumping or diversion "
    "strategies!"};
const EntryTexts kCallers = {
    "You have specified an incorrect flag for activating blocks for the random strategies "
    "generation.",
    "Maximum number of block activations in a group is larger than total number of blocks in the "
    "group.",
    "Check the group constraint,especially the number of blocks activations.",
    "Total pumping constraint is violated in one group while generating random pumping "
    "strategies!",
    "Total pumping constraint is violated in one group while generating random pumping or "
    "diversion strategies!"};

constexpr const char* kPreviouslyActive =
    "Error occurs while activating previous activated blocks.";
constexpr const char* kType4Difficulty =
    "Check the decision variables related constraints and RHS values and check Tabu Search "
    "settings. VALTO has difficulty generating Type 4 random strategies. Click 'OK' to continue, "
    "click 'Cancel' to exit VALTO.";

// Stops the run with the notice and never returns, so a call ends its failed branch.
[[noreturn]] void notice0(const char* text) {
    stopWith(text, 0, Icon::Error, kNoticeCaption);
}

// An item whose bounds are both within kTiny of zero can never be active, so member choice and the
// repairs skip it.
bool bothZero(double lo, double hi) {
    return std::fabs(hi) <= kTiny && std::fabs(lo) < kTiny;
}

// A negative activation count asks for exactly that many active members: the repairs may then
// move a chosen member only where it stays active.
bool exactCount(const StrategyGroup& grp, int p) {
    return !grp.activations.empty() && grp.activations[static_cast<size_t>(p - 1)] < 0;
}

// Why a period could not be generated.
struct PeriodFailed {};

class Generator {
  public:
    // The options are copied, so setup's changes to count stay local; the space is held by
    // reference, so setup's bound edits reach the caller.
    Generator(StrategySpace& space, const GeneratorOptions& o, Random& random, FrontEnd& ui)
        : sp_(space),
          o_(o),
          random_(random),
          ui_(ui),
          n_(space.items),
          nper_(space.nper),
          texts_(o.entry == GeneratorEntry::Shared ? kShared : kCallers) {}

    GeneratedStrategies run();

  private:
    double r() { return static_cast<double>(random_.next()) / Random::kMax; }
    // Whole number from 1 to n: r = 0.999 and n = 5 give int(4.995) + 1 = 5. The clamp keeps r = 1
    // at n and gives 1 for n = 0.
    int draw(int n) { return std::clamp(static_cast<int>(r() * n) + 1, 1, std::max(n, 1)); }
    // Period p's n_ rates lie together: item i of period p sits at (p - 1) x n_ + i - 1, so item 2
    // of period 3 with 4 items is at 9.
    double& rate(int p, int i) { return cur_[static_cast<size_t>((p - 1) * n_ + i - 1)]; }
    double lo(int i, int p) const { return sp_.lo(i, p); }
    double hi(int i, int p) const { return sp_.hi(i, p); }

    void setup();
    int typeOf(int s) const;
    void type1(int s, int p);
    void fill(int s);
    bool failedAttempt(int s, int& m, int& questions);
    bool generatePeriod(int p);
    bool inReference(int p, int i);
    void moveTotal(int p, int item, double target, const StrategyGroup* grp);
    void chooseRandomly(size_t g, int p, int count);
    void chooseContinuing(size_t g, int p, int count);
    double typeRule(int type, double l, double h);
    bool groupTotalsInRange(int p, int& passes);
    bool totalInRange(int p);
    void transferActivity(int p);
    void transferWithin(int p, const std::vector<int>& items);
    void check(int p);
    bool uniqueAndMeaningful(int s);
    double groupTotal(size_t g, int p);
    double total(int p);

    StrategySpace& sp_;
    GeneratorOptions o_;
    Random& random_;
    FrontEnd& ui_;
    int n_, nper_;
    const EntryTexts& texts_;

    TypeBoundaries b_;
    int state_ = 0;                         // the ACTIVATION FLAG working state
    int type_ = kType4;                     // type of the strategy being generated
    std::vector<double> cur_;               // the strategy being generated
    std::vector<int> status_;               // per item: 0 not a candidate, 1 candidate, 2 chosen
    std::vector<int> groupOf_;              // per item: its group + 1, 0 for none
    std::vector<int> counts_;               // per group: members to activate in this period
    std::vector<std::vector<int>> chosen_;  // per group: chosen member positions
    GeneratedStrategies out_;
};

// Runs once before any strategy. In mode 1 it computes and writes the type boundaries; it also
// checks there is room for the Type 1 strategies, reseeds, and moves item bounds out to the
// smallest meaningful rate.
void Generator::setup() {
    if (o_.mode == 1) {
        b_ = typeBoundaries(o_, n_);
        if (!o_.configFolder.empty()) writeTypeBoundaries(o_.configFolder, b_);
    }
    if (o_.entry == GeneratorEntry::Shared && o_.type1b) o_.count = o_.nsims;
    const bool checkType1 = o_.entry == GeneratorEntry::Shared ? o_.afterOp1 : o_.mode == 1;
    if (checkType1 && o_.type1a) {
        // Count 110 with 10 percent unqualified gives nominal 100, which is too few for 40 items
        // with type1b, since that needs 3 x 40 = 120.
        const double nominal = o_.count / (1.0 + o_.maxUnqualifiedPercent / 100.0);
        if (nominal < (o_.type1b ? 3.0 * n_ : 1.0 * n_))
            stopWith(
                "The number of Type 1 simulations is more than the number of simulations in "
                "generation 1 of GA process.",
                0);
    }
    if (o_.reseed) {
        // Option 1 seeds from the current sequence plus 999, and options 2 and up seed with the
        // option value itself; any other value keeps the sequence.
        if (o_.seedOption == 1)
            random_.seed(static_cast<uint32_t>(random_.next() + 999));
        else if (o_.seedOption >= 2)
            random_.seed(static_cast<uint32_t>(o_.seedOption));
    }
    const double r0 = o_.smallestRate;
    for (int i = 1; i <= n_; ++i)
        for (int p = 1; p <= nper_; ++p) {
            double& l = sp_.lo(i, p);
            double& h = sp_.hi(i, p);
            // Fixed bounds, where lo equals hi within kTiny, are left as they are.
            if (std::fabs(h - l) < kTiny) continue;
            const bool nonNegative = l >= 0 && h > 0, nonPositive = l < 0 && h <= 0;
            // For CallersGroups a bound range spanning zero stops the run, and a bound is moved to
            // r0 only with probability one half.
            if (o_.entry == GeneratorEntry::CallersGroups) {
                if (!nonNegative && !nonPositive)
                    stopWith(
                        "Error occurs during developing random pumping rates while meeting "
                        "smallest meaniful pumping rate change constraint. Contact "
                        "Developers.",
                        -1);
                if (nonNegative && l < r0 && r0 < h && r() < 0.5) l = r0;
                if (nonPositive && std::fabs(h) < r0 && r0 < std::fabs(l) && r() < 0.5) h = -r0;
                continue;
            }
            // The other entries always move the bound nearest zero out to r0 (l = 0, h = 50, r0 =
            // 2 gives l = 2); a range on both sides of zero stops the run.
            if (nonNegative) {
                if (l < r0) l = r0;
                if (r0 > h)
                    stopWith(format("The upper bound on block #%d is larger than the smallest "
                                    "meaningful pumping rate change as defined RHS.DAT",
                                    i),
                             -1);
            } else if (nonPositive) {
                // l = -50, h = 0, r0 = 2 gives h = -2.
                if (std::fabs(h) < r0) h = -r0;
                if (std::fabs(l) < r0)
                    stopWith(format("The lower bound of Block #%d is larger than the smallest "
                                    "meaningful pumping rate change as defined RHS.DAT",
                                    i),
                             -1);
            } else {
                stopWith(
                    "Error occurs during developing random strategies while satisfying "
                    "smallest meaniful pumping rate change constraint. Check all decision "
                    "variable related constraints.",
                    -1);
            }
        }
}

// s is a simulation number, and b_ holds the last number of each type, cumulatively, so the first
// boundary not below s decides. Type 1 applies only in mode 1 with type1a.
int Generator::typeOf(int s) const {
    if (o_.mode == 1 && o_.type1a && s <= b_.e1) return kType1;
    if (s <= b_.e2) return kType2;
    if (s <= b_.e3a) return kType3a;
    if (s <= b_.e3b) return kType3b;
    if (s <= b_.e3c) return kType3c;
    return kType4;
}

// Type 1 strategies are fixed, not random: one item gets a rate while every other item is 0. k is
// s's position in the Type 1 run, counted from o_.first.
void Generator::type1(int s, int p) {
    for (int i = 1; i <= n_; ++i) rate(p, i) = 0;
    const int k = s - o_.first + 1;
    if (!o_.type1b) {
        // Without type1b, item k is set to hi when its bounds are non-negative and to lo
        // otherwise.
        if (k >= 1 && k <= n_) rate(p, k) = lo(k, p) >= 0 ? hi(k, p) : lo(k, p);
        return;
    }
    // With type1b each item has three strategies: k = 4, 5, 6 give j = 2 with m = 1, 2, 0.
    const int j = (k - 1) / 3 + 1, m = k % 3;
    if (j < 1 || j > n_) return;
    const double l = lo(j, p), h = hi(j, p);
    const long tl = std::labs(static_cast<long>(l)), th = std::labs(static_cast<long>(h));
    if (o_.entry == GeneratorEntry::CallersGroups) {
        // CallersGroups uses lo, the midpoint and hi for m = 1, 2 and 0.
        rate(p, j) = m == 1 ? l : m == 2 ? (l + h) / 2 : h;
        return;
    }
    // Otherwise m = 2 takes the midpoint. m = 1 takes a quarter of lo + hi and m = 0 takes the
    // bound with the larger truncated magnitude, both only when the truncated magnitudes differ;
    // else the item stays 0. For l = -3.7, h = 5.2 they give 0.375 and 5.2.
    if (m == 2)
        rate(p, j) = (l + h) / 2;
    else if (tl != th)
        rate(p, j) = m == 1 ? (l + h) / 4 : (tl < th ? h : l);
}

// Each r() > 0.01 test is its own draw. Type 3a keeps most rates in the lowest tenth of the range,
// 3b in the highest tenth, and 3c between 40 and 60 percent (l = 0, h = 100 gives 40 to 60). Types
// 2 and 4 draw uniformly.
double Generator::typeRule(int type, double l, double h) {
    const double d = h - l;
    switch (type) {
        case kType3a:
            if (r() > 0.01) return l + r() * 0.1 * d;
            return l + r() * d;
        case kType3b:
            if (r() > 0.01) {
                if (r() > 0.01) return h - r() * 0.1 * d;
                return l + r() * d;
            }
            return typeRule(kType3c, l, h);
        case kType3c:
            if (r() > 0.01) {
                if (r() > 0.01) return l + (0.4 + r() * 0.2) * d;
                return l + r() * d;
            }
            return l + r() * d;
        default:
            return l + r() * d;
    }
}

// Chooses count distinct member positions (1-based within the group, not item numbers), skipping
// members with zero bounds. Earlier choices are released first; afterwards each member is 2 if
// chosen and 0 otherwise.
void Generator::chooseRandomly(size_t g, int p, int count) {
    const StrategyGroup& grp = sp_.groups[g];
    const int n = static_cast<int>(grp.members.size());
    auto& chosen = chosen_[g];
    chosen.clear();
    for (int m : grp.members)
        if (status_[m] == 2) status_[m] = 1;
    long draws = 0;
    for (int w = 1; w <= count; ++w) {
        for (;;) {
            // The limit is cumulative, 1000 draws per member wanted, so 3000 by the third; beyond
            // it the run stops, as when too few members have non-zero bounds.
            if (++draws > 1000L * w) notice0(texts_.checkGroup);
            const int x = draw(n);
            const int item = grp.members[x - 1];
            if (std::find(chosen.begin(), chosen.end(), x) != chosen.end()) continue;
            if (bothZero(lo(item, p), hi(item, p))) continue;
            chosen.push_back(x);
            status_[item] = 2;
            break;
        }
    }
    for (int m : grp.members)
        if (status_[m] == 1) status_[m] = 0;
}

// Keeps members active in an earlier period, those with status at least 1. When count covers them
// all, all stay and random other positions fill the rest; otherwise count of them are drawn. With
// 5 members, candidates at 2 and 4 and count 3, the result is 2, 4 and one more.
void Generator::chooseContinuing(size_t g, int p, int count) {
    (void)p;
    const StrategyGroup& grp = sp_.groups[g];
    const int n = static_cast<int>(grp.members.size());
    auto& chosen = chosen_[g];
    chosen.clear();
    std::vector<int> candidates;
    for (int x = 1; x <= n; ++x)
        if (status_[grp.members[x - 1]] >= 1) candidates.push_back(x);
    const int a = static_cast<int>(candidates.size());
    if (count > n) notice0(texts_.tooManyActivations);
    if (count >= a) {
        chosen = candidates;
        while (static_cast<int>(chosen.size()) < count) {
            // These extra positions are drawn from every member, including members with zero
            // bounds.
            const int x = draw(n);
            if (std::find(chosen.begin(), chosen.end(), x) == chosen.end()) chosen.push_back(x);
        }
    } else {
        while (static_cast<int>(chosen.size()) < count) {
            const int x = candidates[static_cast<size_t>(draw(a) - 1)];
            if (std::find(chosen.begin(), chosen.end(), x) == chosen.end()) chosen.push_back(x);
        }
    }
    int kept = 0;
    for (int x : chosen)
        if (std::find(candidates.begin(), candidates.end(), x) != candidates.end()) ++kept;
    if (kept != std::min(count, a)) notice0(kPreviouslyActive);
    for (int x = 1; x <= n; ++x) {
        const int item = grp.members[x - 1];
        status_[item] = std::find(chosen.begin(), chosen.end(), x) != chosen.end() ? 2 : 0;
    }
}

double Generator::groupTotal(size_t g, int p) {
    double sum = 0;
    for (int m : sp_.groups[g].members) sum += rate(p, m);
    return sum;
}

double Generator::total(int p) {
    double sum = 0;
    for (int i = 1; i <= n_; ++i) sum += rate(p, i);
    return sum;
}

// Step 8: false when the period has to be generated again.
bool Generator::groupTotalsInRange(int p, int& passes) {
    for (size_t g = 0; g < sp_.groups.size(); ++g) {
        const StrategyGroup& grp = sp_.groups[g];
        // The tolerance grows with group size at kTiny per member, so 0.00003 for three members.
        const double tol = static_cast<double>(grp.members.size()) * kTiny;
        const double glo = grp.lo[static_cast<size_t>(p - 1)];
        const double ghi = grp.hi[static_cast<size_t>(p - 1)];
        int groupPasses = 0;
        for (double sum = groupTotal(g, p); sum < glo - tol || sum > ghi + tol;
             sum = groupTotal(g, p)) {
            // passes is shared by all groups of the period; more than 100 x n_ repair passes in
            // total send the period back to be drawn again.
            if (++passes > 100 * n_) return false;
            // After more than 10 x count moves on one group, its members are chosen again and
            // redrawn by the type rule. With count 0 this happens on every pass, so an
            // out-of-range total of 0 ends only through the pass limit.
            if (++groupPasses > 10 * counts_[g]) {
                chooseRandomly(g, p, counts_[g]);
                for (int m : grp.members) rate(p, m) = 0;
                for (int x : chosen_[g]) {
                    const int item = grp.members[static_cast<size_t>(x - 1)];
                    rate(p, item) = typeRule(type_, lo(item, p), hi(item, p));
                }
                groupPasses = 0;
                continue;
            }
            if (chosen_[g].empty()) continue;
            // Each move aims one member at a fresh random target within the group range. For range
            // 10 to 20, sum 25 and target 15, diff is 10, so a member at 12 with lower bound 0
            // goes to 2.
            const double target = glo + r() * (ghi - glo);
            const double diff = std::fabs(sum - target);
            auto moved = [&](int item) {
                const double v = rate(p, item);
                const double next = sum > ghi + tol ? std::max(lo(item, p), v - diff)
                                                    : std::min(hi(item, p), v + diff);
                return std::clamp(next, lo(item, p), hi(item, p));
            };
            std::vector<int> movable;
            for (int x : chosen_[g]) {
                const int item = grp.members[static_cast<size_t>(x - 1)];
                // Under an exact count, a member whose move would make it inactive is not moved,
                // so the number of active members stays exact.
                if (!exactCount(grp, p) || std::fabs(moved(item)) > kTiny) movable.push_back(x);
            }
            if (movable.empty()) continue;
            const int x = movable[static_cast<size_t>(draw(static_cast<int>(movable.size())) - 1)];
            const int item = grp.members[static_cast<size_t>(x - 1)];
            rate(p, item) = moved(item);
        }
    }
    return true;
}

// Moves the rate of item toward the target total within its bounds (and within the bounds of its
// group total when grp is given); a move that does not bring the total nearer is not made.
void Generator::moveTotal(int p, int item, double target, const StrategyGroup* grp) {
    double& v = rate(p, item);
    const double z = total(p);
    const double l = lo(item, p), h = hi(item, p);
    // Total 50, target 40 and v = 8 within 0 to 10 give clamp(-2) = 0; the total becomes 42, which
    // is nearer, so v becomes 0.
    double next = std::clamp(v + (target - z), l, h);
    if (grp) {
        double sum = 0;
        for (int m : grp->members) sum += rate(p, m);
        const double glo = grp->lo[static_cast<size_t>(p - 1)];
        const double ghi = grp->hi[static_cast<size_t>(p - 1)];
        // Keeps the group total inside its range after the move; if that pushes next outside the
        // item bounds, the move is dropped.
        next = std::clamp(next, v + (glo - sum), v + (ghi - sum));
        if (next < l - kTiny || next > h + kTiny) return;
        if (exactCount(*grp, p) && std::fabs(next) <= kTiny) return;
    }
    // The period total after the move is compared with the one before, and a move away from the
    // target is not made.
    if (std::fabs(target - (z - v + next)) < std::fabs(target - z)) v = next;
}

// Step 9; false when the bounded passes do not reach the total.
bool Generator::totalInRange(int p) {
    const double tol = n_ * kTiny;
    const double zlo = sp_.totalLo[static_cast<size_t>(p - 1)];
    const double zhi = sp_.totalHi[static_cast<size_t>(p - 1)];
    auto inRange = [&] {
        const double z = total(p);
        return z >= zlo - tol && z <= zhi + tol;
    };
    if (inRange()) return true;
    const double target = zlo + r() * (zhi - zlo);
    std::vector<int> free;
    // Free items are ungrouped candidates that can be active. Grouped items move only in the group
    // stage, and only their chosen members.
    for (int i = 1; i <= n_; ++i)
        if (groupOf_[i] == 0 && status_[i] >= 1 && !bothZero(lo(i, p), hi(i, p))) free.push_back(i);
    for (int pass = 1; pass <= kTotalRepairPasses; ++pass) {
        std::vector<int> picked(static_cast<size_t>(n_ + 1), 0);
        // Makes up to n_ moves per pass on random free items, each item at most twice per pass.
        // When 10 x n_ draws find only items already moved twice, the stage ends.
        for (int t = 1; t <= n_ && !free.empty(); ++t) {
            if (inRange()) return true;
            int item = 0;
            for (int tries = 0; tries < 10 * n_ && item == 0; ++tries) {
                const int c = free[static_cast<size_t>(draw(static_cast<int>(free.size())) - 1)];
                if (picked[c] <= 1) item = c;
            }
            if (item == 0) break;
            ++picked[item];
            moveTotal(p, item, target, nullptr);
        }
        if (inRange()) return true;
        for (size_t g = 0; g < sp_.groups.size(); ++g) {
            const StrategyGroup& grp = sp_.groups[g];
            const size_t k = static_cast<size_t>(p - 1);
            // Each group with room to move joins with probability one half, moving every chosen
            // member within the group's bounds.
            if (grp.hi[k] - grp.lo[k] <= grp.members.size() * kTiny || r() >= 0.5) continue;
            for (int x : chosen_[g])
                moveTotal(p, grp.members[static_cast<size_t>(x - 1)], target, &grp);
        }
        if (inRange()) return true;
    }
    return false;
}

bool Generator::inReference(int p, int i) {
    // With state 1 only period 1 counts as the reference; otherwise any earlier period does.
    if (state_ == 1) return std::fabs(rate(1, i)) > kTiny;
    for (int q = 1; q < p; ++q)
        if (std::fabs(rate(q, i)) > kTiny) return true;
    return false;
}

// Gives the rate of a newly active item to the first earlier-active item that is now inactive.
// A rate is only handed on when it lies within the bounds of the receiving item.
void Generator::transferWithin(int p, const std::vector<int>& items) {
    // A move within one list leaves that list's sum unchanged, so group and period totals repaired
    // before stay in range. The scan restarts after each move, and the receiving item is now
    // active, so it is not picked again and the loop ends. A rate outside the remembered item's
    // bounds is skipped and the scan goes on.
    for (bool again = true; again;) {
        again = false;
        int remembered = 0;
        for (int i : items) {
            const bool active = std::fabs(rate(p, i)) > kTiny;
            if (remembered == 0) {
                if (inReference(p, i) && !active) remembered = i;
            } else if (active && !inReference(p, i)) {
                const double v = rate(p, i);
                if (v < lo(remembered, p) - kTiny || v > hi(remembered, p) + kTiny) continue;
                rate(p, remembered) = v;
                rate(p, i) = 0;
                again = true;
                break;
            }
        }
    }
}

void Generator::transferActivity(int p) {
    // Only activation states 0 and 1 hand new rates to earlier-active items; other states keep the
    // new activations.
    if (state_ != 0 && state_ != 1) return;
    for (const StrategyGroup& grp : sp_.groups) transferWithin(p, grp.members);
    std::vector<int> ungrouped;
    for (int i = 1; i <= n_; ++i)
        if (groupOf_[i] == 0 && status_[i] >= 1) ungrouped.push_back(i);
    transferWithin(p, ungrouped);
}

// Final test of the period after all repairs: a group total outside its range, or a nonzero rate
// outside its item bounds (each with tolerance), stops the run. A rate of exactly 0 passes even
// when the bounds exclude 0.
void Generator::check(int p) {
    for (size_t g = 0; g < sp_.groups.size(); ++g) {
        const StrategyGroup& grp = sp_.groups[g];
        const double tol = grp.members.size() * kTiny;
        const double sum = groupTotal(g, p);
        if (sum < grp.lo[static_cast<size_t>(p - 1)] - tol ||
            sum > grp.hi[static_cast<size_t>(p - 1)] + tol)
            notice0(texts_.groupTotal);
    }
    for (int i = 1; i <= n_; ++i) {
        const double v = rate(p, i);
        if (v != 0 && (v < lo(i, p) - kTiny || v > hi(i, p) + kTiny)) notice0(texts_.itemBounds);
    }
}

// Draws period p into cur_ and returns false when the repairs fail, so the caller draws it again.
// Later periods read the rates of earlier periods to pick candidates.
bool Generator::generatePeriod(int p) {
    // Candidates.
    if (o_.inSubset) {
        // In a subset every item that can be active is a candidate, and in the first period or
        // with state -1 every item is. Otherwise only items active in some earlier period are
        // candidates.
        for (int i = 1; i <= n_; ++i) status_[i] = bothZero(lo(i, p), hi(i, p)) ? 0 : 1;
    } else if (p == 1 || state_ == -1) {
        for (int i = 1; i <= n_; ++i) status_[i] = 1;
    } else {
        if (state_ < -1 || state_ > 3) notice0(texts_.wrongFlag);
        for (int i = 1; i <= n_; ++i) {
            status_[i] = 0;
            for (int q = 1; q < p; ++q)
                if (std::fabs(rate(q, i)) > kTiny) status_[i] = 1;
        }
    }
    for (int i = 1; i <= n_; ++i) rate(p, i) = 0;

    // Activation counts and member choice.
    for (size_t g = 0; g < sp_.groups.size(); ++g) {
        const StrategyGroup& grp = sp_.groups[g];
        // In a subset every candidate member is chosen and counted, with no random choice.
        if (o_.inSubset) {
            chosen_[g].clear();
            for (size_t x = 1; x <= grp.members.size(); ++x)
                if (status_[grp.members[x - 1]] >= 1) {
                    chosen_[g].push_back(static_cast<int>(x));
                    status_[grp.members[x - 1]] = 2;
                }
            counts_[g] = static_cast<int>(chosen_[g].size());
            continue;
        }
        int count = 0;
        if (!grp.activations.empty()) {
            // A negative entry fixes the count at -a. A positive one draws 1 to a, which Type 2
            // cuts to 70 percent but at least 1: a = 4, r = 0.6 give 3, then 2. An entry of 0
            // gives 1, capped to 0.
            const int a = grp.activations[static_cast<size_t>(p - 1)];
            if (a < 0) {
                count = -a;
            } else {
                count = static_cast<int>(r() * a) + 1;
                if (type_ == kType2) count = std::max(1, static_cast<int>(0.7 * count));
            }
            count = std::min(count, std::abs(a));
        } else {
            // Without activation entries, every member with non-zero bounds is activated.
            for (int m : grp.members)
                if (!bothZero(lo(m, p), hi(m, p))) ++count;
        }
        counts_[g] = count;
        // The first period and state -1 choose freely; later periods keep earlier-active members
        // first.
        if (state_ == -1 || p == 1)
            chooseRandomly(g, p, count);
        else
            chooseContinuing(g, p, count);
    }

    // Rates.
    for (int i = 1; i <= n_; ++i) {
        if (groupOf_[i] != 0) {
            rate(p, i) = status_[i] == 2 ? typeRule(type_, lo(i, p), hi(i, p)) : 0;
        } else if (status_[i] >= 1) {
            // Type 2 sets an ungrouped candidate only when a draw from 1 to n_ hits its own
            // number, and then leaves it 0 seven times in ten, so few ungrouped items become
            // active.
            if (type_ != kType2) {
                rate(p, i) = typeRule(type_, lo(i, p), hi(i, p));
            } else if (draw(n_) == i && !bothZero(lo(i, p), hi(i, p))) {
                rate(p, i) = r() < 0.7 ? 0 : lo(i, p) + r() * (hi(i, p) - lo(i, p));
            }
        }
    }

    int passes = 0;
    // Group totals are repaired before the overall total, because the total stage's group moves
    // keep each group within its range.
    if (!groupTotalsInRange(p, passes)) return false;
    if (!totalInRange(p)) return false;
    // A rate drawn on a zero bound can still leave a member of an exact count inactive.
    for (size_t g = 0; g < sp_.groups.size() && !o_.inSubset; ++g) {
        const StrategyGroup& grp = sp_.groups[g];
        if (!exactCount(grp, p)) continue;
        for (int x : chosen_[g]) {
            const int item = grp.members[static_cast<size_t>(x - 1)];
            if (!bothZero(lo(item, p), hi(item, p)) && std::fabs(rate(p, item)) <= kTiny)
                return false;
        }
    }
    // The first period has no earlier activity to hand rates to.
    if (p > 1) transferActivity(p);
    check(p);
    return true;
}

// Rejects a strategy with any active rate smaller in magnitude than the smallest meaningful rate,
// which is at least kTiny. The first strategy of the run and an all-zero strategy skip the
// duplicate test; any other strategy that equals a kept one within kTiny, value by value, is
// rejected.
bool Generator::uniqueAndMeaningful(int s) {
    const double r0 = o_.smallestRate > kTiny ? o_.smallestRate : kTiny;
    for (double v : cur_)
        if (std::fabs(v) > kTiny && std::fabs(v) < r0) return false;
    if (s == out_.first) return true;
    bool anyNonZero = false;
    for (double v : cur_)
        if (std::fabs(v) > kTiny) anyNonZero = true;
    if (!anyNonZero) return true;
    for (const auto& d : out_.rates) {
        bool same = true;
        for (size_t k = 0; k < d.size() && same; ++k) same = std::fabs(cur_[k] - d[k]) <= kTiny;
        if (same) return false;
    }
    return true;
}

// Step 12: counts a failed attempt; true when the strategy is to be generated again from its
// first period under a new type.
bool Generator::failedAttempt(int s, int& m, int& questions) {
    // m counts the failures of strategy s across restarts, and for types below 4 it is never
    // reset.
    ++m;
    if (type_ < kType4) {
        if (m % (100 * n_) != 0) return false;
        int* boundary[] = {nullptr, nullptr, &b_.e2, &b_.e3a, &b_.e3b, &b_.e3c};
        *boundary[type_ - 1] = s - 1;
        return true;
    }
    // Type 4 never restarts: after more than 1000 x n_ failures the user is asked. Cancel stops
    // the run at once, and the run also stops once the question has been answered kType4Questions
    // times; otherwise counting starts again.
    if (m > 1000 * n_) {
        if (!ui_.warnOrCancel(kWarningCaption, kType4Difficulty) || ++questions >= kType4Questions)
            stopWith(kType4Difficulty, 0, Icon::Warning, kWarningCaption);
        m = 0;
    }
    return false;
}

// Loops until strategy s is filled; a restart redraws from the first period with typeOf read
// again.
void Generator::fill(int s) {
    int m = 0, questions = 0;
    for (;;) {
        type_ = typeOf(s);
        // Type 1 strategies skip the tests for meaningful rates and duplicates.
        if (type_ == kType1) {
            for (int p = 1; p <= nper_; ++p) type1(s, p);
            return;
        }
        bool restart = false;
        for (int p = 1; p <= nper_ && !restart; ++p) {
            // Activation flag 2 sets the state to 0 at each listed period, and it stays 0
            // afterwards, also for later strategies.
            if (o_.activationFlag == 2 &&
                std::find(o_.activationPeriods.begin(), o_.activationPeriods.end(), p) !=
                    o_.activationPeriods.end())
                state_ = 0;
            // With flag 3, a period whose management-period entry matches an earlier one copies
            // that period's rates instead of being drawn; entries 1, 1, 2 make period 2 a copy of
            // period 1. A drawn period sets the state to 0.
            if (o_.activationFlag == 3) {
                int same = 0;
                for (int q = 1; q < p && same == 0; ++q)
                    if (static_cast<size_t>(p) <= o_.managementPeriod.size() &&
                        o_.managementPeriod[static_cast<size_t>(q - 1)] ==
                            o_.managementPeriod[static_cast<size_t>(p - 1)])
                        same = q;
                if (same != 0) {
                    for (int i = 1; i <= n_; ++i) rate(p, i) = rate(same, i);
                    continue;
                }
                state_ = 0;
            }
            // A period is redrawn until it succeeds, unless failedAttempt calls for a restart of
            // the whole strategy.
            while (!generatePeriod(p))
                if (failedAttempt(s, m, questions)) {
                    restart = true;
                    break;
                }
        }
        if (restart) continue;
        // A rejected strategy is redrawn from period 1 either way; failedAttempt only counts it
        // and may ask the user.
        if (uniqueAndMeaningful(s)) return;
        if (failedAttempt(s, m, questions)) continue;
    }
}

// Strategies are numbered first to count, with first = 1 outside mode 1, and rates[s - first]
// holds strategy s. state_ starts at the activation flag, and its final value is returned.
GeneratedStrategies Generator::run() {
    setup();
    state_ = o_.activationFlag;
    out_.first = o_.mode == 1 ? o_.first : 1;
    out_.last = o_.count;
    out_.items = n_;
    groupOf_.assign(static_cast<size_t>(n_ + 1), 0);
    // An item listed in several groups belongs to the last of them; member numbers outside 1 to n_
    // get no group here.
    for (size_t g = 0; g < sp_.groups.size(); ++g)
        for (int m : sp_.groups[g].members)
            if (m >= 1 && m <= n_) groupOf_[m] = static_cast<int>(g + 1);
    status_.assign(static_cast<size_t>(n_ + 1), 0);
    counts_.assign(sp_.groups.size(), 0);
    chosen_.assign(sp_.groups.size(), {});
    for (int s = out_.first; s <= out_.last; ++s) {
        cur_.assign(static_cast<size_t>(n_ * nper_), 0.0);
        // With no items, every strategy is an empty vector.
        if (n_ > 0) fill(s);
        out_.rates.push_back(cur_);
    }
    out_.boundaries = b_;
    out_.finalActivationFlag = state_;
    return out_;
}

}  // namespace

namespace {

// The number of strategies of a type: a percentage of the nominal count, never more than that
// count, and none for a percentage that is not a number (a NaN would otherwise reach the
// conversion to int).
int typeCount(double percent, double nominal) {
    // 25 percent of nominal 100 gives 25, and 150 percent is capped at 100.
    const double n = percent / 100.0 * nominal;
    if (!(n > 0) || !std::isfinite(nominal)) return 0;
    return static_cast<int>(std::min(n, nominal));
}

}  // namespace

TypeBoundaries typeBoundaries(const GeneratorOptions& o, int items) {
    // First 1, 10 items, type1a only, count 110 and 10 percent unqualified give nominal 100 and e1
    // = 10; then 20 percent Type 2 gives e2 = 30. Numbers after e3c up to count are Type 4.
    const double nominal = o.count / (1.0 + o.maxUnqualifiedPercent / 100.0);
    // The number of Type 1 strategies: none, one per item, or three per item with type1b.
    const int k = !o.type1a ? 0 : o.type1b ? 3 * items : items;
    TypeBoundaries b;
    const int base = o.first + k - 1;
    b.e1 = k == 0 ? 0 : base;
    b.e2 = base + typeCount(o.percentType2, nominal);
    b.e3a = b.e2 + typeCount(o.percentType3a, nominal);
    b.e3b = b.e3a + typeCount(o.percentType3b, nominal);
    b.e3c = b.e3b + typeCount(o.percentType3c, nominal);
    return b;
}

GeneratedStrategies generateStrategies(StrategySpace& space, const GeneratorOptions& o,
                                       Random& random, FrontEnd& ui) {
    // The space's bounds come back as setup adjusted them.
    return Generator(space, o, random, ui).run();
}

namespace {

GeneratorOptions op1Options(RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    const ConfigRecord& c = s.config;
    GeneratorOptions o;
    // Options shared by every generation, taken from the stimuli and the configuration; first is
    // at least 1.
    o.first = std::max(1, st.firstSimulation);
    o.count = st.strategyCapacity;
    o.nsims = st.NSIMS;
    o.inSubset = s.inSubset;
    o.smallestRate = s.problem.rhs.smallestMeaningfulPumpingRate;
    o.activationFlag = st.activationFlagState;
    for (long i = st.NoOfPeriodsNewItemCanBeActivated.lo();
         i <= st.NoOfPeriodsNewItemCanBeActivated.hi(); ++i)
        o.activationPeriods.push_back(st.NoOfPeriodsNewItemCanBeActivated[i]);
    for (long i = st.PeriodFlagForEqualRate.lo(); i <= st.PeriodFlagForEqualRate.hi(); ++i)
        o.managementPeriod.push_back(st.PeriodFlagForEqualRate[i]);
    o.percentType2 = c.percentType2;
    o.percentType3a = c.percentType3a;
    o.percentType3b = c.percentType3b;
    o.percentType3c = c.percentType3c;
    o.type1a = c.type1a != 0;
    o.type1b = c.type1b != 0;
    o.maxUnqualifiedPercent = c.maxUnqualifiedPercent;
    o.seedOption = c.seedOption;
    return o;
}

std::vector<double> periodValues(const Vec<double>& v, int nper) {
    std::vector<double> out;
    // Reads a 1-based vector; an unallocated vector gives 0 for each period.
    for (int p = 1; p <= nper; ++p) out.push_back(v.allocated() ? v[p] : 0.0);
    return out;
}

}  // namespace

void generateOp1Strategies(RunContext& s) {
    generateStrategyTable(s, op1Options(s));
}

void generateGaStrategies(RunContext& s, int first, int n1) {
    // A GA generation of n1 simulations starting at first. count is capped at the stimuli
    // capacity, and afterOp1 turns on the Type 1 room check for the Shared entry.
    GeneratorOptions o = op1Options(s);
    o.first = first;
    o.nsims = first + n1 - 1;
    o.count = std::min(first - 1 + strategyCapacity(n1, s.config.maxUnqualifiedPercent),
                       s.problem.stimuli.strategyCapacity);
    o.afterOp1 = true;
    generateStrategyTable(s, o);
}

void generateStrategyTable(RunContext& s, GeneratorOptions o) {
    StimuliModel& st = s.problem.stimuli;
    const int nper = st.NPER;
    // Pumping blocks: the generator works on copies of the bounds, the totals and each group's
    // member list, with member signs dropped.
    if (st.NWB > 0) {
        StrategySpace sp;
        sp.items = st.NWB;
        sp.nper = nper;
        sp.lo = st.LOWBRATE;
        sp.hi = st.UPWBRATE;
        sp.totalLo = periodValues(st.LOSUMWB, nper);
        sp.totalHi = periodValues(st.UPSUMWB, nper);
        for (int g = 1; g <= st.NGROUPS; ++g) {
            StrategyGroup grp;
            for (int m = 1; m <= st.NPINPGROUP[g]; ++m)
                grp.members.push_back(std::abs(st.PINPGRP(g, m)));
            for (int p = 1; p <= nper; ++p) {
                grp.lo.push_back(st.PGroupLO(g, p));
                grp.hi.push_back(st.PGroupUP(g, p));
                // Activation counts are passed only when the table is allocated; an empty list
                // makes every member with non-zero bounds active.
                if (st.PGWellNoSelected.allocated())
                    grp.activations.push_back(st.PGWellNoSelected(g, p));
            }
            sp.groups.push_back(std::move(grp));
        }
        // In mode 1 the type boundaries are written to the work folder.
        o.configFolder = s.folders.work;
        const GeneratedStrategies gen = generateStrategies(sp, o, s.random, s.ui());
        // The bounds as setup adjusted them replace the stimuli bounds, and the activation state
        // is kept for the next generation.
        st.LOWBRATE = sp.lo;
        st.UPWBRATE = sp.hi;
        st.activationFlagState = gen.finalActivationFlag;
        // Rows beyond the last row of the rate table are not written.
        for (int k = gen.first; k <= gen.last && k <= st.WBRATES.hi(0); ++k)
            for (int p = 1; p <= nper; ++p)
                for (int b = 1; b <= st.NWB; ++b) st.WBRATES(k, p, b) = gen.rate(k, p, b);
    }
    if (st.NDB > 0) {
        // The strategy table holds one diversion rate per block for all stress periods, so the
        // diversions are drawn once within the bounds that every period allows.
        StrategySpace sp;
        sp.items = st.NDB;
        sp.nper = 1;
        sp.lo.create(1, st.NDB, 1, 1, "LODBRATE in generate_prates");
        sp.hi.create(1, st.NDB, 1, 1, "UPDBRATE in generate_prates");
        // A total with no allocated bound stays at ±1e300, so it never limits the draw.
        double totalLo = -1e300, totalHi = 1e300;
        for (int b = 1; b <= st.NDB; ++b) {
            sp.lo(b, 1) = -1e300;
            sp.hi(b, 1) = 1e300;
            for (int p = 1; p <= nper; ++p) {
                // Takes the intersection over all periods: lower bounds 2 and 5 with upper bounds
                // 10 and 8 give 5 to 8.
                sp.lo(b, 1) = std::max(sp.lo(b, 1), st.LODBRATE(b, p));
                sp.hi(b, 1) = std::min(sp.hi(b, 1), st.UPDBRATE(b, p));
            }
        }
        for (int p = 1; p <= nper; ++p) {
            if (st.LOSUMDB.allocated()) totalLo = std::max(totalLo, st.LOSUMDB[p]);
            if (st.UPSUMDB.allocated()) totalHi = std::min(totalHi, st.UPSUMDB[p]);
        }
        sp.totalLo = {totalLo};
        sp.totalHi = {totalHi};
        // For diversions there is no boundary file, no Type 1, no reseed (the draws continue the
        // current sequence) and state 0. Their final activation state is not stored back.
        o.configFolder.clear();
        o.type1a = o.type1b = false;
        o.reseed = false;
        o.activationFlag = 0;
        const GeneratedStrategies gen = generateStrategies(sp, o, s.random, s.ui());
        // Only period 1 is drawn, so each block's rate is gen.rate(k, 1, b).
        for (int k = gen.first; k <= gen.last && k <= st.DBRATES.rowHi(); ++k)
            for (int b = 1; b <= st.NDB; ++b) st.DBRATES(k, b) = gen.rate(k, 1, b);
    }
}

}  // namespace valto
