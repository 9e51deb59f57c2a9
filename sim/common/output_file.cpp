#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace valto::sim {

std::FILE* openForWriting(const std::filesystem::path& path, const char* mode) {
    // The engine runs a simulator again and again in one folder, so an output file usually
    // holds the last run's results. Truncating such a file makes ext4 (and other file
    // systems with delayed allocation) push the old contents to disk and wait for them:
    // milliseconds per file, more than a small model's whole run. Removing the old file and
    // making a new one costs microseconds.
    struct stat st;
    if (mode[0] == 'w' && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink == 1 && ::access(path.c_str(), W_OK) == 0)
        ::unlink(path.c_str());
    return std::fopen(path.c_str(), mode);
}

}  // namespace valto::sim
