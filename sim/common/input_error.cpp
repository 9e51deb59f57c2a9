/*
 * Builds the one-line message of an InputError and quotes input text for such messages; the
 * constructor formats the text once, up front, so what() returns it without further work.
 */
#include "input_error.h"

#include <string_view>

namespace valto::sim {

std::string formatInputError(const InputLocation& where, const std::string& expected,
                             const std::string& found) {
    std::string text = "file '" + where.file + "'";
    // A line of 0 means the fault concerns the whole file, so no line number is shown.
    if (where.line > 0) text += ", line " + std::to_string(where.line);
    if (!where.item.empty()) text += ", " + where.item;
    text += ": expected " + expected + ", found " + found;
    return text;
}

InputError::InputError(InputLocation where, std::string expected, std::string found)
    : std::runtime_error(formatInputError(where, expected, found)),
      where_(std::move(where)),
      expected_(std::move(expected)),
      found_(std::move(found)) {}

std::string quoteInput(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return "a blank field";
    constexpr std::size_t maxShown = 60;
    std::string shown(text.substr(0, maxShown));
    for (char& c : shown) {
        // Control bytes, tabs included, and bytes above 126 become '?', so the message stays one
        // printable line.
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    if (text.size() > maxShown) shown += "...";
    return "'" + shown + "'";
}

}  // namespace valto::sim
