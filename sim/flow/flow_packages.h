// Every package of a flow model, read and ready to formulate.
#pragma once

#include <optional>

#include "areal_packages.h"
#include "bcf_package.h"
#include "list_packages.h"
#include "model_files.h"
#include "output_control.h"
#include "solver_settings.h"
#include "stream_package.h"

namespace valto::flow {

struct FlowPackages {
    Basic bas;
    Bcf bcf;
    std::vector<ListPackage> lists;  // WEL, DRN, RIV, GHB as present, in that order
    std::optional<Recharge> recharge;
    std::optional<Evapotranspiration> evapotranspiration;
    std::optional<TimeVariantHead> chd;
    std::optional<Stream> stream;
    std::vector<Barrier> barriers;
    SolverSettings solver;
    OutputControl oc;
    std::vector<int> ibound;  // IBOUND after the BCF check
};

// The terms of one formulation, kept for the budget and the outputs.
struct PackageTerms {
    std::vector<std::vector<CellTerm>> lists;  // parallel to FlowPackages::lists
    std::vector<CellTerm> recharge, evapotranspiration, stream;
};

// Reads BAS, BCF, the item-1 records of the stress packages, the solver file, OC and HFB.
FlowPackages readPackages(const ModelFiles& files, sim::UnitTable& units, Listing& listing);

// Reads the stress-period data of every package for period kper.
void readPeriodData(FlowPackages& p, const ModelFiles& files, sim::UnitTable& units, int kper,
                    Listing& listing);

// Forms the equations for the heads in state (BCF, barriers, every boundary package).
void formulate(FlowPackages& p, const FlowState& state, const StepClock& clock, Equations& eq,
               PackageTerms& terms);

}  // namespace valto::flow
