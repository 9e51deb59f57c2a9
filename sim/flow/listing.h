// The listing file: an echo of the input, budgets, printed arrays and notices.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/output_file.h"

namespace valto::flow {

// An output file opened for writing, closed when the handle goes.
struct FileCloser {
    void operator()(std::FILE* f) const { sim::closeOutput(f); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for writing ("wb"); nullptr when that fails.
OutputFile openOutput(const std::filesystem::path& path);

// printf into a file; the compiler checks the format.
void writef(std::FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The layout of a printed array from a MODFLOW print code (IHEDFM, IPRN): values per
// line, field width, decimals and whether it is G (general) or F (fixed) output.
struct PrintFormat {
    int perLine = 10;
    int width = 11;
    int decimals = 4;
    bool general = true;
};
PrintFormat realPrintFormat(int code);

// One value as Fortran's Gw.d or Fw.d output would show it (right-aligned in width).
std::string formatFortranReal(double v, const PrintFormat& f);

class Listing {
  public:
    Listing() = default;
    explicit Listing(OutputFile file) : file_(std::move(file)) {}

    bool isOpen() const { return file_ != nullptr; }
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void line(const std::string& text) { print("%s\n", text.c_str()); }

    // A layer array in the layout the engine reads back: a title line, a blank line, then
    // blocks of at most perLine columns, each a line of column numbers followed by one line
    // per row (row number, then the row's values for the block's columns).
    void printLayerArray(const std::string& title, const double* values, int ncol, int nrow,
                         int printCode);

  private:
    OutputFile file_;
};

}  // namespace valto::flow
