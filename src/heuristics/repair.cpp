#include "heuristics/repair.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/messages.h"
#include "core/stop.h"
#include "heuristics/reseed.h"

namespace valto {

namespace {

constexpr double kTiny = 0.00001;  // a rate of larger magnitude is active
constexpr double kUnset = 1.0e300;
constexpr long kAbandonLimit = 2000;
// The spreading fallback asks the user whether to go on; a run that answers OK this many times
// (a batch run always does) gives the period up instead of looping for ever.
constexpr int kSpreadQuestions = 10;
// Restarts of the total-pumping step under ACTIVATION FLAG 1 before the fallback spreads the
// difference over the groups too (its moves of blocks that must stay off are undone by the marks
// of the next pass).
constexpr int kActivationRestarts = 10;
// Bits assumed for the smallest active rate when the caller has no chromosome (L below 2).
constexpr int kFallbackBits = 10;

bool active(double rate) {
    return std::fabs(rate) > kTiny;
}

// Not std::clamp: reversed bounds must not be undefined behaviour.
double clampTo(double v, double lo, double up) {
    return std::min(std::max(v, lo), up);
}

double valueOf(const GaLayout& g, const Individual& ind, int j, int p) {
    return ind.x[size_t(j - 1) * g.NPER + (p - 1)];
}

// A group step gave up; repairStrategy counts it and stops the repair.
struct GroupStepAbandoned {};

enum class PeriodEnd { Finished, Retry, Abandoned };

// The working arrays of a repair. A genetic algorithm repairs every child, the one on the
// networks ten thousand times a cycle: the arrays are kept (one set per thread, a repair never
// starts another) and only refilled.
struct RepairWorkspace {
    std::vector<std::vector<int>> members;
    std::vector<char> inGroup;
    std::vector<int> timesChosen, marks, dvMark, activeInPeriod1, refCount, choice;
    std::vector<double> storedTarget, lastTotal, rate, lo, up;
};

RepairWorkspace& repairWorkspace() {
    thread_local RepairWorkspace w;
    return w;
}

class Repair {
  public:
    Repair(RunContext& s, RepairCounters& counters, const RepairSettings& settings,
           const GaLayout& g, const GaBounds& b, Individual& child, const Individual& parent1,
           const Individual& parent2);
    void run(RepairMode mode);

  private:
    double& x(int j, int p) { return child_.value(g_, j, p); }
    double r() { return static_cast<double>(s_.random.next()) / Random::kMax; }
    int draw(int n) { return std::clamp(static_cast<int>(r() * n) + 1, 1, n); }
    int size(int g) const { return static_cast<int>(members_[g].size()); }
    int member(int g, int m) const { return members_[g][size_t(m - 1)]; }
    int& mark(int g, int p, int m) {
        return marks_[(size_t(g - 1) * nper_ + (p - 1)) * maxMembers_ + (m - 1)];
    }
    int npmax(int g, int p) const { return rhs_.NPMAX(g, p); }

    bool startPeriod(int p);
    void repairPeriod(int p);
    void repairGroup(int g, int p);
    void setGroupMarks(int g, int p);
    void marksFromReference(int g, int p);
    void chooseMarked(int g, int p, int count, int K);
    void groupStep(int g, int p, bool aim, double target);
    void chooseForStep(int g, int p, int NPMAX, int& A);
    void freeChoice(int n, int NPMAX, int N, int& A, double t);
    bool moveMember(int m, int NPMAX, Direction dir, double e);
    void transferActivity(int g, int p);
    void setDvMarks(int p);
    PeriodEnd totalPumpingStep(int p);
    void setUpTotal(int p);
    void attempt(int p, double& t, bool activationRule);
    bool directionTo(int p, Direction& dir) const;
    bool changeDv(int j, int p, Direction dir, double& t);
    PeriodEnd spread(int p);
    void abandonPeriod();

    template <typename Ok>
    int tryDraws(int n, Ok ok);
    template <typename Ok>
    int search(int n, Ok ok);
    double activeSize(int m, bool mustBeActive) const;
    double signedSize(int m, bool mustBeActive) const {
        return up_[m] > 0 ? activeSize(m, mustBeActive) : -activeSize(m, mustBeActive);
    }
    double pumpingTotal(const Individual& ind, int p) const;
    bool activeBefore(int j, int p) {
        for (int q = 1; q < p; ++q)
            if (active(x(j, q))) return true;
        return false;
    }
    int activeCount(int g, int p) {
        int a = 0;
        for (int m = 1; m <= size(g); ++m) a += active(x(member(g, m), p));
        return a;
    }

