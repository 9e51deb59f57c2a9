#include "core/folders.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/checkpoint.h"
#include "core/config.h"
#include "core/file_identity.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/run_services.h"
#include "core/stop.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

// Names compare without regard to the case of ASCII letters, whatever the program's locale.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The entries of the folders that case-insensitive lookups have missed in, by lower-case name.
// A listing is read once and kept current from the kernel's notifications of what is created,
// removed and renamed in its folder (by the engine or by a simulator), so that a lookup of a
// name that is not there costs a hash probe instead of a scan of a folder that may hold
// thousands of archives. Without notifications every miss scans, as a folder without a
// listing does.
class FolderListings {
  public:
    FolderListings() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FolderListings() {
        if (fd_ >= 0) close(fd_);
    }

    // The entry of folder equal to name without regard to case; empty when there is none.
    std::string find(const std::string& key, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        Listing scratch;
        return first(listing(key, scratch), name);
    }

    // Every entry of the folder.
    std::vector<std::string> names(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        Listing scratch;
        std::vector<std::string> all;
        for (const auto& [lower, entries] : listing(key, scratch).byLowerCase)
            all.insert(all.end(), entries.begin(), entries.end());
        return all;
    }

    long long scans() const { return scans_; }

  private:
    struct Listing {
        int watch = -1;
        dev_t device = 0;
        ino_t inode = 0;
        std::unordered_map<std::string, std::vector<std::string>> byLowerCase;
    };

    // The kept listing of the folder, read now when there is none; a folder the kernel cannot
    // watch is read into scratch every time. A path that names another folder than the one
    // listed (its own was moved or removed with a parent, which its watch does not report) is
    // listed anew.
    const Listing& listing(const std::string& key, Listing& scratch) {
        applyNotifications();
        struct stat st {};
        const bool there = ::stat(key.c_str(), &st) == 0;
        auto it = listings_.find(key);
        if (it != listings_.end()) {
            if (there && it->second.device == st.st_dev && it->second.inode == st.st_ino)
                return it->second;
            const int stale = it->second.watch;
            listings_.erase(it);
            const auto owner = folderOfWatch_.find(stale);
            if (owner != folderOfWatch_.end() && owner->second == key) {
                folderOfWatch_.erase(owner);
                inotify_rm_watch(fd_, stale);
            }
        }
        Listing fresh;
        fresh.device = st.st_dev;
        fresh.inode = st.st_ino;
        fresh.watch = fd_ < 0 ? -1
                              : inotify_add_watch(fd_, key.c_str(),
                                                  IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                                      IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                                      IN_ONLYDIR);
        scan(key, fresh);
        if (fresh.watch < 0) {
            scratch = std::move(fresh);
            return scratch;
        }
        folderOfWatch_[fresh.watch] = key;
        return listings_.emplace(key, std::move(fresh)).first->second;
    }

    static std::string first(const Listing& l, const std::string& name) {
        const auto it = l.byLowerCase.find(lowerCase(name));
        return it == l.byLowerCase.end() || it->second.empty() ? std::string() : it->second.front();
    }

    void scan(const fs::path& folder, Listing& l) {
        ++scans_;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            l.byLowerCase[lowerCase(entry)].push_back(entry);
        }
    }

    void forget(int watch) {
        const auto folder = folderOfWatch_.find(watch);
        if (folder == folderOfWatch_.end()) return;
        listings_.erase(folder->second);
        folderOfWatch_.erase(folder);
    }

    void forgetAll() {
        for (const auto& [watch, folder] : folderOfWatch_) inotify_rm_watch(fd_, watch);
        listings_.clear();
        folderOfWatch_.clear();
    }

    void applyNotifications() {
        if (fd_ < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            // Events come in runs for one folder: its listing is looked up once per run.
            int lastWatch = -1;
            Listing* lastListing = nullptr;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    if (e->mask & IN_Q_OVERFLOW)
                        forgetAll();
                    else
                        forget(e->wd);
                    lastWatch = -1;
                    lastListing = nullptr;
                    continue;
                }
                if (e->len == 0) continue;
                if (e->wd != lastWatch) {
                    const auto folder = folderOfWatch_.find(e->wd);
                    lastWatch = e->wd;
                    lastListing = folder == folderOfWatch_.end() ? nullptr
                                                                 : &listings_[folder->second];
                }
                if (!lastListing) continue;
                const std::string entry = e->name;
                auto& names = lastListing->byLowerCase[lowerCase(entry)];
                const auto known = std::find(names.begin(), names.end(), entry);
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                    if (known == names.end()) names.push_back(entry);
                } else if (known != names.end()) {
                    names.erase(known);
                }
            }
        }
    }

    int fd_;
    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
    std::unordered_map<int, std::string> folderOfWatch_;
    long long scans_ = 0;
};

