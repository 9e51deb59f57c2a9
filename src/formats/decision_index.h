#pragma once
// The decision variables of a set of strategies (the rows of a STIR file, or every strategy an
// optimizer has simulated), for the test "is this strategy among them": two strategies are the
// same when every rate differs by at most 0.00001. Strategies are indexed by the sum of their
// rates, so that a lookup compares only the few strategies whose sums lie within the tolerance,
// however many are kept.
#include <cstddef>
#include <map>
#include <vector>

namespace valto {

class DecisionIndex {
  public:
    void add(std::vector<double> rates);
    bool contains(const std::vector<double>& rates) const;
    std::size_t size() const { return strategies_.size(); }

  private:
    std::vector<std::vector<double>> strategies_;
    std::multimap<double, std::size_t> bySum_;
};

}  // namespace valto
