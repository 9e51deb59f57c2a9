// The one error type for faults in model input files: it says where (file, line, item),
// what the reader expected and what it found. Callers catch it at the top level and
// print what() once.
#pragma once

#include <stdexcept>
#include <string>

namespace valto::sim {

// Where a value was read: the file as the user named it, the 1-based line (0 when the
// fault concerns the file as a whole) and the item or field being read.
struct InputLocation {
    std::string file;
    int line = 0;
    std::string item;
};

class InputError : public std::runtime_error {
  public:
    InputError(InputLocation where, std::string expected, std::string found);

    const InputLocation& where() const { return where_; }
    const std::string& expected() const { return expected_; }
    const std::string& found() const { return found_; }

  private:
    InputLocation where_;
    std::string expected_;
    std::string found_;
};

// "file 'x', line 3, item 2 (ITMP): expected ..., found ..." as one line of text.
std::string formatInputError(const InputLocation& where, const std::string& expected,
                             const std::string& found);

// Quotes a piece of input for a message, shortening long text and showing an empty
// field as "a blank field".
std::string quoteInput(std::string_view text);

}  // namespace valto::sim
