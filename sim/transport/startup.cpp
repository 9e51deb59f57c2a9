/*
 * Filters the answer input down to the lines that name files, keeping each line's number. It also
 * maps a file name as the user wrote it onto an existing path, matching unknown parts through
 * findComponent.
 */
#include "transport/startup.h"

#include <system_error>

#include "common/name_file.h"
#include "transport/text_input.h"

namespace valto::transport {

std::vector<AnswerLine> readAnswerLines(std::istream& in) {
    std::vector<AnswerLine> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Skipped lines are counted too, so each kept line's number is its position in the input.
        ++number;
        std::string t = trimmed(line);
        if (t.empty() || t == "N" || t == "n" || t == "Y" || t == "y") continue;
        out.push_back({t, number});
    }
    return out;
}

std::filesystem::path resolveInputPath(const std::string& name, const std::filesystem::path& base) {
    std::string portable = name;
    // Backslashes become forward slashes before the string becomes a path, so Windows-style names
    // split into parts.
    for (char& c : portable)
        if (c == '\\') c = '/';
    std::filesystem::path written(portable);
    std::filesystem::path full = written.is_absolute() ? written : base / written;
    std::error_code ec;
    // The name as written wins whenever it exists, so no lookup is needed.
    if (std::filesystem::exists(full, ec)) return full;
    std::filesystem::path resolved = written.is_absolute() ? written.root_path() : base;
    // The path is rebuilt one part at a time. "." and ".." and parts that exist are kept as
    // written, and any other part goes to findComponent. If findComponent finds nothing, the
    // unresolved full path is returned.
    for (const auto& part : written.relative_path()) {
        std::filesystem::path candidate = resolved / part;
        if (part == "." || part == ".." || std::filesystem::exists(candidate, ec)) {
            resolved = candidate;
            continue;
        }
        const auto entry = sim::findComponent(resolved, part.string());
        if (!entry) return full;
        resolved = *entry;
    }
    return resolved;
}

}  // namespace valto::transport
