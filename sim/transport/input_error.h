#pragma once

#include <stdexcept>
#include <string>

namespace valto::transport {

// Where a value came from: the file as the user named it, the line (0 for binary files and
// whole-file checks) and the record or item in the words of the input instructions.
struct InputLocation {
    std::string file;
    int line = 0;
    std::string record;
};

// The one error type for bad model input. The program's top level prints what() on stderr
// and in the listing and ends with a non-zero status.
class InputError : public std::runtime_error {
  public:
    InputError(InputLocation where, const std::string& expected, const std::string& found);

    const InputLocation& where() const { return where_; }
    const std::string& expected() const { return expected_; }
    const std::string& found() const { return found_; }

  private:
    InputLocation where_;
    std::string expected_;
    std::string found_;
};

std::string describe(const InputLocation& where);
// A number as it appears in messages ("%.10g").
std::string formatNumber(double value);

}  // namespace valto::transport
