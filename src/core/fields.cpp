/*
 * Appends numbers to a string as right-aligned fields matching printf's "%*d" and "%*.*f" output,
 * written by std::to_chars into a stack buffer; snprintf is used only when a fixed-point value
 * overflows that buffer.
 */
#include "core/fields.h"

#include <charconv>
#include <cstdio>

namespace valto {

namespace {

void appendPadded(std::string& text, const char* digits, const char* end, int width) {
    const auto length = end - digits;
    // Pads only and never truncates: "42" at width 5 gets three spaces, while "12345" at width 3
    // is appended whole.
    if (length < width) text.append(static_cast<size_t>(width - length), ' ');
    text.append(digits, end);
}

}  // namespace

void appendIntField(std::string& text, int v, int width) {
    // Sixteen characters hold any 32-bit int, "-2147483648" included, so the result is not
    // checked.
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, v);
    appendPadded(text, digits, end, width);
}

void appendFixedField(std::string& text, double v, int width, int precision) {
    char digits[128];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, precision);
    if (error == std::errc()) {
        appendPadded(text, digits, end, width);
        return;
    }
    // Too long for the buffer (a huge value): printf's own way.
    const int n = std::snprintf(nullptr, 0, "%*.*f", width, precision, v);
    if (n <= 0) return;
    std::string wide(static_cast<size_t>(n), '\0');
    std::snprintf(wide.data(), wide.size() + 1, "%*.*f", width, precision, v);
    text += wide;
}

}  // namespace valto
