#include "core/folders.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

#include "core/config.h"
#include "core/messages.h"
#include "core/run_services.h"
#include "core/stop.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

std::string resolveComponent(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (name.empty() || name == "." || name == ".." || fs::exists(folder / name, ec)) return name;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (strcasecmp(entry.c_str(), name.c_str()) == 0) return entry;
    }
    return name;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string resolveName(const std::string& folder, const std::string& name) {
    std::string result;
    fs::path current = folder;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string part = resolveComponent(current, name.substr(start, end - start));
        if (!result.empty()) result += '/';
        result += part;
        current /= part;
        if (end >= name.size()) break;
        start = end + 1;
    }
    return result;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return resolveName(".", name);
    std::string joined = folder;
    if (!isSeparator(joined.back())) joined += '/';
    return joined + resolveName(folder, name);
}

void setDataFolder(RunServices& s, const std::string& chosen) {
    s.folders.dataSet = false;
    std::error_code ec;
    fs::path data = fs::absolute(chosen, ec);
    if (ec || !fs::is_directory(data, ec)) {
        // The folder may be given relative to a sibling "DAT" folder.
        fs::path alt = fs::absolute(fs::path("..") / "DAT" / chosen, ec);
        if (!ec && fs::is_directory(alt, ec)) data = alt;
        else report(s, -3, 0, 0, chosen);
    }
    data = fs::weakly_canonical(data, ec);
    const fs::path work = data / resolveComponent(data, kWorkFolderName);
    if (!fs::is_directory(work, ec)) {
        fs::create_directory(work, ec);
        if (ec || !fs::is_directory(work, ec)) report(s, -4, 0, 0, kWorkFolderName);
    }
    s.folders.data = data.string();
    s.folders.work = work.string();
    s.folders.dataSet = true;
    s.config = loadConfig(s.folders.program);
}

File openOrStop(const std::string& folder, const std::string& name, const char* mode) {
    const std::string path = joinPath(folder, name);
    File f = File::open(path, mode);
    if (!f) stopWith("Cannot open " + path + ".", 1);
    return f;
}

bool fileExists(const std::string& folder, const std::string& name) {
    File f = File::open(joinPath(folder, name), "rb");
    std::error_code ec;
    return f && !fs::is_directory(f.path(), ec);
}

void deleteFile(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const std::string path = joinPath(folder, name);
    if (!fs::is_directory(path, ec)) fs::remove(path, ec);
}

bool copyFile(const std::string& srcFolder, const std::string& srcName,
              const std::string& dstFolder, const std::string& dstName) {
    const std::string src = joinPath(srcFolder, srcName);
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) return false;
    const std::string dst = joinPath(dstFolder, dstName);
    if (fs::exists(dst, ec) && fs::equivalent(src, dst, ec)) return true;
    return fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative matcher with backtracking on the last star.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

std::vector<fs::path> matchingEntries(const std::string& folder, const std::string& pattern) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (wildcardMatch(pattern, it->path().filename().string())) found.push_back(it->path());
    return found;
}

fs::path targetFor(const fs::path& entry, const std::string& targetFolder,
                   const std::string& prefix) {
    const std::string name = entry.filename().string();
    return fs::path(targetFolder) / (prefix.empty() ? name : prefix + "_" + name);
}

}  // namespace

int deleteMatching(const std::string& folder, const std::string& pattern) {
    int count = 0;
    std::error_code ec;
    for (const fs::path& p : matchingEntries(folder, pattern))
        if (fs::is_regular_file(p, ec) && fs::remove(p, ec)) ++count;
    return count;
}

namespace {

enum class Transfer { Move, Copy };

int transferMatching(const std::string& folder, const std::string& pattern,
                     const std::string& targetFolder, const std::string& prefix, Transfer how) {
    std::error_code ec;
    fs::create_directories(targetFolder, ec);
    int count = 0;
    for (const fs::path& p : matchingEntries(folder, pattern)) {
        const fs::path target = targetFor(p, targetFolder, prefix);
        if (fs::exists(target, ec) && fs::equivalent(p, target, ec)) continue;
        if (how == Transfer::Move) {
            if (fs::is_directory(target, ec)) fs::remove_all(target, ec);
            fs::rename(p, target, ec);
        } else {
            fs::copy(p, target, fs::copy_options::overwrite_existing | fs::copy_options::recursive,
                     ec);
        }
        if (!ec) ++count;
    }
    return count;
}

}  // namespace

int moveMatching(const std::string& folder, const std::string& pattern,
                 const std::string& targetFolder, const std::string& prefix) {
    return transferMatching(folder, pattern, targetFolder, prefix, Transfer::Move);
}

int copyMatching(const std::string& folder, const std::string& pattern,
                 const std::string& targetFolder, const std::string& prefix) {
    return transferMatching(folder, pattern, targetFolder, prefix, Transfer::Copy);
}

}  // namespace valto
