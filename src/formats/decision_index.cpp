/*
 * Implements a sum-keyed strategy lookup. add stores each rate vector and files its position under
 * the sum of its rates. contains scans only the stored sums inside a tolerance window and then
 * compares those candidates rate by rate.
 */
#include "formats/decision_index.h"

#include <cmath>
#include <numeric>

#include "formats/stir_file.h"

namespace valto {

namespace {

double sumOf(const std::vector<double>& rates) {
    return std::accumulate(rates.begin(), rates.end(), 0.0);
}

}  // namespace

void DecisionIndex::add(std::vector<double> rates) {
    bySum_.emplace(sumOf(rates), strategies_.size());
    strategies_.push_back(std::move(rates));
}

bool DecisionIndex::contains(const std::vector<double>& rates) const {
    const double sum = sumOf(rates);
    // Equal rates give sums that differ by the tolerance per rate at most (and by round-off).
    const double reach = kSameRate * (static_cast<double>(rates.size()) + 1) + 1e-9 * std::fabs(sum);
    for (auto it = bySum_.lower_bound(sum - reach); it != bySum_.end() && it->first <= sum + reach;
         ++it) {
        const std::vector<double>& other = strategies_[it->second];
        if (other.size() != rates.size()) continue;
        bool same = true;
        for (size_t i = 0; same && i < rates.size(); ++i)
            same = std::fabs(other[i] - rates[i]) <= kSameRate;
        if (same) return true;
    }
    return false;
}

}  // namespace valto
