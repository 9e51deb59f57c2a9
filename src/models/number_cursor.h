#pragma once
// Fast formatted reading over a text held in memory, with the semantics of Scanner ("%d",
// "%lf": skip white space, take the longest valid prefix, fail without consuming; no
// hexadecimal, infinity or NaN forms; out-of-range numbers fail), for the large simulator
// output files. The text must stay alive and be terminated by a zero byte (std::string is).
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace valto {

class NumberCursor {
  public:
    explicit NumberCursor(const std::string& text, size_t pos = 0)
        : begin_(text.c_str()), p_(text.c_str() + pos), end_(text.c_str() + text.size()) {}

    size_t position() const { return static_cast<size_t>(p_ - begin_); }
    void seek(size_t pos) { p_ = begin_ + pos; }
    bool atEnd() {
        skipSpace();
        return p_ >= end_;
    }
    void skipSpace() {
        while (p_ < end_ && isBlank(*p_)) ++p_;
    }
    // Skips to the start of the next line.
    void skipLine() {
        while (p_ < end_ && *p_ != '\n') ++p_;
        if (p_ < end_) ++p_;
    }
    // True when only blanks remain before the end of the current line.
    bool atLineEnd() const {
        const char* q = p_;
        while (q < end_ && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
        return q >= end_ || *q == '\n';
    }

    bool readInt(int& value) {
        skipSpace();
        const char* q = p_;
        const bool negative = q < end_ && *q == '-';
        if (q < end_ && (*q == '+' || *q == '-')) ++q;
        if (q >= end_ || !isDigit(*q)) return false;
        // Accumulated as a negative number, so that INT_MIN fits.
        long long v = 0;
        bool outOfRange = false;
        for (; q < end_ && isDigit(*q); ++q) {
            v = v * 10 - (*q - '0');
            if (v < static_cast<long long>(INT_MIN)) {
                outOfRange = true;
                v = static_cast<long long>(INT_MIN);
            }
        }
        if (!negative) {
            if (outOfRange || -v > INT_MAX) return false;
            v = -v;
        } else if (outOfRange) {
            return false;
        }
        value = static_cast<int>(v);
        p_ = q;
        return true;
    }

    bool readDouble(double& value) {
        skipSpace();
        if (p_ >= end_) return false;
        // A token of digits, points, signs and exponents reads with from_chars, which rounds
        // as strtod does; anything else, and a value out of range, goes the strtod way.
        if (*p_ != '+') {
            const char* stop = p_;
            bool plain = true;
            for (; stop < end_ && !isBlank(*stop); ++stop)
                plain = plain && (isDigit(*stop) || *stop == '.' || *stop == '-' || *stop == '+' ||
                                  *stop == 'e' || *stop == 'E');
            if (plain) {
                double v = 0;
                const auto [end, ec] = std::from_chars(p_, stop, v);
                if (ec == std::errc{}) {
                    value = v;
                    p_ = end;
                    return true;
                }
                if (end == p_ && ec == std::errc::invalid_argument) return false;
            }
        }
        char* stop = nullptr;
        const double v = std::strtod(p_, &stop);
        if (stop == p_) return false;
        for (const char* c = p_; c != stop; ++c)
            if (std::isalpha(static_cast<unsigned char>(*c)) && *c != 'e' && *c != 'E')
                return false;
        if (!std::isfinite(v)) return false;
        value = v;
        p_ = stop;
        return true;
    }

    // "%f": a double that must fit a float, returned as the float value.
    bool readFloat(float& value) {
        const char* start = p_;
        double v;
        if (!readDouble(v)) return false;
        if (std::fabs(v) > 3.4028234663852886e38) {
            p_ = start;
            return false;
        }
        value = static_cast<float>(v);
        return true;
    }

  private:
    // The blanks of the C locale, whatever locale the program runs in.
    static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    const char* begin_;
    const char* p_;
    const char* end_;
};

}  // namespace valto
