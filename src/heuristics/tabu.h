#pragma once
// The recorded strategies a candidate is screened against: the decision variables of the rows
// of the STIR file tabu search reads (ranked, or in recording order), kept in memory between
// generations, so that a closeness test never reads a file. A row of rank k matches a candidate
// when every pumping-block rate lies within the closeness tolerance of rank k and every
// diversion-block rate within the diversion TSFAC5. The rows are indexed by the sum of their
// pumping-block rates: a matching row's sum lies within NPER x NWB x tolerance of the
// candidate's, so only the rows in that window are compared, each until its first rate out of
// reach.
#include <cstddef>
#include <string>
#include <vector>

#include "heuristics/ts_settings.h"

namespace valto {

struct StirLayout;

class NearStrategies {
  public:
    NearStrategies() = default;
    NearStrategies(int nper, int nwb, int ndb) : nper_(nper), nwb_(nwb), ndb_(ndb) {}

    void clear();
    // Appends the next row (rank = number of rows so far + 1); rates NPER x (NWB + NDB).
    void add(const std::vector<double>& rates);
    // Rebuilds from the rows of a STIR file (a missing file leaves nothing).
    void load(const std::string& stirPath, const StirLayout& layout);
    std::size_t size() const { return sums_.size(); }

    // The near-strategy search: true when a row matches. The search ends without a match at
    // the first row (in rank order) whose closeness tolerance is 0.
    bool findNear(const std::vector<double>& candidate, const TabuSettings& ts) const;

  private:
    void sortIndex() const;
    bool matches(std::size_t row, const double* c, double closeness, double divCloseness) const;

    int nper_ = 0, nwb_ = 0, ndb_ = 0;
    std::vector<double> rates_;  // row after row
    std::vector<double> sums_;   // pumping-block sum per row
    // Rows ordered by their pumping-block sum, rebuilt lazily after additions.
    mutable std::vector<std::pair<double, std::size_t>> bySum_;
    mutable bool sorted_ = true;
};

// Every rate within tolerance of the other's (equality included): the test of a child against
// the children already made in its generation.
bool withinTolerance(const std::vector<double>& a, const std::vector<double>& b, double tolerance);

}  // namespace valto
