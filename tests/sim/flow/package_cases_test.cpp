// Packages and input forms on models small enough to solve by hand: two cells of 10 x 10
// with transmissivity 100 (conductance 100 between them), the first at a fixed head, the
// second drained by a well or ET. Each case names its hand solution.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::tuple<int, int, int, int, double>> heads;  // period, layer, row, column
};

const char* const kPcg =
    "        50        30         1\n"
    "    1.0E-9    1.0E-6       1.0         2         0         0       1.0\n";
const char* const kNames =
    "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nDATA 100 conv.$$$\nDATA 101 head.$$$\n";

std::string twoCellBas(int nper) {
    std::string periods;
    for (int p = 0; p < nper; ++p) periods += "1.0 1 1.0\n";
    return "two cells\n\n1 1 2 " + std::to_string(nper) +
           " 4\nFREE\n0 0\nINTERNAL 1 (FREE) -1\n-1 1\n-999\nCONSTANT 10.0\n" + periods;
}
const char* const kTwoCellBcf =
    "1 0 -888 0 1 1 0\n0\nCONSTANT 1\nCONSTANT 10\nCONSTANT 10\nCONSTANT 100\n";

// ET at the second cell: surface 12, extinction depth 4, EVTR 0.01 (1.0 over the cell), so
// 100 (10 - h) = (h - 8) / 4, h = 1002 / 100.25. Solved with the PCG file form.
Case evapotranspiration() {
    Case c{"EVT with a PCG file", {}, {{1, 1, 1, 2, 1002.0 / 100.25}}};
    c.files["m.bas"] = twoCellBas(1);
    c.files["m.bcf"] = kTwoCellBcf;
    c.files["m.evt"] =
        "         1         0\n         1         1         1         0\nCONSTANT 12.0\n"
        "CONSTANT 0.01\nCONSTANT 4.0\n";
    c.files["m.pcg"] = kPcg;
    c.files["modfname.nam"] = std::string(kNames) + "EVT 15 m.evt\nPCG 23 m.pcg\n";
    return c;
}

// CHD makes the first cell a constant head that runs from SHEAD to EHEAD over the period
// (10 -> 20, then 20 -> 30); a well takes 5 from the second: h = EHEAD - 0.05. The first
// cell is variable in IBOUND. Solved with the DE4 file form (one direct solve per step).
Case timeVariantHead() {
    Case c{"CHD with a DE4 file", {}, {{1, 1, 1, 2, 19.95}, {2, 1, 1, 2, 29.95}}};
    std::string bas = twoCellBas(2);
    bas.replace(bas.find("-1 1"), 4, " 1 1");
    c.files["m.bas"] = bas;
    c.files["m.bcf"] = kTwoCellBcf;
    c.files["m.chd"] =
        "         1\n         1\n         1         1         1      10.0      20.0\n"
        "         1\n         1         1         1      20.0      30.0\n";
    c.files["m.wel"] = "1 0\n1\n1 1 2 -5.0\n-1\n";
    c.files["m.de4"] = "1 2 2 2\n1 0 1.0 1.0E-9 1\n";
    c.files["modfname.nam"] = std::string(kNames) + "CHD 16 m.chd\nWEL 12 m.wel\nDE4 23 m.de4\n";
    return c;
}

// A cross-section (XSECTION): one row, two layers, arrays read as column x layer; the lower
// left cell inactive. The well (1.0) leaves through the vertical conductance
// VCONT x area = 0.01 x 100 = 1 and then the horizontal one of 100:
// h(1,1,2) = 10 - 0.01, h(2,1,2) = 9.99 - 1.
Case crossSection() {
    Case c{"XSECTION", {}, {{1, 1, 1, 2, 9.99}, {1, 2, 1, 2, 8.99}}};
    c.files["m.bas"] =
        "cross-section\n\n2 1 2 1 4\nFREE XSECTION\n0 0\nINTERNAL 1 (FREE) -1\n-1 1\n0 1\n-999\n"
        "CONSTANT 10.0\n1.0 1 1.0\n";
    c.files["m.bcf"] =
        "1 0 -888 0 1 1 0\n0 0\nCONSTANT 1\nCONSTANT 10\nCONSTANT 10\nCONSTANT 100\n"
        "CONSTANT 0.01\nCONSTANT 100\n";
    c.files["m.wel"] = "1 0\n1\n2 1 2 -1.0\n";
    c.files["m.sip"] = "100 5\n1.0 1.0E-9 0 0.001 1\n";
    c.files["modfname.nam"] = std::string(kNames) + "WEL 12 m.wel\nSIP 19 m.sip\n";
    return c;
}

