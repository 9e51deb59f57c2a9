/*
 * Writes the flow link file as raw bytes: 16-byte blank-padded labels, 4-byte integers and 8-byte
 * reals in native byte order, which the static assertion pins to little-endian. Every record after
 * the header opens with a heading of label, KPER, KSTP and COUNT. The Writer keeps no state beyond
 * its stream and checks no order.
 */
#include "link_layout.h"

#include <algorithm>
#include <bit>

namespace valto::sim::link {

static_assert(std::endian::native == std::endian::little, "the link file is little-endian");

bool isTermLabel(std::string_view label) {
    return std::find(kTermLabels.begin(), kTermLabels.end(), label) != kTermLabels.end();
}

// The result follows kTermLabels order, not input order, and drops unknown and repeated labels:
// {"RCH","XYZ","WEL","WEL"} gives {"WEL","RCH"}.
std::vector<std::string> inTermOrder(const std::vector<std::string>& labels) {
    std::vector<std::string> out;
    for (std::string_view known : kTermLabels)
        if (std::find(labels.begin(), labels.end(), known) != labels.end()) out.emplace_back(known);
    return out;
}

std::string paddedLabel(std::string_view label) {
    // Longer labels are cut to kLabelBytes, so two labels that agree in their first 16 characters
    // look the same in the file.
    std::string s(label.substr(0, kLabelBytes));
    s.resize(kLabelBytes, ' ');
    return s;
}

void Writer::label(std::string_view text) {
    const std::string s = paddedLabel(text);
    std::fwrite(s.data(), 1, kLabelBytes, out_);
}

void Writer::integer(std::int32_t v) {
    std::fwrite(&v, kIntBytes, 1, out_);
}

void Writer::real(double v) {
    std::fwrite(&v, kRealBytes, 1, out_);
}

void Writer::heading(std::string_view text, const StepTimes& t, std::int32_t count) {
    label(text);
    integer(t.kper);
    integer(t.kstp);
    integer(count);
}

void Writer::header(const Header& h) {
    label(kFormatName);
    // The steady flag is written as an int32 of 0 or 1.
    for (std::int32_t v : {kVersion, h.nlay, h.nrow, h.ncol, h.nper, std::int32_t{h.steady}})
        integer(v);
    integer(static_cast<std::int32_t>(h.terms.size()));
    for (const auto& t : h.terms) label(t);
}

void Writer::step(const StepTimes& t) {
    heading(kStepRecord, t, 0);
    for (double v : {t.delt, t.pertim, t.totim}) real(v);
}

void Writer::cellArray(CellArray which, const StepTimes& t, std::span<const double> values) {
    heading(cellArrayLabel(which), t, static_cast<std::int32_t>(values.size()));
    std::fwrite(values.data(), kRealBytes, values.size(), out_);
}

void Writer::listHeading(std::string_view term, const StepTimes& t, std::int32_t count) {
    heading(term, t, count);
}

void Writer::entry(std::int32_t layer, std::int32_t row, std::int32_t column, double flow) {
    for (std::int32_t v : {layer, row, column}) integer(v);
    real(flow);
}

}  // namespace valto::sim::link
