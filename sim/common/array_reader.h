// MODFLOW array input: the control record (fixed LOCAT/CNSTNT/FMTIN/IPRN, or the free
// forms CONSTANT, INTERNAL, EXTERNAL and OPEN/CLOSE) followed by the values: a constant,
// formatted records (FMTIN, "(FREE)" for list-directed) inline or on another unit, or an
// unformatted header-and-array pair ("(BINARY)" or LOCAT < 0).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "name_file.h"

namespace valto::sim {

// The input files of a run by unit number, opened on first use and then read on
// sequentially (a file shared by several arrays is never rewound).
class UnitTable {
  public:
    UnitTable(const NameFile& nameFile, std::filesystem::path folder)
        : nameFile_(nameFile), folder_(std::move(folder)) {}

    // The reader of unit; ref says who asked, for the message when the unit is not in
    // the name file.
    LineReader& reader(int unit, const InputLocation& ref);
    // Opens the file of a name-file entry (once) and returns its reader.
    LineReader& open(const NameFileEntry& entry);
    const std::filesystem::path& folder() const { return folder_; }
    const NameFile& nameFile() const { return nameFile_; }

  private:
    const NameFile& nameFile_;
    std::filesystem::path folder_;
    std::map<int, std::unique_ptr<LineReader>> open_;
};

// What a control record said, for the listing echo.
struct ArrayOrigin {
    enum class Source { Constant, Formatted, ListDirected, Unformatted };
    Source source = Source::Constant;
    double constant = 0.0;  // the value (Constant) or the multiplier (others)
    int printCode = -1;     // IPRN
    std::string format;     // FMTIN as written
    std::string file;       // the file the values came from
};

// A 2-D array of ncol x nrow values, column fastest, read row by row (every row starts a
// new record). name is used in messages ("HY layer 2").
std::vector<double> readRealArray(UnitTable& units, LineReader& in, int ncol, int nrow,
                                  std::string_view name, ArrayOrigin* origin = nullptr);
std::vector<int> readIntArray(UnitTable& units, LineReader& in, int ncol, int nrow,
                              std::string_view name, ArrayOrigin* origin = nullptr);
// A 1-D array of n values read in one READ (no per-row restart, no unformatted form).
std::vector<double> readRealVector(UnitTable& units, LineReader& in, int n, std::string_view name,
                                   ArrayOrigin* origin = nullptr);

// One Fortran unformatted sequential record. Markers: each record wrapped in 4-byte
// little-endian length markers. Stream: no markers; the caller gives the size.
enum class RecordStyle { Markers, Stream };

// Detects the style from the bytes at the current position: a marker at the start,
// matched by the same value after that many bytes, means Markers.
RecordStyle detectRecordStyle(const LineReader& in);

// Reads one record. With Markers, streamSize is ignored and the record's own length is
// used; with Stream, exactly streamSize bytes are read. Throws InputError (item) when the
// file ends first.
std::vector<std::uint8_t> readUnformattedRecord(LineReader& in, RecordStyle style,
                                                std::size_t streamSize, std::string_view item);

}  // namespace valto::sim
