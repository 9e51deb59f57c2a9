#pragma once
// Reading a text file line by line, whole lines of any length, without the line end
// ("\n", "\r\n" or "\r" before the end of the file).
#include <string>

#include "core/text_file.h"

namespace valto {

class LineReader {
  public:
    explicit LineReader(File file) : file_(std::move(file)) {}
    // The next line without its line end; false at the end of the file.
    bool next(std::string& line);

  private:
    File file_;
};

}  // namespace valto