    RunContext& s_;
    RepairCounters& counters_;
    const RepairSettings& set_;
    const GaLayout& g_;
    const GaBounds& b_;
    Individual& child_;
    const Individual& parent1_;
    const Individual& parent2_;
    const RhsModel& rhs_;
    StimuliModel& st_;
    int ndv_, nper_, nwb_, ngroups_;
    size_t maxMembers_ = 1;

    RepairWorkspace& work_ = repairWorkspace();
    std::vector<std::vector<int>>& members_ = work_.members;  // per group (1-based; 0 unused): DVs
    std::vector<char>& inGroup_ = work_.inGroup;              // per DV: belongs to some group
    std::vector<int>& timesChosen_ = work_.timesChosen;       // per DV, in the total-pumping step
    std::vector<double>& storedTarget_ =
        work_.storedTarget;                             // per group, by the spreading fallback
    std::vector<double>& lastTotal_ = work_.lastTotal;  // per group, after its last repair
    std::vector<int>& marks_ = work_.marks;    // group activation marks (group, period, member)
    std::vector<int>& dvMark_ = work_.dvMark;  // per DV outside the groups: 0 off, 1 may change, 2
    std::vector<int>& activeInPeriod1_ = work_.activeInPeriod1;  // per group, after period 1
    std::vector<int>& refCount_ = work_.refCount;  // per group: reference count of its last marks
    // The group being repaired, per member (1-based): rate, bounds, choice of the group step.
    std::vector<double>& rate_ = work_.rate;
    std::vector<double>& lo_ = work_.lo;
    std::vector<double>& up_ = work_.up;
    std::vector<int>& choice_ = work_.choice;

