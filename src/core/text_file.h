#pragma once
// RAII handle over a C stream, with a printf-checked writer. Every write goes through
// printf() so that the compiler checks the format strings the file formats give.
#include <cstdio>
#include <string>

namespace valto {

class File {
public:
    File() = default;
    File(FILE* f, std::string path) : f_(f), path_(std::move(path)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens path in the given C mode; an empty handle when that fails.
    static File open(const std::string& path, const char* mode);

    explicit operator bool() const { return f_ != nullptr; }
    FILE* get() const { return f_; }
    const std::string& path() const { return path_; }

    // Formatted write; a failed write (disk full, closed stream) stops the operation with a
    // message naming the file.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(const void* data, size_t size);
    void flush();
    // Closes the stream and reports a failed final write the same way.
    void close();

private:
    [[noreturn]] void writeFailed() const;
    FILE* f_ = nullptr;
    std::string path_;
};

// Reads a whole file into memory; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& content);

}  // namespace valto
