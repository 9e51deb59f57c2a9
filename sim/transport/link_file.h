#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/link_layout.h"

namespace valto::transport {

// The flow-to-transport link file written by the flow simulator (layout in
// common/link_layout.h). Terms are "CNH", "WEL", ... without the padding.
struct LinkHeader : sim::link::Header {
    bool has(const std::string& term) const;
};

struct BoundaryEntry {
    int layer, row, column;  // 1-based
    double flow;             // into the aquifer cell
};

struct LinkStep {
    int kper = 0, kstp = 0;
    double delt = 0, pertim = 0, totim = 0;
    std::vector<double> thksat, qxx, qyy, qzz, sto;
    std::vector<std::vector<BoundaryEntry>> lists;  // one per header term, same order

    std::vector<double>& cellArray(sim::link::CellArray a);
    const std::vector<double>& cellArray(sim::link::CellArray a) const;
};

class LinkFileReader {
  public:
    // Reads and checks the header; throws InputError naming the file.
    LinkFileReader(const std::filesystem::path& path, std::string displayName);

    const LinkHeader& header() const { return header_; }
    const std::string& name() const { return name_; }
    // Period and step of the next block, or nothing at the end of the file.
    std::optional<std::pair<int, int>> peekStep();
    // The next block; throws InputError at the end of the file or on a malformed record.
    LinkStep readStep();

  private:
    std::int32_t readInt(const std::string& record);
    double readReal(const std::string& record);
    std::string readLabel(const std::string& record);
    int readHeading(const std::string& label, int kper, int kstp, std::int64_t count);
    std::vector<double> readCellArray(const std::string& label, int kper, int kstp);
    [[noreturn]] void fail(const std::string& record, const std::string& expected,
                           const std::string& found);

    std::ifstream in_;
    std::string name_;
    std::int64_t size_ = 0;
    LinkHeader header_;
};

}  // namespace valto::transport
