/*
 * Derives per-variable lower and upper bounds of the search subspace around a centre strategy, and
 * shrinks or widens the subspace radius between cycles. computeSubspace rewrites lo and up in
 * place, and modes 3 and 4 read the values an earlier call left there, so callers keep the vectors
 * between calls. adaptRadius only reads the non-improving counter, which the caller advances, and
 * returns log lines instead of printing them.
 */
#include "ann/subspace.h"

#include <algorithm>

#include "core/format.h"

namespace valto {

void computeSubspace(int mode, const SubspaceInput& in, std::vector<double>& lo,
                     std::vector<double>& up, int& subspaceMode) {
    const double m = in.margin, r = in.radius;
    const size_t n = in.centre.size();
    lo.resize(n);
    up.resize(n);
    // Mode 3 touches only variables centred at exactly 0. Every other bound, and subspaceMode,
    // keeps what an earlier call set.
    if (mode == 3) {
        for (size_t i = 0; i < n; ++i)
            if (in.centre[i] == 0) lo[i] = up[i] = 0;
        return;
    }
    if (mode == 1) {
        for (size_t i = 0; i < n; ++i) {
            const double x = in.centre[i], w = in.width[i];
            if (x == 0) {
                lo[i] = up[i] = 0;
                continue;
            }
            // With m = 0.1, r = 10 and w = 500, the half-width is 10.1 / 100 * 500 = 50.5 on each
            // side of x.
            lo[i] = std::max(x - (m + r) / 100.0 * w, in.lower[i]);
            up[i] = std::min(x + (m + r) / 100.0 * w, in.upper[i]);
        }
        subspaceMode = kBoundsReselected;
        return;
    }
    // Mode 4.
    subspaceMode = kBoundsKept;
    // For r = 10 and m = 0.1 the step is 0.0001 of the width, so w = 500 moves a loose bound by
    // 0.05. A tight bound instead jumps to x -/+ 10 * 1.001 / 100 * 500 = 50.05.
    const double step = r * m / 100.0 / 100.0;
    for (size_t i = 0; i < n; ++i) {
        // Variables pinned at one value, such as those fixed at 0 by mode 1 or 3, keep both
        // bounds.
        if (lo[i] == up[i]) continue;
        const double x = in.centre[i], w = in.width[i];
        if (x - lo[i] < in.tight) {
            lo[i] = x - r * (1 + m / 100.0) / 100.0 * w;
            subspaceMode = kTightRelaxed;
        } else {
            // The factor is +1 when m is at least 0.00001 and -1 otherwise. With m = 0 the step
            // itself is 0, so such a bound stays where it is.
            lo[i] -= (m >= 0.00001 ? 1 : -1) * step * w;
        }
        if (up[i] - x < in.tight) {
            up[i] = x + r * (1 + m / 100.0) / 100.0 * w;
            subspaceMode = kTightRelaxed;
        } else {
            up[i] += (m >= 0.00001 ? 1 : -1) * step * w;
        }
        // The user's own bounds are never left.
        lo[i] = std::clamp(lo[i], in.lower[i], in.upper[i]);
        up[i] = std::clamp(up[i], in.lower[i], in.upper[i]);
    }
}

std::vector<std::string> adaptRadius(AdaptiveRadius& a, double& radius, int n) {
    std::vector<std::string> lines;
    if (!a.on) return lines;
    if (n <= 1) {
        a.nonImproving = 0;
    } else if (a.reduced) {
        a.nonImproving = 0;
        a.reduced = false;
        if (a.enlarge) {
            radius += a.decrement / 2.0;
            lines.push_back(format(
                "\n Subspace radius is adjusted to (%2.2lf) percent in Cycle #%d", radius, n));
        }
    }
    // A reduction fires when the caller's count equals K_max exactly. With radius 10, decrement 2
    // and minimum 5, successive reductions give 8, 6, then 4, which is clamped to 5 and switches
    // the option off.
    if (a.nonImproving == a.cyclesBeforeReduction) {
        radius -= a.decrement;
        // The test is written as a negation, so a radius that is not a number is also set to the
        // minimum.
        if (!(radius > a.minimum)) {
            radius = a.minimum;
            a.on = false;
            lines.push_back(
                format("\n Subspace radius is fixed to a minimum value of %2.2lf in "
                       "Cycle #%d ",
                       radius, n));
            lines.push_back("\n Adaptive solution space option is deactivated ");
        }
        a.reduced = true;
        a.nonImproving = 0;
        if (a.on)
            lines.push_back(
                format("\n Subspace radius is reduced to %2.2lf percent in Cycle #%d ", radius, n));
    }
    return lines;
}

}  // namespace valto
