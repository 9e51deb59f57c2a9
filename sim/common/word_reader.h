// The MODFLOW word parser for free-form lines: a word is delimited by blanks or commas,
// a word starting with a quote runs to the next quote; keywords compare upper-cased;
// numbers are read as I20 or F20.0 from the word; a number asked for past the last word
// is zero rather than an error.
#pragma once

#include <string>
#include <string_view>

#include "input_error.h"

namespace valto::sim {

class WordReader {
  public:
    WordReader(std::string line, InputLocation where)
        : line_(std::move(line)), where_(std::move(where)) {}

    // The next word as written ("" when the line has no more words).
    std::string word();
    // The next word upper-cased.
    std::string keyword();
    int integer(std::string_view name);
    double real(std::string_view name);
    bool atEnd() const;
    // 0-based position after the last word read.
    std::size_t position() const { return pos_; }
    void setPosition(std::size_t pos) { pos_ = pos; }
    const std::string& line() const { return line_; }
    InputLocation at(std::string_view name) const;

  private:
    std::string line_;
    InputLocation where_;
    std::size_t pos_ = 0;
};

std::string upperCase(std::string_view text);

}  // namespace valto::sim
