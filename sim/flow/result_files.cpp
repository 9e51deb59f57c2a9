/*
 * Opens and writes the result files the engine reads back, and saves heads and drawdowns layer by
 * layer. openResultFiles opens each declared DATA unit; when a head file is open it also reads
 * cell locations from modflobs.$$$. writeHeads then writes only those cells, or every cell when
 * that file is absent, with shownHead giving each cell's value. The binary and formatted layer
 * writers serve head and drawdown saving, and the writers do nothing when handed a null file.
 */
#include "result_files.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/fortran_format.h"
#include "common/list_directed.h"
#include "fortran_output.h"

namespace valto::flow {

ResultFiles openResultFiles(const sim::NameFile& names, const std::filesystem::path& folder,
                            const Grid& grid) {
    ResultFiles files;
    // Each unit fills one member; a unit with no DATA line leaves its file closed.
    const std::pair<int, OutputFile*> units[] = {{100, &files.conv}, {101, &files.head},
                                                 {91, &files.river}, {92, &files.drain},
                                                 {94, &files.ghb},   {93, &files.stream}};
    for (auto [unit, file] : units) {
        const sim::NameFileEntry* e = names.byUnit(unit);
        // An entry on one of these units with any other type is ignored and not opened.
        if (!e || !sim::typeMatches(e->type, "DATA")) continue;
        *file = openOutput(sim::outputFilePath(folder, e->fileName));
        if (!*file)
            throw InputError(names.at(*e, "DATA file"), "a file that can be written",
                             sim::quoteInput(e->fileName));
    }
    if (files.head) {
        // Head locations are read only when a head file is open.
        auto path = sim::findInputFile(folder, "modflobs.$$$");
        if (path) {
            auto in = LineReader::open(*path, "modflobs.$$$");
            if (!in)
                throw InputError({"modflobs.$$$", 0, ""}, "a readable file",
                                 "a file that cannot be read");
            // This is set as soon as the file opens, so an empty locations file gives a head file
            // with no lines.
            files.headLocationsGiven = true;
            std::string line;
            while (in->next(line)) {
                // Lines holding only blanks, tabs and commas are skipped; any other line is pushed
                // back so ListRead reads the layer, row and column from it.
                if (line.find_first_not_of(" \t,") == std::string::npos) continue;
                in->unread();
                sim::ListRead read(*in, "head location");
                int k = read.integer("layer"), i = read.integer("row"), j = read.integer("column");
                files.headLocations.push_back(
                    checkedCell(grid, k, i, j, in->at("head location (layer row column)")));
            }
        }
    }
    return files;
}

double shownHead(const FlowState& state, std::size_t n, double hdry, double hnoflo) {
    // Any nonzero ibound shows the computed head; otherwise the dry flag picks HDRY over HNOFLO.
    if (state.ibound[n] != 0) return state.hnew[n];
    return state.dry[n] ? hdry : hnoflo;
}

void writeConvergence(ResultFiles& files, bool converged, double discrepancy) {
    // Values under half a unit in the sixth decimal print as 0.000000; without this, a small
    // negative value would print with a minus sign.
    if (std::fabs(discrepancy) < 5e-7) discrepancy = 0.0;  // no "-0.000000"
    writef(files.conv.get(), "%d %f\n", converged ? 1 : 0, discrepancy);
}

namespace {

// One line "%d %d %d %.10g\n" of the head file. std::to_chars gives the text printf gives
// for these conversions, several times faster, which counts on a file with a line per cell.
void writeHeadLine(std::FILE* f, int row, int column, int layer, double head) {
    char line[96];
    char* end = line + sizeof line;
    char* p = line;
    // 96 bytes holds three int fields with their spaces plus a double written with 10 significant
    // digits and the newline.
    for (int v : {row, column, layer}) {
        p = std::to_chars(p, end, v).ptr;
        *p++ = ' ';
    }
    p = std::to_chars(p, end, head, std::chars_format::general, 10).ptr;
    *p++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
}

}  // namespace

void writeHeads(ResultFiles& files, const Grid& g, const FlowState& state, double hdry,
                double hnoflo) {
    std::FILE* f = files.head.get();
    if (!f) return;
    if (files.headLocationsGiven) {
        for (const auto& c : files.headLocations)
            writeHeadLine(f, c.row, c.column, c.layer, shownHead(state, c.n, hdry, hnoflo));
        return;
    }
    // Otherwise every cell is written, layer by layer and row by row, with the column changing
    // fastest.
    for (int k = 0; k < g.nlay; ++k) {
        for (int i = 0; i < g.nrow; ++i) {
            for (int j = 0; j < g.ncol; ++j)
                writeHeadLine(f, i + 1, j + 1, k + 1,
                              shownHead(state, g.index(k, i, j), hdry, hnoflo));
        }
    }
}

void writeListFlows(std::FILE* f, const std::vector<CellTerm>& terms,
                    const std::vector<double>& h) {
    // Entries are numbered from 1 in list order.
    for (std::size_t e = 0; e < terms.size(); ++e) {
        const CellTerm& t = terms[e];
        writef(f, "%zu %d %d %d %.10g\n", e + 1, t.row, t.column, t.layer, t.flow(h));
    }
}

void writeStreamFlows(std::FILE* f, const Stream& str, const std::vector<CellTerm>& terms,
                      const std::vector<double>& h) {
    // The loop stops at the shorter of reaches and terms, so a reach without a term writes no
    // line.
    for (std::size_t r = 0; r < str.reaches.size() && r < terms.size(); ++r) {
        const StreamReach& s = str.reaches[r];
        writef(f, "%d %d %d %d %d %.10g %.10g %.10g %.10g %.10g\n", s.cell.layer, s.cell.row,
               s.cell.column, s.segment, s.reach, str.inflow[r], str.stage[r], str.outflow[r],
               s.cond, terms[r].flow(h));
    }
}

namespace {

// This is a Fortran unformatted sequential record: the length, the data, then the length again.
void record(std::FILE* f, const void* data, std::int32_t bytes) {
    std::fwrite(&bytes, 4, 1, f);
    std::fwrite(data, 1, bytes, f);
    std::fwrite(&bytes, 4, 1, f);
}

std::string label16(const char* text) {
    std::string s(text);
    // The text is right-aligned in 16 characters and cut to 16, so HEAD becomes twelve blanks
    // followed by HEAD.
    s = std::string(s.size() < 16 ? 16 - s.size() : 0, ' ') + s;
    return s.substr(0, 16);
}

}  // namespace

void writeBinaryLayer(std::FILE* f, const StepClock& clock, const char* text, const Grid& g,
                      int layer, const std::vector<double>& values) {
    if (!f) return;
    unsigned char header[44];
    std::int32_t ints[2] = {clock.kstp, clock.kper};
    float times[2] = {static_cast<float>(clock.pertim), static_cast<float>(clock.totim)};
    std::int32_t dims[3] = {g.ncol, g.nrow, layer + 1};
    // Header bytes 0-7 hold KSTP and KPER, 8-15 PERTIM and TOTIM as floats, 16-31 the label, and
    // 32-43 NCOL, NROW and the 1-based layer.
    std::memcpy(header, ints, 8);
    std::memcpy(header + 8, times, 8);
    std::memcpy(header + 16, label16(text).data(), 16);
    std::memcpy(header + 32, dims, 12);
    record(f, header, 44);
    std::vector<float> v(g.layerCells());
    // Copies layerCells() consecutive values starting at the layer's first cell, narrowed to
    // float.
    for (std::size_t c = 0; c < v.size(); ++c)
        v[c] = static_cast<float>(values[g.index(layer, 0, 0) + c]);
    record(f, v.data(), static_cast<std::int32_t>(v.size() * 4));
}

void writeFormattedLayer(std::FILE* f, const StepClock& clock, const char* text, const Grid& g,
                         int layer, const std::vector<double>& values, const std::string& format,
                         bool label) {
    if (!f) return;
    // The OC reader has checked the format.
    OutputFormat out = OutputFormat::parse(format);
    if (label) {
        // The label line holds KSTP, KPER, PERTIM, TOTIM, the 16-character text, NCOL, NROW and
        // the 1-based layer.
        writef(f, " %5d %5d %14.7E %14.7E %s %5d %5d %5d\n", clock.kstp, clock.kper, clock.pertim,
               clock.totim, label16(text).c_str(), g.ncol, g.nrow, layer + 1);
    }
    // One WRITE per row, as MODFLOW saves a layer.
    for (int i = 0; i < g.nrow; ++i) {
        // The pointer is row i's first cell in the layer, and the ncol values from there make up
        // the row.
        std::string rows = out.write(values.data() + g.index(layer, i, 0), g.ncol);
        std::fwrite(rows.data(), 1, rows.size(), f);
    }
}

}  // namespace valto::flow