FolderListings& folderListings() {
    static FolderListings listings;
    return listings;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || isSeparator(folder.back())) return folder + name;
    return folder + '/' + name;
}

// The name as it is, when such an entry exists (a stat, no path objects: this runs several
// times for every simulation), else the entry that matches it without regard to case.
std::string resolveComponent(const std::string& folder, const std::string& name) {
    struct stat st;
    if (name.empty() || name == "." || name == ".." ||
        ::stat(inFolder(folder, name).c_str(), &st) == 0)
        return name;
    const std::string entry = folderListings().find(folder, name);
    return entry.empty() ? name : entry;
}

}  // namespace

long long folderScans() { return folderListings().scans(); }

std::string resolveName(const std::string& folder, const std::string& name) {
    std::string result;
    std::string current = folder;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string part = resolveComponent(current, name.substr(start, end - start));
        if (!result.empty()) result += '/';
        result += part;
        current = inFolder(current, part);
        if (end >= name.size()) break;
        start = end + 1;
    }
    return result;
}

namespace {

// folder/name with the separators of name made the platform's; "" for a name that needs the
// component-by-component resolution (empty, or with "." or ".." components).
std::string exactPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty()) return {};
    std::string path;
    path.reserve(folder.size() + name.size() + 1);
    path = folder;
    if (!isSeparator(path.back())) path += '/';
    const size_t start = path.size();
    for (char c : name) path += c == '\\' ? '/' : c;
    // A "." or ".." component, or a doubled separator, is resolved component by component.
    for (size_t i = start; i < path.size(); ++i)
        if ((path[i] == '.' && (i == start || path[i - 1] == '/')) ||
            (path[i] == '/' && (i == start || path[i - 1] == '/')))
            return {};
    return path;
}

}  // namespace

namespace {

// What joinPath found out on its way.
enum class Found { Unknown, There, Missing };

// joinPath; found tells whether the entry is known to be there (then st holds its stat) or known
// to be missing.
std::string joinPath(const std::string& folder, const std::string& name, struct stat& st,
                     Found& found) {
    found = Found::Unknown;
    // A name that is there exactly as written resolves to itself: one stat, no listing.
    const std::string exact = exactPath(folder, name);
    if (!exact.empty()) {
        if (::stat(exact.c_str(), &st) == 0) {
            found = Found::There;
            return exact;
        }
        // A plain name that is not there as written: the folder's listing knows the rest.
        if (std::none_of(name.begin(), name.end(), isSeparator)) {
            const std::string entry = folderListings().find(folder, name);
            if (entry.empty()) found = Found::Missing;
            return entry.empty() ? exact : exact.substr(0, exact.size() - name.size()) + entry;
        }
    }
    if (folder.empty()) return resolveName(".", name);
    std::string joined = folder;
    if (!isSeparator(joined.back())) joined += '/';
    return joined + resolveName(folder, name);
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
    struct stat st;
    Found found;
    return joinPath(folder, name, st, found);
}

namespace {

// A work folder that is a symbolic link is used only when it leads to a folder inside the data
// folder: everything a run deletes and moves must stay there.
fs::path linkedWorkFolder(const fs::path& data, const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(link, ec);
    const auto [end, rest] = std::mismatch(data.begin(), data.end(), target.begin(), target.end());
    if (ec || end != data.end() || rest == target.end())
        stopWith("The work folder " + link.string() + " is a symbolic link to " + target.string() +
                     ", outside the data folder. VALTO writes and deletes files only inside the "
                     "data folder: replace the link by a folder.",
                 1);
    return target;
}

// True when a symbolic link lies on the way to folder (or folder does not exist): the clean-up
// deletes and moves nothing there, so that it never reaches outside the data folder.
bool reachedThroughLink(const std::string& folder) {
    std::error_code ec;
    fs::path path = fs::absolute(folder, ec).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    const fs::path real = fs::canonical(path, ec);
    return ec || real != path;
}

}  // namespace

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\") != std::string::npos) return false;
    // A drive letter ("C:x") names a place outside the folder too.
    return !(name.size() >= 2 && name[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(name[0])));
}

