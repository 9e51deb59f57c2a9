// The flow-to-transport link file: round trip and the checks made on reading.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "test_problem.h"
#include "transport/input_error.h"

namespace valto::transport::test {
namespace {

LinkStep sampleStep(int kper, int kstp) {
    // The step uses 2 layers, 1 row and 3 columns. It marks values the round trip checks:
    // thksat[3] of 1e30, sto[1] of -0.25, and a second list with one cell (1, 1, 2) carrying flow
    // -3.
    LinkStep s = uniformColumnFlow(2, 1, 3, 0.5, 10.0);
    s.kper = kper;
    s.kstp = kstp;
    s.delt = 2.5;
    s.pertim = 2.5 * kstp;
    s.totim = 7.5;
    s.thksat[3] = 1e30;
    s.sto[1] = -0.25;
    s.lists.push_back({{1, 1, 2, -3.0}});
    return s;
}

TEST(LinkFileTest, ReadsBackWhatWasWritten) {
    TempFolder folder;
    // The last argument makes the header transient, which the read-back confirms as steady being
    // false.
    LinkHeader h = headerFor(2, 1, 3, {"CNH", "WEL"}, false);
    h.nper = 2;
    writeLinkFile(folder.path() / "a.ftl", h, {sampleStep(1, 1), sampleStep(2, 1)});
    LinkFileReader r(folder.path() / "a.ftl", "a.ftl");
    EXPECT_EQ(r.header().nlay, 2);
    EXPECT_EQ(r.header().ncol, 3);
    EXPECT_FALSE(r.header().steady);
    EXPECT_EQ(r.header().terms, (std::vector<std::string>{"CNH", "WEL"}));
    for (int kper = 1; kper <= 2; ++kper) {
        // peekStep gives the next (period, step) without consuming it. After the last step it
        // tests false.
        ASSERT_EQ(r.peekStep(), std::make_pair(kper, 1));
        LinkStep s = r.readStep();
        EXPECT_EQ(s.kper, kper);
        EXPECT_DOUBLE_EQ(s.delt, 2.5);
        EXPECT_DOUBLE_EQ(s.thksat[3], 1e30);
        EXPECT_DOUBLE_EQ(s.sto[1], -0.25);
        EXPECT_DOUBLE_EQ(s.qxx[0], 0.5);
        ASSERT_EQ(s.lists.size(), 2u);
        EXPECT_EQ(s.lists[0].size(), 4u);
        EXPECT_EQ(s.lists[1][0].column, 2);
        EXPECT_DOUBLE_EQ(s.lists[1][0].flow, -3.0);
    }
    EXPECT_FALSE(r.peekStep());
}

// This reads the whole file and returns the first InputError text, or an empty string if every
// record reads cleanly.
std::string errorOf(const std::filesystem::path& path) {
    try {
        LinkFileReader r(path, "bad.ftl");
        while (r.peekStep()) r.readStep();
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(LinkFileTest, NamesTheRecordOfAMalformedFile) {
    TempFolder folder;
    const auto path = folder.path() / "bad.ftl";
    LinkHeader h = headerFor(2, 1, 3, {"CNH", "WEL"});
    writeLinkFile(path, h, {sampleStep(1, 1)});
    std::string good = folder.read("bad.ftl");

    // Every case is derived from the valid file. The first 16 bytes hold the format name, and the
    // cuts end inside a list, an array or the first record heading.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"other format", "MT3D4.00.00     " + good.substr(16), "expected the format name"},
        {"truncated list", good.substr(0, good.size() - 60), "CNH record of period 1 step 1"},
        {"truncated array", good.substr(0, good.size() - 200), "STO record of period 1 step 1"},
        {"no steps", good.substr(0, 16 + 4 * 7 + 2 * 16 + 10),
         "expected a complete record heading, found end of file"},
        {"wrong label",
         [&] {
             std::string b = good;
             // Only the first QYY label is renamed, so the reader finds QXY where it expects QYY.
             b.replace(b.find("QYY"), 3, "QXY");
             return b;
         }(),
         "expected the label QYY, found \"QXY\""},
        {"cell outside",
         [&] {
             std::string b = good;
             const std::int32_t layer = 9;
             // This writes 9 in native byte order 20 bytes from the end, over the layer of the
             // last list entry (1, 1, 2). Layer 9 lies beyond the grid's 2 layers.
             std::memcpy(b.data() + b.size() - 20, &layer, 4);
             return b;
         }(),
         "expected a cell inside the grid, found 9 1 2"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same path in binary mode before it is read back.
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::string msg = errorOf(path);
        EXPECT_NE(msg.find("bad.ftl"), std::string::npos) << c.name << ": " << msg;
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.name << ": " << msg;
    }
}

}  // namespace
}  // namespace valto::transport::test
