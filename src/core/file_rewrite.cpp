#include "core/file_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"

namespace valto {

namespace {

// Files retired in each folder, under spare names, for rewriteFile to give a new name.
class Spares {
  public:
    void add(const std::string& folder, const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string>& spares = byFolder_[folder];
        const std::string spare = joinPath(folder, format(".valto-spare-%zu", spares.size() + 1));
        if (spares.size() < kMostPerFolder && ::rename(path.c_str(), spare.c_str()) == 0)
            spares.push_back(spare);
        else
            ::unlink(path.c_str());
    }
    // Gives a spare of folder the name path; false when there is none.
    bool take(const std::string& folder, const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = byFolder_.find(folder);
        while (it != byFolder_.end() && !it->second.empty()) {
            const std::string spare = std::move(it->second.back());
            it->second.pop_back();
            if (::rename(spare.c_str(), path.c_str()) == 0) return true;
        }
        return false;
    }
    void clear(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = byFolder_.find(folder);
        if (it == byFolder_.end()) return;
        for (const std::string& spare : it->second) ::unlink(spare.c_str());
        byFolder_.erase(it);
    }

  private:
    static constexpr size_t kMostPerFolder = 64;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> byFolder_;
};

Spares& spares() {
    static Spares s;
    return s;
}

}  // namespace

void retireFile(const std::string& folder, const std::string& name) {
    std::string path = folder + '/' + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Not there as written: perhaps in another case.
        if (errno != ENOENT) return;
        const std::string other = joinPath(folder, name);
        if (other == path || ::lstat(other.c_str(), &st) != 0) return;
        path = other;
    }
    // Only a plain file with no other name; anything else goes as deleteFile would take it.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        deleteFile(folder, name);
        return;
    }
    spares().add(folder, path);
}

void deleteRetiredFiles(const std::string& folder) {
    spares().clear(folder);
    // Spares of a run that ended without this step.
    deleteMatching(folder, ".valto-spare-*");
}

void rewriteFile(const std::string& folder, const std::string& name, std::string_view content) {
    const std::string path = joinPath(folder, name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // A new file takes the place of a retired one when there is one.
    if (fd < 0 && errno == ENOENT && spares().take(folder, path))
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    struct stat st {};
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
    // A file with other names (a model file linked into a worker folder) keeps its bytes for
    // them: this name gets a file of its own.
    if (ok && st.st_nlink > 1) {
        ::close(fd);
        fd = ::unlink(path.c_str()) == 0
                 ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                 : -1;
        st.st_size = 0;
    }
    if (fd < 0) stopWith("Cannot open " + path + ".", 1);
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    const off_t size = static_cast<off_t>(content.size());
    ok = ok && (st.st_size <= size || ::ftruncate(fd, size) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        stopWith("Cannot write " + path + ". The disk may be full or the file may be read-only.",
                 1);
}

}  // namespace valto
