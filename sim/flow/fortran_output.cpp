/*
 * Compiles a Fortran format into a flat list of edit items once, then writes arrays of reals
 * through it. Parser expands repeat counts and nested groups, and it records where the last
 * top-level group starts. write walks the items with one cursor into the values and returns to
 * that point when the items run out. It sends each data item to fixed, exponential, general or an
 * integer conversion, all right-justified by fitted.
 */
#include "fortran_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace valto::flow {

namespace {

// Recursive descent over the format text; at is the 0-based position, and reversion is the index
// in the expanded items where the last top-level group begins.
struct Parser {
    const std::string& s;
    std::size_t at = 0;
    std::size_t reversion = 0;

    [[noreturn]] void fail(const std::string& why) const {
        throw std::invalid_argument(why + " at column " + std::to_string(at + 1));
    }
    void blanks() {
        while (at < s.size() && (s[at] == ' ' || s[at] == ',')) ++at;
    }
    bool digit() const { return at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])); }
    // With no digits it returns 0, which the code below reads as an absent width, decimals or
    // column.
    int number() {
        int v = 0;
        while (digit()) v = v * 10 + (s[at++] - '0');
        return v;
    }
    // Items up to the closing parenthesis of this group, groups expanded.
    std::vector<OutputFormat::Item> group(bool top, std::vector<OutputFormat::Item>& all) {
        std::vector<OutputFormat::Item> out;
        while (true) {
            blanks();
            if (at >= s.size()) fail("missing ')'");
            if (s[at] == ')') {
                ++at;
                return out;
            }
            // A sign matters only for P. repeat stays -1 when no count is written, and each use
            // below turns that into 1, except for P: 1P gives 1, -2P gives -2 and a bare P gives
            // 0.
            bool negative = s[at] == '-';
            if (negative || s[at] == '+') ++at;
            int repeat = digit() ? number() : -1;
            if (negative) repeat = -repeat;
            blanks();
            if (at >= s.size()) fail("a descriptor");
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[at])));
            if (c == '(') {
                ++at;
                // Only the outermost level (top true) sets reversion, and a later top-level group
                // replaces an earlier one; in (2X,3(F5.1)) the index is 1, after the single X
                // item.
                if (top) reversion = all.size() + out.size();
                auto inner = group(false, all);
                for (int r = 0; r < std::max(1, repeat); ++r)
                    out.insert(out.end(), inner.begin(), inner.end());
                continue;
            }
            OutputFormat::Item it;
            ++at;
            if (c == '\'' || c == '"') {
                std::size_t end = s.find(c == '\'' ? '\'' : '"', at);
                if (end == std::string::npos) fail("an unterminated text");
                it.kind = 'Q';
                it.text = s.substr(at, end - at);
                at = end + 1;
                out.push_back(it);
                continue;
            }
            if (c == 'P') {
                it.kind = 'P';
                it.count = repeat < 0 && !negative ? 0 : repeat;
                out.push_back(it);
                continue;
            }
            if (c == '/' || c == ':') {
                it.kind = c;
                for (int r = 0; r < std::max(1, repeat); ++r) out.push_back(it);
                continue;
            }
            if (c == 'X') {
                it.kind = 'X';
                it.count = std::max(1, repeat);
                out.push_back(it);
                continue;
            }
            if (c == 'T') {
                char n = at < s.size() ? static_cast<char>(std::toupper(s[at])) : ' ';
                it.kind = 'T';
                if (n == 'L' || n == 'R') {
                    it.kind = n;
                    ++at;
                }
                it.count = number();
                out.push_back(it);
                continue;
            }
            if (c == 'E' || c == 'D') {
                char n = at < s.size() ? static_cast<char>(std::toupper(s[at])) : ' ';
                if (n == 'S' || n == 'N') {
                    c = n;
                    ++at;
                }
            }
            if (std::string("FEDGISN").find(c) == std::string::npos)
                fail(std::string("an output descriptor, not '") + s[at - 1] + "'");
            it.kind = c == 'D' ? 'E' : c;
            it.width = number();
            if (at < s.size() && s[at] == '.') {
                ++at;
                it.decimals = number();
            }
            // An exponent width, such as the 3 in ES12.4E3, is read for E, G, ES and EN only;
            // after F or I, an E starts the next descriptor.
            if (at < s.size() && std::toupper(static_cast<unsigned char>(s[at])) == 'E' &&
                it.kind != 'F' && it.kind != 'I') {
                ++at;
                it.exponent = number();
            }
            if (it.width <= 0) fail("a field width");
            for (int r = 0; r < std::max(1, repeat); ++r) out.push_back(it);
        }
    }
};

