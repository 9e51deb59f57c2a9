#include "transport/text_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace valto::transport {

namespace {

std::string withoutBlanks(std::string_view field) {
    std::string out;
    for (char c : field)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// Splits a real field into the text strtod accepts; empty optional when it is no number.
std::optional<std::string> normalizedReal(std::string_view field, int decimals) {
    std::string s = withoutBlanks(field);
    if (s.empty()) return std::string("0");
    std::size_t i = 0;
    std::string sign;
    if (s[i] == '+' || s[i] == '-') sign = s[i++];
    std::string whole, frac;
    bool point = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) whole += s[i++];
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) frac += s[i++];
    }
    if (whole.empty() && frac.empty()) return std::nullopt;
    std::string exponent;
    if (i < s.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        if (c == 'E' || c == 'D' || c == 'Q')
            ++i;
        else if (c != '+' && c != '-')
            return std::nullopt;
        std::string esign;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) esign = s[i++];
        std::string digits = s.substr(i);
        if (!allDigits(digits)) return std::nullopt;
        exponent = "e" + esign + digits;
        i = s.size();
    }
    if (!point && decimals > 0) {
        // The last `decimals` digits are the fraction.
        std::string digits = whole;
        if (static_cast<int>(digits.size()) < decimals)
            digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
        whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
        frac = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    }
    return sign + (whole.empty() ? "0" : whole) + "." + (frac.empty() ? "0" : frac) + exponent;
}

}  // namespace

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
    TextFile f;
    f.name_ = std::move(displayName);
    std::string line;
    std::istringstream in{std::string(text)};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f.lines_.push_back(line);
    }
    return f;
}

TextFile TextFile::open(const std::filesystem::path& path, const std::string& displayName) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError({displayName, 0, "opening the file"}, "a readable file", "none");
    std::ostringstream text;
    text << in.rdbuf();
    return fromString(text.str(), displayName);
}

const std::string& TextFile::next(const std::string& what) {
    if (atEnd())
        throw InputError({name_, static_cast<int>(lines_.size()) + 1, what}, what, "end of file");
    return lines_[pos_++];
}

std::string fixedField(const std::string& record, int column, int width) {
    std::size_t start = static_cast<std::size_t>(column - 1);
    if (start >= record.size()) return std::string(static_cast<std::size_t>(width), ' ');
    std::string f = record.substr(start, static_cast<std::size_t>(width));
    f.resize(static_cast<std::size_t>(width), ' ');
    return f;
}

bool isFortranInt(std::string_view field) {
    std::string s = withoutBlanks(field);
    if (s.empty()) return true;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    return allDigits(std::string_view(s).substr(i)) && s.size() - i <= 9;
}

bool isFortranReal(std::string_view field) {
    return normalizedReal(field, 0).has_value();
}

int parseFortranInt(std::string_view field, const InputLocation& at, const std::string& item) {
    if (!isFortranInt(field))
        throw InputError(at, "an integer for " + item, inQuotes(trimmed(field)));
    std::string s = withoutBlanks(field);
    return s.empty() ? 0 : std::atoi(s.c_str());
}

double parseFortranReal(std::string_view field, int decimals, const InputLocation& at,
                        const std::string& item) {
    auto text = normalizedReal(field, decimals);
    if (!text) throw InputError(at, "a number for " + item, inQuotes(trimmed(field)));
    double v = std::strtod(text->c_str(), nullptr);
    if (!std::isfinite(v))
        throw InputError(at, "a finite number for " + item, inQuotes(trimmed(field)));
    return v;
}

bool parseFortranLogical(std::string_view field, const InputLocation& at, const std::string& item) {
    std::string s = withoutBlanks(field);
    std::size_t i = (!s.empty() && s[0] == '.') ? 1 : 0;
    if (i < s.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        if (c == 'T') return true;
        if (c == 'F') return false;
    }
    throw InputError(at, "T or F for " + item, inQuotes(trimmed(field)));
}

int intField(const std::string& record, int column, int width, const InputLocation& at,
             const std::string& item) {
    return parseFortranInt(fixedField(record, column, width), at, item);
}

