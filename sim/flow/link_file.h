// The flow-to-transport link file, in the layout of common/link_layout.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bcf_package.h"
#include "cell_flows.h"
#include "common/link_layout.h"
#include "listing.h"

namespace valto::flow {

// One boundary-flow list of a time step, by its label (CNH, WEL, DRN, RCH, EVT, RIV, GHB, STR).
struct LinkTerms {
    std::string label;
    const std::vector<CellTerm>* terms = nullptr;
};

class LinkFile {
  public:
    // Opens the file and writes the header; labels are the lists that follow every step (put
    // in the layout's order).
    LinkFile(OutputFile file, const Grid& grid, int nper, bool steady,
             const std::vector<std::string>& labels);

    void writeStep(const StepClock& clock, const Bcf& bcf, const Grid& grid, const FlowState& state,
                   const FaceFlows& flows, const std::vector<double>& storage,
                   const std::vector<LinkTerms>& lists);

  private:
    OutputFile file_;
    sim::link::Writer writer_;
    std::vector<std::string> labels_;
};

}  // namespace valto::flow
