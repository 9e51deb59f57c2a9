/*
 * Keeps, for each labelled component, one in/out rate pair and one in/out cumulative volume, in
 * the order the components first receive a rate. Each step the caller sets rates with setRate and
 * then calls accumulate with the step length, so the volumes grow by rate times delt. The totals
 * sum over all components, and print writes the volumes beside the rates, then the totals, the
 * differences and the percent discrepancies.
 */
#include "volume_budget.h"

namespace valto::flow {

// A label already present has its rate overwritten, so setting the same component twice in one
// step keeps only the last pair. A new label is appended with a zero volume.
void VolumeBudget::setRate(const std::string& label, RatePair rate) {
    for (auto& c : components_) {
        if (c.label == label) {
            c.rate = rate;
            return;
        }
    }
    components_.push_back({label, rate, {}});
}

void VolumeBudget::accumulate(double delt) {
    for (auto& c : components_) {
        c.volume.in += c.rate.in * delt;
        c.volume.out += c.rate.out * delt;
    }
}

RatePair VolumeBudget::totalRate() const {
    RatePair t;
    for (const auto& c : components_) {
        t.in += c.rate.in;
        t.out += c.rate.out;
    }
    return t;
}

RatePair VolumeBudget::totalVolume() const {
    RatePair t;
    for (const auto& c : components_) {
        t.in += c.volume.in;
        t.out += c.volume.out;
    }
    return t;
}

// Gives the difference as a percent of the mean of in and out: in 105 and out 95 give a mean of
// 100 and 10 percent. A zero mean gives 0 instead of a division by zero.
double VolumeBudget::discrepancy(RatePair total) {
    double mean = 0.5 * (total.in + total.out);
    return mean == 0.0 ? 0.0 : 100.0 * (total.in - total.out) / mean;
}

void VolumeBudget::print(Listing& listing, const StepClock& clock) const {
    listing.print(
        "\n  VOLUMETRIC BUDGET FOR ENTIRE MODEL AT END OF TIME STEP %3d IN STRESS PERIOD %3d\n\n",
        clock.kstp, clock.kper);
    listing.print(
        "     CUMULATIVE VOLUMES      L**3       RATES FOR THIS TIME STEP      L**3/T\n\n");
    listing.print("           IN:                                      IN:\n");
    for (const auto& c : components_) {
        listing.print(" %19s = %16.6E     %19s = %16.6E\n", c.label.c_str(), c.volume.in,
                      c.label.c_str(), c.rate.in);
    }
    // The totals are recomputed here, so the TOTAL and IN - OUT lines are formed from the same
    // component values printed in the rows above.
    RatePair v = totalVolume(), r = totalRate();
    listing.print("\n %19s = %16.6E     %19s = %16.6E\n\n", "TOTAL IN", v.in, "TOTAL IN", r.in);
    listing.print("          OUT:                                     OUT:\n");
    for (const auto& c : components_) {
        listing.print(" %19s = %16.6E     %19s = %16.6E\n", c.label.c_str(), c.volume.out,
                      c.label.c_str(), c.rate.out);
    }
    listing.print("\n %19s = %16.6E     %19s = %16.6E\n\n", "TOTAL OUT", v.out, "TOTAL OUT", r.out);
    listing.print(" %19s = %16.6E     %19s = %16.6E\n\n", "IN - OUT", v.in - v.out, "IN - OUT",
                  r.in - r.out);
    listing.print(" %19s = %16.6f     %19s = %16.6f\n\n", "PERCENT DISCREPANCY", discrepancy(v),
                  "PERCENT DISCREPANCY", discrepancy(r));
    listing.print(
        " TIME SUMMARY AT END OF TIME STEP %d IN STRESS PERIOD %d: step length %.10g, period time "
        "%.10g, "
        "total time %.10g\n",
        clock.kstp, clock.kper, clock.delt, clock.pertim, clock.totim);
}

}  // namespace valto::flow
