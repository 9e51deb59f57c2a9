#include "transport/input_error.h"

#include <cstdio>

namespace valto::transport {

std::string describe(const InputLocation& where) {
    std::string text = where.file;
    if (where.line > 0) text += ", line " + std::to_string(where.line);
    if (!where.record.empty()) text += ", " + where.record;
    return text;
}

std::string formatNumber(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

InputError::InputError(InputLocation where, const std::string& expected, const std::string& found)
    : std::runtime_error(describe(where) + ": expected " + expected + ", found " + found),
      where_(std::move(where)),
      expected_(expected),
      found_(found) {}

}  // namespace valto::transport
