// Fortran formatted input: single fields (Iw, Fw.d/Ew.d/Dw.d/Gw.d, Aw, Lw), whole format
// strings such as "(6X,10F16.0)" with repeat counts, groups, nX, Tn, "/" and format
// reversion, and fixed-column records read field by field.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"

namespace valto::sim {

// Field parsers following the input rules of Fortran with BLANK=NULL: blanks inside the
// field are ignored and an all-blank field is zero. nullopt means the field is not a
// valid number.
std::optional<long long> parseIntegerField(std::string_view field);
// decimals is the d of Fw.d: applied only when the field has no decimal point.
// scale is a preceding kP factor (applies only when the field has no exponent).
std::optional<double> parseRealField(std::string_view field, int decimals = 0, int scale = 0);
// Lw: optional blanks and '.', then T/t or F/f.
std::optional<bool> parseLogicalField(std::string_view field);

struct EditDescriptor {
    enum class Kind {
        Integer,
        Real,
        Text,
        Logical,
        Skip,
        Tab,
        TabLeft,
        TabRight,
        NextRecord,
        BlankZero,
        BlankNull,
        Scale,
        Colon
    };
    Kind kind = Kind::Skip;
    int width = 0;     // field width; 0 for A without width (the rest of the record)
    int decimals = 0;  // d of Fw.d
    int count = 0;     // column count of nX/Tn/TLn/TRn, or the k of kP
};

// A parsed format. Groups are expanded; the reversion point is kept.
class FortranFormat {
  public:
    // Throws std::invalid_argument with a short reason when text is not a format.
    static FortranFormat parse(std::string_view text);

    const std::vector<EditDescriptor>& items() const { return items_; }
    std::size_t reversionIndex() const { return reversion_; }
    // Number of data descriptors (I, F, E, D, G, A, L) in one pass through the format.
    std::size_t dataCount() const;
    const std::string& text() const { return text_; }

  private:
    std::vector<EditDescriptor> items_;
    std::size_t reversion_ = 0;
    std::string text_;
};

// One formatted READ: reads out.size() values from in with format, starting on a new
// record; format reversion and "/" move on to further records. Values are stored in
// order. An I field read into a double is accepted; a real descriptor for an integer
// array is an error. item names the array or record in messages.
void readFormatted(LineReader& in, const FortranFormat& format, std::span<double> out,
                   std::string_view item);
void readFormatted(LineReader& in, const FortranFormat& format, std::span<int> out,
                   std::string_view item);

// One fixed-column record, read field by field from column 1 onward. Columns past the
// end of the line read as blanks, as in Fortran.
class FixedRecord {
  public:
    FixedRecord(std::string line, InputLocation where)
        : line_(std::move(line)), where_(std::move(where)) {}
    // Reads the next record of in; at end of file the error names item and expected.
    static FixedRecord next(LineReader& in, std::string_view item, std::string_view expected);

    long long integer(int width, std::string_view name);
    double real(int width, std::string_view name, int decimals = 0);
    std::string text(int width);
    bool logical(int width, std::string_view name);
    void skip(int columns) { column_ += columns; }
    // 0-based column of the next field.
    int column() const { return column_; }
    // The text from the current column to the end of the line ("" past the end).
    std::string_view rest() const;
    const std::string& line() const { return line_; }
    const InputLocation& where() const { return where_; }

  private:
    std::string_view field(int width) const;
    InputLocation fieldLocation(std::string_view name, int width) const;

    std::string line_;
    InputLocation where_;
    int column_ = 0;
};

}  // namespace valto::sim
