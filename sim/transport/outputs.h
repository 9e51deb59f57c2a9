#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "transport/model_input.h"

namespace valto::transport {

// An output file owned for its whole use; every formatted write is checked by the compiler.
class OutFile {
  public:
    OutFile() = default;
    // Throws std::runtime_error when the file cannot be created.
    explicit OutFile(const std::filesystem::path& path, const char* mode = "w");
    static OutFile temporary();

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* get() const { return file_.get(); }
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(const void* data, std::size_t bytes);
    // Appends everything written to `from` (rewound first).
    void append(OutFile& from);

  private:
    struct Closer {
        void operator()(std::FILE* f) const { sim::closeOutput(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// One layer of the binary concentration file: the header NTRANS, KSTP, KPER (int), TIME (real),
// TEXT (16 characters), NCOL, NROW, ILAY (int), then NCOL*NROW reals; 4-byte items, no record
// markers.
void writeUcnLayer(OutFile& out, int ntrans, int kstp, int kper, double time, int ncol, int nrow,
                   int layer, const double* values);

// "MT3D.CNF", the grid configuration post-processors read with the binary concentration files,
// free format: NLAY NROW NCOL; DELR; DELC; HTOP row by row; DZ layer by layer; CINACT and the
// dry-cell value (CINACT as well).
void writeGridConfiguration(const std::filesystem::path& path, const BtnInput& btn);

// "MT3DSTAT.$$$": status, species count and each species' percent discrepancy.
void writeStatusFile(const std::filesystem::path& path, int status,
                     const std::vector<double>& discrepancies);

using CellIndex = std::array<int, 3>;  // layer, row, column (1-based)

// "wellmass.in": per stress period a count C and C cells (layer, row, column), free format.
// Periods the file does not reach keep the last list read. Throws InputError.
std::vector<std::vector<CellIndex>> readWellMassCells(const std::filesystem::path& path,
                                                      const std::string& displayName, int nper);

}  // namespace valto::transport
