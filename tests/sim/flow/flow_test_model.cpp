/*
 * FlowTestModel keeps input files as a name-to-text map and owns a temporary folder. run writes
 * each file there, runs the simulator on modfname.nam and returns its status, summary and error
 * text; read then fetches any output. GridModel::writeTo fills the map with BAS, BCF, SIP and the
 * name file, so it comes before run, and tests set further packages after it. The free functions
 * parse text results and build input records.
 */
#include "flow_test_model.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace valto::flow::testing {

RunResult FlowTestModel::run(const RunOptions& options) const {
    for (const auto& [name, text] : files) dir_->write(name, text);
    RunResult r;
    std::FILE* err = std::tmpfile();
    r.status = runFlowModel(dir_->path(), "modfname.nam", err, options, &r.summary);
    // The simulator's writes leave the position at the end; without rewinding, the loop below
    // would read nothing.
    std::rewind(err);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) r.errors.append(buf, n);
    std::fclose(err);
    return r;
}

std::string FlowTestModel::read(const std::string& name) const {
    std::ifstream in(dir_->path() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::vector<double>> numberLines(const std::string& text) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    std::string line;
    // Only numbers before a line's first non-numeric word are kept, and empty results are dropped:
    // '1 6 1 7.5' gives {1, 6, 1, 7.5}, while a text line gives nothing.
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<double> v;
        double x;
        while (ls >> x) v.push_back(x);
        if (!v.empty()) lines.push_back(v);
    }
    return lines;
}

std::map<std::tuple<int, int, int>, double> readHeadFile(const std::string& text, int period,
                                                         std::size_t perPeriod) {
    auto lines = numberLines(text);
    std::map<std::tuple<int, int, int>, double> heads;
    // Period 2 with 24 records per period reads records 24 to 47; each record is row, column,
    // layer, head.
    for (std::size_t r = (period - 1) * perPeriod; r < period * perPeriod && r < lines.size();
         ++r) {
        const auto& v = lines[r];
        heads[{static_cast<int>(v[2]), static_cast<int>(v[0]), static_cast<int>(v[1])}] = v[3];
    }
    return heads;
}

std::string i10(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%10lld", v);
    return buf;
}

std::string f10(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.4f", v);
    std::string s = buf;
    // Values too wide for fixed form switch to E form: 1234567.0 gives '1234567.0000', which is 12
    // characters, so it becomes ' 1.235E+06'.
    if (s.size() > 10) {
        std::snprintf(buf, sizeof buf, "%10.3E", v);
        s = buf;
    }
    return s;
}

std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

namespace {

template <typename T>
std::string freeArray(const std::vector<T>& v, int ncol) {
    std::ostringstream s;
    s.precision(17);
    s << "INTERNAL 1 (FREE) -1\n";
    for (std::size_t c = 0; c < v.size(); ++c) s << v[c] << (((c + 1) % ncol == 0) ? "\n" : " ");
    return s.str();
}

}  // namespace

void GridModel::writeTo(FlowTestModel& m) const {
    bool transient = storage > 0;
    // laycon 13 gives type 3; types 1 and 3 also get a bottom line below.
    int type = laycon % 10;
    std::ostringstream bas;
    bas.precision(17);
    bas << "test model\n\n1 " << nrow << " " << ncol << " " << periods.size() << " 4\nFREE\n0 1\n";
    bas << freeArray(ibound, ncol) << "-999\n" << freeArray(start, ncol);
    for (const auto& p : periods)
        bas << p[0] << " " << static_cast<int>(p[1]) << " " << p[2] << "\n";
    std::ostringstream bcf;
    bcf.precision(17);
    bcf << (transient ? 0 : 1) << " 0 -888 0 1 1 0\n" << laycon << "\nCONSTANT 1\n";
    bcf << freeArray(delr, ncol) << freeArray(delc, nrow);
    if (transient) bcf << "CONSTANT " << storage << "\n";
    if (cellTransmissivity.empty())
        bcf << "CONSTANT " << transmissivity << "\n";
    else
        bcf << freeArray(cellTransmissivity, ncol);
    if (type == 1 || type == 3) bcf << "CONSTANT " << bottom << "\n";
    std::ostringstream sip;
    sip.precision(17);
    sip << maxOuter << " 5\n1 " << hclose << " 0 0.001 1\n";
    m.files["m.bas"] = bas.str();
    m.files["m.bcf"] = bcf.str();
    m.files["m.sip"] = sip.str();
    // Other entries already in the map are kept, so extra package files can be set before or after
    // this call.
    m.files["modfname.nam"] =
        "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nSIP 19 m.sip\nDATA 100 conv.$$$\n"
        "DATA 101 head.$$$\n" +
        extraNameLines;
}

}  // namespace valto::flow::testing
