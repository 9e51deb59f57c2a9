#include "core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>

#include "core/stop.h"

namespace valto {

File::File(File&& other) noexcept : f_(other.f_), path_(std::move(other.path_)) {
    other.f_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (f_) std::fclose(f_);
        f_ = other.f_;
        path_ = std::move(other.path_);
        other.f_ = nullptr;
    }
    return *this;
}

File::~File() {
    if (f_) std::fclose(f_);
}

File File::open(const std::string& path, const char* mode) {
    // "t" is the text-mode letter of the original platform; it means nothing here.
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m += *p;
    return File(std::fopen(path.c_str(), m.c_str()), path);
}

void File::writeFailed() const {
    stopWith("Cannot write " + path_ + ". The disk may be full or the file may be read-only.", 1);
}

void File::printf(const char* format, ...) {
    if (!f_) writeFailed();
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(f_, format, args);
    va_end(args);
    if (n < 0) writeFailed();
}

void File::write(const void* data, size_t size) {
    if (!f_ || std::fwrite(data, 1, size, f_) != size) writeFailed();
}

void File::flush() {
    if (f_ && std::fflush(f_) != 0) writeFailed();
}

void File::close() {
    if (!f_) return;
    FILE* f = f_;
    f_ = nullptr;
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) writeFailed();
}

bool readWholeFile(const std::string& path, std::string& content) {
    // Read straight into the string, sized from the file: a file read after every simulation
    // takes an open, a stat, one read and a close.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    content.clear();
    bool ok = true;
    for (size_t have = 0;;) {
        // One byte more than the file holds, so that a short read tells the end.
        content.resize(std::max(size + 1, have + 4096));
        const ssize_t n = ::read(fd, content.data() + have, content.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) {
            content.resize(have);
            break;
        }
        have += static_cast<size_t>(n);
        if (have < content.size() && S_ISREG(st.st_mode) && st.st_size > 0) {
            content.resize(have);
            break;
        }
        size = have;
    }
    ::close(fd);
    return ok;
}

}  // namespace valto
