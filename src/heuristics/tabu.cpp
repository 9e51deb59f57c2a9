/*
 * Keeps the recorded strategies as one flat array of rates, with a pumping-block sum per row and a
 * sorted index of those sums that is rebuilt lazily. findNear searches the index once per rank
 * group, using that group's tolerance window. withinTolerance compares two children position by
 * position.
 */
#include "heuristics/tabu.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "core/format.h"
#include "core/messages.h"
#include "formats/stir_file.h"

namespace valto {

namespace {

// Sums of hundreds of rates differ from the exact sum by round-off only.
constexpr double kSumSlack = 1e-9;

}  // namespace

// An empty index counts as sorted, so the flag is set back to true.
void NearStrategies::clear() {
    rates_.clear();
    sums_.clear();
    bySum_.clear();
    sorted_ = true;
}

void NearStrategies::add(const std::vector<double>& rates) {
    const int ndv = nwb_ + ndb_;
    const std::size_t n = static_cast<std::size_t>(nper_) * static_cast<std::size_t>(ndv);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Short rows are padded with 0 and rates beyond NPER x (NWB + NDB) are dropped, so every
        // row has the same length. Only the pumping positions enter the sum.
        const double v = i < rates.size() ? rates[i] : 0.0;
        rates_.push_back(v);
        if (static_cast<int>(i % static_cast<std::size_t>(ndv)) < nwb_) sum += v;
    }
    sums_.push_back(sum);
    sorted_ = false;
}

void NearStrategies::load(const std::string& stirPath, const StirLayout& layout) {
    clear();
    if (!std::filesystem::exists(stirPath)) return;
    StirReader reader(stirPath, layout, true);
    StirRow row;
    StirReader::Next next;
    while ((next = reader.nextDecisions(row)) == StirReader::Next::Row) add(row.values);
    // A row cut short stops the run, naming that row's strategy.
    if (next == StirReader::Next::Short)
        errorAndEnd(format("Error occurs while reading strategy #%s in %s", row.name.c_str(),
                           std::filesystem::path(stirPath).filename().string().c_str()));
}

// findNear is const, so the index and its flag are mutable; they are rebuilt here on the first
// search after an add.
void NearStrategies::sortIndex() const {
    if (sorted_) return;
    bySum_.clear();
    bySum_.reserve(sums_.size());
    for (std::size_t i = 0; i < sums_.size(); ++i) bySum_.emplace_back(sums_[i], i);
    std::sort(bySum_.begin(), bySum_.end());
    sorted_ = true;
}

bool NearStrategies::matches(std::size_t row, const double* c, double closeness,
                             double divCloseness) const {
    const int ndv = nwb_ + ndb_;
    // Rows are stored back to back, so row r begins at r x NPER x NDV. Within each period the
    // pumping rates come before the diversion rates.
    const double* r = rates_.data() + row * static_cast<std::size_t>(nper_ * ndv);
    for (int p = 0; p < nper_; ++p, r += ndv, c += ndv) {
        for (int i = 0; i < nwb_; ++i)
            if (std::fabs(r[i] - c[i]) > closeness) return false;
        for (int i = nwb_; i < ndv; ++i)
            if (std::fabs(r[i] - c[i]) > divCloseness) return false;
    }
    return true;
}

bool NearStrategies::findNear(const std::vector<double>& candidate, const TabuSettings& ts) const {
    const int N = static_cast<int>(sums_.size());
    if (N == 0) return false;
    // Ranks 1 .. topEnd take the tolerance of the best, topEnd+1 .. middleEnd that of the
    // middle, the rest that of the worst (tolerancesForRank).
    const int topEnd = ts.tabuGeneration ? std::clamp(ts.NTOP, 0, N) : 0;
    // middleEnd ends as the largest rank k with N x (1 - W / 100) >= k, never below topEnd. N = 10
    // and W = 25 give 7.5, so ranks 8 to 10 take the worst tolerance. With W near 0, every rank
    // after the top is in the middle group.
    int middleEnd = N;
    if (ts.W > 0.00001) {
        const auto middle = [&](int k) { return N * (1 - ts.W / 100.0) >= k; };
        middleEnd = std::clamp(static_cast<int>(N * (1 - ts.W / 100.0)), topEnd, N);
        while (middleEnd < N && middle(middleEnd + 1)) ++middleEnd;
        while (middleEnd > topEnd && !middle(middleEnd)) --middleEnd;
    }
    struct Segment {
        int last;
        double closeness;
    };
    const Segment segments[3] = {{topEnd, ts.TSFAC1}, {middleEnd, ts.TSFAC5}, {N, ts.TSFAC3}};
    // The search ends at the first row whose tolerance is 0: rows from there on never count.
    // Each group of ranks is searched in the window of its own tolerance.
    const int ndv = nwb_ + ndb_;
    double sum = 0;
    for (int p = 0; p < nper_; ++p)
        for (int i = 0; i < nwb_; ++i) sum += candidate[static_cast<std::size_t>(p * ndv + i)];
    sortIndex();
    int firstRank = 1;
    for (const Segment& s : segments) {
        if (s.last < firstRank) continue;
        if (s.closeness == 0) return false;
        // Each pumping rate of a match differs by at most the tolerance, so the sums differ by at
        // most NPER x NWB times it. For example, 4 periods, 5 blocks and a tolerance of 0.1 give
        // 2.0, plus the round-off slack.
        const double reach =
            static_cast<double>(nper_) * nwb_ * s.closeness + kSumSlack * (std::fabs(sum) + 1.0);
        auto it = std::lower_bound(bySum_.begin(), bySum_.end(),
                                   std::make_pair(sum - reach, std::size_t{0}));
        for (; it != bySum_.end() && it->first <= sum + reach; ++it) {
            // Rank is insertion order (row + 1), so rows in the window that belong to another rank
            // group are passed over.
            const int k = static_cast<int>(it->second) + 1;
            if (k < firstRank || k > s.last) continue;
            if (matches(it->second, candidate.data(), s.closeness, ts.divTSFAC5)) return true;
        }
        firstRank = s.last + 1;
    }
    return false;
}

// A NaN difference fails, because the comparison is negated. Vectors of different lengths never
// match.
bool withinTolerance(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    return true;
}

}  // namespace valto
