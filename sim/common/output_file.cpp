#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace valto::sim {

namespace {

bool plainFile(const char* path, struct stat& st) {
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace

std::FILE* openForWriting(const std::filesystem::path& path, const char* mode) {
    // The engine runs a simulator again and again in one folder, so an output file usually
    // holds the last run's results. Truncating such a file makes ext4 (and other file systems
    // with delayed allocation) push the old contents to disk and wait for them: milliseconds
    // per file, more than a small model's whole run. Removing it and making a new one is no
    // better on a file system that, when it makes a file, scans past every file freed in the
    // last seconds (ext4 without a journal): at hundreds of runs a second that scan grows long.
    // Writing over the old file in place does neither.
    struct stat st;
    if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0) {
        const bool missing = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
        bool there = !missing && S_ISREG(st.st_mode) && st.st_nlink == 1;
        if (missing) {
            const std::string spare = path.string() + kSpareSuffix;
            there = plainFile(spare.c_str(), st) && ::rename(spare.c_str(), path.c_str()) == 0;
        }
        if (there) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (std::FILE* f = ::fdopen(fd, mode)) return f;
                ::close(fd);
            }
        }
    } else if (mode[0] == 'w' && plainFile(path.c_str(), st) &&
               ::access(path.c_str(), W_OK) == 0) {
        ::unlink(path.c_str());
    }
    return std::fopen(path.c_str(), mode);
}

void closeOutput(std::FILE* f) {
    if (!f) return;
    std::fflush(f);
    const long end = std::ftell(f);
    struct stat st;
    if (end >= 0 && ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > end) {
        [[maybe_unused]] const int ignored = ::ftruncate(::fileno(f), end);
    }
    std::fclose(f);
}

}  // namespace valto::sim
