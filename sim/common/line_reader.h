// Sequential reading of one input file, line by line (formatted records) or byte by byte
// (unformatted records). The whole file is held in memory: model files are small and
// this lets a reader step back one line and mix both kinds of access safely.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "input_error.h"

namespace valto::sim {

class LineReader {
  public:
    // Reads the file; returns nullopt when it cannot be opened. displayName is the name
    // used in messages (usually as written in the name file).
    static std::optional<LineReader> open(const std::filesystem::path& path,
                                          std::string displayName);
    static LineReader fromString(std::string text, std::string displayName);

    // The next line without its line end ("\n", "\r\n" or "\r"); false at end of file.
    bool next(std::string& line);
    // The next line; at end of file throws an InputError naming item and expected.
    std::string require(std::string_view item, std::string_view expected);
    // Steps back over the line last returned by next()/require() (one level only).
    void unread();

    bool atEnd() const { return pos_ >= text_.size(); }
    // Line number of the line last returned (0 before the first).
    int lineNumber() const { return line_; }
    const std::string& name() const { return name_; }
    InputLocation at(std::string item) const { return {name_, line_, std::move(item)}; }

    // The unit number this file is connected to in the name file (0 when none).
    int unit() const { return unit_; }
    void setUnit(int unit) { unit_ = unit; }

    // Unformatted access: copies up to n bytes from the current position and advances.
    std::size_t readBytes(void* out, std::size_t n);
    // Copies up to n bytes starting offset bytes past the current position, without moving.
    std::size_t peekBytes(void* out, std::size_t n, std::size_t offset = 0) const;
    std::size_t bytesLeft() const { return text_.size() - pos_; }
    std::size_t bytePosition() const { return pos_; }
    // Moves to a byte position (clamped to the end); line numbers are not recounted.
    void seekByte(std::size_t pos) { pos_ = std::min(pos, text_.size()); }

  private:
    LineReader(std::string text, std::string name)
        : text_(std::move(text)), name_(std::move(name)) {}

    std::string text_;
    std::string name_;
    std::size_t pos_ = 0;
    std::size_t previousPos_ = 0;
    int line_ = 0;
    int previousLine_ = 0;
    int unit_ = 0;
};

}  // namespace valto::sim
