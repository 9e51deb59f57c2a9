#include "transport/link_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "transport/input_error.h"
#include "transport/text_input.h"

namespace valto::transport {

static_assert(std::endian::native == std::endian::little, "the link file is little-endian");

namespace {

constexpr const char* kFormatName = "VALTO FLOW LINK ";
const std::array<std::string, 8> kKnownTerms = {"CNH", "WEL", "DRN", "RCH",
                                                "EVT", "RIV", "GHB", "STR"};

std::string padLabel(const std::string& s) {
    std::string out = s.substr(0, 16);
    out.resize(16, ' ');
    return out;
}

}  // namespace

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
    char buf[16];
    if (!in_.read(buf, 16)) fail(record, "a 16-character label", "end of file");
    return std::string(buf, 16);
}

LinkFileReader::LinkFileReader(const std::filesystem::path& path, std::string displayName)
    : in_(path, std::ios::binary), name_(std::move(displayName)) {
    if (!in_) throw InputError({name_, 0, "opening the link file"}, "a readable file", "none");
    in_.seekg(0, std::ios::end);
    size_ = in_.tellg();
    in_.seekg(0);
    const std::string rec = "link file header";
    std::string label = readLabel(rec);
    if (label != kFormatName)
        fail(rec, std::string("the format name \"") + kFormatName + "\"",
             "\"" + trimmed(label) + "\"");
    int version = readInt(rec);
    if (version != 1) fail(rec, "version 1", std::to_string(version));
    header_.nlay = readInt(rec);
    header_.nrow = readInt(rec);
    header_.ncol = readInt(rec);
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
    if (nterms < 0 || nterms > static_cast<int>(kKnownTerms.size()))
        fail(rec, "NTERMS from 0 to 8", std::to_string(nterms));
    for (int t = 0; t < nterms; ++t) {
        std::string term = trimmed(readLabel(rec));
        if (std::find(kKnownTerms.begin(), kKnownTerms.end(), term) == kKnownTerms.end())
            fail(rec, "a term label (CNH, WEL, DRN, RCH, EVT, RIV, GHB or STR)",
                 "\"" + term + "\"");
        header_.terms.push_back(term);
    }
}

std::optional<std::pair<int, int>> LinkFileReader::peekStep() {
    std::streamoff here = in_.tellg();
    if (here >= size_) return std::nullopt;
    char buf[16];
    std::int32_t kk[2];
    in_.read(buf, 16);
    in_.read(reinterpret_cast<char*>(kk), sizeof kk);
    bool ok = static_cast<bool>(in_);
    in_.clear();
    in_.seekg(here);
    if (!ok) fail("STEP record heading", "a complete record heading", "end of file");
    return std::make_pair(kk[0], kk[1]);
}

int LinkFileReader::readHeading(const std::string& label, int kper, int kstp, std::int64_t count) {
    const std::string rec =
        label + " record of period " + std::to_string(kper) + " step " + std::to_string(kstp);
    std::string found = readLabel(rec);
    if (found != padLabel(label)) fail(rec, "the label " + label, "\"" + trimmed(found) + "\"");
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
    if (n * 8 > size_ - static_cast<std::int64_t>(in_.tellg()))
        fail(label + " record of period " + std::to_string(kper) + " step " + std::to_string(kstp),
             std::to_string(n) + " reals", "end of file");
    std::vector<double> v(static_cast<std::size_t>(n));
    if (!in_.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * 8)))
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
    readHeading("STEP", step.kper, step.kstp, 0);
    const std::string rec =
        "STEP record of period " + std::to_string(step.kper) + " step " + std::to_string(step.kstp);
    step.delt = readReal(rec);
    step.pertim = readReal(rec);
    step.totim = readReal(rec);
    if (!(step.delt > 0)) fail(rec, "a positive step length DELT", formatNumber(step.delt));
    step.thksat = readCellArray("THKSAT", step.kper, step.kstp);
    step.qxx = readCellArray("QXX", step.kper, step.kstp);
    step.qyy = readCellArray("QYY", step.kper, step.kstp);
    step.qzz = readCellArray("QZZ", step.kper, step.kstp);
    step.sto = readCellArray("STO", step.kper, step.kstp);
    for (const std::string& term : header_.terms) {
        const std::string lrec = term + " record of period " + std::to_string(step.kper) +
                                 " step " + std::to_string(step.kstp);
        int count = readHeading(term, step.kper, step.kstp, -1);
        std::int64_t remaining = size_ - static_cast<std::int64_t>(in_.tellg());
        if (count < 0 || static_cast<std::int64_t>(count) * 20 > remaining)
            fail(lrec, "a COUNT the file holds", std::to_string(count));
        std::vector<BoundaryEntry> list(static_cast<std::size_t>(count));
        for (auto& e : list) {
            e.layer = readInt(lrec);
            e.row = readInt(lrec);
            e.column = readInt(lrec);
            e.flow = readReal(lrec);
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

namespace {

class BinaryWriter {
  public:
    explicit BinaryWriter(const std::filesystem::path& path) : out_(path, std::ios::binary) {}
    void label(const std::string& s) { out_.write(padLabel(s).data(), 16); }
    void i32(std::int32_t v) { out_.write(reinterpret_cast<const char*>(&v), sizeof v); }
    void f64(double v) { out_.write(reinterpret_cast<const char*>(&v), sizeof v); }
    void heading(const std::string& l, const LinkStep& s, std::size_t count) {
        label(l);
        i32(s.kper);
        i32(s.kstp);
        i32(static_cast<std::int32_t>(count));
    }
    void array(const std::string& l, const LinkStep& s, const std::vector<double>& a) {
        heading(l, s, a.size());
        for (double v : a) f64(v);
    }

  private:
    std::ofstream out_;
};

}  // namespace

void writeLinkFile(const std::filesystem::path& path, const LinkHeader& header,
                   const std::vector<LinkStep>& steps) {
    BinaryWriter w(path);
    w.label(kFormatName);
    w.i32(1);
    w.i32(header.nlay);
    w.i32(header.nrow);
    w.i32(header.ncol);
    w.i32(header.nper);
    w.i32(header.steady ? 1 : 0);
    w.i32(static_cast<std::int32_t>(header.terms.size()));
    for (const auto& t : header.terms) w.label(t);
    for (const LinkStep& s : steps) {
        w.heading("STEP", s, 0);
        w.f64(s.delt);
        w.f64(s.pertim);
        w.f64(s.totim);
        w.array("THKSAT", s, s.thksat);
        w.array("QXX", s, s.qxx);
        w.array("QYY", s, s.qyy);
        w.array("QZZ", s, s.qzz);
        w.array("STO", s, s.sto);
        for (std::size_t t = 0; t < header.terms.size(); ++t) {
            const auto& list = t < s.lists.size() ? s.lists[t] : std::vector<BoundaryEntry>{};
            w.heading(header.terms[t], s, list.size());
            for (const auto& e : list) {
                w.i32(e.layer);
                w.i32(e.row);
                w.i32(e.column);
                w.f64(e.flow);
            }
        }
    }
}

}  // namespace valto::transport