    int state_ = 0;  // activation state of the period
    long passes_ = 0;
    bool retry_ = false;
    double T_ = 0;  // total pumping of the period
    double w_ = 0;  // its target
};

Repair::Repair(RunContext& s, RepairCounters& counters, const RepairSettings& settings,
               const GaLayout& g, const GaBounds& b, Individual& child, const Individual& parent1,
               const Individual& parent2)
    : s_(s),
      counters_(counters),
      set_(settings),
      g_(g),
      b_(b),
      child_(child),
      parent1_(parent1),
      parent2_(parent2),
      rhs_(s.problem.rhs),
      st_(s.problem.stimuli),
      ndv_(g.NDV),
      nper_(g.NPER),
      nwb_(std::min(s.problem.stimuli.NWB, g.NDV)),
      ngroups_(s.problem.constraints.NGROUPS) {
    const ConstraintsModel& cs = s.problem.constraints;
    members_.resize(size_t(ngroups_ + 1));
    for (std::vector<int>& m : members_) m.clear();
    inGroup_.assign(size_t(ndv_ + 1), 0);
    for (int grp = 1; grp <= ngroups_; ++grp) {
        for (int m = 1; m <= cs.NPINPGRP[grp]; ++m) {
            // Members are written -b for pumping block b.
            const int j = std::abs(cs.PINPGRP(grp, m));
            members_[grp].push_back(j);
            if (j >= 1 && j <= ndv_) inGroup_[j] = 1;
        }
        maxMembers_ = std::max(maxMembers_, members_[grp].size());
    }
    timesChosen_.assign(size_t(ndv_ + 1), 0);
    storedTarget_.assign(size_t(ngroups_ + 1), kUnset);
    lastTotal_.assign(size_t(ngroups_ + 1), kUnset);
    marks_.assign(size_t(std::max(ngroups_, 0)) * nper_ * maxMembers_, 0);
    dvMark_.assign(size_t(ndv_ + 1), 0);
    activeInPeriod1_.assign(size_t(ngroups_ + 1), 0);
    refCount_.assign(size_t(ngroups_ + 1), 0);
    rate_.assign(maxMembers_ + 1, 0.0);
    lo_.assign(maxMembers_ + 1, 0.0);
    up_.assign(maxMembers_ + 1, 0.0);
    choice_.assign(maxMembers_ + 1, 0);
}

void Repair::run(RepairMode mode) {
    // Rates that are neither zero nor meaningful are dropped first.
    for (int j = 1; j <= ndv_; ++j)
        for (int p = 1; p <= nper_; ++p)
            if (std::fabs(x(j, p)) < (j <= nwb_ ? set_.MMRP : set_.MMRD)) x(j, p) = 0;
    for (int p = 1; p <= nper_; ++p)
        if (startPeriod(p)) repairPeriod(p);
    if (mode == RepairMode::Child) encode(g_, b_, child_);
    if (rhs_.EIRAT != 0) return;
    for (int p = 1; p <= nper_; ++p) {
        const double T = pumpingTotal(child_, p);
        if (T < rhs_.LOSUMWB[p] - ndv_ * kTiny || T > rhs_.UPSUMWB[p] + ndv_ * kTiny)
            errorAndEnd(kTotalViolated);
    }
}

// The activation state of period p; false when p shares its management period with an earlier
// period and has taken that period's rates.
bool Repair::startPeriod(int p) {
    const int flag = st_.activationFlag;
    if (flag == 2) {
        const Vec<int>& listed = st_.NoOfPeriodsNewItemCanBeActivated;
        bool isListed = false;
        for (long i = listed.lo(); listed.allocated() && i <= listed.hi(); ++i)
            isListed = isListed || listed[i] == p;
        state_ = isListed ? 0 : 4;
        st_.activationFlagState = state_;
    } else if (flag == 3) {
        const Vec<int>& period = st_.PeriodFlagForEqualRate;
        for (int q = 1; q < p; ++q) {
            if (period[q] != period[p]) continue;
            for (int j = 1; j <= ndv_; ++j) x(j, p) = x(j, q);
            // Later periods take their reference from these marks.
            for (int grp = 1; grp <= ngroups_; ++grp)
                for (int m = 1; m <= size(grp); ++m)
                    mark(grp, p, m) = active(x(member(grp, m), p)) ? 1 : 0;
            return false;
        }
        state_ = 0;
        st_.activationFlagState = state_;
    } else {
        state_ = flag;
    }
    return true;
}

void Repair::repairPeriod(int p) {
    retry_ = false;
    for (;;) {
        for (int grp = 1; grp <= ngroups_; ++grp) repairGroup(grp, p);
        retry_ = false;
        if (rhs_.EIRAT == -1) stopWith(kEiratMinus1, 0);
        if (rhs_.EIRAT == 1) stopWith(kEirat1, 0);
        if (rhs_.EIRAT != 0 || ndv_ == 0) return;
        ++passes_;
        if (passes_ % (100L * ndv_) == 0) {
            reseed(s_.random, s_.config.seedOption);
        } else if (passes_ > 300L * ndv_) {
            abandonPeriod();
            return;
        }
        setDvMarks(p);
        switch (totalPumpingStep(p)) {
            case PeriodEnd::Finished:
                return;
            case PeriodEnd::Abandoned:
                abandonPeriod();
                return;
            case PeriodEnd::Retry:
                retry_ = true;
                break;
        }
    }
}

void Repair::abandonPeriod() {
    if (++counters_.abandonedTotalPeriods >= kAbandonLimit) stopWith(kTotalDifficulty, -1);
}

void Repair::repairGroup(int g, int p) {
    const int n = size(g);
    for (int m = 1; m <= n; ++m) {
        const int j = member(g, m);
        rate_[m] = x(j, p);
        lo_[m] = b_.lower(j, p);
        up_[m] = b_.upper(j, p);
    }
    // A retry pass only moves the groups the spreading fallback gave a new total; the others
    // keep what the previous pass made of them.
    const bool moved =
        std::fabs(storedTarget_[g] - lastTotal_[g]) > kTiny && storedTarget_[g] != kUnset;
    if (!retry_ || moved) {
        const bool rules = p > 1 && !set_.inSubset;
        if (rules) setGroupMarks(g, p);
        if (retry_) {
            groupStep(g, p, true, storedTarget_[g]);
        } else {
            const Individual& parent = s_.random.flip(0.5) ? parent1_ : parent2_;
            double target = 0;
            for (int m = 1; m <= n; ++m) target += valueOf(g_, parent, member(g, m), p);
            const bool aim = s_.random.flip(0.8);
            groupStep(g, p, aim, target);
        }
        if (rules && (state_ == 0 || state_ == 1 || state_ == 2 || state_ == 4))
            transferActivity(g, p);
    }
    double sum = 0;
    for (int m = 1; m <= n; ++m) {
        if (!active(rate_[m])) mark(g, p, m) = 0;
        sum += rate_[m];
        x(member(g, m), p) = rate_[m];
    }
    lastTotal_[g] = sum;
    if (p < nper_) {
        for (int m = 1; m <= n; ++m) mark(g, p, m) = active(rate_[m]) ? 1 : 0;
        if (p == 1) activeInPeriod1_[g] = activeCount(g, 1);
    }
}

void Repair::setGroupMarks(int g, int p) {
    const int n = size(g);
    const int N = std::abs(npmax(g, p));
    refCount_[g] = activeInPeriod1_[g];
    if (state_ != 0 && state_ != 1 && state_ != 4) return;
    // Marks left from an earlier pass over this period would count twice.
    for (int m = 1; m <= n; ++m) mark(g, p, m) = 0;
    if (state_ == 1) {
        if (N > std::abs(npmax(g, 1))) errorAndEnd(kActivationOption1);
        // The blocks of period 1, but never more than this period allows.
        const int count = N > 0 ? std::min(N, activeInPeriod1_[g]) : activeInPeriod1_[g];
        chooseMarked(g, p, count, 1);
    } else if (state_ == 4) {
        for (int m = 1; m <= n; ++m)
            if (mark(g, 1, m) > 0) mark(g, p, m) = active(rate_[m]) ? 2 : 1;
    } else {
        marksFromReference(g, p);
    }
    // Under an exact count every chosen member must end active: one that is off or below the
    // meaningful size is given it, as the members added for a rising count are.
    if (npmax(g, p) >= 0) return;
    for (int m = 1; m <= n; ++m)
        if (mark(g, p, m) > 0 && (!active(rate_[m]) || std::fabs(std::trunc(rate_[m])) < set_.MMRP))
            rate_[m] = signedSize(m, true);
}

// Activation state 0: the marks follow the members used in period 1 (or in the previous period
// when that used more), adding or dropping members when the count of p differs.
void Repair::marksFromReference(int g, int p) {
    const int n = size(g);
    const int N = std::abs(npmax(g, p));
    int K = 1;
    int J = activeInPeriod1_[g];
    if (p >= 3 && activeCount(g, p - 1) > activeCount(g, 1)) {
        K = p - 1;
        J = activeCount(g, p - 1);
    }
    refCount_[g] = J;
    if (N < J) {
        chooseMarked(g, p, N, K);
        return;
    }
    if (N > n) stopWith(kTooManyActivations, 0, Icon::Error, kNoticeCaption);
    int M = 0;
    for (int m = 1; m <= n; ++m) {
        if (mark(g, K, m) <= 0) continue;
        ++M;
        if (active(rate_[m])) {
            mark(g, p, m) = 2;
        } else {
            mark(g, p, m) = 1;
            if (N > J) rate_[m] = signedSize(m, npmax(g, p) < 0);
        }
    }
    if (N == J || npmax(g, p) >= 0) return;
    for (; M < N; ++M) {
        int pick = 0;
        for (int m = n; m >= 1 && pick == 0; --m)
            if (active(rate_[m]) && mark(g, p, m) <= 0) pick = m;
        if (pick != 0) {
            mark(g, p, pick) = 2;
        } else {
            pick = search(n, [&](int m) { return mark(g, p, m) <= 0; });
            mark(g, p, pick) = 1;
        }
    }
}

// Marks count members of period p among those marked in period K, preferring the last ones that
// are active in p (mark 2) and drawing the rest (mark 1).
void Repair::chooseMarked(int g, int p, int count, int K) {
    const int n = size(g);
    for (int c = 0; c < count; ++c) {
        int pick = 0;
        for (int m = n; m >= 1 && pick == 0; --m)
            if (active(rate_[m]) && mark(g, p, m) <= 0 && mark(g, K, m) > 0) pick = m;
        if (pick != 0) {
            mark(g, p, pick) = 2;
            continue;
        }
        pick = search(n, [&](int m) { return mark(g, K, m) > 0 && mark(g, p, m) <= 0; });
        mark(g, p, pick) = 1;
    }
    for (int m = 1; m <= n; ++m)
        if (mark(g, p, m) == -1) mark(g, p, m) = 0;
}

// Draws members until ok accepts one; 0 when 200 n + 2 draws in a row fail (nothing is left to
// find, or the generator keeps missing it).
template <typename Ok>
int Repair::tryDraws(int n, Ok ok) {
    for (long k = 0; k < 200L * n + 2; ++k) {
        const int m = draw(n);
        if (ok(m)) return m;
    }
    return 0;
}

// As tryDraws, but a search that fails abandons the group step.
template <typename Ok>
int Repair::search(int n, Ok ok) {
    const int m = tryDraws(n, ok);
    if (m == 0) throw GroupStepAbandoned{};
    return m;
}

// The size a member is given when it is made active: the smallest meaningful rate. Without one
// (0 before TS.DAT is read) a member that must stay active gets one level of its code, so that
// an exact number of active members can be held and survives encoding.
double Repair::activeSize(int m, bool mustBeActive) const {
    if (!mustBeActive || set_.MMRP > kTiny) return set_.MMRP;
    const int bits = g_.L >= 2 ? g_.L : kFallbackBits;
    return (up_[m] - lo_[m]) / (std::ldexp(1.0, bits) - 1.0);
}

void Repair::groupStep(int g, int p, bool aim, double target) {
    const int n = size(g);
    const double t = n * kTiny;
    const double band = n * t;
    const double LO = rhs_.PGLO(g, p);
    const double UP = rhs_.PGUP(g, p);
    const int NPMAX = npmax(g, p);
    const long N = std::abs(NPMAX);
    std::fill(choice_.begin(), choice_.end(), 0);
    int A = 0;
    for (int m = 1; m <= n; ++m) A += active(rate_[m]);
    if (NPMAX != 0) chooseForStep(g, p, NPMAX, A);

    double total = 0;
    for (int m = 1; m <= n; ++m) total += rate_[m];
    if (!aim) target = total < LO - band ? LO : total > UP + band ? UP : total;
    if (target > UP + band) target = UP;
    if (target < LO - band) target = LO;

    long changes = 0;
    bool promoted = false;
    while (total < LO - band || total > UP + band || (aim && std::fabs(total - target) > t)) {
        const double e = std::fabs(total - target);
        // Outside the bounds by less than the target's own tolerance: nothing to move.
        if (e <= t) break;
        const Direction dir = total > target ? Direction::Down : Direction::Up;
        auto freeHeldMembers = [&] {
            for (int m = 1; m <= n; ++m)
                if (choice_[m] == 2) choice_[m] = 1;
            changes = 0;
            promoted = true;
        };
        if (tryDraws(n, [&](int m) { return moveMember(m, NPMAX, dir, e); }) == 0) {
            // No free member can move: the held ones are freed (once), as after many changes.
            const bool held = std::count(choice_.begin() + 1, choice_.begin() + n + 1, 2) > 0;
            if (promoted || !held) throw GroupStepAbandoned{};
            freeHeldMembers();
            continue;
        }
        total = 0;
        for (int m = 1; m <= n; ++m) total += rate_[m];
        ++changes;
        if (changes % (N * 30 + 2) == 0) reseed(s_.random, s_.config.seedOption);
        if (changes > N * 200 + 2) throw GroupStepAbandoned{};
        const long free = std::count(choice_.begin() + 1, choice_.begin() + n + 1, 1);
        if (!promoted && changes > 10L * free) freeHeldMembers();
    }
    // Tabu search's subset works without the activation rules, exact counts included.
    if (NPMAX < 0 && !set_.inSubset) {
        int a = 0;
        for (int m = 1; m <= n; ++m) a += active(rate_[m]);
        if (a != N) errorAndEnd(kNegativeNpmax);
    }
}

// Moves member m by up to e toward the target when it is free and the single-variable rule
// allows it.
bool Repair::moveMember(int m, int NPMAX, Direction dir, double e) {
    if (choice_[m] != 1) return false;
    double d =
        dir == Direction::Down ? std::min(e, rate_[m] - lo_[m]) : std::min(e, up_[m] - rate_[m]);
    const double meaningful = NPMAX < 0 ? activeSize(m, true) : set_.MMRP;
    if (!singleVariableChange(rate_[m], d, 0, NPMAX, lo_[m], up_[m], dir, meaningful)) return false;
    rate_[m] = clampTo(dir == Direction::Down ? rate_[m] - d : rate_[m] + d, lo_[m], up_[m]);
    return true;
}

// Which members the group step may use: those whose bounds exclude 0, then the free choice of
// the first period, the activation marks of later periods, or every usable member in a subset.
void Repair::chooseForStep(int g, int p, int NPMAX, int& A) {
    const int n = size(g);
    const int N = std::abs(NPMAX);
    const double t = n * kTiny;
    int forced = 0;
    for (int m = 1; m <= n; ++m)
        if (std::fabs(lo_[m]) > t && std::fabs(up_[m]) > t) {
            choice_[m] = 1;
            ++forced;
            A += !active(rate_[m]);
        }
    if (forced > N) stopWith(kForcedMembers, 0);
    if (set_.inSubset) {
        for (int m = 1; m <= n; ++m)
            if (std::fabs(lo_[m]) > t || std::fabs(up_[m]) > t) {
                choice_[m] = 1;
                if (NPMAX < 0) rate_[m] = signedSize(m, true);
            }
    } else if (p == 1 || state_ == -1) {
        freeChoice(n, NPMAX, N, A, t);
    } else {
        for (int m = 1; m <= n; ++m)
            if (mark(g, p, m) > 0) choice_[m] = mark(g, p, m);
    }
    bool anyFree = false;
    for (int m = 1; m <= n; ++m) {
        if (choice_[m] == 0) rate_[m] = 0;
        anyFree = anyFree || choice_[m] == 1;
    }
    if (!anyFree)
        for (int m = 1; m <= n; ++m)
            if (choice_[m] == 2) choice_[m] = 1;
}

void Repair::freeChoice(int n, int NPMAX, int N, int& A, double t) {
    auto usable = [&](int m) {
        return choice_[m] == 0 && (std::fabs(lo_[m]) > t || std::fabs(up_[m]) > t);
    };
    auto addDrawn = [&]() {
        const int m = search(n, usable);
        choice_[m] = 1;
        rate_[m] = signedSize(m, true);
        ++A;
    };
    if (A > N) {
        int chosen = 0;
        for (int m = 1; m <= n; ++m) chosen += choice_[m] != 0;
        for (; chosen < N; ++chosen) {
            int best = 0;
            for (int m = 1; m <= n; ++m)
                if (choice_[m] == 0 && (best == 0 || std::fabs(rate_[m]) > std::fabs(rate_[best])))
                    best = m;
            if (best == 0) break;
            choice_[best] = 1;
        }
    } else if (A > 0) {
        for (int m = 1; m <= n; ++m) {
            if (!active(rate_[m])) continue;
            choice_[m] = 1;
            if (std::fabs(rate_[m]) < set_.MMRP) rate_[m] = signedSize(m, false);
        }
        if (NPMAX < 0)
            while (A < N) addDrawn();
    } else if (NPMAX < 0) {
        while (A < N) addDrawn();
    } else {
        const int m = draw(n);
        if (usable(m)) {
            choice_[m] = 1;
            rate_[m] = signedSize(m, false);
            A = 1;
        }
    }
}

// A member that becomes active in p for the first time hands its rate to a member that the marks
// want active, so that the group keeps using the members it used before.
void Repair::transferActivity(int g, int p) {
    const int n = size(g);
    const int N = std::abs(npmax(g, p));
    int a = 0;
    for (int m = 1; m <= n; ++m) a += active(rate_[m]);
    if (N <= refCount_[g] || a >= N) return;
    int remembered = 0;
    for (int m = 1; m <= n;) {
        if (mark(g, p, m) > 0 && !active(rate_[m])) {
            if (remembered == 0) {
                remembered = m;
                m = 1;
                continue;
            }
        } else if (remembered != 0 && active(rate_[m]) && !activeBefore(member(g, m), p)) {
            rate_[remembered] = rate_[m];
            rate_[m] = 0;
            mark(g, p, m) = 0;
            remembered = 0;
            m = 1;
            continue;
        }
        ++m;
    }
}

void Repair::setDvMarks(int p) {
    const bool rules = p > 1 && !set_.inSubset && (state_ == 0 || state_ == 1);
    for (int j = 1; j <= ndv_; ++j) {
        if (inGroup_[j]) continue;
        if (rules && !(state_ == 1 ? active(x(j, 1)) : activeBefore(j, p))) {
            dvMark_[j] = 0;
            x(j, p) = 0;
            continue;
        }
        dvMark_[j] = active(x(j, p)) ? 2 : 1;
    }
}

double Repair::pumpingTotal(const Individual& ind, int p) const {
    double T = 0;
    for (int j = 1; j <= nwb_; ++j) T += valueOf(g_, ind, j, p);
    return T;
}

void Repair::setUpTotal(int p) {
    const double LO = rhs_.LOSUMWB[p], UP = rhs_.UPSUMWB[p];
    T_ = pumpingTotal(child_, p);
    if (s_.random.flip(0.2)) {
        w_ = s_.random.uniform(LO, UP);
    } else {
        w_ = pumpingTotal(s_.random.flip(0.5) ? parent1_ : parent2_, p);
        if (w_ > UP + kTiny || w_ < LO - kTiny) {
            w_ = w_ > UP + kTiny ? UP : LO;
            s_.log.printf("%s", kParentTotalOutside);
            s_.log.flush();
        }
    }
    double sumLo = 0, sumUp = 0;
    for (int j = 1; j <= nwb_; ++j) {
        sumLo += b_.lower(j, p);
        sumUp += b_.upper(j, p);
    }
    w_ = clampTo(w_, sumLo, sumUp);
    std::fill(timesChosen_.begin(), timesChosen_.end(), 0);
}

// Only pumping rates make up the total, so only they are moved to steer it.
PeriodEnd Repair::totalPumpingStep(int p) {
    const double LO = rhs_.LOSUMWB[p], UP = rhs_.UPSUMWB[p];
    const bool activationRule = p > 1 && !set_.inSubset && state_ == 1;
    for (int restarts = 0;; ++restarts) {
        setUpTotal(p);
        bool promoted = false;
        for (long v = 1;; ++v) {
            if (T_ >= LO - kTiny && T_ <= UP + kTiny) return PeriodEnd::Finished;
            double t = std::fabs(T_ - w_);
            if (t <= kTiny) return PeriodEnd::Finished;
            bool room = false;
            for (int j = 1; j <= nwb_ && !room; ++j)
                room = !inGroup_[j] && b_.upper(j, p) - b_.lower(j, p) > kTiny &&
                       (set_.inSubset || p == 1 || state_ < 1 || dvMark_[j] == 1);
            if (!room || v > 20L * ndv_) break;
            if (v > 3L * ndv_ && activationRule && !promoted) {
                for (int j = 1; j <= ndv_; ++j)
                    if (dvMark_[j] == 2) dvMark_[j] = 1;
                v = 0;
                promoted = true;
            }
            if (T_ >= LO - ndv_ * kTiny && T_ <= UP + ndv_ * kTiny &&
                std::fabs(w_ - T_) <= ndv_ * kTiny)
                continue;
            attempt(p, t, activationRule);
        }
        if (!activationRule || restarts >= kActivationRestarts) return spread(p);
        for (int j = 1; j <= ndv_; ++j)
            if (dvMark_[j] == 2) dvMark_[j] = 1;
    }
}

// Up when the total is below its bounds or its target, down when above; false for no change.
bool Repair::directionTo(int p, Direction& dir) const {
    if (T_ > rhs_.UPSUMWB[p] + kTiny || T_ > w_ + kTiny) {
        dir = Direction::Down;
        return true;
    }
    dir = Direction::Up;
    return T_ < rhs_.LOSUMWB[p] - kTiny || T_ < w_ - kTiny;
}

void Repair::attempt(int p, double& t, bool activationRule) {
    for (;;) {
        int j = 0;
        for (long k = 0; k < 200L * ndv_ + 2 && j == 0; ++k) {
            const int c = std::clamp(static_cast<int>(r() * ndv_) + 1, 1, ndv_);
            if (c <= nwb_ && !inGroup_[c] && (!activationRule || dvMark_[c] == 1)) j = c;
        }
        if (j == 0 || timesChosen_[j] > 10) return;
        ++timesChosen_[j];
        Direction dir;
        if (!directionTo(p, dir)) {
            // No change; the rate is still held within its bounds.
            const double before = x(j, p);
            x(j, p) = clampTo(before, b_.lower(j, p), b_.upper(j, p));
            if (x(j, p) != before) T_ = pumpingTotal(child_, p);
            return;
        }
        if (changeDv(j, p, dir, t)) return;
    }
}

// One rate moved toward the target total within its bounds, when the single-variable rule
// allows it.
bool Repair::changeDv(int j, int p, Direction dir, double& t) {
    const double lo = b_.lower(j, p), up = b_.upper(j, p);
    double& v = x(j, p);
    double d = dir == Direction::Down ? std::min(t, v - lo) : std::min(t, up - v);
    if (!singleVariableChange(v, d, timesChosen_[j], 1, lo, up, dir, set_.MMRP)) return false;
    const double step = dir == Direction::Down ? -d : d;
    v += step;
    T_ += step;
    t -= d;
    timesChosen_[j] = 0;
    const double before = v;
    v = clampTo(v, lo, up);
    if (v != before) {
        T_ = pumpingTotal(child_, p);
        t = std::fabs(T_ - w_);
    }
    return true;
}

// Spreads what is left of the difference over the groups (through targets their next group step
// aims at) and the rates outside the groups.
PeriodEnd Repair::spread(int p) {
    std::fill(timesChosen_.begin(), timesChosen_.end(), 0);
    std::fill(storedTarget_.begin(), storedTarget_.end(), kUnset);
    const int items = ngroups_ + ndv_;
    double t = std::fabs(T_ - w_);
    int questions = 0;
    for (long v = 1;; ++v) {
        if (v > 50L * items) {
            warnOrCancel(s_, kSpreadDifficulty);
            if (++questions >= kSpreadQuestions) return PeriodEnd::Abandoned;
            v = 0;
        }
        const int item = std::clamp(static_cast<int>(r() * items) + 1, 1, items);
        Direction dir;
        if (!directionTo(p, dir)) {
            if (t <= kTiny) break;
            continue;
        }
        if (item > ngroups_) {
            const int j = item - ngroups_;
            if (inGroup_[j] || j > nwb_) continue;
            changeDv(j, p, dir, t);
        } else {
            const double last = lastTotal_[item];
            double c = 0;
            if (dir == Direction::Up) {
                if (last >= rhs_.PGUP(item, p) - kTiny) continue;
                c = std::min(t, rhs_.PGUP(item, p) - last);
            } else {
                if (last <= rhs_.PGLO(item, p) + kTiny) continue;
                c = -std::min(t, last - rhs_.PGLO(item, p));
            }
            storedTarget_[item] = last + c;
            T_ += c;
            t -= std::fabs(c);
        }
        if (t <= kTiny) break;
    }
    return PeriodEnd::Retry;
}

}  // namespace

bool singleVariableChange(double v, double& d, int timesChosen, int activitySign, double lo,
                          double up, Direction direction, double meaningful) {
    const bool down = direction == Direction::Down;
    double next = static_cast<float>(down ? v - d : v + d);
    if (next < lo) {
        d = v - lo;
        next = lo;
    } else if (next > up) {
        d = up - v;
        next = up;
    }
    if (std::fabs(d) < kTiny) return false;
    if (timesChosen > 9) return true;
    const double size = std::fabs(next);
    if (size > kTiny && size < meaningful - kTiny && activitySign > 0) return false;
    if (size >= meaningful - kTiny || activitySign >= 0) return true;
    // The rate must stay active: stop at the meaningful size.
    if (v > 0 && down) {
        d = v - meaningful;
        return true;
    }
    if (v < 0 && !down) {
        d = -v - meaningful;
        return true;
    }
    if (v == 0 && d < 0) errorAndEnd(kRuleError);
    return false;
}

bool repairStrategy(RunContext& s, RepairCounters& counters, const RepairSettings& settings,
                    const GaLayout& g, const GaBounds& b, Individual& child,
                    const Individual& parent1, const Individual& parent2, RepairMode mode) {
    Repair repair(s, counters, settings, g, b, child, parent1, parent2);
    try {
        repair.run(mode);
    } catch (const GroupStepAbandoned&) {
        if (++counters.abandonedGroupSteps >= kAbandonLimit) stopWith(kGroupDifficulty, -1);
        return false;
    }
    return true;
}

}  // namespace valto