std::string fitted(const std::string& s, int width) {
    if (static_cast<int>(s.size()) > width) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

// A fixed-point text with the optional leading zero dropped when the field is too narrow.
std::string fixed(double v, int width, int decimals) {
    char buf[400];
    // The # flag keeps the point even with no decimals, so 3.0 under F4.0 is 3. When the text is
    // too wide, the leading zero of 0.5 or -0.5 is dropped before asterisks are used, so 0.50 in
    // width 3 gives .50.
    std::snprintf(buf, sizeof buf, "%#.*f", decimals, v);
    std::string s = buf;
    if (static_cast<int>(s.size()) > width) {
        auto zero = s.find("0.");
        if (zero != std::string::npos && (zero == 0 || (zero == 1 && s[0] == '-')))
            s.erase(zero, 1);
    }
    return fitted(s, width);
}

// The sig significant digits of |v| and the decimal exponent x with |v| = d.ddd x 10^x.
void digitsOf(double v, int sig, std::string& digits, int& x) {
    if (v == 0.0) {
        digits.assign(std::max(1, sig), '0');
        x = 0;
        return;
    }
    char buf[400];
    // For 1234.6 at 3 digits, %e gives 1.23e+03, so the digits are 123 and x is 3; zero, handled
    // above, has no exponent to find.
    std::snprintf(buf, sizeof buf, "%.*e", std::max(0, sig - 1), std::fabs(v));
    std::string t = buf;
    std::size_t e = t.find('e');
    x = std::stoi(t.substr(e + 1));
    digits.clear();
    for (std::size_t i = 0; i < e; ++i) {
        if (t[i] != '.') digits += t[i];
    }
}

// E (with the scale factor k), ES (scientific) and EN (engineering) editing.
std::string exponential(double v, const OutputFormat::Item& it, int k) {
    int d = it.decimals;
    std::string digits, mantissa;
    int x = 0, exponent = 0;
    if (it.kind == 'S') {
        digitsOf(v, d + 1, digits, x);
        mantissa = digits.substr(0, 1) + "." + digits.substr(1);
        exponent = x;
    } else if (it.kind == 'N') {
        // In EN, the first pass only finds x, so that 1 to 3 digits before the point make the
        // exponent a multiple of 3. EN10.3 of 999.9996 first takes before 3 and 6 digits, which
        // round to 1000.00 and move x to 3; the last pass then uses before 1 and writes 1.000E+03.
        digitsOf(v, 17, digits, x);
        int before = ((x % 3) + 3) % 3 + 1;
        digitsOf(v, before + d, digits, x);
        before = ((x % 3) + 3) % 3 + 1;  // rounding may have carried into the exponent
        digitsOf(v, before + d, digits, x);
        mantissa = digits.substr(0, before) + "." + digits.substr(before);
        exponent = x - before + 1;
    } else if (k > 0) {
        digitsOf(v, d + 1, digits, x);
        mantissa = digits.substr(0, k) + "." + digits.substr(k);
        exponent = x + 1 - k;
    } else {
        // With k <= 0, plain E included, the mantissa is 0. followed by -k zeros and d + k digits,
        // so E10.3 of 1234.6 gives 0.123E+04.
        int sig = std::max(1, d + k);
        digitsOf(v, sig, digits, x);
        mantissa = "0." + std::string(-k, '0') + digits;
        exponent = x + 1 - k;
        if (v == 0.0) exponent = 0;
    }
    if (v == 0.0 && it.kind != 'E') exponent = 0;
    std::string s = (std::signbit(v) && v != 0.0 ? "-" : "") + mantissa;
    char ex[64];
    int ae = std::abs(exponent);
    // With Ee, the exponent gets e digits (at most 9). Otherwise it gets two digits after E, or,
    // from a magnitude of 100, the E is dropped and three digits follow the sign, as in 1.000+100.
    if (it.exponent > 0)
        std::snprintf(ex, sizeof ex, "E%c%0*d", exponent < 0 ? '-' : '+', std::min(it.exponent, 9),
                      ae);
    else if (ae < 100)
        std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', ae);
    else
        std::snprintf(ex, sizeof ex, "%c%03d", exponent < 0 ? '-' : '+', ae);
    s += ex;
    if (static_cast<int>(s.size()) > it.width) {  // the optional leading zero goes first
        auto zero = s.find("0.");
        if (zero != std::string::npos && (zero == 0 || (zero == 1 && s[0] == '-')))
            s.erase(zero, 1);
    }
    return fitted(s, it.width);
}

std::string general(double v, const OutputFormat::Item& it, int scale) {
    double a = std::fabs(v);
    int d = std::max(1, it.decimals);
    // G leaves blanks where the exponent would stand: e + 2 of them with Ee, otherwise 4.
    int trailing = it.exponent > 0 ? it.exponent + 2 : 4;
    if (a == 0.0) return fixed(v, it.width - trailing, d - 1) + std::string(trailing, ' ');
    // Values that round into [0.1, 10^d) take F form with d significant digits, with the bounds
    // widened by half a unit in the last digit. The rest take E form, which is the only form the
    // scale factor affects.
    if (a >= 0.1 - 0.5 * std::pow(10.0, -d - 1) && a < std::pow(10.0, d) - 0.5) {
        int e = static_cast<int>(std::floor(std::log10(a))) + 1;
        // A rounding carry adds a digit before the point: G12.4 of 99.996 passes 99.995, so e
        // becomes 3 and it writes 100.0 with 1 decimal.
        if (a >= std::pow(10.0, e) - 0.5 * std::pow(10.0, e - d)) ++e;
        return fixed(v, it.width - trailing, std::max(0, d - e)) + std::string(trailing, ' ');
    }
    OutputFormat::Item e = it;
    e.kind = 'E';
    return exponential(v, e, scale);
}

}  // namespace

