#include "core/text_file.h"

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
    File f = File::open(path, "rb");
    if (!f) return false;
    content.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) content.append(buf, n);
    return std::ferror(f.get()) == 0;
}

}  // namespace valto
