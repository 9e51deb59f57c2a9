/*
 * Splits a free-form line into words on blanks, commas and tabs, and turns words into keywords or
 * bounded numbers. pos_ is the only cursor: word advances it, and keyword, integer and real all
 * read through word, while atEnd looks ahead on a copy. A failed number is reported at the
 * location the reader was built with, with the field's name added to it.
 */
#include "word_reader.h"

#include <cctype>

#include "fortran_format.h"

namespace valto::sim {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}

}  // namespace

std::string upperCase(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Skips separators on a local copy of the position, so asking does not consume anything.
bool WordReader::atEnd() const {
    std::size_t p = pos_;
    while (p < line_.size() && isSeparator(line_[p])) ++p;
    return p >= line_.size();
}

std::string WordReader::word() {
    while (pos_ < line_.size() && isSeparator(line_[pos_])) ++pos_;
    if (pos_ >= line_.size()) return {};
    // A quoted word is the text between the quotes, separators included, and an unclosed quote
    // takes the rest of the line; in "'A B',C" the word is A B and pos_ lands on the comma.
    if (line_[pos_] == '\'') {
        std::size_t end = line_.find('\'', pos_ + 1);
        if (end == std::string::npos) end = line_.size();
        std::string w = line_.substr(pos_ + 1, end - pos_ - 1);
        // With an unclosed quote end equals the line's size, so end + 1 would be one past it; min
        // keeps pos_ at the end.
        pos_ = std::min(end + 1, line_.size());
        return w;
    }
    std::size_t end = pos_;
    while (end < line_.size() && !isSeparator(line_[end])) ++end;
    std::string w = line_.substr(pos_, end - pos_);
    pos_ = end;
    return w;
}

std::string WordReader::keyword() {
    return upperCase(word());
}

InputLocation WordReader::at(std::string_view name) const {
    InputLocation w = where_;
    // Where item "item 4" and name "NLAY" give "item 4 (NLAY)"; an empty item takes the name
    // alone.
    if (!name.empty())
        w.item = w.item.empty() ? std::string(name) : w.item + " (" + std::string(name) + ")";
    return w;
}

int WordReader::integer(std::string_view name) {
    std::string w = word();
    // A word of more than 20 characters is refused without parsing, so a number fits a 20-column
    // field.
    auto v = w.size() <= 20 ? parseIntegerField(w) : std::nullopt;
    // The accepted range is symmetric, so -2147483648 is refused even though it fits in an int.
    if (!v || *v > 2147483647LL || *v < -2147483647LL)
        throw InputError(at(name), "an integer", quoteInput(w));
    return static_cast<int>(*v);
}

double WordReader::real(std::string_view name) {
    std::string w = word();
    auto v = w.size() <= 20 ? parseRealField(w) : std::nullopt;
    if (!v) throw InputError(at(name), "a real number", quoteInput(w));
    return *v;
}

}  // namespace valto::sim
