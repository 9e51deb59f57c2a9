#include "link_file.h"

#include <bit>

namespace valto::flow {

static_assert(std::endian::native == std::endian::little, "the link file is written little-endian");

LinkFile::LinkFile(OutputFile file, const Grid& g, int nper, bool steady,
                   const std::vector<std::string>& labels)
    : file_(std::move(file)), labels_(labels) {
    label("VALTO FLOW LINK");
    integer(1);
    integer(g.nlay);
    integer(g.nrow);
    integer(g.ncol);
    integer(nper);
    integer(steady ? 1 : 0);
    integer(static_cast<std::int32_t>(labels_.size()));
    for (const auto& l : labels_) label(l);
}

void LinkFile::label(const std::string& text) {
    std::string s = text.substr(0, 16);
    s.resize(16, ' ');
    std::fwrite(s.data(), 1, 16, file_.get());
}

void LinkFile::integer(std::int32_t v) {
    std::fwrite(&v, 4, 1, file_.get());
}
void LinkFile::real(double v) {
    std::fwrite(&v, 8, 1, file_.get());
}

void LinkFile::heading(const std::string& text, int kper, int kstp, int count) {
    label(text);
    integer(kper);
    integer(kstp);
    integer(count);
}

void LinkFile::reals(const std::vector<double>& v) {
    std::fwrite(v.data(), 8, v.size(), file_.get());
}

void LinkFile::writeStep(const StepClock& clock, const Bcf& bcf, const Grid& g,
                         const FlowState& state, const FaceFlows& flows,
                         const std::vector<double>& storage, const std::vector<LinkTerms>& lists) {
    int n = static_cast<int>(g.cells());
    heading("STEP", clock.kper, clock.kstp, 0);
    real(clock.delt);
    real(clock.pertim);
    real(clock.totim);
    std::vector<double> thickness(g.cells());
    for (int k = 0; k < g.nlay; ++k) {
        for (std::size_t c = g.index(k, 0, 0), end = c + g.layerCells(); c < end; ++c) {
            if (state.ibound[c] == 0)
                thickness[c] = 1e30;
            else if (bcf.variableTransmissivity(k))
                thickness[c] = std::max(0.0, saturatedThickness(bcf, c, k, state.hnew[c]));
            else
                thickness[c] = -111.0;
        }
    }
    heading("THKSAT", clock.kper, clock.kstp, n);
    reals(thickness);
    heading("QXX", clock.kper, clock.kstp, n);
    reals(flows.right);
    heading("QYY", clock.kper, clock.kstp, n);
    reals(flows.front);
    heading("QZZ", clock.kper, clock.kstp, n);
    reals(flows.lower);
    heading("STO", clock.kper, clock.kstp, n);
    reals(storage);
    for (const auto& name : labels_) {
        const std::vector<CellTerm>* terms = nullptr;
        for (const auto& l : lists) {
            if (l.label == name) terms = l.terms;
        }
        int count = terms ? static_cast<int>(terms->size()) : 0;
        heading(name, clock.kper, clock.kstp, count);
        for (int e = 0; e < count; ++e) {
            const CellTerm& t = (*terms)[e];
            integer(t.layer);
            integer(t.row);
            integer(t.column);
            real(t.flow(state.hnew));
        }
    }
    std::fflush(file_.get());
}

}  // namespace valto::flow
