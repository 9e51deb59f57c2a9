#include "core/scanner.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/stop.h"
#include "core/text_file.h"

namespace valto {

namespace {

// The blanks of the C locale (space, tab, newline, vertical tab, form feed, carriage return),
// whatever locale the program runs in: data files are read the same under every locale.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void skipByteOrderMark(std::string& text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

Scanner Scanner::fromFile(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, text)) stopWith("Cannot open " + path + ".", 1);
    skipByteOrderMark(text);
    return Scanner(std::move(text), path);
}

int Scanner::line() {
    skipSpace();
    int n = 1;
    for (size_t i = 0; i < pos_; ++i)
        if (text_[i] == '\n') ++n;
    return n;
}

std::string Scanner::peekWord() {
    const size_t start = pos_;
    std::string word;
    readWord(word);
    pos_ = start;
    return word;
}

void Scanner::skipSpace() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
}

bool Scanner::atEnd() {
    skipSpace();
    return pos_ >= text_.size();
}

bool Scanner::readLong(long& value) {
    skipSpace();
    size_t p = pos_;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    const size_t digits = p;
    while (p < text_.size() && isDigit(text_[p])) ++p;
    if (p == digits) return false;
    errno = 0;
    const std::string token = text_.substr(pos_, p - pos_);
    const long v = std::strtol(token.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    value = v;
    pos_ = p;
    return true;
}

bool Scanner::readInt(int& value) {
    const size_t start = pos_;
    long v;
    if (!readLong(v)) return false;
    if (v < INT32_MIN || v > INT32_MAX) {
        pos_ = start;
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool Scanner::readDouble(double& value) {
    skipSpace();
    if (pos_ >= text_.size()) return false;
    size_t stop = pos_;
    bool plain = text_[pos_] != '+';  // from_chars takes no plus sign
    while (stop < text_.size() && !isBlank(text_[stop])) {
        const char c = text_[stop];
        plain = plain && (isDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E');
        ++stop;
    }
    // A token of digits, signs, points and exponents reads as strtod reads it, correctly rounded
    // both, without a copy: STIR files and archives hold millions of them. Anything else, and a
    // value out of range, goes the strtod way.
    if (plain) {
        double v = 0;
        const char* begin = text_.data() + pos_;
        const auto [end, ec] = std::from_chars(begin, text_.data() + stop, v);
        if (ec == std::errc{}) {
            value = v;
            pos_ += static_cast<size_t>(end - begin);
            return true;
        }
        if (end == begin && ec == std::errc::invalid_argument) return false;
    }
    // strtod needs a terminated string; numbers in these files are short.
    const std::string token = text_.substr(pos_, stop - pos_);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(token.c_str(), &end);
    if (end == token.c_str()) return false;
    // Hexadecimal, infinity and NaN forms are no data values in these files.
    for (const char* c = token.c_str(); c != end; ++c)
        if (std::isalpha(static_cast<unsigned char>(*c)) && *c != 'e' && *c != 'E') return false;
    if (!std::isfinite(v)) return false;
    value = v;
    pos_ += static_cast<size_t>(end - token.c_str());
    return true;
}

bool Scanner::readFloat(float& value) {
    const size_t start = pos_;
    double v;
    if (!readDouble(v)) return false;
    if (std::fabs(v) > 3.4028234663852886e38) {
        pos_ = start;
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

bool Scanner::readWord(std::string& value) {
    skipSpace();
    if (pos_ >= text_.size()) return false;
    const size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    value = text_.substr(start, pos_ - start);
    return true;
}

bool Scanner::skipItems(int n) {
    std::string word;
    for (int i = 0; i < n; ++i)
        if (!readWord(word)) return false;
    return true;
}

std::string tableEndMessage(int tableCode) {
    switch (tableCode) {
        case 220: return "Data is missing or there is more data than necessary in GA.DAT.";
        case 300: return "Data is missing or there is more data than necessary in MASTER.DAT.";
        case 310: return "Data is missing or there is more data than necessary in SMI.DAT.";
        case 400: return "Data is missing or there is more data than necessary in ANN.DAT.";
        case 402: return "Data is missing or there is more data than necessary in ANN_link.DAT.";
        case 600: return "Data is missing in data table 1 in ANALYSIS.DAT.";
        case 601: return "Data is missing in data table 2 in ANALYSIS.DAT.";
        case 602: return "Data is missing in data table 8 in ANALYSIS.DAT.";
        case 700: return "Data is missing or incorretly entered in CONFIG.DAT.";
        case 801: case 802: case 803: case 804: case 805: case 806: case 807: {
            std::string m = "Data is missing or incorretly entered in data table ";
            m += std::to_string(tableCode - 800);
            return m + " in TS.DAT.";
        }
        default:
            return kGenericTableMessage;
    }
}

void Scanner::expectEnd(int /*fileCode: names the file for callers; the text does not use it*/,
                        int tableCode) {
    std::string word;
    if (readWord(word) && word == "END") return;
    stopWith(tableEndMessage(tableCode), -1);
}

}  // namespace valto
