/*
 * Parses Fortran edit-descriptor formats and reads fixed-column numeric fields with them.
 * FormatParser expands repeat counts and groups as it goes, so a FortranFormat holds a flat list
 * ready to walk, plus a reversion index where reading restarts once the list runs out.
 * readFormattedImpl walks that list across one or more lines, tracking the column, the P scale
 * factor and the blank mode, and converts each field with parseIntegerField or parseRealField.
 * FixedRecord uses the same field parsers to take successive fixed-width fields from one line,
 * moving its column forward only after a field parses.
 */
#include "fortran_format.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace valto::sim {

namespace {

// Keeps only non-blank characters (BLANK=NULL) and upper-cases them.
std::string squeeze(std::string_view field) {
    std::string s;
    s.reserve(field.size());
    // Blanks anywhere in a field are dropped, not just at its ends, so "1 2" reads as 12.
    for (char c : field) {
        if (c != ' ' && c != '\t')
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Every integer up to this value is exactly representable as a double.
constexpr std::uint64_t kExactIntegerLimit = (std::uint64_t{1} << 53) - 1;
// Every power of ten up to 1e22 is exact in a double, which the fast path in parseRealField relies
// on.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool allDigits(std::string_view s) {
    // An empty string is not "all digits", so an exponent letter with no digits after it, as in
    // "1.5E", is rejected.
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::optional<long long> parseIntegerField(std::string_view field) {
    std::string s = squeeze(field);
    // An all-blank field reads as 0, as Fortran input does with blanks treated as null.
    if (s.empty()) return 0LL;
    std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (s.size() == start) return 0LL;  // a lone sign reads as zero
    std::string_view digits(s.data() + start, s.size() - start);
    // At most 18 digits keeps strtoll from overflowing long long, whose largest value has 19
    // digits. A decimal point or any letter gives nullopt.
    if (!allDigits(digits) || digits.size() > 18) return std::nullopt;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return v;
}

// decimals is the implied number of decimal places and applies only when the field has no point.
// scale is the P factor and applies only without an exponent. Example: "1234" with decimals 2
// gives power -2, so 12.34.
std::optional<double> parseRealField(std::string_view field, int decimals, int scale) {
    std::string s = squeeze(field);
    if (s.empty()) return 0.0;
    std::size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    std::string mantissa;
    bool point = false;
    int fractionDigits = 0;
    std::uint64_t digitsValue = 0;  // the mantissa's digits as an integer, while they fit
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            mantissa += c;
            if (point) ++fractionDigits;
            // Once digitsValue exceeds the limit it stops changing, so it stays above the limit
            // and the fast path below is skipped for long mantissas.
            if (digitsValue <= kExactIntegerLimit) digitsValue = digitsValue * 10 + (c - '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A field with no mantissa digits, such as "+" or ".", reads as 0. If anything follows, as in
    // ".E5", the field is invalid.
    if (mantissa.empty()) return i == s.size() ? std::optional<double>(0.0) : std::nullopt;
    bool hasExponent = false;
    long exponent = 0;
    if (i < s.size()) {
        // An exponent: E, D or Q with an optional sign, or a bare sign (1.5-3).
        bool letter = s[i] == 'E' || s[i] == 'D' || s[i] == 'Q';
        if (letter) ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i++] == '-';
        } else if (!letter) {
            return std::nullopt;
        }
        std::string_view expDigits(s.data() + i, s.size() - i);
        // At most 5 exponent digits keeps strtol well within range. "1.5E" with nothing after
        // fails here.
        if (!allDigits(expDigits) || expDigits.size() > 5) return std::nullopt;
        exponent = std::strtol(std::string(expDigits).c_str(), nullptr, 10);
        if (expNegative) exponent = -exponent;
        hasExponent = true;
    }
    // Build a decimal string for strtod, so the conversion is correctly rounded.
    long power = exponent;
    if (point) {
        // Example: "1.5-3" has mantissa digits 15, one fraction digit and exponent -3, so power is
        // -4 and the value is 15 / 1e4 = 0.0015.
        power -= fractionDigits;
    } else {
        power -= decimals;
    }
    // Example: "1.5" read under 2P has power -1 - 2 = -3, giving 0.0015. "1.5E0" under 2P ignores
    // the scale.
    if (!hasExponent) power -= scale;
    // Most values have a few digits and a small power of ten: an integer below 2^53 and a
    // power of ten up to 1e22 are both exact doubles, so one multiplication or division
    // rounds once and gives the correctly rounded value that strtod would give.
    if (digitsValue <= kExactIntegerLimit && power >= -22 && power <= 22) {
        double m = static_cast<double>(digitsValue);
        double v = power >= 0 ? m * kPowersOfTen[power] : m / kPowersOfTen[-power];
        return negative ? -v : v;
    }
    // The mantissa's digits with the point removed, followed by the adjusted power, give strtod a
    // value it can round correctly.
    std::string text = mantissa + "e" + std::to_string(power);
    double v = std::strtod(text.c_str(), nullptr);
    // A magnitude too large for a double is rejected rather than returned as infinity.
    if (!std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

// Skips leading spaces and one optional '.', then looks only at the next letter, so ".TRUE." and
// "T" are both true. A blank field is invalid, not false.
std::optional<bool> parseLogicalField(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    if (i < field.size() && field[i] == '.') ++i;
    if (i >= field.size()) return std::nullopt;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(field[i])));
    if (c == 'T') return true;
    if (c == 'F') return false;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Format parsing

namespace {

// Caps the expanded descriptor list, so nested repeats such as 1000(1000(I1)) fail instead of
// allocating a huge list.
constexpr std::size_t maxExpandedItems = 100000;

class FormatParser {
  public:
    // Parsing works on squeezed, upper-cased text, so blanks between tokens are ignored and
    // lower-case descriptors are accepted.
    explicit FormatParser(std::string_view text) : s_(squeeze(text)) {}

    void parseTop(std::vector<EditDescriptor>& out, std::size_t& reversion) {
        if (s_.empty() || s_.front() != '(') fail("a format must begin with '('");
        pos_ = 1;
        parseList(out, true, reversion);
        if (pos_ != s_.size()) fail("text after the closing ')'");
    }

  private:
    [[noreturn]] void fail(const std::string& why) const { throw std::invalid_argument(why); }

    bool more() const { return pos_ < s_.size(); }
    char peek() const { return more() ? s_[pos_] : '\0'; }

    // Returns -1 when there are no digits, so callers can tell an absent count from an explicit 0.
    // The cap at 1000000 keeps v * 10 within int.
    int number() {
        int v = 0;
        bool any = false;
        while (more() && std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (s_[pos_++] - '0');
            any = true;
            if (v > 1000000) fail("a number in the format is too large");
        }
        return any ? v : -1;
    }

    void append(std::vector<EditDescriptor>& out, const EditDescriptor& d, int repeat) {
        for (int r = 0; r < repeat; ++r) {
            if (out.size() >= maxExpandedItems) fail("the format is too long");
            out.push_back(d);
        }
    }

    // Parses items up to the matching ')'; consumes it.
    void parseList(std::vector<EditDescriptor>& out, bool top, std::size_t& reversion) {
        while (true) {
            if (!more()) fail("missing ')'");
            char c = peek();
            if (c == ')') {
                ++pos_;
                return;
            }
            if (c == ',') {
                ++pos_;
                continue;
            }
            if (c == '/') {
                ++pos_;
                out.push_back({EditDescriptor::Kind::NextRecord, 0, 0, 0});
                continue;
            }
            if (c == ':') {
                ++pos_;
                out.push_back({EditDescriptor::Kind::Colon, 0, 0, 0});
                continue;
            }
            if (c == '\'' || c == '"') {  // a literal: meaningless on input, skip it
                std::size_t end = s_.find(c, pos_ + 1);
                if (end == std::string::npos) fail("unterminated quoted text");
                pos_ = end + 1;
                continue;
            }
            int repeat = number();
            bool signedScale = false;
            // A sign is allowed only before a scale factor, as in "-2P". signedScale makes
            // parseDescriptor accept nothing but P after it.
            if (repeat < 0 && (peek() == '-' || peek() == '+')) {
                bool neg = peek() == '-';
                ++pos_;
                repeat = number();
                if (repeat < 0) fail("a sign without a number");
                if (neg) repeat = -repeat;
                signedScale = true;
            }
            if (peek() == '(') {
                ++pos_;
                if (repeat == 0) fail("a zero repeat count");
                std::size_t groupStart = out.size();
                std::size_t innerReversion = 0;  // only the outermost level reverts
                std::vector<EditDescriptor> group;
                parseList(group, false, innerReversion);
                // Each top-level group overwrites reversion, so it ends at the start of the last
                // one. Example: "(I5,2(F8.2,I3))" puts I5 at 0, so reversion is 1.
                if (top) reversion = groupStart;
                // A group with no count (repeat -1) is copied once.
                for (int r = 0; r < (repeat < 0 ? 1 : repeat); ++r) {
                    if (out.size() + group.size() > maxExpandedItems)
                        fail("the format is too long");
                    out.insert(out.end(), group.begin(), group.end());
                }
                continue;
            }
            parseDescriptor(out, repeat, signedScale);
        }
    }

    void parseDescriptor(std::vector<EditDescriptor>& out, int repeat, bool signedScale) {
        using K = EditDescriptor::Kind;
        if (!more()) fail("missing ')'");
        char c = s_[pos_++];
        EditDescriptor d;
        if (signedScale && c != 'P') fail("a signed number must precede P");
        switch (c) {
            case 'I': {
                d.kind = K::Integer;
                d.width = number();
                if (d.width <= 0) fail("I needs a width");
                // The minimum-digits part m is parsed and dropped.
                if (peek() == '.') {  // Iw.m: m matters only on output
                    ++pos_;
                    number();
                }
                break;
            }
            case 'F':
            case 'E':
            case 'D':
            case 'G': {
                // ES and EN are read the same as E.
                if (c == 'E' && (peek() == 'S' || peek() == 'N')) ++pos_;
                d.kind = K::Real;
                d.width = number();
                if (d.width <= 0) fail(std::string(1, c) + " needs a width");
                if (peek() == '.') {
                    ++pos_;
                    d.decimals = number();
                    if (d.decimals < 0) fail("a '.' without decimals");
                    if (peek() == 'E') {  // Ew.dEe
                        ++pos_;
                        number();
                    }
                } else if (c != 'G') {
                    fail(std::string(1, c) + " needs w.d");
                }
                break;
            }
            case 'A': {
                d.kind = K::Text;
                int w = number();
                d.width = w < 0 ? 0 : w;
                break;
            }
            case 'L': {
                d.kind = K::Logical;
                d.width = number();
                if (d.width <= 0) fail("L needs a width");
                break;
            }
            case 'X': {
                d.kind = K::Skip;
                // For X the leading number is the column count, not a repeat, so "5X" is one Skip
                // of 5.
                d.count = repeat < 0 ? 1 : repeat;
                out.push_back(d);
                return;
            }
            case 'T': {
                if (peek() == 'L' || peek() == 'R') {
                    d.kind = s_[pos_++] == 'L' ? K::TabLeft : K::TabRight;
                } else {
                    d.kind = K::Tab;
                }
                d.count = number();
                // T takes an absolute 1-based column and needs at least 1. TL and TR are relative
                // and may be 0.
                if (d.count < 0 || (d.kind == K::Tab && d.count < 1)) fail("T needs a column");
                out.push_back(d);
                return;
            }
            case 'P': {
                // A bare "P" fails. For "2P" or "-2P", count holds the signed factor.
                if (repeat == -1 && !signedScale) fail("P needs a scale factor");
                d.kind = K::Scale;
                d.count = repeat;
                out.push_back(d);
                return;
            }
            case 'B': {
                if (peek() == 'N' || peek() == 'Z') {
                    d.kind = s_[pos_++] == 'N' ? K::BlankNull : K::BlankZero;
                    out.push_back(d);
                    return;
                }
                fail("unknown descriptor 'B'");
            }
            case 'S': {  // S, SP, SS: output only
                if (peek() == 'P' || peek() == 'S') ++pos_;
                return;
            }
            default:
                fail(std::string("unknown descriptor '") + c + "'");
        }
        // append with a repeat of 0 adds nothing, and the check just after it then rejects the
        // format.
        append(out, d, repeat < 0 ? 1 : repeat);
        if (repeat == 0) fail("a zero repeat count");
    }

    std::string s_;
    std::size_t pos_ = 0;
};

}  // namespace

FortranFormat FortranFormat::parse(std::string_view text) {
    FortranFormat f;
    // The text is kept as written, for error messages.
    f.text_ = std::string(text);
    FormatParser parser(text);
    parser.parseTop(f.items_, f.reversion_);
    if (f.dataCount() == 0) throw std::invalid_argument("the format has no data descriptor");
    // Reversion must reach a data descriptor, or reading would never end.
    bool dataAfterReversion = false;
    // If only control items (X, T, /, P, …) follow the reversion point, restarting there would
    // read no data and loop forever, so reversion falls back to the whole format.
    for (std::size_t i = f.reversion_; i < f.items_.size(); ++i) {
        auto k = f.items_[i].kind;
        using K = EditDescriptor::Kind;
        if (k == K::Integer || k == K::Real || k == K::Text || k == K::Logical)
            dataAfterReversion = true;
    }
    if (!dataAfterReversion) f.reversion_ = 0;
    return f;
}

std::size_t FortranFormat::dataCount() const {
    // Counts data descriptors after expansion, so "(3I5)" gives 3.
    std::size_t n = 0;
    for (const auto& d : items_) {
        using K = EditDescriptor::Kind;
        if (d.kind == K::Integer || d.kind == K::Real || d.kind == K::Text || d.kind == K::Logical)
            ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------------------
// Formatted READ

namespace {

std::string columnsText(int first, int width) {
    // Turns a 0-based start into 1-based inclusive columns. Example: first 10, width 10 gives
    // "columns 11-20".
    return "columns " + std::to_string(first + 1) + "-" + std::to_string(first + width);
}

template <typename T>
void readFormattedImpl(LineReader& in, const FortranFormat& format, std::span<T> out,
                       std::string_view item) {
    using K = EditDescriptor::Kind;
    const auto& items = format.items();
    // The first record is read before any descriptor, so even a format that begins with '/'
    // consumes one line first.
    std::string line = in.require(item, "a record of " + std::string(item));
    int col = 0;
    std::size_t k = 0;
    int scale = 0;
    bool blankZero = false;
    std::size_t done = 0;
    auto nextRecord = [&] {
        line = in.require(item, "more values of " + std::string(item) + " (" +
                                    std::to_string(out.size() - done) + " still to read)");
        col = 0;
    };
    // The loop stops once the last value is stored, so descriptors after it, such as a trailing
    // '/', are never processed and the next read starts on the following line.
    while (done < out.size()) {
        if (k == items.size()) {
            // When the list runs out, reading goes on from the reversion index on a fresh record.
            k = format.reversionIndex();
            nextRecord();
        }
        const EditDescriptor& d = items[k++];
        switch (d.kind) {
            case K::Skip:
                col += d.count;
                break;
            case K::Tab:
                // T columns are 1-based while col is 0-based.
                col = d.count - 1;
                break;
            case K::TabLeft:
                // TL cannot move left of the first column.
                col = std::max(0, col - d.count);
                break;
            case K::TabRight:
                col += d.count;
                break;
            case K::NextRecord:
                nextRecord();
                break;
            case K::Scale:
                scale = d.count;
                break;
            case K::BlankZero:
                blankZero = true;
                break;
            case K::BlankNull:
                blankZero = false;
                break;
            case K::Colon:
                break;
            case K::Text:
            case K::Logical:
                throw InputError(in.at(std::string(item)),
                                 "numeric edit descriptors in format " + format.text(),
                                 "a character or logical descriptor");
            case K::Integer:
            case K::Real: {
                std::string field;
                // A field past the end of the line is empty and reads as 0. One that runs past the
                // end is cut short.
                if (col < static_cast<int>(line.size())) field = line.substr(col, d.width);
                // Example: under BZ, "1 2 " with width 5 is padded to "1 2  " and becomes "10200".
                // Leading blanks and all-blank fields are left unchanged.
                if (blankZero) {
                    // Blanks count as zeros: only trailing and embedded ones change the value.
                    std::size_t first = field.find_first_not_of(' ');
                    if (first != std::string::npos) {
                        field.resize(d.width, ' ');
                        for (std::size_t c = first; c < field.size(); ++c) {
                            if (field[c] == ' ') field[c] = '0';
                        }
                    }
                }
                auto where = in.at(std::string(item) + ", value " + std::to_string(done + 1) +
                                   " (" + columnsText(col, d.width) + ")");
                if (d.kind == K::Integer) {
                    auto v = parseIntegerField(field);
                    if (!v) throw InputError(where, "an integer", quoteInput(field));
                    if constexpr (std::is_same_v<T, int>) {
                        // The accepted range stops at -2147483647, so the smallest 32-bit int is
                        // rejected even though it would fit.
                        if (*v > 2147483647LL || *v < -2147483647LL)
                            throw InputError(where, "an integer within range", quoteInput(field));
                    }
                    out[done++] = static_cast<T>(*v);
                } else {
                    if constexpr (std::is_same_v<T, int>) {
                        throw InputError(
                            in.at(std::string(item)),
                            "an integer (I) edit descriptor in format " + format.text(),
                            "a real descriptor");
                    } else {
                        // The current P factor applies, and it stays in force until the next P
                        // descriptor.
                        auto v = parseRealField(field, d.decimals, scale);
                        if (!v) throw InputError(where, "a real number", quoteInput(field));
                        out[done++] = *v;
                    }
                }
                // The column moves by the full width even when the line ended inside the field.
                col += d.width;
                break;
            }
        }
    }
}

}  // namespace

void readFormatted(LineReader& in, const FortranFormat& format, std::span<double> out,
                   std::string_view item) {
    readFormattedImpl(in, format, out, item);
}

void readFormatted(LineReader& in, const FortranFormat& format, std::span<int> out,
                   std::string_view item) {
    readFormattedImpl(in, format, out, item);
}

// ---------------------------------------------------------------------------------------
// Fixed records

FixedRecord FixedRecord::next(LineReader& in, std::string_view item, std::string_view expected) {
    // Requires another line, failing with expected as the message, and wraps it at column 0.
    std::string line = in.require(item, expected);
    return FixedRecord(std::move(line), in.at(std::string(item)));
}

std::string_view FixedRecord::field(int width) const {
    std::string_view all(line_);
    // Reading past the end of the line gives an empty field, which the parsers read as zero. The
    // last field may be shorter than width.
    if (column_ >= static_cast<int>(all.size())) return {};
    return all.substr(column_, width);
}

InputLocation FixedRecord::fieldLocation(std::string_view name, int width) const {
    InputLocation w = where_;
    std::string label = std::string(name) + " (" + columnsText(column_, width) + ")";
    // The column label is appended to any item already set, such as "WEL control record, IPRN
    // (columns 41-50)".
    w.item = w.item.empty() ? label : w.item + ", " + label;
    return w;
}

long long FixedRecord::integer(int width, std::string_view name) {
    auto f = field(width);
    auto v = parseIntegerField(f);
    if (!v) throw InputError(fieldLocation(name, width), "an integer", quoteInput(f));
    if (*v > 2147483647LL || *v < -2147483647LL)
        throw InputError(fieldLocation(name, width), "an integer within range", quoteInput(f));
    // The column moves forward only after a successful parse, so a failed field can be reported
    // again at the same columns.
    column_ += width;
    return *v;
}

double FixedRecord::real(int width, std::string_view name, int decimals) {
    auto f = field(width);
    auto v = parseRealField(f, decimals);
    if (!v) throw InputError(fieldLocation(name, width), "a real number", quoteInput(f));
    column_ += width;
    return *v;
}

std::string FixedRecord::text(int width) {
    // The text is returned as written, blanks included; callers trim it when needed.
    std::string s(field(width));
    column_ += width;
    return s;
}

bool FixedRecord::logical(int width, std::string_view name) {
    auto f = field(width);
    auto v = parseLogicalField(f);
    if (!v) throw InputError(fieldLocation(name, width), "T or F", quoteInput(f));
    column_ += width;
    return *v;
}

std::string_view FixedRecord::rest() const {
    // Everything after the last consumed field, or empty once the line is used up.
    if (column_ >= static_cast<int>(line_.size())) return {};
    return std::string_view(line_).substr(column_);
}

}  // namespace valto::sim