// A barrier between the two cells (HYDCHR 0.1 over a face 10 wide, TDW x W = 1) puts its
// conductance in series with the cells' 100: C = 100 / 101, h = 10 - 1.0 / C = 8.99.
Case barrier() {
    Case c{"HFB", {}, {{1, 1, 1, 2, 8.99}}};
    c.files["m.bas"] = twoCellBas(1);
    c.files["m.bcf"] = kTwoCellBcf;
    c.files["m.hfb"] = join({i10(1), i10(1), i10(1) + i10(1) + i10(1) + i10(2) + f10(0.1)});
    c.files["m.wel"] = "1 0\n1\n1 1 2 -1.0\n";
    c.files["m.pcg"] = kPcg;
    c.files["modfname.nam"] = std::string(kNames) + "HFB 17 m.hfb\nWEL 12 m.wel\nPCG 23 m.pcg\n";
    return c;
}

// One Fortran unformatted record (4-byte length markers around the bytes).
std::string unformattedRecord(const std::string& bytes) {
    std::int32_t n = static_cast<std::int32_t>(bytes.size());
    std::string marker(reinterpret_cast<const char*>(&n), 4);
    return marker + bytes + marker;
}

template <typename T>
std::string bytesOf(const T& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// TRAN read unformatted from another unit (LOCAT < 0, fixed-form files): the header record
// (KSTP KPER PERTIM TOTIM TEXT NCOL NROW ILAY), then the values as 4-byte reals. A well of
// 1.0: h = 10 - 1 / 100.
Case unformattedArray() {
    Case c{"array with LOCAT < 0", {}, {{1, 1, 1, 2, 9.99}}};
    c.files["m.bas"] =
        join({"unformatted array", "", i10(1) + i10(1) + i10(2) + i10(1) + i10(4), "",
              i10(0) + i10(0), i10(1) + i10(1) + "(2I3)               " + i10(0), " -1  1",
              f10(-999.0), i10(0) + f10(10.0), f10(1.0) + i10(1) + f10(1.0)});
    c.files["m.bcf"] =
        join({i10(1) + i10(0), " 0", i10(0) + f10(1.0), i10(0) + f10(10.0), i10(0) + f10(10.0),
              i10(-30) + f10(1.0) + "(BINARY)            " + i10(-1)});
    std::string header = bytesOf(std::int32_t{1}) + bytesOf(std::int32_t{1}) + bytesOf(1.0f) +
                         bytesOf(1.0f) + "            TRAN" + bytesOf(std::int32_t{2}) +
                         bytesOf(std::int32_t{1}) + bytesOf(std::int32_t{1});
    c.files["tran.bin"] =
        unformattedRecord(header) + unformattedRecord(bytesOf(100.0f) + bytesOf(100.0f));
    c.files["m.wel"] = join({i10(1) + i10(0), i10(1), i10(1) + i10(1) + i10(2) + f10(-1.0)});
    c.files["m.pcg"] = kPcg;
    c.files["modfname.nam"] =
        std::string(kNames) + "WEL 12 m.wel\nPCG 23 m.pcg\nDATA(BINARY) 30 tran.bin\n";
    return c;
}

TEST(PackageCasesTest, HeadsMatchHandSolutions) {
    for (const Case& c :
         {evapotranspiration(), timeVariantHead(), barrier(), crossSection(), unformattedArray()}) {
        SCOPED_TRACE(c.name);
        FlowTestModel m;
        m.files = c.files;
        RunResult r = m.run();
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(r.summary.allConverged);
        std::size_t cells = c.files.at("m.bas").find("XSECTION") != std::string::npos ? 4 : 2;
        for (const auto& [period, layer, row, column, expected] : c.heads) {
            auto heads = readHeadFile(m.read("head.$$$"), period, cells);
            // relative 1e-9 with an absolute floor, well inside HCLOSE = 1e-9 of these
            // linear models
            EXPECT_NEAR((heads[{layer, row, column}]), expected, 1e-9 * expected + 1e-8)
                << "period " << period << " cell " << layer << "," << row << "," << column;
        }
    }
}

}  // namespace
}  // namespace valto::flow::testing
