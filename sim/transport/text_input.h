#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/input_error.h"

namespace valto::transport {

// A formatted input file read record by record, as Fortran reads it: every READ starts on a
// new line and remembers the line it used, so errors can point at it.
class TextFile {
  public:
    // Throws InputError when the file cannot be read.
    static TextFile open(const std::filesystem::path& path, const std::string& displayName);
    static TextFile fromString(std::string_view text, std::string displayName);

    const std::string& name() const { return name_; }
    bool atEnd() const { return pos_ >= lines_.size(); }
    // The next record; at the end of the file throws "expected <what>, found end of file".
    const std::string& next(const std::string& what);
    // The next record without consuming it (nullptr at the end).
    const std::string* peek() const { return atEnd() ? nullptr : &lines_[pos_]; }
    // Line number of the record last returned by next().
    int line() const { return static_cast<int>(pos_); }
    InputLocation at(const std::string& record) const { return {name_, line(), record}; }

  private:
    std::string name_;
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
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

// List-directed READ of `count` values starting on the next record and running on across
// lines as needed; the rest of the last line used is dropped. Null values (r*, empty comma
// pairs, everything after '/') come back empty.
std::vector<std::optional<std::string>> readListDirected(TextFile& file, std::size_t count,
                                                         const std::string& record);
// The same applied to one line only (missing trailing values come back empty).
std::vector<std::optional<std::string>> splitListDirected(const std::string& line,
                                                          std::size_t count);

// A list-directed READ into numbers; a null leaves the given default.
std::vector<double> readListReals(TextFile& file, std::vector<double> defaults,
                                  const std::string& record, const std::string& items);
std::vector<int> readListInts(TextFile& file, std::vector<int> defaults, const std::string& record,
                              const std::string& items);

std::string trimmed(std::string_view text);
std::string upperCase(std::string_view text);

}  // namespace valto::transport
