/*
 * Writes the flow-to-transport link file. The constructor writes the header, with the list labels
 * put into the layout's order. Each writeStep call then writes the step times, five cell arrays
 * (thickness, right, front and lower face flows, storage), and one list per header label, with
 * flows evaluated at the current heads. The file is flushed after each step.
 */
#include "link_file.h"

namespace valto::flow {

namespace link = sim::link;

LinkFile::LinkFile(OutputFile file, const Grid& g, int nper, bool steady,
                   const std::vector<std::string>& labels)
    : file_(std::move(file)), writer_(file_.get()), labels_(link::inTermOrder(labels)) {
    writer_.header({g.nlay, g.nrow, g.ncol, nper, steady, labels_});
}

void LinkFile::writeStep(const StepClock& clock, const Bcf& bcf, const Grid& g,
                         const FlowState& state, const FaceFlows& flows,
                         const std::vector<double>& storage, const std::vector<LinkTerms>& lists) {
    const link::StepTimes times{clock.kper, clock.kstp, clock.delt, clock.pertim, clock.totim};
    writer_.step(times);
    // Inactive cells get the no-thickness marker. Layers with variable transmissivity get the
    // saturated thickness clamped at zero; all other layers get the layer-thickness marker.
    std::vector<double> thickness(g.cells());
    for (int k = 0; k < g.nlay; ++k) {
        for (std::size_t c = g.index(k, 0, 0), end = c + g.layerCells(); c < end; ++c) {
            if (state.ibound[c] == 0)
                thickness[c] = link::kNoThickness;
            else if (bcf.variableTransmissivity(k))
                thickness[c] = std::max(0.0, saturatedThickness(bcf, c, k, state.hnew[c]));
            else
                thickness[c] = link::kLayerThickness;
        }
    }
    // The order must match the CellArray enumeration, since the loop casts the index to it.
    const std::vector<double>* arrays[] = {&thickness, &flows.right, &flows.front, &flows.lower,
                                           &storage};
    for (std::size_t a = 0; a < link::kCellArrays.size(); ++a)
        writer_.cellArray(static_cast<link::CellArray>(a), times, *arrays[a]);
    for (const auto& name : labels_) {
        const std::vector<CellTerm>* terms = nullptr;
        for (const auto& l : lists) {
            // A label with no matching list writes a zero-count heading, so every step carries
            // every header list; if labels repeat, the last match wins.
            if (l.label == name) terms = l.terms;
        }
        const int count = terms ? static_cast<int>(terms->size()) : 0;
        writer_.listHeading(name, times, count);
        for (int e = 0; e < count; ++e) {
            const CellTerm& t = (*terms)[e];
            writer_.entry(t.layer, t.row, t.column, t.flow(state.hnew));
        }
    }
    std::fflush(file_.get());
}

}  // namespace valto::flow
