// Fortran list-directed input (READ(u,*)): values separated by blanks or a comma, r*c
// repeats, nulls (r* or an empty comma pair) that leave a value unchanged, and '/' that
// ends the read. One ListRead is one READ statement: it starts on a new record, runs on
// over as many lines as its values need, and drops what is left of its last line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "line_reader.h"

namespace valto::sim {

class ListRead {
  public:
    ListRead(LineReader& in, std::string item) : in_(in), item_(std::move(item)) {}

    // The next value; nullopt for a null or after '/'. At end of file the error names
    // the value being read.
    std::optional<double> realOrNull(std::string_view name);
    std::optional<long long> integerOrNull(std::string_view name);
    std::optional<std::string> textOrNull(std::string_view name);

    // The next value, or ifNull for a null.
    double real(std::string_view name, double ifNull = 0.0) {
        return realOrNull(name).value_or(ifNull);
    }
    int integer(std::string_view name, int ifNull = 0);
    std::string text(std::string_view name, std::string ifNull = {}) {
        return textOrNull(name).value_or(std::move(ifNull));
    }

    // Fills out; nulls keep the values already there.
    void reals(std::span<double> out, std::string_view name);
    void integers(std::span<int> out, std::string_view name);

    // Whether the read has been ended by '/'.
    bool ended() const { return slashed_; }

  private:
    // The next raw value text (nullopt for a null); handles repeats.
    std::optional<std::string> nextToken(std::string_view name);
    bool fillLine(std::string_view name);

    LineReader& in_;
    std::string item_;
    std::string line_;
    std::size_t pos_ = 0;
    bool haveLine_ = false;
    bool slashed_ = false;
    bool afterValue_ = false;  // a comma right after a value is its separator, not a null
    int repeatLeft_ = 0;
    std::optional<std::string> repeatValue_;
};

}  // namespace valto::sim
