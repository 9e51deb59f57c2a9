/*
 * Reads one two-dimensional MT3DMS array. A fixed-column control record selects how the values
 * follow, and readValues fills a row-major nrow by ncol vector of doubles, then scales it and, for
 * integer arrays, checks it. The real and integer entry points share that routine, and
 * readLayerArrays stacks one real array per layer into a single vector in cell order.
 */
#include "transport/array_reader.h"

#include <cmath>

#include "common/list_directed.h"

namespace valto::transport {

namespace {

// Integer arrays read ICONST where real arrays read CNSTNT, but both are held as a double so that
// one scaling path serves both.
std::vector<double> readValues(TextFile& file, int nrow, int ncol, const std::string& name,
                               bool integer) {
    const std::string control = "control record of " + name;
    const std::string& rec = file.next(control);
    InputLocation at = file.at(control);
    const int iread = intField(rec, 1, 10, at, "IREAD");
    const double cnstnt =
        integer ? intField(rec, 11, 10, at, "ICONST") : realField(rec, 11, 10, at, "CNSTNT");
    const std::string fmtin = fixedField(rec, 21, 20);
    const std::size_t n = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
    std::vector<double> a(n, 0.0);
    // A constant array returns before the scaling below, so CNSTNT is the value itself rather than
    // a multiplier.
    if (iread == 0) {
        a.assign(n, cnstnt);
        return a;
    }
    const std::string data = "values of " + name;
    // Each row is one formatted read of ncol values, copied in at offset i*ncol; with ncol 4, row
    // 2 (i = 1) fills entries 4 to 7.
    auto rowByRow = [&](std::vector<double>& out) {
        for (int i = 0; i < nrow; ++i) {
            auto row = readFormatted(file, fmtin, static_cast<std::size_t>(ncol), data);
            std::copy(row.begin(), row.end(), out.begin() + static_cast<std::ptrdiff_t>(i) * ncol);
        }
    };
    switch (iread) {
        case 100:
            rowByRow(a);
            break;
        case 101: {
            // Blocks are 1-based inclusive row and column ranges. A later block overwrites cells
            // set by an earlier one, and cells in no block stay 0.
            int nblock = readListInts(file, {0}, "NBLOCK of " + name, "NBLOCK")[0];
            if (nblock < 0 || static_cast<std::size_t>(nblock) > n)
                throw InputError(file.at("NBLOCK of " + name),
                                 "a block count from 0 to " + std::to_string(n),
                                 std::to_string(nblock));
            for (int b = 0; b < nblock; ++b) {
                const std::string r = "block " + std::to_string(b + 1) + " of " + name;
                valto::sim::ListRead read(file.reader(), r);
                int lim[4];
                for (int& l : lim) l = read.integer("I1 I2 J1 J2");
                const double v = read.real("the block value");
                InputLocation bat = file.at(r);
                if (lim[0] < 1 || lim[1] < lim[0] || lim[1] > nrow || lim[2] < 1 ||
                    lim[3] < lim[2] || lim[3] > ncol)
                    throw InputError(
                        bat,
                        "rows 1-" + std::to_string(nrow) + " and columns 1-" + std::to_string(ncol),
                        std::to_string(lim[0]) + " " + std::to_string(lim[1]) + " " +
                            std::to_string(lim[2]) + " " + std::to_string(lim[3]));
                for (int i = lim[0]; i <= lim[1]; ++i)
                    for (int j = lim[2]; j <= lim[3]; ++j)
                        a[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ncol) +
                          static_cast<std::size_t>(j - 1)] = v;
            }
            break;
        }
        case 102: {
            // The zone indicators are read as a full formatted array and truncated to int.
            // Indicator 0 yields 0 and indicator z takes the z-th zone value, so with ZV 5 and 7,
            // indicator 2 gives 7.
            int nzones = readListInts(file, {0}, "NZONES of " + name, "NZONES")[0];
            if (nzones < 1 || nzones > 200)
                throw InputError(file.at("NZONES of " + name), "a zone count from 1 to 200",
                                 std::to_string(nzones));
            auto zv =
                readListReals(file, std::vector<double>(static_cast<std::size_t>(nzones), 0.0),
                              "zone values of " + name, "ZV");
            std::vector<double> zone(n, 0.0);
            rowByRow(zone);
            for (std::size_t c = 0; c < n; ++c) {
                int z = static_cast<int>(zone[c]);
                if (z < 0 || z > nzones)
                    throw InputError(file.at(data),
                                     "zone indicators from 0 to " + std::to_string(nzones),
                                     std::to_string(z));
                a[c] = z == 0 ? 0.0 : zv[static_cast<std::size_t>(z - 1)];
            }
            break;
        }
        case 103: {
            valto::sim::ListRead(file.reader(), data).reals(a, "an array value");
            break;
        }
        default:
            throw InputError(at, "IREAD 0, 100, 101, 102 or 103 (data in this file)",
                             std::to_string(iread));
    }
    // A CNSTNT of zero leaves the read values unscaled instead of zeroing them.
    if (cnstnt != 0.0)
        for (double& v : a) v *= cnstnt;
    // The integer check runs after scaling, so a multiplier such as 0.5 applied to odd values is
    // reported here.
    if (integer)
        for (double v : a)
            if (v != std::floor(v))
                throw InputError(file.at(data), "integer values", formatNumber(v));
    return a;
}

}  // namespace

std::vector<double> readRealArray(TextFile& file, int nrow, int ncol, const std::string& name) {
    return readValues(file, nrow, ncol, name, false);
}

std::vector<int> readIntArray(TextFile& file, int nrow, int ncol, const std::string& name) {
    auto v = readValues(file, nrow, ncol, name, true);
    std::vector<int> out(v.size());
    for (std::size_t c = 0; c < v.size(); ++c)
        out[c] = static_cast<int>(std::max(-1e9, std::min(1e9, v[c])));
    return out;
}

std::vector<double> readLayerArrays(TextFile& file, const Grid& g, const std::string& name) {
    std::vector<double> out;
    // Layer k occupies the entries from k*nrow*ncol onward, which matches the layer, row, column
    // order of cells.
    out.reserve(static_cast<std::size_t>(g.cells()));
    for (int k = 0; k < g.nlay; ++k) {
        auto layer = readRealArray(file, g.nrow, g.ncol, name + " layer " + std::to_string(k + 1));
        out.insert(out.end(), layer.begin(), layer.end());
    }
    return out;
}

}  // namespace valto::transport
