// Output files written over in place: what a run leaves is exactly its own output, whether the
// file was there, was set aside as a spare by the engine, or was not there at all.
#include "common/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace valto::sim {
namespace {

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ino_t inode(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

void writeOutput(const std::filesystem::path& p, const std::string& text) {
    std::FILE* f = openForWriting(p, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    closeOutput(f);
}

TEST(OutputFile, WritesOverInPlaceAndTakesBackASpare) {
    testing::TempFolder dir;
    const auto out = dir.path() / "head.$$$";
    writeOutput(out, "made anew\n");
    EXPECT_EQ(read(out), "made anew\n");

    // Over a longer old file: cut at the new end, the same file.
    dir.write("head.$$$", "an old and much longer output of an earlier run\n");
    const ino_t old = inode(out);
    writeOutput(out, "short\n");
    EXPECT_EQ(read(out), "short\n");
    EXPECT_EQ(inode(out), old);

    // Set aside by the engine: the spare comes back under the name and is gone as a spare.
    std::filesystem::rename(out, dir.path() / ("head.$$$" + std::string(kSpareSuffix)));
    writeOutput(out, "from the spare, longer than before\n");
    EXPECT_EQ(read(out), "from the spare, longer than before\n");
    EXPECT_EQ(inode(out), old);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ("head.$$$" + std::string(kSpareSuffix))));

    // A file with a second name is written through, as before.
    ASSERT_EQ(::link(out.c_str(), (dir.path() / "other").c_str()), 0);
    writeOutput(out, "through\n");
    EXPECT_EQ(read(dir.path() / "other"), "through\n");
}

}  // namespace
}  // namespace valto::sim
