/*
 * Serves lines and raw bytes from one in-memory copy of a file, tracking a byte position and a
 * line count. next() saves the position and count it started from, so unread() can step back
 * exactly one line. Byte reads move the same position but leave the line count as it is.
 */
#include "line_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace valto::sim {

std::optional<LineReader> LineReader::open(const std::filesystem::path& path,
                                           std::string displayName) {
    std::error_code ec;
    // A directory is refused before a stream is opened; the error code keeps is_directory from
    // throwing.
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return LineReader(std::move(text), std::move(displayName));
}

LineReader LineReader::fromString(std::string text, std::string displayName) {
    return LineReader(std::move(text), std::move(displayName));
}

bool LineReader::next(std::string& line) {
    if (atEnd()) return false;
    previousPos_ = pos_;
    previousLine_ = line_;
    std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = text_.size();
    line.assign(text_, pos_, end - pos_);
    pos_ = end;
    // Taking "\r" and then "\n" makes "\r\n" a single line end, while a lone "\r" or "\n" also
    // ends a line: "a\r\nb\rc" gives "a", "b" and "c".
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    ++line_;
    return true;
}

std::string LineReader::require(std::string_view item, std::string_view expected) {
    std::string line;
    if (!next(line)) {
        // The error names the line that would have come next, one past the last one read.
        throw InputError({name_, line_ + 1, std::string(item)}, std::string(expected),
                         "the end of the file");
    }
    return line;
}

void LineReader::unread() {
    pos_ = previousPos_;
    line_ = previousLine_;
}

std::size_t LineReader::readBytes(void* out, std::size_t n) {
    std::size_t count = std::min(n, bytesLeft());
    std::memcpy(out, text_.data() + pos_, count);
    pos_ += count;
    return count;
}

std::size_t LineReader::peekBytes(void* out, std::size_t n, std::size_t offset) const {
    if (offset >= bytesLeft()) return 0;
    std::size_t count = std::min(n, bytesLeft() - offset);
    std::memcpy(out, text_.data() + pos_ + offset, count);
    return count;
}

}  // namespace valto::sim
