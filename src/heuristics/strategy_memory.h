#pragma once
// The decision variables of every strategy an optimizer has simulated or made, for the test
// "has this strategy been seen": two strategies are the same when every rate differs by at most
// 0.00001. Strategies are indexed by the sum of their rates, so that a lookup compares only the
// few strategies whose sums lie within the tolerance, however many are kept.
#include <cstddef>
#include <map>
#include <vector>

namespace valto {

class StrategyMemory {
  public:
    void add(std::vector<double> rates);
    bool contains(const std::vector<double>& rates) const;
    std::size_t size() const { return strategies_.size(); }

  private:
    std::vector<std::vector<double>> strategies_;
    std::multimap<double, std::size_t> bySum_;
};

}  // namespace valto
