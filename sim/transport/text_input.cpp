/*
 * Fortran-style input helpers over a LineReader. Fields are cut by column, parsed by the shared
 * field parsers, and any failure becomes an InputError with the location, the expectation and the
 * quoted text. Formatted arrays go through a parsed Fortran format or, for "(FREE)", through
 * list-directed reading. List-directed records fill caller-given defaults, so null values keep
 * them.
 */
#include "transport/text_input.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <span>
#include <sstream>
#include <stdexcept>

#include "common/fortran_format.h"
#include "common/list_directed.h"

namespace valto::transport {

namespace sim = valto::sim;

// A string of only blanks, tabs or line ends gives empty. Otherwise e is the index of the last
// kept character, so for " ab " b is 1, e is 2 and the result is "ab".
std::string trimmed(std::string_view text) {
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(b, e - b + 1));
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TextFile TextFile::fromString(std::string_view text, std::string displayName) {
    return TextFile(sim::LineReader::fromString(std::string(text), std::move(displayName)));
}

TextFile TextFile::open(const std::filesystem::path& path, const std::string& displayName) {
    auto reader = sim::LineReader::open(path, displayName);
    if (!reader) throw InputError({displayName, 0, "opening the file"}, "a readable file", "none");
    return TextFile(std::move(*reader));
}

// The line is read and then unread, so the next call to next() returns the same line; at the end
// of the file nothing is consumed.
std::optional<std::string> TextFile::peek() {
    std::string line;
    if (!reader_.next(line)) return std::nullopt;
    reader_.unread();
    return line;
}

// Always exactly width characters. For example, record "12345" at column 4 width 5 gives "45"
// padded with three blanks, and a column past the end gives all blanks.
std::string fixedField(const std::string& record, int column, int width) {
    std::size_t start = static_cast<std::size_t>(column - 1);
    if (start >= record.size()) return std::string(static_cast<std::size_t>(width), ' ');
    std::string f = record.substr(start, static_cast<std::size_t>(width));
    f.resize(static_cast<std::size_t>(width), ' ');
    return f;
}

bool isFortranInt(std::string_view field) {
    auto v = sim::parseIntegerField(field);
    // The range check makes a value outside int fail the field instead of being narrowed by the
    // cast in parseFortranInt.
    return v && *v >= INT_MIN && *v <= INT_MAX;
}

bool isFortranReal(std::string_view field) {
    auto v = sim::parseRealField(field);
    // Infinite and NaN results count as invalid, the same as unparsable text.
    return v && std::isfinite(*v);
}

int parseFortranInt(std::string_view field, const InputLocation& at, const std::string& item) {
    if (!isFortranInt(field))
        throw InputError(at, "an integer for " + item, sim::quoteInput(field));
    // The field is parsed a second time after validation; the cast cannot overflow because
    // isFortranInt checked the range.
    return static_cast<int>(*sim::parseIntegerField(field));
}

double parseFortranReal(std::string_view field, int decimals, const InputLocation& at,
                        const std::string& item) {
    auto v = sim::parseRealField(field, decimals);
    if (!v || !std::isfinite(*v))
        throw InputError(at, "a number for " + item, sim::quoteInput(field));
    return *v;
}

bool parseFortranLogical(std::string_view field, const InputLocation& at, const std::string& item) {
    auto v = sim::parseLogicalField(field);
    if (!v) throw InputError(at, "T or F for " + item, sim::quoteInput(field));
    return *v;
}

int intField(const std::string& record, int column, int width, const InputLocation& at,
             const std::string& item) {
    return parseFortranInt(fixedField(record, column, width), at, item);
}

double realField(const std::string& record, int column, int width, const InputLocation& at,
                 const std::string& item) {
    // Decimals is 0, so a field without a point reads as a whole number; for example "125" gives
    // 125.
    return parseFortranReal(fixedField(record, column, width), 0, at, item);
}

bool logicalField(const std::string& record, int column, int width, const InputLocation& at,
                  const std::string& item) {
    return parseFortranLogical(fixedField(record, column, width), at, item);
}

std::vector<double> readFormatted(TextFile& file, const std::string& format, std::size_t count,
                                  const std::string& record) {
    std::vector<double> values(count, 0.0);
    std::string compact;
    // The format is compared upper-cased and without blanks, so "( free )" also selects
    // list-directed reading.
    for (char c : upperCase(format))
        if (c != ' ') compact += c;
    if (compact == "(FREE)") {
        sim::ListRead(file.reader(), record).reals(values, "an array value");
        return values;
    }
    sim::FortranFormat parsed;
    try {
        // Errors from FortranFormat::parse arrive as std::invalid_argument and are turned into an
        // InputError at this record, keeping the parser's reason.
        parsed = sim::FortranFormat::parse(trimmed(format));
    } catch (const std::invalid_argument& e) {
        throw InputError(file.at(record), std::string("a Fortran format (") + e.what() + ")",
                         sim::quoteInput(format));
    }
    // Values start at 0.0; the shared reader fills the span.
    sim::readFormatted(file.reader(), parsed, std::span<double>(values), record);
    return values;
}

namespace {

std::vector<std::string> itemNames(const std::string& items) {
    std::istringstream in(items);
    std::vector<std::string> names;
    for (std::string w; in >> w;) names.push_back(w);
    return names;
}

std::string itemName(const std::vector<std::string>& names, std::size_t k) {
    // When items names fewer values than are read, messages fall back to "value k", counted from
    // 1.
    return k < names.size() ? names[k] : "value " + std::to_string(k + 1);
}

}  // namespace

std::vector<double> readListReals(TextFile& file, std::vector<double> defaults,
                                  const std::string& record, const std::string& items) {
    // A single ListRead spans every value, so the values may run across lines. The size of
    // defaults sets how many values are read.
    sim::ListRead read(file.reader(), record);
    auto names = itemNames(items);
    for (std::size_t k = 0; k < defaults.size(); ++k)
        defaults[k] = read.real(itemName(names, k), defaults[k]);
    return defaults;
}

std::vector<int> readListInts(TextFile& file, std::vector<int> defaults, const std::string& record,
                              const std::string& items) {
    // Same scheme as readListReals, for integers.
    sim::ListRead read(file.reader(), record);
    auto names = itemNames(items);
    for (std::size_t k = 0; k < defaults.size(); ++k)
        defaults[k] = read.integer(itemName(names, k), defaults[k]);
    return defaults;
}

}  // namespace valto::transport
