// The files the engine and the transport model read back, checked against layouts written
// down by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

// 1 row x 12 columns: constant heads 10 in column 1 and 5 in column 11, column 12 inactive.
GridModel twelveCells() {
    GridModel g;
    g.ncol = 12;
    g.delr.assign(12, 10.0);
    g.delc = {10.0};
    g.ibound = {-1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, 0};
    g.start = {10, 8, 8, 8, 8, 8, 8, 8, 8, 8, 5, 0};
    g.transmissivity = 10.0;
    return g;
}

TEST(OutputsTest, HeadLocationsFromModflobsInTheirOrderWithHnoflo) {
    GridModel g = twelveCells();
    FlowTestModel m;
    g.writeTo(m);
    m.files["modflobs.$$$"] = "1 1 12\n1 1 1\n\n1 1 6\n";
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    // row column layer head: inactive cell shows HNOFLO (-999), CH 10, midpoint 7.5
    EXPECT_EQ(m.read("head.$$$"), "1 12 1 -999\n1 1 1 10\n1 6 1 7.5\n");
    EXPECT_EQ(m.read("conv.$$$"), "1 0.000000\n");
}

TEST(OutputsTest, RerunReplacesLastResultsAndWritesThroughLinks) {
    // The engine reruns the simulator in one folder: nothing of a longer earlier file may
    // stay behind, and a file reached through a symbolic or a second hard link is written
    // where that link leads, not replaced by a new file of the same name.
    GridModel g = twelveCells();
    FlowTestModel m;
    g.writeTo(m);
    m.files["modflobs.$$$"] = "1 1 6\n";
    m.files["head.$$$"] = std::string(500, 'x') + "\n";
    m.files["conv.target"] = "stale conv\n";
    m.files["list.target"] = "stale listing\n";
    const auto dir = m.folder();
    for (const auto& [name, text] : m.files) std::ofstream(dir / name) << text;
    std::filesystem::create_symlink("conv.target", dir / "conv.$$$");
    std::filesystem::create_hard_link(dir / "list.target", dir / "out.lst");
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(m.read("head.$$$"), "1 6 1 7.5\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "conv.$$$"));
    EXPECT_EQ(m.read("conv.target"), "1 0.000000\n");
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "out.lst"), 2u);
    const std::string listing = m.read("list.target");
    EXPECT_EQ(listing.find("stale"), std::string::npos);
    EXPECT_NE(listing.find("modflw96"), std::string::npos) << listing;
}

TEST(OutputsTest, PrintedHeadArrayLayout) {
    // Print code 1 is 11G10.3: one block of 11 columns and one of the 12th. Every value is
    // written in its field after one blank (G10.3 of 10 is F6.1 and four blanks; of -999,
    // F6.0 with its point); rows start with the row number.
    GridModel g = twelveCells();
    g.extraNameLines = "OC 22 m.oc\n";
    FlowTestModel m;
    g.writeTo(m);
    m.files["m.oc"] = "HEAD PRINT FORMAT 1\nPERIOD 1 STEP 1\nPRINT HEAD\n";
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string expected =
        "\n  HEAD IN LAYER   1 AT END OF TIME STEP   1 IN STRESS PERIOD   1\n\n"
        "               1          2          3          4          5          6          7        "
        "  8          9"
        "         10         11\n"
        "    1   10.0       9.50       9.00       8.50       8.00       7.50       7.00       6.50 "
        "      6.00    "
        "   5.50       5.00    \n"
        "              12\n"
        "    1  -999.    \n";
    std::string listing = m.read("out.lst");
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
}

std::string bytes(const std::string& s, std::size_t at, std::size_t n) {
    return s.substr(at, n);
}
template <typename T>
T value(const std::string& s, std::size_t at) {
    T v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}

TEST(OutputsTest, SavedHeadsInTheBinaryLayout) {
    GridModel g = twelveCells();
    g.extraNameLines = "OC 22 m.oc\nDATA(BINARY) 30 heads.bin\n";
    FlowTestModel m;
    g.writeTo(m);
    m.files["m.oc"] = "0 0 30 0\n0 1 0 0\n0 0 1 0\n";
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string b = m.read("heads.bin");
    ASSERT_EQ(b.size(), 4 + 44 + 4 + 4 + 48 + 4u);
    EXPECT_EQ(value<std::int32_t>(b, 0), 44);
    EXPECT_EQ(value<std::int32_t>(b, 4), 1);  // KSTP
    EXPECT_EQ(value<std::int32_t>(b, 8), 1);  // KPER
    EXPECT_EQ(value<float>(b, 12), 1.0f);     // PERTIM
    EXPECT_EQ(value<float>(b, 16), 1.0f);     // TOTIM
    EXPECT_EQ(bytes(b, 20, 16), "            HEAD");
    EXPECT_EQ(value<std::int32_t>(b, 36), 12);  // NCOL
    EXPECT_EQ(value<std::int32_t>(b, 40), 1);   // NROW
    EXPECT_EQ(value<std::int32_t>(b, 44), 1);   // ILAY
    EXPECT_EQ(value<std::int32_t>(b, 48), 44);
    EXPECT_EQ(value<std::int32_t>(b, 52), 48);
    EXPECT_EQ(value<float>(b, 56), 10.0f);
    EXPECT_EQ(value<float>(b, 56 + 5 * 4), 7.5f);
    EXPECT_EQ(value<float>(b, 56 + 11 * 4), -999.0f);
    EXPECT_EQ(value<std::int32_t>(b, 104), 48);
}

