#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valto::transport {

// The flow-to-transport link file written by the flow simulator (layout in sim/README.md).
struct LinkHeader {
    int nlay = 0, nrow = 0, ncol = 0;
    int nper = 0;
    bool steady = false;
    std::vector<std::string> terms;  // "CNH", "WEL", ... trimmed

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

// Writes a link file in the same layout (used to build test problems).
void writeLinkFile(const std::filesystem::path& path, const LinkHeader& header,
                   const std::vector<LinkStep>& steps);

}  // namespace valto::transport
