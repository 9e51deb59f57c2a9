/*
 * Keeps the rate vectors of seen strategies in insertion order, plus a multimap from each vector's
 * sum to its position. contains scans only the sums inside the tolerance window, then compares
 * those candidates rate by rate.
 */
#include "heuristics/strategy_memory.h"

#include <cmath>
#include <numeric>

namespace valto {

namespace {

constexpr double kSame = 0.00001;

double sumOf(const std::vector<double>& rates) {
    return std::accumulate(rates.begin(), rates.end(), 0.0);
}

}  // namespace

void StrategyMemory::add(std::vector<double> rates) {
    // The index is taken before the push, so it equals the new vector's position.
    bySum_.emplace(sumOf(rates), strategies_.size());
    strategies_.push_back(std::move(rates));
}

bool StrategyMemory::contains(const std::vector<double>& rates) const {
    const double sum = sumOf(rates);
    // Equal rates give sums that differ by the tolerance per rate at most (and by round-off).
    const double reach = kSame * (static_cast<double>(rates.size()) + 1) + 1e-9 * std::fabs(sum);
    for (auto it = bySum_.lower_bound(sum - reach); it != bySum_.end() && it->first <= sum + reach;
         ++it) {
        const std::vector<double>& other = strategies_[it->second];
        if (other.size() != rates.size()) continue;
        bool same = true;
        for (size_t i = 0; same && i < rates.size(); ++i)
            same = std::fabs(other[i] - rates[i]) <= kSame;
        if (same) return true;
    }
    return false;
}

}  // namespace valto
