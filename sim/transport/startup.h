#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace valto::transport {

struct AnswerLine {
    std::string text;
    int line;  // line number in the answer input
};

// The answer lines that name files: empty lines and lines that are a single N, n, Y or y
// are skipped.
std::vector<AnswerLine> readAnswerLines(std::istream& in);

// A file name as the user wrote it ("..\data\p.btn", "../data/p.btn"), resolved against
// `base`: both slashes separate folders, and a part that does not exist as written is looked
// up without regard to letter case. Returns the name as written when nothing matches.
std::filesystem::path resolveInputPath(const std::string& name, const std::filesystem::path& base);

}  // namespace valto::transport
