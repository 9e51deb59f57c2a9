// The MODFLOW-style name file ("Ftype Nunit Fname" per line, '#' comments) and the
// lookup of the files it names relative to the current folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"

namespace valto::sim {

struct NameFileEntry {
    std::string type;  // upper-cased, as written otherwise ("BCF3", "DATA(BINARY)")
    int unit = 0;
    std::string fileName;  // as written
    int line = 0;          // line in the name file
};

struct NameFile {
    std::string name;  // as given to the program
    std::vector<NameFileEntry> entries;
    std::vector<std::string> comments;  // the '#' lines, in order

    const NameFileEntry* byUnit(int unit) const;
    InputLocation at(const NameFileEntry& e, std::string item) const {
        return {name, e.line, std::move(item)};
    }
};

// Parses a name file. Checks the form of each line (three words, an integer unit) and
// that no unit appears twice; what types are allowed is the caller's business.
NameFile readNameFile(LineReader& in);

// True when type is base followed only by digits (BCF, BCF3, bcf5 all match "BCF").
bool typeMatches(std::string_view type, std::string_view base);

// The entry of dir called part: as written, else all upper case, else all lower case, else
// (with scan) any entry equal to it without regard to case. nullopt when there is none.
std::optional<std::filesystem::path> findComponent(const std::filesystem::path& dir,
                                                   const std::string& part, bool scan = true);

// Finds a file named as in an input file: relative to folder, '\' and '/' both separate
// folders, and a name that does not exist as written is looked up without regard to
// letter case, one path component at a time. nullopt when there is no such file.
std::optional<std::filesystem::path> findInputFile(const std::filesystem::path& folder,
                                                   std::string_view name);

// The path to create an output file under: folders resolved as findInputFile does for
// the parts that exist; the last component an existing file of that name as written, in upper
// or in lower case, else as written.
std::filesystem::path outputFilePath(const std::filesystem::path& folder, std::string_view name);

}  // namespace valto::sim
