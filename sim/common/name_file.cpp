/*
 * Parses the name file into entries and finds the files it names on a case-sensitive file system.
 * readNameFile checks the form of each line and that units are unique. findInputFile and
 * outputFilePath split a name on both kinds of slash and walk it one component at a time through
 * findComponent, which tries the name as written, then upper and then lower case, then a
 * case-blind scan of the folder.
 */
#include "name_file.h"

#include <cctype>
#include <system_error>

#include "fortran_format.h"
#include "word_reader.h"

namespace valto::sim {

// Unit 0 may appear on several lines; this returns only the first matching entry, or null when
// there is none.
const NameFileEntry* NameFile::byUnit(int unit) const {
    for (const auto& e : entries) {
        if (e.unit == unit) return &e;
    }
    return nullptr;
}

NameFile readNameFile(LineReader& in) {
    NameFile nf;
    nf.name = in.name();
    std::string line;
    while (in.next(line)) {
        // Only a '#' in the first column makes a comment line; a line of blanks is skipped just
        // below.
        if (!line.empty() && line[0] == '#') {
            nf.comments.push_back(line);
            continue;
        }
        WordReader words(line, in.at("file entry"));
        if (words.atEnd()) continue;
        NameFileEntry e;
        e.line = in.lineNumber();
        e.type = upperCase(words.word());
        std::string unitWord = words.word();
        auto unit = parseIntegerField(unitWord);
        // An empty word would parse as zero, since an all-blank field reads as zero, so it is
        // rejected on its own.
        if (unitWord.empty() || !unit || *unit < 0 || *unit > 2147483647LL) {
            throw InputError(in.at("file entry (Nunit)"),
                             "a non-negative unit number after the file type",
                             quoteInput(unitWord));
        }
        e.unit = static_cast<int>(*unit);
        // Any words after the file name are not read.
        e.fileName = words.word();
        if (e.fileName.empty()) {
            throw InputError(in.at("file entry (Fname)"), "a file name after the unit number",
                             "the end of the line");
        }
        // Unit 0 may repeat; any other unit used twice is reported with the line of its first use.
        for (const auto& other : nf.entries) {
            if (other.unit == e.unit && e.unit != 0) {
                throw InputError(in.at("file entry (Nunit)"), "a unit number not used before",
                                 "unit " + std::to_string(e.unit) + " again (first on line " +
                                     std::to_string(other.line) + ")");
            }
        }
        nf.entries.push_back(std::move(e));
    }
    return nf;
}

bool typeMatches(std::string_view type, std::string_view base) {
    // "bcf5" matches "BCF", as its first three letters agree ignoring case and the rest is digits;
    // "BCFX" and "BC" do not.
    if (type.size() < base.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(type[i])) !=
            std::toupper(static_cast<unsigned char>(base[i])))
            return false;
    }
    for (std::size_t i = base.size(); i < type.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(type[i]))) return false;
    }
    return true;
}

namespace {

// Empty components from doubled or leading separators are dropped: "\a//b" gives {"a","b"}.
std::vector<std::string> splitComponents(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::filesystem::path startFolder(const std::filesystem::path& folder, std::string_view name) {
    // A leading separator roots the name at "/"; otherwise it is relative to folder, or to "."
    // when folder is empty.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return "/";
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::optional<std::filesystem::path> findComponent(const std::filesystem::path& dir,
                                                   const std::string& part, bool scan) {
    std::error_code ec;
    std::filesystem::path exact = dir / part;
    // "." and ".." are returned as written, without checking whether they exist.
    if (part == "." || part == ".." || std::filesystem::exists(exact, ec)) return exact;
    // Names of the DOS era are mostly all upper or all lower case; trying those two first
    // spares a scan of a work folder that may hold thousands of files.
    for (auto convert : {::toupper, ::tolower}) {
        std::string variant = part;
        for (char& c : variant) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
        // A variant equal to the name as written was already tried, so it is skipped.
        if (variant != part && std::filesystem::exists(dir / variant, ec)) return dir / variant;
    }
    if (!scan) return std::nullopt;
    // With the error-code overloads an unreadable folder ends the scan with nullopt instead of
    // throwing.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (sameIgnoringCase(it->path().filename().string(), part)) return it->path();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findInputFile(const std::filesystem::path& folder,
                                                   std::string_view name) {
    auto parts = splitComponents(name);
    // A name of only separators, or an empty one, finds nothing.
    if (parts.empty()) return std::nullopt;
    std::filesystem::path p = startFolder(folder, name);
    for (const auto& part : parts) {
        auto next = findComponent(p, part);
        if (!next) return std::nullopt;
        p = *next;
    }
    std::error_code ec;
    // A path that resolves to a folder or another non-regular entry counts as not found.
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

std::filesystem::path outputFilePath(const std::filesystem::path& folder, std::string_view name) {
    auto parts = splitComponents(name);
    std::filesystem::path p = startFolder(folder, name);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        // A file about to be written is not worth a scan of a folder that may hold thousands
        // of files: as written or in one case, else it is made as written.
        auto next = findComponent(p, parts[i], !last);
        // A folder that is not found is appended as written, so the result may name folders that
        // do not exist yet.
        p = (next && !last) ? *next : p / parts[i];
        // When the last component exists in one of the tried cases, that existing name is used, so
        // the file is overwritten rather than made again beside it.
        if (last && next) p = *next;
    }
    return p;
}

}  // namespace valto::sim
