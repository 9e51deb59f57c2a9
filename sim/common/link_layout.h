// The flow-to-transport link file: its header, the records of a flow time step and their
// order, in one place for the flow simulator that writes it, the transport simulator that
// reads it and the tests that build one by hand. The layout is described in sim/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace valto::sim::link {

inline constexpr std::string_view kFormatName = "VALTO FLOW LINK";
inline constexpr std::int32_t kVersion = 1;
inline constexpr std::size_t kLabelBytes = 16;
inline constexpr std::size_t kIntBytes = 4;
inline constexpr std::size_t kRealBytes = 8;
// Label, KPER, KSTP, COUNT.
inline constexpr std::size_t kHeadingBytes = kLabelBytes + 3 * kIntBytes;
// Layer, row, column, flow.
inline constexpr std::size_t kEntryBytes = 3 * kIntBytes + kRealBytes;

// THKSAT of an inactive or dry cell, and of a layer whose transport model keeps its own DZ.
inline constexpr double kNoThickness = 1e30;
inline constexpr double kLayerThickness = -111.0;

// The record that opens a time step: COUNT 0, then DELT, PERTIM, TOTIM.
inline constexpr std::string_view kStepRecord = "STEP";

// The cell arrays of a time step, in the order they follow the STEP record.
enum class CellArray { SaturatedThickness, RightFace, FrontFace, LowerFace, Storage };
inline constexpr std::array<std::string_view, 5> kCellArrays = {"THKSAT", "QXX", "QYY", "QZZ",
                                                                "STO"};
inline constexpr std::string_view cellArrayLabel(CellArray a) {
    return kCellArrays[static_cast<std::size_t>(a)];
}

// The boundary-flow lists a file may carry, in the order they follow the cell arrays.
inline constexpr std::array<std::string_view, 8> kTermLabels = {"CNH", "WEL", "DRN", "RCH",
                                                                "EVT", "RIV", "GHB", "STR"};
bool isTermLabel(std::string_view label);
// The known labels among `labels`, in the order of kTermLabels.
std::vector<std::string> inTermOrder(const std::vector<std::string>& labels);

// A label as it stands in the file: cut or padded with blanks to kLabelBytes.
std::string paddedLabel(std::string_view label);

struct Header {
    std::int32_t nlay = 0, nrow = 0, ncol = 0;
    std::int32_t nper = 0;
    bool steady = false;
    std::vector<std::string> terms;  // labels of the lists of every step, in file order
};

struct StepTimes {
    std::int32_t kper = 0, kstp = 0;
    double delt = 0, pertim = 0, totim = 0;
};

// Writes the items of the file, in its byte layout, to an open binary stream. The caller
// writes the records in the order above: header; then per step the STEP record, the cell
// arrays in kCellArrays order, and a list for every header term.
class Writer {
  public:
    explicit Writer(std::FILE* out) : out_(out) {}

    void header(const Header& h);
    void step(const StepTimes& t);
    void cellArray(CellArray which, const StepTimes& t, std::span<const double> values);
    void listHeading(std::string_view term, const StepTimes& t, std::int32_t count);
    void entry(std::int32_t layer, std::int32_t row, std::int32_t column, double flow);

  private:
    void heading(std::string_view label, const StepTimes& t, std::int32_t count);
    void label(std::string_view text);
    void integer(std::int32_t v);
    void real(double v);

    std::FILE* out_;
};

}  // namespace valto::sim::link
