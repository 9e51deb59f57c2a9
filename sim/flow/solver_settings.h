// The solver file of a model (SIP, SOR, PCG or DE4): its iteration limits and closure
// criteria, which the built-in solver honours whatever method the file was written for.
#pragma once

#include <string>

#include "flow_model.h"
#include "listing.h"

namespace valto::flow {

enum class SolverFile { Sip, Sor, Pcg, De4 };

struct SolverSettings {
    std::string name = "SIP";
    int maxOuter = 50;  // outer (nonlinear) iterations per time step
    int maxInner = 0;   // inner iterations per outer iteration; 0 = method default
    double hclose = 1e-4;
    double rclose = 0;         // 0: no residual criterion
    double damp = 1.0;         // multiplies head changes between outer iterations
    double relax = 1.0;        // MIC relaxation (PCG's RELAX)
    bool singleSolve = false;  // DE4 with ITMX = 1: one direct solve per time step
};

SolverSettings readSolverSettings(SolverFile kind, PackageInput& input, Listing& listing);

}  // namespace valto::flow