TEST(OutputsTest, LinkFileHeaderFlowsAndLists) {
    GridModel g = twelveCells();
    g.extraNameLines = "WEL 12 m.wel\nLMT 24 flow.ftl\n";
    FlowTestModel m;
    g.writeTo(m);
    m.files["m.wel"] = "1 0\n1\n1 1 6 -2.0\n";
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string b = m.read("flow.ftl");
    std::size_t p = 0;
    auto label = [&] { return bytes(b, std::exchange(p, p + 16), 16); };
    auto integer = [&] { return value<std::int32_t>(b, std::exchange(p, p + 4)); };
    auto real = [&] { return value<double>(b, std::exchange(p, p + 8)); };
    EXPECT_EQ(label(), "VALTO FLOW LINK ");
    EXPECT_EQ(integer(), 1);
    EXPECT_EQ(integer(), 1);   // NLAY
    EXPECT_EQ(integer(), 1);   // NROW
    EXPECT_EQ(integer(), 12);  // NCOL
    EXPECT_EQ(integer(), 1);   // NPER
    EXPECT_EQ(integer(), 1);   // ISS
    EXPECT_EQ(integer(), 2);   // CNH and WEL
    EXPECT_EQ(label(), "CNH             ");
    EXPECT_EQ(label(), "WEL             ");
    auto heading = [&](const char* name, int count) {
        EXPECT_EQ(label(), (std::string(name) + std::string(16 - std::strlen(name), ' ')));
        EXPECT_EQ(integer(), 1);  // KPER
        EXPECT_EQ(integer(), 1);  // KSTP
        EXPECT_EQ(integer(), count);
    };
    heading("STEP", 0);
    EXPECT_EQ(real(), 1.0);
    EXPECT_EQ(real(), 1.0);
    EXPECT_EQ(real(), 1.0);
    heading("THKSAT", 12);
    EXPECT_EQ(real(), -111.0);  // constant transmissivity
    p += 10 * 8;
    EXPECT_EQ(real(), 1e30);  // the inactive cell
    // Right-face flows: conductance 10 between neighbours, heads 10 and 5 ten links apart give
    // 5 per link; the well in column 6 takes 2, half from each side: 6 on its left, 4 on its
    // right.
    heading("QXX", 12);
    std::vector<double> qxx;
    for (int j = 0; j < 12; ++j) qxx.push_back(real());
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(qxx[j], 6.0, 1e-9) << j;
    for (int j = 5; j < 10; ++j) EXPECT_NEAR(qxx[j], 4.0, 1e-9) << j;
    EXPECT_EQ(qxx[10], 0.0);
    EXPECT_EQ(qxx[11], 0.0);
    heading("QYY", 12);
    p += 12 * 8;
    heading("QZZ", 12);
    p += 12 * 8;
    heading("STO", 12);
    p += 12 * 8;
    heading("CNH", 2);
    EXPECT_EQ(integer(), 1);
    EXPECT_EQ(integer(), 1);
    EXPECT_EQ(integer(), 1);
    EXPECT_NEAR(real(), 6.0, 1e-9);
    EXPECT_EQ(integer(), 1);
    EXPECT_EQ(integer(), 1);
    EXPECT_EQ(integer(), 11);
    EXPECT_NEAR(real(), -4.0, 1e-9);
    heading("WEL", 1);
    p += 12;
    EXPECT_NEAR(real(), -2.0, 1e-12);
    EXPECT_EQ(p, b.size());  // a steady single period: one step
}

TEST(OutputsTest, NonConvergedStepIsReportedAndTheRunEnds) {
    // An unconfined layer needs several outer iterations; allow one.
    GridModel g = twelveCells();
    g.laycon = 1;
    g.transmissivity = 1.0;
    g.maxOuter = 1;
    g.hclose = 1e-6;
    FlowTestModel m;
    g.writeTo(m);
    auto r = m.run();
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(r.summary.allConverged);
    EXPECT_EQ(m.read("conv.$$$").substr(0, 2), "0 ");
    EXPECT_NE(m.read("out.lst").find("FAILED TO CONVERGE in time step 1 of stress period 1"),
              std::string::npos);
}

}  // namespace
}  // namespace valto::flow::testing