double realField(const std::string& record, int column, int width, const InputLocation& at,
                 const std::string& item) {
    return parseFortranReal(fixedField(record, column, width), 0, at, item);
}

bool logicalField(const std::string& record, int column, int width, const InputLocation& at,
                  const std::string& item) {
    return parseFortranLogical(fixedField(record, column, width), at, item);
}

namespace {

// Tokenizes one line into `out` until `count` values are there; returns false at a '/'.
bool tokenizeLine(const std::string& line, std::size_t count,
                  std::vector<std::optional<std::string>>& out, bool& pendingComma) {
    std::size_t i = 0;
    while (i < line.size() && out.size() < count) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == ',') {
            if (pendingComma) out.emplace_back(std::nullopt);
            pendingComma = true;
            ++i;
        } else if (c == '/') {
            return false;
        } else if (c == '\'' || c == '"') {
            std::size_t end = line.find(c, i + 1);
            if (end == std::string::npos) end = line.size();
            out.emplace_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            pendingComma = false;
        } else {
            std::size_t end = line.find_first_of(" \t,/\r", i);
            if (end == std::string::npos) end = line.size();
            std::string token = line.substr(i, end - i);
            i = end;
            pendingComma = false;
            std::size_t star = token.find('*');
            if (star != std::string::npos && star > 0 && allDigits(token.substr(0, star))) {
                long repeat = std::min(std::atol(token.substr(0, star).c_str()), 100000000L);
                std::string value = token.substr(star + 1);
                for (long r = 0; r < repeat && out.size() < count; ++r) {
                    if (value.empty())
                        out.emplace_back(std::nullopt);
                    else
                        out.emplace_back(value);
                }
            } else {
                out.emplace_back(token);
            }
        }
    }
    return true;
}

}  // namespace

std::vector<std::optional<std::string>> readListDirected(TextFile& file, std::size_t count,
                                                         const std::string& record) {
    std::vector<std::optional<std::string>> out;
    bool pendingComma = true;
    while (out.size() < count) {
        if (file.atEnd())
            throw InputError(file.at(record), std::to_string(count) + " values",
                             "end of file after " + std::to_string(out.size()));
        if (!tokenizeLine(file.next(record), count, out, pendingComma)) break;
    }
    out.resize(count);
    return out;
}

std::vector<std::optional<std::string>> splitListDirected(const std::string& line,
                                                          std::size_t count) {
    std::vector<std::optional<std::string>> out;
    bool pendingComma = true;
    tokenizeLine(line, count, out, pendingComma);
    out.resize(count);
    return out;
}

namespace {

std::string itemName(const std::string& items, std::size_t k) {
    std::istringstream in(items);
    std::string word;
    for (std::size_t i = 0; in >> word; ++i)
        if (i == k) return word;
    return "value " + std::to_string(k + 1);
}

}  // namespace

std::vector<double> readListReals(TextFile& file, std::vector<double> defaults,
                                  const std::string& record, const std::string& items) {
    auto tokens = readListDirected(file, defaults.size(), record);
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k]) {
            // A list-directed real is a whole word: no implied decimals, no inner blanks.
            if (tokens[k]->find(' ') != std::string::npos)
                throw InputError(file.at(record), "a number for " + itemName(items, k),
                                 inQuotes(*tokens[k]));
            defaults[k] = parseFortranReal(*tokens[k], 0, file.at(record), itemName(items, k));
        }
    return defaults;
}

std::vector<int> readListInts(TextFile& file, std::vector<int> defaults, const std::string& record,
                              const std::string& items) {
    auto tokens = readListDirected(file, defaults.size(), record);
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k]) {
            if (tokens[k]->find(' ') != std::string::npos)
                throw InputError(file.at(record), "an integer for " + itemName(items, k),
                                 inQuotes(*tokens[k]));
            defaults[k] = parseFortranInt(*tokens[k], file.at(record), itemName(items, k));
        }
    return defaults;
}

}  // namespace valto::transport
