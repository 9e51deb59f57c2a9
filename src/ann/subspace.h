#pragma once
// The subspace (the "tube") of an OP4 cycle: bounds of every pumping rate around the centre
// strategy, and the radius that shrinks when the cycles stop improving. Every vector holds one
// value per variable and stress period in one fixed order.
#include <string>
#include <vector>

namespace valto {

// What the last bound computation did.
enum SubspaceMode : int {
    kBoundsKept = 0,       // mode 4 found no tight bound
    kTightRelaxed = 1,     // mode 4 relaxed tight bounds
    kBoundsReselected = 2  // mode 1 reselected the bounds around the centre
};

struct SubspaceInput {
    double margin = 0.1;               // m, percent
    double radius = 0;                 // r, percent
    double tight = 0;                  // tight-bound tolerance
    std::vector<double> width;         // w: width of the user-given range
    std::vector<double> lower, upper;  // L, U: the initial bounds
    std::vector<double> centre;        // x
};

// Mode 3: a variable whose centre is exactly 0 is fixed at 0 (the mode stays).
// Mode 1: lower/upper = x -/+ (m + r) / 100 w, kept within L..U; a centre of 0 fixes the
// variable at 0. The mode becomes kBoundsReselected.
// Mode 4: for variables whose bounds differ, a bound within the tolerance of the centre moves
// out to x -/+ r (1 + m / 100) / 100 w, any other bound moves out by r m / 10^4 w; the bounds
// stay within L..U. The mode becomes kTightRelaxed when a tight bound moved, else
// kBoundsKept.
void computeSubspace(int mode, const SubspaceInput& in, std::vector<double>& lo,
                     std::vector<double>& up, int& subspaceMode);

// The adaptive radius (ANN.DAT entry 13).
struct AdaptiveRadius {
    bool on = false;
    int cyclesBeforeReduction = 0;  // K_max
    double decrement = 0;
    bool enlarge = false;
    double minimum = 0;
    int nonImproving = 0;  // k
    bool reduced = false;  // a reduction happened in the previous cycle
};

// At the start of cycle n: the radius adjusted as the counters say; returns the run-log lines.
std::vector<std::string> adaptRadius(AdaptiveRadius& a, double& radius, int n);

}  // namespace valto
