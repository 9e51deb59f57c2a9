#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "transport/input_error.h"

namespace valto::transport {

// A formatted input file read record by record, as Fortran reads it: every READ starts on a
// new line, and errors point at the line last read.
class TextFile {
  public:
    // Throws InputError when the file cannot be read.
    static TextFile open(const std::filesystem::path& path, const std::string& displayName);
    static TextFile fromString(std::string_view text, std::string displayName);

    const std::string& name() const { return reader_.name(); }
    bool atEnd() const { return reader_.atEnd(); }
    // The next record; at the end of the file throws "expected <what>, found the end of the file".
    std::string next(const std::string& what) { return reader_.require(what, what); }
    // The next record without consuming it.
    std::optional<std::string> peek();
    // Line number of the record last returned by next().
    int line() const { return reader_.lineNumber(); }
    InputLocation at(const std::string& record) const { return reader_.at(record); }
    valto::sim::LineReader& reader() { return reader_; }

  private:
    explicit TextFile(valto::sim::LineReader reader) : reader_(std::move(reader)) {}
    valto::sim::LineReader reader_;
};

// Fixed-column fields (columns count from 1; a short record reads as blanks).
std::string fixedField(const std::string& record, int column, int width);
// Iw: blanks ignored, blank field 0.
int parseFortranInt(std::string_view field, const InputLocation& at, const std::string& item);
// Fw.d / Ew.d: blanks ignored, implied decimals when there is no point, D or sign exponents.
double parseFortranReal(std::string_view field, int decimals, const InputLocation& at,
                        const std::string& item);
// Lw: optional '.', then T or F.
bool parseFortranLogical(std::string_view field, const InputLocation& at, const std::string& item);
// Whether parseFortranInt/Real would accept the field (for the "if that read fails" fallbacks).
bool isFortranInt(std::string_view field);
bool isFortranReal(std::string_view field);

int intField(const std::string& record, int column, int width, const InputLocation& at,
             const std::string& item);
double realField(const std::string& record, int column, int width, const InputLocation& at,
                 const std::string& item);
bool logicalField(const std::string& record, int column, int width, const InputLocation& at,
                  const std::string& item);

// One formatted READ of `count` numbers with a Fortran format such as "(10F8.2)"; "(FREE)"
// reads list-directed. `record` names the data in messages.
std::vector<double> readFormatted(TextFile& file, const std::string& format, std::size_t count,
                                  const std::string& record);

// One list-directed READ into numbers: it starts on the next record and runs on across
// lines; a null value leaves the given default. `items` names the values, blank-separated.
std::vector<double> readListReals(TextFile& file, std::vector<double> defaults,
                                  const std::string& record, const std::string& items);
std::vector<int> readListInts(TextFile& file, std::vector<int> defaults, const std::string& record,
                              const std::string& items);

std::string trimmed(std::string_view text);
std::string upperCase(std::string_view text);

}  // namespace valto::transport
