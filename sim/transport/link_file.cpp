/*
 * Reads the binary link file that carries flow results to transport. The constructor opens the
 * file, records its size, and reads and checks the header, leaving the stream at the first step
 * block. peekStep looks at the next block's period and step without moving. readStep consumes one
 * whole block: a STEP heading with DELT, PERTIM and TOTIM, then the cell arrays, then one boundary
 * list per header term. Every short read or unexpected value ends in fail, which throws InputError
 * naming the record and its byte offset.
 */
#include "transport/link_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "transport/input_error.h"
#include "transport/text_input.h"

namespace valto::transport {

// Raw bytes are copied straight into int32 and double objects, so the reader only works on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "the link file is little-endian");

namespace link = sim::link;

namespace {

// Member pointers in the order of link::kCellArrays. readStep stores the record labelled
// kCellArrays[a] into the a-th member here, so the two lists must stay in step.
constexpr std::array<std::vector<double> LinkStep::*, link::kCellArrays.size()> kStepArrays = {
    &LinkStep::thksat, &LinkStep::qxx, &LinkStep::qyy, &LinkStep::qzz, &LinkStep::sto};

}  // namespace

std::vector<double>& LinkStep::cellArray(link::CellArray a) {
    return this->*kStepArrays[static_cast<std::size_t>(a)];
}

const std::vector<double>& LinkStep::cellArray(link::CellArray a) const {
    return this->*kStepArrays[static_cast<std::size_t>(a)];
}

bool LinkHeader::has(const std::string& term) const {
    return std::find(terms.begin(), terms.end(), term) != terms.end();
}

void LinkFileReader::fail(const std::string& record, const std::string& expected,
                          const std::string& found) {
    in_.clear();
    std::streamoff at = in_.tellg();
    throw InputError({name_, 0, record + " (byte " + std::to_string(at) + ")"}, expected, found);
}

std::int32_t LinkFileReader::readInt(const std::string& record) {
    std::int32_t v = 0;
    if (!in_.read(reinterpret_cast<char*>(&v), sizeof v)) fail(record, "an integer", "end of file");
    return v;
}

double LinkFileReader::readReal(const std::string& record) {
    double v = 0;
    if (!in_.read(reinterpret_cast<char*>(&v), sizeof v)) fail(record, "a real", "end of file");
    return v;
}

std::string LinkFileReader::readLabel(const std::string& record) {
    char buf[link::kLabelBytes];
    if (!in_.read(buf, sizeof buf)) fail(record, "a 16-character label", "end of file");
    return std::string(buf, sizeof buf);
}

LinkFileReader::LinkFileReader(const std::filesystem::path& path, std::string displayName)
    : in_(path, std::ios::binary), name_(std::move(displayName)) {
    if (!in_) throw InputError({name_, 0, "opening the link file"}, "a readable file", "none");
    // The file size is kept so that later counts can be checked against the bytes left before
    // anything is allocated.
    in_.seekg(0, std::ios::end);
    size_ = in_.tellg();
    in_.seekg(0);
    const std::string rec = "link file header";
    const std::string formatName = link::paddedLabel(link::kFormatName);
    std::string label = readLabel(rec);
    if (label != formatName)
        fail(rec, "the format name \"" + formatName + "\"", "\"" + trimmed(label) + "\"");
    int version = readInt(rec);
    if (version != link::kVersion)
        fail(rec, "version " + std::to_string(link::kVersion), std::to_string(version));
    header_.nlay = readInt(rec);
    header_.nrow = readInt(rec);
    header_.ncol = readInt(rec);
    // The product is formed in double so that three large int sizes cannot overflow. For example,
    // 300 x 300 x 300 = 2.7e7 cells is refused.
    if (header_.nlay < 1 || header_.nrow < 1 || header_.ncol < 1 ||
        static_cast<double>(header_.nlay) * header_.nrow * header_.ncol > 2e7)
        fail(rec, "a positive grid size",
             std::to_string(header_.nlay) + " x " + std::to_string(header_.nrow) + " x " +
                 std::to_string(header_.ncol));
    header_.nper = readInt(rec);
    if (header_.nper < 1) fail(rec, "NPER of at least 1", std::to_string(header_.nper));
    int iss = readInt(rec);
    if (iss != 0 && iss != 1) fail(rec, "ISS 0 or 1", std::to_string(iss));
    header_.steady = iss == 1;
    int nterms = readInt(rec);
    if (nterms < 0 || nterms > static_cast<int>(link::kTermLabels.size()))
        fail(rec, "NTERMS from 0 to " + std::to_string(link::kTermLabels.size()),
             std::to_string(nterms));
    // Term labels are stored trimmed and in file order, and each step then carries one list per
    // term in this same order.
    for (int t = 0; t < nterms; ++t) {
        std::string term = trimmed(readLabel(rec));
        if (!link::isTermLabel(term))
            fail(rec, "a term label (CNH, WEL, DRN, RCH, EVT, RIV, GHB or STR)",
                 "\"" + term + "\"");
        header_.terms.push_back(term);
    }
}

std::optional<std::pair<int, int>> LinkFileReader::peekStep() {
    // Reads the label and the period and step of the next heading, then clears the stream and
    // seeks back so that readStep reads the same heading again. The label itself is not checked
    // here.
    std::streamoff here = in_.tellg();
    if (here >= size_) return std::nullopt;
    char buf[link::kLabelBytes];
    std::int32_t kk[2];
    in_.read(buf, sizeof buf);
    in_.read(reinterpret_cast<char*>(kk), sizeof kk);
    bool ok = static_cast<bool>(in_);
    in_.clear();
    in_.seekg(here);
    if (!ok) fail("STEP record heading", "a complete record heading", "end of file");
    return std::make_pair(kk[0], kk[1]);
}

// A heading is a label, period, step and count. A negative count accepts any COUNT and returns it;
// otherwise COUNT must match, which is 0 for the STEP record and the cell count for arrays.
int LinkFileReader::readHeading(const std::string& label, int kper, int kstp, std::int64_t count) {
    const std::string rec =
        label + " record of period " + std::to_string(kper) + " step " + std::to_string(kstp);
    std::string found = readLabel(rec);
    if (found != link::paddedLabel(label))
        fail(rec, "the label " + label, "\"" + trimmed(found) + "\"");
    int p = readInt(rec), s = readInt(rec);
    if (p != kper || s != kstp)
        fail(rec, "period " + std::to_string(kper) + " step " + std::to_string(kstp),
             "period " + std::to_string(p) + " step " + std::to_string(s));
    int c = readInt(rec);
    if (count >= 0 && c != count) fail(rec, "COUNT " + std::to_string(count), std::to_string(c));
    return c;
}

std::vector<double> LinkFileReader::readCellArray(const std::string& label, int kper, int kstp) {
    std::int64_t n = static_cast<std::int64_t>(header_.nlay) * header_.nrow * header_.ncol;
    readHeading(label, kper, kstp, n);
    // Checks that the remaining bytes can hold n reals before allocating the vector, so a
    // truncated file fails with a message rather than a large allocation.
    if (n * static_cast<std::int64_t>(link::kRealBytes) >
        size_ - static_cast<std::int64_t>(in_.tellg()))
        fail(label + " record of period " + std::to_string(kper) + " step " + std::to_string(kstp),
             std::to_string(n) + " reals", "end of file");
    std::vector<double> v(static_cast<std::size_t>(n));
    if (!in_.read(reinterpret_cast<char*>(v.data()),
                  static_cast<std::streamsize>(n * link::kRealBytes)))
        fail(label + " record of period " + std::to_string(kper) + " step " + std::to_string(kstp),
             std::to_string(n) + " reals", "end of file");
    return v;
}

LinkStep LinkFileReader::readStep() {
    LinkStep step;
    auto heading = peekStep();
    if (!heading) fail("STEP record", "another flow time step", "end of file");
    step.kper = heading->first;
    step.kstp = heading->second;
    readHeading(std::string(link::kStepRecord), step.kper, step.kstp, 0);
    const std::string rec =
        "STEP record of period " + std::to_string(step.kper) + " step " + std::to_string(step.kstp);
    step.delt = readReal(rec);
    step.pertim = readReal(rec);
    step.totim = readReal(rec);
    // The negated test also rejects NaN.
    if (!(step.delt > 0)) fail(rec, "a positive step length DELT", formatNumber(step.delt));
    // Cell arrays come in the order of link::kCellArrays, followed by one boundary list per header
    // term.
    for (std::size_t a = 0; a < link::kCellArrays.size(); ++a)
        step.cellArray(static_cast<link::CellArray>(a)) =
            readCellArray(std::string(link::kCellArrays[a]), step.kper, step.kstp);
    for (const std::string& term : header_.terms) {
        const std::string lrec = term + " record of period " + std::to_string(step.kper) +
                                 " step " + std::to_string(step.kstp);
        int count = readHeading(term, step.kper, step.kstp, -1);
        std::int64_t remaining = size_ - static_cast<std::int64_t>(in_.tellg());
        // COUNT must be non-negative, and its entries must fit in the bytes left in the file.
        if (count < 0 ||
            static_cast<std::int64_t>(count) * static_cast<std::int64_t>(link::kEntryBytes) >
                remaining)
            fail(lrec, "a COUNT the file holds", std::to_string(count));
        std::vector<BoundaryEntry> list(static_cast<std::size_t>(count));
        for (auto& e : list) {
            e.layer = readInt(lrec);
            e.row = readInt(lrec);
            e.column = readInt(lrec);
            e.flow = readReal(lrec);
            // Entries keep their 1-based indices, and each must lie inside the grid given in the
            // header.
            if (e.layer < 1 || e.layer > header_.nlay || e.row < 1 || e.row > header_.nrow ||
                e.column < 1 || e.column > header_.ncol)
                fail(lrec, "a cell inside the grid",
                     std::to_string(e.layer) + " " + std::to_string(e.row) + " " +
                         std::to_string(e.column));
        }
        step.lists.push_back(std::move(list));
    }
    return step;
}

}  // namespace valto::transport
