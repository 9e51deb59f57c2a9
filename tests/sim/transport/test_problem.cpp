/*
 * Builds test problems as files in a temporary folder and runs the transport engine on them.
 * Problem::writeTo writes the binary link file through writeLinkFile, the BTN text from btnText
 * and each non-empty package text, then returns the answer lines that runTransport reads as its
 * standard input; runProblem passes them in and keeps the status and the error text. i10, f10,
 * constantArray and freeArray produce the fixed-width fields and arrays that every package text is
 * built from. uniformColumnFlow and headerFor supply a link file with a steady flow along the
 * column.
 */
#include "test_problem.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "transport/simulation.h"

namespace valto::transport::test {

// mkdtemp replaces the trailing XXXXXX in place, so pattern ends up holding the created folder's
// name.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "valto-mt-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempFolder::write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TempFolder::read(const std::string& name) const {
    // A missing file reads as an empty string.
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeLinkFile(const std::filesystem::path& path, const LinkHeader& header,
                   const std::vector<LinkStep>& steps) {
    namespace link = sim::link;
    // The unique_ptr closes the file even when a writer call throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path.string());
    link::Writer w(file.get());
    w.header(header);
    // Per step: its times, then every cell array in kCellArrays order, then one list per header
    // term; a step with fewer lists than terms writes empty lists with a count of 0.
    for (const LinkStep& s : steps) {
        const link::StepTimes times{s.kper, s.kstp, s.delt, s.pertim, s.totim};
        w.step(times);
        for (std::size_t a = 0; a < link::kCellArrays.size(); ++a) {
            const auto which = static_cast<link::CellArray>(a);
            w.cellArray(which, times, s.cellArray(which));
        }
        for (std::size_t t = 0; t < header.terms.size(); ++t) {
            const auto& list = t < s.lists.size() ? s.lists[t] : std::vector<BoundaryEntry>{};
            w.listHeading(header.terms[t], times, static_cast<std::int32_t>(list.size()));
            for (const auto& e : list) w.entry(e.layer, e.row, e.column, e.flow);
        }
    }
}

std::string i10(int v) {
    char buf[32];
    // Right-justified in 10 characters; a wider value overruns the field.
    std::snprintf(buf, sizeof buf, "%10d", v);
    return buf;
}

std::string f10(double v) {
    char buf[32];
    // Six significant digits, e.g. 0.002 gives "     0.002" and -999 gives "      -999".
    std::snprintf(buf, sizeof buf, "%10.6g", v);
    return buf;
}

std::string constantArray(double v) {
    // IREAD 0 followed by the value, which the engine applies to every cell.
    return i10(0) + f10(v) + "\n";
}

std::string freeArray(const std::vector<double>& values) {
    std::string s = i10(103) + f10(1.0) + "\n";
    char buf[40];
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Eight values per line at 12 significant digits; integers print without a decimal point,
        // so ICBUND values come out as -1, 0 or 1.
        std::snprintf(buf, sizeof buf, "%.12g%s", values[k], (k + 1) % 8 == 0 ? "\n" : " ");
        s += buf;
    }
    return s + "\n";
}

std::string Problem::btnText() const {
    std::string s = "Test problem\nbuilt by the tests\n";
    // NCOMP is written twice, so every species is mobile.
    s += i10(nlay) + i10(nrow) + i10(ncol) + i10(static_cast<int>(periods.size())) + i10(ncomp) +
         i10(ncomp) + "\n";
    s += "   D   M   G\n";
    auto flag = [](const std::string& p) { return p.empty() ? " F" : " T"; };
    // Package flags in the order the answer lines name the files: ADV, DSP, SSM, RCT, GCG.
    s += std::string(flag(adv)) + flag(dsp) + flag(ssm) + flag(rct) + flag(gcg) + " F F F F F\n";
    for (int k = 0; k < nlay; ++k) s += " 0";
    s += "\n";
    s += delr.empty() ? constantArray(1.0) : freeArray(delr);
    s += delc.empty() ? constantArray(1.0) : freeArray(delc);
    s += constantArray(0.0);  // HTOP
    const int layerCells = nrow * ncol;
    for (int k = 0; k < nlay; ++k) s += constantArray(dz);
    for (int k = 0; k < nlay; ++k) s += constantArray(porosity);
    for (int k = 0; k < nlay; ++k) {
        if (icbund.empty()) {
            s += i10(0) + i10(1) + "\n";
        } else {
            // icbund must hold nlay * nrow * ncol entries, in layer, row, column order.
            std::vector<double> v(icbund.begin() + k * layerCells,
                                  icbund.begin() + (k + 1) * layerCells);
            s += freeArray(v);
        }
    }
    for (int sp = 0; sp < ncomp; ++sp)
        for (int k = 0; k < nlay; ++k) {
            // A species without a starting array starts at 0 everywhere.
            if (static_cast<int>(sconc.size()) <= sp) {
                s += constantArray(0.0);
            } else {
                const auto& c = sconc[static_cast<std::size_t>(sp)];
                s += freeArray(std::vector<double>(c.begin() + k * layerCells,
                                                   c.begin() + (k + 1) * layerCells));
            }
        }
    // CINACT -999, the value inactive cells show in the output files.
    s += f10(-999) + f10(0) + "\n";
    s += i10(0) + i10(0) + i10(0) + i10(0) + (savucn ? "         T" : "         F") + "\n";
    // A nonzero nprs overrides the count, so it can differ from the number of times listed.
    const int n = nprs != 0 ? nprs : static_cast<int>(timprs.size());
    s += i10(n) + "\n";
    for (std::size_t k = 0; k < timprs.size(); ++k)
        s += f10(timprs[k]) + ((k + 1) % 8 == 0 || k + 1 == timprs.size() ? "\n" : "");
    s += i10(static_cast<int>(observations.size())) + i10(1) + "\n";
    for (const auto& o : observations) s += i10(o.layer) + i10(o.row) + i10(o.column) + "\n";
    s += "         T         1\n";
    for (const auto& p : periods) {
        // Each period takes two lines: PERLEN, NSTP, TSMULT, then DT0, MXSTRN, TTSMULT, TTSMAX.
        s += f10(p.perlen) + i10(p.nstp) + f10(p.tsmult) + "\n";
        s += f10(p.dt0) + i10(p.mxstrn) + f10(p.ttsmult) + f10(p.ttsmax) + "\n";
    }
    return s;
}