WorkFolderLock::WorkFolderLock(WorkFolderLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

WorkFolderLock::~WorkFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

WorkFolderLock lockWorkFolder(const std::string& workFolder) {
    const std::string path = (fs::path(workFolder) / kLockFileName).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) stopWith("Cannot open " + path + ".", 1);
    WorkFolderLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char buf[32] = {};
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        const long other = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
        stopWith(format("Another VALTO run (process %ld) is using the work folder %s. Wait until "
                        "it has ended, or run on a copy of the data folder.",
                        other, workFolder.c_str()),
                 1);
    }
    const std::string pid = format("%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        stopWith("Cannot write " + path + ". The disk may be full or the file may be read-only.",
                 1);
    return lock;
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
    fs::path work = data / resolveComponent(data, kWorkFolderName);
    if (fs::is_symlink(work, ec)) work = linkedWorkFolder(data, work);
    if (!fs::is_directory(work, ec)) {
        fs::create_directory(work, ec);
        if (ec || !fs::is_directory(work, ec)) report(s, -4, 0, 0, kWorkFolderName);
    }
    s.folders.data = data.string();
    s.folders.work = work.string();
    s.folders.dataSet = true;
    std::vector<std::string> refused;
    s.config = loadConfig(s.folders.program, &refused);
    for (const std::string& warning : refused) s.ui().notice(kWarningCaption, warning);
}

File openOrStop(const std::string& folder, const std::string& name, const char* mode) {
    const std::string path = joinPath(folder, name);
    File f = File::open(path, mode);
    if (!f) stopWith("Cannot open " + path + ".", 1);
    return f;
}

bool fileExists(const std::string& folder, const std::string& name) {
    // A readable entry that is not a folder; what the lookup of the name found is not asked
    // again.
    struct stat st;
    Found found;
    const std::string path = joinPath(folder, name, st, found);
    if (found == Found::Missing || (found == Found::Unknown && ::stat(path.c_str(), &st) != 0))
        return false;
    return !S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

FileIdentity fileIdentity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

void deleteFile(const std::string& folder, const std::string& name) {
    // unlink removes files and links and leaves folders alone; a name that is not there is fine.
    // The name as written is tried first; only a miss looks for it without regard to case.
    const std::string exact = exactPath(folder, name);
    if (!exact.empty() && ::unlink(exact.c_str()) == 0) return;
    ::unlink(joinPath(folder, name).c_str());
}

bool copyFile(const std::string& srcFolder, const std::string& srcName,
              const std::string& dstFolder, const std::string& dstName) {
    const std::string src = joinPath(srcFolder, srcName);
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) return false;
    const std::string dst = joinPath(dstFolder, dstName);
    if (fs::exists(dst, ec) && fs::equivalent(src, dst, ec)) return true;
    // A link in the target's place is replaced, never written through.
    if (fs::is_symlink(dst, ec)) fs::remove(dst, ec);
    if (!fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec) || ec)
        stopWith("Cannot write " + dst + " (a copy of " + src + "): " + ec.message() +
                     ". The disk may be full or the file may be read-only.",
                 1);
    return true;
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

// The entries of the folder that match, from the folder's kept listing: housekeeping matches
// dozens of patterns in a folder that holds the archives of every simulation.
std::vector<fs::path> matchingEntries(const std::string& folder, const std::string& pattern) {
    std::vector<fs::path> found;
    for (const std::string& name : folderListings().names(folder))
        // The lock of a run stays in place while the run moves and deletes around it, and so
        // does the checkpoint a resumed run is continued from (a new run replaces it itself).
        if (name != kLockFileName && name != kCheckpointFolder && wildcardMatch(pattern, name))
            found.push_back(fs::path(folder) / name);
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
    if (reachedThroughLink(folder)) return 0;
    for (const fs::path& p : matchingEntries(folder, pattern))
        if (fs::is_regular_file(fs::symlink_status(p, ec)) && fs::remove(p, ec)) ++count;
    return count;
}

namespace {

enum class Transfer { Move, Copy };

int transferMatching(const std::string& folder, const std::string& pattern,
                     const std::string& targetFolder, const std::string& prefix, Transfer how) {
    std::error_code ec;
    if (reachedThroughLink(folder)) return 0;
    fs::create_directories(targetFolder, ec);
    if (reachedThroughLink(targetFolder)) return 0;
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
