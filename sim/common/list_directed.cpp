/*
 * Splits list-directed input into value tokens over as many lines as needed and turns them into
 * reals, integers or text. nextToken is the one source of tokens: it expands r*c repeats and
 * reports nulls and the '/' terminator as nullopt. The typed readers parse its text with the field
 * parsers of formatted input.
 */
#include "list_directed.h"

#include <cctype>

#include "fortran_format.h"

namespace valto::sim {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// End of file in the middle of a read is an error, so this only ever returns true; the location
// names the line that would have come next.
bool ListRead::fillLine(std::string_view name) {
    if (!in_.next(line_)) {
        InputLocation where{in_.name(), in_.lineNumber() + 1,
                            item_ + " (" + std::string(name) + ")"};
        throw InputError(where, "a value for " + std::string(name), "the end of the file");
    }
    pos_ = 0;
    haveLine_ = true;
    afterValue_ = false;
    return true;
}

std::optional<std::string> ListRead::nextToken(std::string_view name) {
    // After '/' every further value is null, leaving its target unchanged.
    if (slashed_) return std::nullopt;
    if (repeatLeft_ > 0) {
        --repeatLeft_;
        return repeatValue_;
    }
    if (!haveLine_) fillLine(name);
    while (true) {
        while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
        if (pos_ >= line_.size()) {
            // A value may sit on a later line: an exhausted line pulls in the next one.
            fillLine(name);
            continue;
        }
        char c = line_[pos_];
        if (c == ',') {
            ++pos_;
            // A comma just after a value only separates it; a second comma, or one at the start of
            // a line, is a null: "1,,3" gives 1, null, 3.
            if (afterValue_) {
                afterValue_ = false;
                continue;
            }
            return std::nullopt;  // an empty value between separators
        }
        if (c == '/') {
            slashed_ = true;
            return std::nullopt;
        }
        std::string token;
        if (c == '\'' || c == '"') {
            // A quoted value runs to the matching quote, or to the line end when unclosed; the
            // quotes are dropped and blanks kept.
            std::size_t end = line_.find(c, pos_ + 1);
            if (end == std::string::npos) end = line_.size();
            token = line_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = std::min(end + 1, line_.size());
        } else {
            std::size_t end = pos_;
            while (end < line_.size() && !isBlank(line_[end]) && line_[end] != ',' &&
                   line_[end] != '/')
                ++end;
            token = line_.substr(pos_, end - pos_);
            pos_ = end;
        }
        afterValue_ = true;
        // r*c and r*
        std::size_t star = token.find('*');
        // Up to eight digits before '*' make a repeat: "3*2.5" gives 2.5 three times and "2*" two
        // nulls; "a*b", "*5" and quoted text stay single tokens.
        if (star != std::string::npos && star > 0 && c != '\'' && c != '"') {
            std::string count = token.substr(0, star);
            bool digits = true;
            for (char d : count) digits = digits && std::isdigit(static_cast<unsigned char>(d));
            if (digits && count.size() < 9) {
                int r = std::stoi(count);
                if (r < 1) {
                    throw InputError(in_.at(item_ + " (" + std::string(name) + ")"),
                                     "a positive repeat count", quoteInput(token));
                }
                if (star + 1 < token.size()) {
                    repeatValue_ = token.substr(star + 1);
                } else {
                    repeatValue_.reset();
                }
                repeatLeft_ = r - 1;
                return repeatValue_;
            }
        }
        return token;
    }
}

std::optional<double> ListRead::realOrNull(std::string_view name) {
    auto t = nextToken(name);
    if (!t) return std::nullopt;
    auto v = parseRealField(*t);
    // Only a quoted token can hold a blank, and parseRealField would skip it inside the field, so
    // it is rejected here.
    if (!v || t->find(' ') != std::string::npos) {
        throw InputError(in_.at(item_ + " (" + std::string(name) + ")"), "a real number",
                         quoteInput(*t));
    }
    return v;
}

std::optional<long long> ListRead::integerOrNull(std::string_view name) {
    auto t = nextToken(name);
    if (!t) return std::nullopt;
    auto v = parseIntegerField(*t);
    // The range check keeps the later narrowing to int in integer() and integers() exact.
    if (!v || t->find(' ') != std::string::npos || *v > 2147483647LL || *v < -2147483647LL) {
        throw InputError(in_.at(item_ + " (" + std::string(name) + ")"), "an integer",
                         quoteInput(*t));
    }
    return v;
}

std::optional<std::string> ListRead::textOrNull(std::string_view name) {
    return nextToken(name);
}

int ListRead::integer(std::string_view name, int ifNull) {
    auto v = integerOrNull(name);
    return v ? static_cast<int>(*v) : ifNull;
}

void ListRead::reals(std::span<double> out, std::string_view name) {
    // Once '/' is read the loop stops, leaving the rest of out as it was.
    for (std::size_t i = 0; i < out.size() && !slashed_; ++i) {
        auto v = realOrNull(name);
        if (v) out[i] = *v;
    }
}

void ListRead::integers(std::span<int> out, std::string_view name) {
    for (std::size_t i = 0; i < out.size() && !slashed_; ++i) {
        auto v = integerOrNull(name);
        if (v) out[i] = static_cast<int>(*v);
    }
}

}  // namespace valto::sim
