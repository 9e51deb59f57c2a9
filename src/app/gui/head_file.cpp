/*
 * Parses the flow simulator's binary head file into per-layer arrays and gathers, from the
 * management problem, the grid sizes, pumping block cells, head control locations with their
 * bounds, and candidate binary files. readSavedHeads walks the file as pairs of records, a 44-byte
 * header and its values, and nextRecord checks each record's length markers. Only pairs labelled
 * HEAD are kept, one per stress period and layer. violatesBounds then judges a head against the
 * per-period bounds that readHeadMapProblem collected.
 */
#include "app/gui/head_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "app/gui/problem_copy.h"
#include "core/text_file.h"
#include "models/model_layout.h"

namespace valto {

namespace {

// One Fortran unformatted record: a 4-byte length, the bytes, the same length again.
bool nextRecord(const std::string& image, size_t& pos, std::string_view& record) {
    // Too few bytes left for an opening marker returns false; pos is changed only on success.
    if (pos + 4 > image.size()) return false;
    int32_t length = 0;
    std::memcpy(&length, image.data() + pos, 4);
    // A negative length, or a body plus closing marker that runs past the end, is rejected before
    // the closing marker is read, so no read leaves the image.
    if (length < 0 || pos + 8 + size_t(length) > image.size()) return false;
    int32_t closing = 0;
    std::memcpy(&closing, image.data() + pos + 4 + length, 4);
    // The closing marker must repeat the opening one, or the bytes are not laid out as marked
    // records.
    if (closing != length) return false;
    record = std::string_view(image.data() + pos + 4, size_t(length));
    // A record of n bytes takes n + 8 in the file: the 44-byte header takes 52 bytes, and a 10 by
    // 5 array of floats takes 208.
    pos += 8 + size_t(length);
    return true;
}

std::string trimmed(std::string_view text) {
    // Only spaces are trimmed; a field of nothing but spaces gives an empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

const HeadLayer* SavedHeads::find(int period, int layer) const {
    // A linear scan that returns the first layer with that period and layer, or nullptr when none
    // matches.
    for (const HeadLayer& l : layers)
        if (l.period == period && l.layer == layer) return &l;
    return nullptr;
}

std::vector<int> SavedHeads::periods() const {
    // The set sorts the periods and drops duplicates, so they come back ascending, each once.
    std::set<int> seen;
    for (const HeadLayer& l : layers) seen.insert(l.period);
    return {seen.begin(), seen.end()};
}

int SavedHeads::layerCount() const {
    int n = 0;
    // This is the highest layer number seen, not the count of distinct layers: layers 1 and 3 give
    // 3, and no layers give 0.
    for (const HeadLayer& l : layers) n = std::max(n, l.layer);
    return n;
}

SavedHeads readSavedHeads(const std::string& path, std::string& error) {
    SavedHeads saved;
    std::string image;
    if (!readWholeFile(path, image)) {
        error = "Cannot open " + path + ".";
        return saved;
    }
    size_t pos = 0;
    int recordNumber = 0;
    // Each pass consumes one header record and its values record. The loop ends only when pos
    // lands exactly on the end, because a trailing fragment fails nextRecord.
    while (pos < image.size()) {
        ++recordNumber;
        std::string_view header, values;
        // Any malformed record aborts the whole read and returns nothing, even when earlier pairs
        // were good.
        if (!nextRecord(image, pos, header) || header.size() != 44) {
            error = path + ": record " + std::to_string(recordNumber) +
                    " is not the 44-byte header of a saved array (a MODFLOW binary head file "
                    "with record markers was expected).";
            return {};
        }
        // The header is read as two ints at bytes 0-7 (the second taken as stress period, the
        // first as time step), two floats at 8-15 (the second kept as total time), a 16-byte label
        // at 16-31, and three ints at 32-43 taken as columns, rows and layer.
        int32_t ints[2], dims[3];
        float times[2];
        std::memcpy(ints, header.data(), 8);
        std::memcpy(times, header.data() + 8, 8);
        std::memcpy(dims, header.data() + 32, 12);
        const std::string text = trimmed(header.substr(16, 16));
        const int ncol = dims[0], nrow = dims[1], layer = dims[2];
        // The values record must hold exactly ncol x nrow 4-byte floats; for example, 40 columns
        // by 25 rows need 4000 bytes.
        if (ncol <= 0 || nrow <= 0 || layer <= 0 || !nextRecord(image, pos, values) ||
            values.size() != size_t(ncol) * size_t(nrow) * 4) {
            error = path + ": the array after header record " + std::to_string(recordNumber) +
                    " does not hold NCOL x NROW single-precision values.";
            return {};
        }
        // Counted again so that error texts name records by their place in the file: the second
        // header is record 3.
        ++recordNumber;
        // Records of other arrays are still checked for shape above before being skipped, so a
        // broken drawdown record also stops the read.
        if (text != "HEAD") continue;
        HeadLayer l{ints[1], ints[0], layer, nrow, ncol, times[1], {}};
        l.heads.resize(size_t(ncol) * size_t(nrow));
        // The bytes are copied straight into floats, so the file's byte order must match this
        // machine's.
        std::memcpy(l.heads.data(), values.data(), values.size());
        auto same = std::find_if(saved.layers.begin(), saved.layers.end(), [&](const HeadLayer& o) {
            return o.period == l.period && o.layer == l.layer;
        });
        // One layer is kept per period and layer. A later time step replaces the kept one, and on
        // equal steps the later record wins; steps 1, 2 and 3 of period 1 leave step 3.
        if (same == saved.layers.end())
            saved.layers.push_back(std::move(l));
        else if (l.step >= same->step)
            *same = std::move(l);
    }
    // The returned layers are empty in this case as well, alongside the error text.
    if (saved.layers.empty()) error = path + " holds no saved heads.";
    return saved;
}

HeadMapProblem readHeadMapProblem(const RunServices& base, const std::string& scratchFolder) {
    // The problem files are read into a working copy in the scratch folder; the copy owns the
    // session used below.
    const std::unique_ptr<ProblemCopy> copy = readProblemCopy(base, scratchFolder, false);
    Session& s = copy->session;
    const bool haveRhs = copy->haveRhs;
    const ModelLayout layout = modelLayout(s);
    HeadMapProblem p;
    p.nlay = layout.grid.nlay;
    p.nrow = layout.grid.nrow;
    p.ncol = layout.grid.ncol;
    p.nper = layout.grid.nper;
    p.stirLayout = stirLayout(s.problem);
    for (const PumpingBlock& block : layout.blocks.pumping) {
        std::vector<MapCell> cells;
        for (const WellCell& w : block.cells)
            cells.push_back({w.cell.layer, w.cell.row, w.cell.column});
        p.pumpingBlocks.push_back(std::move(cells));
    }
    const RhsModel& rhs = s.problem.rhs;
    // Location i of the layout's head list is row i + 1 of the HDFLAG, HDLO and HDUP tables, which
    // are indexed from 1 by location and stress period.
    for (size_t i = 0; i < layout.locations.heads.size(); ++i) {
        const Cell& c = layout.locations.heads[i];
        HeadLocation loc{{c.layer, c.row, c.column}, {}, {}, {}};
        for (int period = 1; period <= p.nper; ++period) {
            const long n = long(i) + 1;
            // A bound is used only when RHS.DAT was read and the tables reach this location and
            // period. Otherwise the period is unbounded with 0 for both bounds, so each location
            // gets exactly nper entries.
            const bool known = haveRhs && rhs.HDFLAG.allocated() && n <= rhs.HDFLAG.rowHi() &&
                               period <= rhs.HDFLAG.colHi();
            // Only a flag of exactly 1 marks a bounded head.
            loc.bounded.push_back(known && rhs.HDFLAG(n, period) == 1);
            loc.lower.push_back(known ? rhs.HDLO(n, period) : 0);
            loc.upper.push_back(known ? rhs.HDUP(n, period) : 0);
        }
        p.headLocations.push_back(std::move(loc));
    }
    for (const ModflowFileEntry& f : layout.files.modflow) {
        std::string type = f.type;
        // File types are compared in upper case, so data(binary) matches as well.
        std::transform(type.begin(), type.end(), type.begin(), ::toupper);
        if (type == "DATA(BINARY)") p.binaryFiles.push_back(f.name);
    }
    return p;
}

bool violatesBounds(const HeadLocation& location, int period, double head) {
    const size_t k = size_t(period - 1);
    // The period check comes first in the condition, so k is never used when period is below 1.
    if (period < 1 || k >= location.bounded.size() || !location.bounded[k]) return false;
    // Both comparisons are strict: with bounds 10 and 20, a head of 20 is within bounds and 20.5
    // violates them.
    return head < location.lower[k] || head > location.upper[k];
}

}  // namespace valto
