// The volumetric budget: rates of the current time step and cumulative volumes, in and
// out, by component, with the percent discrepancy.
#pragma once

#include <string>
#include <vector>

#include "cell_terms.h"
#include "listing.h"

namespace valto::flow {

struct BudgetComponent {
    std::string label;
    RatePair rate;
    RatePair volume;
};

class VolumeBudget {
  public:
    // Sets this step's rates of a component (added in first-use order).
    void setRate(const std::string& label, RatePair rate);
    // Adds rate times delt of every component to the cumulative volumes.
    void accumulate(double delt);

    RatePair totalRate() const;
    RatePair totalVolume() const;
    static double discrepancy(RatePair total);
    const std::vector<BudgetComponent>& components() const { return components_; }

    void print(Listing& listing, const StepClock& clock) const;

  private:
    std::vector<BudgetComponent> components_;
};

}  // namespace valto::flow
