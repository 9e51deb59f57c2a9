#pragma once
// Formatted reading of the engine's free-format input files, item by item, with the semantics
// of "%d", "%lf" and "%s": skip white space, take the longest valid prefix, fail without
// consuming anything. A number out of the range of its type is a failed read.
#include <string>

namespace valto {

class Scanner {
public:
    Scanner() = default;
    explicit Scanner(std::string text, std::string name = {})
        : text_(std::move(text)), name_(std::move(name)) {}

    // Reads a whole file; the caller has already made sure it can be opened (openOrStop). A
    // UTF-8 byte-order mark at its start is skipped.
    static Scanner fromFile(const std::string& path);

    bool readInt(int& value);
    bool readLong(long& value);
    bool readDouble(double& value);
    bool readFloat(float& value);
    bool readWord(std::string& value);
    // Skips n items (words) as a reader that discards values; false at the end.
    bool skipItems(int n);

    // The table-end check: returns when the next word is "END"; otherwise stops with the
    // table code's message (exit code -1).
    void expectEnd(int fileCode, int tableCode);

    bool atEnd();
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    const std::string& name() const { return name_; }
    // The line (from 1) of the next item, and that item ("" at the end); nothing is consumed.
    int line();
    std::string peekWord();

  private:
    void skipSpace();
    std::string text_;
    std::string name_;
    size_t pos_ = 0;
};

// The message of the table-end check for a table code.
std::string tableEndMessage(int tableCode);

// The message of the table-end check for the codes that name no file.
inline constexpr const char* kGenericTableMessage =
    "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files.";

// Removes a UTF-8 byte-order mark from the start of text.
void skipByteOrderMark(std::string& text);

}  // namespace valto
