// The benchmark problem: 100 x 100 x 1 cells, 3 species, 2 years of transport under steady
// flow; written by the tests' problem builder.
#pragma once

#include <array>

#include "test_problem.h"

namespace valto::transport::test {

inline constexpr int kSide = 100;

// Uniform flow of 1 m/d along the rows through 10 m cells; a mass source in the middle of
// the western part; species 2 sorbs and decays, species 3 sorbs strongly.
inline Problem benchmarkProblem(int mixelm) {
    const double theta = 0.3, v = 1.0, dx = 10.0, dz = 10.0;
    Problem p;
    p.nrow = p.ncol = kSide;
    p.ncomp = 3;
    p.delr.assign(kSide, dx);
    p.delc.assign(kSide, dx);
    p.dz = dz;
    p.porosity = theta;
    p.timprs = {182.5, 365, 547.5, 730};
    // Implicit: 5-day steps; TVD: the Courant limit decides.
    p.periods = {PeriodSpec{730, 1, 1, mixelm == 0 ? 5.0 : 0.0, 100000}};
    p.adv = i10(mixelm) + f10(0.75) + i10(0) + i10(1) + "\n";
    p.dsp = constantArray(10.0) + constantArray(0.1) + constantArray(0.01) + constantArray(1e-4);
    p.ssm = " F F F F F F\n" + i10(5) + "\n" + i10(1) + "\n" + i10(1) + i10(50) + i10(20) + f10(0) +
            i10(15) + " 100 50 20\n";
    // RHOB; SP1 (Kd) of the three species; SP2 (unused by linear sorption); RC1, the decay
    // rate of the dissolved phase; RC2, that of the sorbed phase.
    p.rct = i10(1) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(1.6);
    for (const auto& perSpecies : {std::array{0.0, 0.05, 0.5}, std::array{0.0, 0.0, 0.0},
                                   std::array{0.0, 0.002, 0.0}, std::array{0.0, 0.002, 0.0}})
        for (double v : perSpecies) p.rct += constantArray(v);
    p.gcg = "1 200 3 1\n1.0 1e-7 0\n";
    p.header = headerFor(1, kSide, kSide, {"CNH"});
    p.steps = {uniformColumnFlow(1, kSide, kSide, v * theta * dx * dz, dz)};
    return p;
}

}  // namespace valto::transport::test