std::string Problem::writeTo(const std::filesystem::path& folder) const {
    writeLinkFile(folder / "flow.ftl", header, steps);
    std::ofstream(folder / "model.btn") << btnText();
    // The answers start with an empty line, then the link and BTN files; the empty line and the
    // closing N are the kinds of line readAnswerLines skips.
    std::string answers = "\nflow.ftl\nmodel.btn\n";
    const std::pair<const char*, const std::string*> packages[] = {{"model.adv", &adv},
                                                                   {"model.dsp", &dsp},
                                                                   {"model.ssm", &ssm},
                                                                   {"model.rct", &rct},
                                                                   {"model.gcg", &gcg}};
    // Package names follow in the same order as the BTN flags; a package with empty text is
    // neither written nor named.
    for (const auto& [name, text] : packages)
        if (!text->empty()) {
            std::ofstream(folder / name) << *text;
            answers += std::string(name) + "\n";
        }
    return answers + "\nN";
}

LinkHeader headerFor(int nlay, int nrow, int ncol, std::vector<std::string> terms, bool steady) {
    LinkHeader h;
    h.nlay = nlay;
    h.nrow = nrow;
    h.ncol = ncol;
    // Always one period; tests with more periods set nper afterwards.
    h.nper = 1;
    h.steady = steady;
    h.terms = std::move(terms);
    return h;
}

LinkStep uniformColumnFlow(int nlay, int nrow, int ncol, double q, double thickness) {
    const std::size_t n = static_cast<std::size_t>(nlay) * static_cast<std::size_t>(nrow) *
                          static_cast<std::size_t>(ncol);
    LinkStep s;
    s.kper = 1;
    s.kstp = 1;
    s.delt = s.pertim = s.totim = 1;
    s.thksat.assign(n, thickness);
    s.qxx.assign(n, 0.0);
    s.qyy.assign(n, 0.0);
    s.qzz.assign(n, 0.0);
    s.sto.assign(n, 0.0);
    std::vector<BoundaryEntry> cnh;
    for (int k = 0; k < nlay; ++k)
        for (int i = 0; i < nrow; ++i) {
            // Every face except the one after the last column carries q, so the last cell has no
            // outflow face; e.g. ncol 3 and q 0.1 give qxx = {0.1, 0.1, 0}.
            for (int j = 0; j + 1 < ncol; ++j)
                s.qxx[(static_cast<std::size_t>(k) * static_cast<std::size_t>(nrow) +
                       static_cast<std::size_t>(i)) *
                          static_cast<std::size_t>(ncol) +
                      static_cast<std::size_t>(j)] = q;
            // Inflow q at column 1 and outflow -q at column ncol, both 1-based; the list becomes
            // lists[0], so the header's first term must be the one it belongs to.
            cnh.push_back({k + 1, i + 1, 1, q});
            cnh.push_back({k + 1, i + 1, ncol, -q});
        }
    s.lists.push_back(cnh);
    return s;
}

RunResult runProblem(const Problem& problem, const TempFolder& folder) {
    // The engine runs with the folder as its working place, and its error stream is captured for
    // the failure messages.
    std::istringstream answers(problem.writeTo(folder.path()));
    std::ostringstream errors;
    int status = runTransport(answers, folder.path(), errors);
    return {status, errors.str()};
}

}  // namespace valto::transport::test