OutputFormat OutputFormat::parse(const std::string& text) {
    Parser p{text};
    p.blanks();
    if (p.at >= text.size() || text[p.at] != '(') p.fail("'('");
    ++p.at;
    OutputFormat f;
    f.items_ = p.group(true, f.items_);
    f.reversion_ = p.reversion;
    // A format without F, E, D, G, I, ES or EN is rejected, since write consumes values only at
    // data descriptors.
    bool data = false;
    for (const auto& it : f.items_)
        data = data || std::string("FEGISN").find(it.kind) != std::string::npos;
    if (!data) throw std::invalid_argument("no data descriptor");
    return f;
}

std::string OutputFormat::write(const double* values, std::size_t count) const {
    std::string out, record;
    // Position editing (X, TR) only moves the position: blanks appear when something is
    // written after them, never at the end of a record.
    std::size_t pending = 0;
    auto put = [&](const std::string& text) {
        record.append(pending, ' ');
        pending = 0;
        record += text;
    };
    // T and TL: a position left of the end cuts the record there (what follows overwrites).
    auto moveTo = [&](std::size_t column) {
        if (column < record.size()) {
            record.resize(column);
            pending = 0;
        } else {
            pending = column - record.size();
        }
    };
    // scale is reset only at the start of a write, so a P stays in force through reversion.
    int scale = 0;
    std::size_t next = 0;
    std::size_t i = 0;
    auto endRecord = [&] {
        out += record;
        out += '\n';
        record.clear();
        pending = 0;
    };
    while (true) {
        // When the items run out with values left, the record ends and the items resume at
        // reversion_, which is 0 when there is no top-level group.
        if (i == items_.size()) {
            if (next >= count) break;
            endRecord();  // format reversion starts a new record
            i = reversion_;
            continue;
        }
        const Item& it = items_[i++];
        switch (it.kind) {
            case 'P':
                scale = it.count;
                break;
            case 'X':
            case 'R':
                pending += it.count;
                break;
            case 'T':
                moveTo(static_cast<std::size_t>(std::max(1, it.count) - 1));
                break;
            case 'L':
                moveTo(record.size() + pending -
                       std::min<std::size_t>(record.size() + pending, it.count));
                break;
            case '/':
                endRecord();
                break;
            case ':':
                // Colon stops output once every value is written, so any later text is not
                // printed.
                if (next >= count) i = items_.size();
                break;
            case 'Q':
                put(it.text);
                break;
            default: {
                // A data item with no value left ends the write; the text and positioning before
                // it have already been written.
                if (next >= count) {
                    i = items_.size();
                    break;
                }
                double v = values[next++];
                if (it.kind == 'F')
                    put(fixed(scale != 0 ? v * std::pow(10.0, scale) : v, it.width, it.decimals));
                else if (it.kind == 'G')
                    put(general(v, it, scale));
                else if (it.kind == 'I')
                    put(fitted(std::to_string(static_cast<long long>(std::llround(v))), it.width));
                else
                    put(exponential(v, it, scale));
            }
        }
        if (i == items_.size() && next >= count) break;
    }
    // The last record is always closed, so a count of 0 still gives one line, holding the items
    // before the first data descriptor.
    endRecord();
    return out;
}

}  // namespace valto::flow
