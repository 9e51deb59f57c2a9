/*
 * Runs the two simulators and reads back what they leave. runProgram starts a program through the
 * shell inside a given folder, with one file there as standard input, and keeps its standard error
 * for the test message. BtnFile::text writes the fixed-form transport input from its fields.
 * readConcentrations and statusDiscrepancy parse the transport output; a file that departs from
 * the expected layout becomes a gtest failure instead of a crash.
 */
#include "program_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace valto::sim::integration {

ProgramRun runProgram(const std::string& program, const std::filesystem::path& folder,
                      const std::string& input) {
    // Changing into the folder first makes every relative file name in the input resolve inside
    // it; standard output and standard error go to files there, and the error file is read back.
    const std::string command = "cd '" + folder.string() + "' && '" + program + "' < '" + input +
                                "' > program.stdout 2> program.stderr";
    ProgramRun r;
    const int raw = std::system(command.c_str());
    // status stays -1 when system itself fails or the child did not exit normally, since
    // WEXITSTATUS means nothing in that case.
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.errors = readFile(folder / "program.stderr");
    return r;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes unchanged. A file that cannot be opened inserts nothing, so the
    // result is an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string BtnFile::text() const {
    std::string s = "Flow and transport together\none layer\n";
    s += i10(1) + i10(nrow) + i10(ncol) + i10(static_cast<int>(periods.size())) + i10(1) + i10(1) +
         "\n";
    s += "   D   M   G\n";
    // One T or F per package, in the order adv, dsp, ssm, rct, gcg, followed by five fixed F
    // flags.
    for (bool on : {adv, dsp, ssm, rct, gcg}) s += on ? " T" : " F";
    s += " F F F F F\n";
    s += (laycon != 0 ? " 1" : " 0") + std::string("\n");
    s += constantArray(delr) + constantArray(delc) + constantArray(htop) + constantArray(dz) +
         constantArray(porosity);
    // An empty icbund writes a constant record of 1, so every cell is active; otherwise the
    // integers are written as a free array of doubles.
    if (icbund.empty()) {
        s += i10(0) + i10(1) + "\n";
    } else {
        s += freeArray(std::vector<double>(icbund.begin(), icbund.end()));
    }
    s += sconc.empty() ? constantArray(sconcConstant) : freeArray(sconc);
    s += f10(-999) + f10(0) + "\n";
    s += i10(0) + i10(0) + i10(0) + i10(0) + (savucn ? "         T" : "         F") + "\n";
    s += i10(static_cast<int>(timprs.size())) + "\n";
    // Eight values per line: a newline follows every eighth value and the last one, so 6 times
    // give one line and 10 give lines of 8 and 2.
    for (std::size_t k = 0; k < timprs.size(); ++k)
        s += f10(timprs[k]) + ((k + 1) % 8 == 0 || k + 1 == timprs.size() ? "\n" : "");
    s += i10(0) + i10(1) + "\n";
    s += "         F         1\n";
    // Each period writes two lines: flow timing, then transport stepping.
    for (const auto& p : periods) {
        s += f10(p.perlen) + i10(p.nstp) + f10(p.tsmult) + "\n";
        s += f10(p.dt0) + i10(p.mxstrn) + f10(p.ttsmult) + f10(p.ttsmax) + "\n";
    }
    return s;
}

std::vector<ConcentrationBlock> readConcentrations(const std::string& text, int nrow, int ncol) {
    std::vector<ConcentrationBlock> blocks;
    std::istringstream in(text);
    std::string line;
    // Reports the offending line and returns no blocks, so the caller's size check fails as well.
    auto fail = [&](const std::string& what) {
        ADD_FAILURE() << "mt3d.tcn: " << what << ", line '" << line << "'";
        return std::vector<ConcentrationBlock>{};
    };
    if (!std::getline(in, line)) return fail("empty file");
    {
        std::istringstream ls(line);
        int l, r, c;
        std::string extra;
        // The first line must hold exactly three integers, equal to 1, nrow and ncol; any extra
        // token is rejected.
        if (!(ls >> l >> r >> c) || (ls >> extra) || l != 1 || r != nrow || c != ncol)
            return fail("expected the species line 'NLAY NROW NCOL'");
    }
    while (std::getline(in, line)) {
        std::istringstream hs(line);
        int l, r, c;
        ConcentrationBlock b;
        std::string extra;
        if (!(hs >> l >> r >> c >> b.time >> b.number) || (hs >> extra) || l != 1 || r != nrow ||
            c != ncol)
            return fail("expected a block header 'NLAY NROW NCOL time number'");
        // Cells come row by row, and each must name layer 1 and its own row and column, so cell
        // (i, j) lands at index (i - 1) * ncol + j - 1.
        for (int i = 1; i <= nrow; ++i)
            for (int j = 1; j <= ncol; ++j) {
                if (!std::getline(in, line)) return fail("file ends inside a block");
                std::istringstream cs(line);
                int k, ci, cj;
                double conc, mass;
                if (!(cs >> k >> ci >> cj >> conc >> mass) || (cs >> extra) || k != 1 || ci != i ||
                    cj != j)
                    return fail("expected 'layer row column concentration mass' for cell " +
                                std::to_string(i) + "," + std::to_string(j));
                b.conc.push_back(conc);
                b.mass.push_back(mass);
            }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

double statusDiscrepancy(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int status = 0, species = 0, s = 0;
    // If the third line does not parse, 1e30 is returned, so a caller's check that the discrepancy
    // is small also fails.
    double discrepancy = 1e30;
    char w[4][64];
    // Three lines are expected: a status of 1, then four words and a species count of 1, then a
    // word, species 1, three words and the discrepancy.
    EXPECT_TRUE(std::getline(in, line) && std::sscanf(line.c_str(), "%d", &status) == 1 &&
                status == 1)
        << text;
    EXPECT_TRUE(std::getline(in, line) &&
                std::sscanf(line.c_str(), "%63s %63s %63s %63s %d", w[0], w[1], w[2], w[3],
                            &species) == 5 &&
                species == 1)
        << text;
    EXPECT_TRUE(std::getline(in, line) &&
                std::sscanf(line.c_str(), "%63s %d %63s %63s %63s %lf", w[0], &s, w[1], w[2], w[3],
                            &discrepancy) == 6 &&
                s == 1)
        << text;
    return discrepancy;
}

}  // namespace valto::sim::integration
