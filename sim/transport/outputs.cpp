/*
 * Owns the output files of a transport run and writes their fixed formats. OutFile wraps a C
 * stream with a deleter that hands it to sim::closeOutput, so every path out of a scope closes the
 * file, and temporary() gives an anonymous scratch stream that append can copy into another file.
 * The free functions build on it: writeUcnLayer writes one binary layer record, and the
 * grid-configuration and status writers print free-format text. readWellMassCells goes the other
 * way, tokenising wellmass.in into per-period cell lists.
 */
#include "transport/outputs.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/output_file.h"
#include "transport/input_error.h"
#include "transport/text_input.h"

namespace valto::transport {

OutFile::OutFile(const std::filesystem::path& path, const char* mode)
    : file_(sim::openForWriting(path, mode)) {
    // errno still holds the reason the open failed, so it is turned into text before anything else
    // can overwrite it.
    if (!file_)
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
}

OutFile OutFile::temporary() {
    OutFile f;
    // std::tmpfile opens a binary update stream that the C library deletes when it is closed, so
    // nothing is left in the work folder.
    f.file_.reset(std::tmpfile());
    if (!f.file_)
        throw std::runtime_error(std::string("cannot create a temporary file: ") +
                                 std::strerror(errno));
    return f;
}

void OutFile::print(const char* format, ...) {
    std::va_list args;
    // The variadic arguments are forwarded unchanged to vfprintf; the printf format attribute in
    // the header lets the compiler check them against the format string.
    va_start(args, format);
    std::vfprintf(file_.get(), format, args);
    va_end(args);
}

void OutFile::write(const void* data, std::size_t bytes) {
    std::fwrite(data, 1, bytes, file_.get());
}

void OutFile::append(OutFile& from) {
    // Rewinding first copies the whole content no matter where `from` was last written, then 64
    // KiB chunks are moved until fread returns 0.
    std::rewind(from.get());
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, from.get())) > 0) write(buf, n);
}

void writeUcnLayer(OutFile& out, int ntrans, int kstp, int kper, double time, int ncol, int nrow,
                   int layer, const double* values) {
    // Header integers are written as 32-bit values and the time as a 4-byte float, matching the
    // 4-byte items of the layout described in the header.
    const std::int32_t head[3] = {ntrans, kstp, kper};
    out.write(head, sizeof head);
    const float t = static_cast<float>(time);
    out.write(&t, sizeof t);
    // The label is exactly 16 characters, padded with blanks, so the fixed-size text item needs no
    // terminator.
    out.write("CONCENTRATION   ", 16);
    const std::int32_t dims[3] = {ncol, nrow, layer};
    out.write(dims, sizeof dims);
    // values must point to NCOL·NROW doubles of one layer, column fastest; each is narrowed to
    // float before the single block write.
    std::vector<float> v(static_cast<std::size_t>(ncol) * static_cast<std::size_t>(nrow));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(values[i]);
    out.write(v.data(), v.size() * sizeof(float));
}

void writeGridConfiguration(const std::filesystem::path& path, const BtnInput& btn) {
    const Grid& g = btn.grid;
    OutFile out(path);
    out.print(" %d %d %d\n", g.nlay, g.nrow, g.ncol);
    // Each of the four arrays starts on a new line, six values per line. With 8 values, a newline
    // follows the 6th, then the last 2, and the check below closes that partial line.
    for (const auto* values : {&g.delr, &g.delc, &g.htop, &g.dz}) {
        for (std::size_t k = 0; k < values->size(); ++k)
            out.print(" %.7g%s", (*values)[k], (k + 1) % 6 == 0 ? "\n" : "");
        if (values->size() % 6 != 0) out.print("\n");
    }
    // The same CINACT is printed twice: once as the inactive value and once as the dry-cell value.
    out.print(" %.7g %.7g\n", btn.cinact, btn.cinact);
}

void writeStatusFile(const std::filesystem::path& path, int status,
                     const std::vector<double>& discrepancies) {
    OutFile f(path);
    f.print("%d\n", status);
    // With no species discrepancies the file holds only the status line.
    if (discrepancies.empty()) return;
    f.print("Number of transported species: %d\n", static_cast<int>(discrepancies.size()));
    for (std::size_t s = 0; s < discrepancies.size(); ++s)
        f.print("Species %d mass balance discrepancy: %.10g\n", static_cast<int>(s + 1),
                discrepancies[s]);
}

std::vector<std::vector<CellIndex>> readWellMassCells(const std::filesystem::path& path,
                                                      const std::string& displayName, int nper) {
    TextFile f = TextFile::open(path, displayName);
    std::vector<std::vector<CellIndex>> periods;
    // Free-format integers: for each period C, then C triples.
    std::vector<std::pair<std::string, int>> words;
    // Every word of every line is collected first, together with its line number, so counts and
    // triples may run across lines and errors can still name the line of the offending word.
    while (!f.atEnd()) {
        std::istringstream line(f.next("cell list"));
        std::string w;
        while (line >> w) words.emplace_back(w, f.line());
    }
    std::size_t k = 0;
    auto next = [&](const std::string& what) {
        if (k >= words.size())
            throw InputError({displayName, f.line(), what}, "an integer", "end of file");
        const auto& [w, line] = words[k++];
        return parseFortranInt(w, {displayName, line, what}, what);
    };
    // Reading stops after nper periods or when the words run out; any words left after nper
    // periods are ignored.
    while (k < words.size() && static_cast<int>(periods.size()) < nper) {
        const std::string period = " of stress period " + std::to_string(periods.size() + 1);
        int count = next("cell count" + period);
        // A count needs three words per cell among those still unread. With a count of 2 and only
        // 5 words left, the count itself is reported as wrong, at the line where it stood.
        if (count < 0 || static_cast<std::size_t>(count) * 3 > words.size() - k)
            throw InputError({displayName, words[k - 1].second, "cell count" + period},
                             "a count of the cells that follow", std::to_string(count));
        std::vector<CellIndex> cells;
        for (int c = 0; c < count; ++c) {
            const std::string what = "cell " + std::to_string(c + 1) + period;
            int l = next(what), r = next(what), col = next(what);
            cells.push_back({l, r, col});
        }
        periods.push_back(std::move(cells));
    }
    return periods;
}

}  // namespace valto::transport
