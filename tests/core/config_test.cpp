/*
 * Checks the fixed-size configuration record. decodeConfig reads each field at its byte offset,
 * and encodeConfig writes the same bytes back. loadConfig falls back to builtInDefaults when
 * VALTO.cfg is missing or shorter than a full record, and restoreDefaults gives a set that differs
 * from the built-in one. setConfigValue refuses out-of-range, malformed, disabled or unknown
 * entries, and swapExecutables copies in the program that matches the memory size.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_support.h"

namespace valto {
namespace {

// Lays the raw bytes of v at byte offset at in the record buffer, exactly where the decoder
// expects to find that field.
template <typename T>
void put(std::array<unsigned char, kConfigRecordSize>& b, size_t at, T v) {
    // The host is little-endian, as the file is.
    std::memcpy(&b[at], &v, sizeof v);
}

TEST(ConfigRecord, ReadsEveryFieldAtItsOffset) {
    // The buffer starts all zero, and the bytes never written (4..7, 60..63, 124..127, the editor
    // text after its terminator) must come back as zero for the final byte-for-byte comparison to
    // hold.
    std::array<unsigned char, kConfigRecordSize> b{};
    put<int32_t>(b, 0, 77);
    put<int32_t>(b, 8, 64);
    put<double>(b, 16, 2.5);
    put<float>(b, 24, 12.5f);
    put<float>(b, 28, 10.f);
    put<float>(b, 32, 20.f);
    put<float>(b, 36, 30.f);
    put<float>(b, 40, 5.f);
    put<int32_t>(b, 44, 1);
    put<int32_t>(b, 48, 1);
    put<int32_t>(b, 52, 0);
    put<int32_t>(b, 56, 1);
    put<double>(b, 64, 0.2);
    put<double>(b, 72, 0.9);
    put<double>(b, 80, 0.7);
    put<int32_t>(b, 88, 4);
    put<int32_t>(b, 92, 6000);
    put<double>(b, 96, 0.3);
    put<double>(b, 104, 0.01);
    put<int32_t>(b, 112, 900);
    put<int32_t>(b, 116, 2);
    put<double>(b, 120, 7.5);
    // Six bytes copy the five letters and their terminating zero. The text field starts at 128,
    // and the next field written is at 792.
    std::memcpy(&b[128], "vi -R", 6);
    put<int32_t>(b, 792, 123);
    put<int32_t>(b, 796, 1);
    put<int32_t>(b, 800, 2000);

    const ConfigRecord c = decodeConfig(b);
    EXPECT_EQ(c.unused0, 77);
    EXPECT_EQ(c.memorySizeIndex, 64);
    EXPECT_EQ(c.volumeBalanceError, 2.5);
    EXPECT_EQ(c.maxUnqualifiedPercent, 12.5f);
    EXPECT_EQ(c.percentType3a, 10.f);
    EXPECT_EQ(c.percentType3b, 20.f);
    EXPECT_EQ(c.percentType3c, 30.f);
    EXPECT_EQ(c.percentType2, 5.f);
    EXPECT_EQ(c.type1a, 1);
    EXPECT_EQ(c.backgroundSimulation, 1);
    EXPECT_EQ(c.type1ForAnn, 0);
    EXPECT_EQ(c.type1b, 1);
    EXPECT_EQ(c.cyclingGainFactor, 0.2);
    EXPECT_EQ(c.backgroundDiversionSafety, 0.9);
    EXPECT_EQ(c.unitDiversionSafety, 0.7);
    EXPECT_EQ(c.nonlinearOrIterations, 4);
    EXPECT_EQ(c.maxOrIterations, 6000);
    EXPECT_EQ(c.ipRelativeTolerance, 0.3);
    EXPECT_EQ(c.ipAbsoluteTolerance, 0.01);
    EXPECT_EQ(c.domainErrorsLimit, 900);
    EXPECT_EQ(c.solverSelector, 2);
    EXPECT_EQ(c.postOptInfeasibilityTol, 7.5);
    EXPECT_EQ(c.editorCommand, "vi -R");
    EXPECT_EQ(c.maxHoConvergenceIterations, 123);
    EXPECT_EQ(c.minimizeConsole, 1);
    EXPECT_EQ(c.seedOption, 2000);
    // And back, byte for byte.
    EXPECT_EQ(encodeConfig(c), b);
}

TEST(ConfigRecord, ShortOrMissingFileGivesTheBuiltInDefaults) {
    test::TempDir dir;
    const ConfigRecord d = builtInDefaults();
    // The folder has no VALTO.cfg yet, so loading gives the built-in set, whose solver selector is
    // 4.
    EXPECT_EQ(loadConfig(dir.str()).solverSelector, 4);
    ConfigRecord c = d;
    c.seedOption = 9;
    ASSERT_TRUE(saveConfig(dir.str(), c));
    // A saved record is exactly 808 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir / "VALTO.cfg"), 808u);
    EXPECT_EQ(loadConfig(dir.str()).seedOption, 9);
    // With one byte cut off, the file holds less than a full record and is ignored as a whole.
    // Every field reverts to its built-in value, including the saved seed option 9, which becomes
    // 0.
    std::filesystem::resize_file(dir / "VALTO.cfg", 807);
    const ConfigRecord back = loadConfig(dir.str());
    EXPECT_EQ(back.seedOption, 0);
    EXPECT_EQ(back.memorySizeIndex, 1);
    EXPECT_EQ(back.volumeBalanceError, 1.0);
    EXPECT_EQ(back.maxUnqualifiedPercent, 10.0f);
    EXPECT_EQ(back.editorCommand, "NotePad");
}

TEST(ConfigRecord, RestoreDefaultsDiffersFromTheBuiltInSet) {
    // The restored values differ from the built-in ones: solver selector 1 against 4, and memory
    // size index 16 against 1.
    const ConfigRecord r = restoreDefaults(builtInDefaults());
    EXPECT_EQ(r.solverSelector, 1);
    EXPECT_EQ(r.maxHoConvergenceIterations, 20000);
    EXPECT_EQ(r.seedOption, 2000);
    EXPECT_EQ(r.memorySizeIndex, 16);
}

TEST(ConfigRecord, DialogRangeChecks) {
    ConfigRecord c = builtInDefaults();
    // setConfigValue returns an empty string on success and a message otherwise. For seed-option,
    // 50001 and the non-integer 1.5 are both refused, and the last check shows the field still
    // holds 2000 after those refusals.
    EXPECT_EQ(setConfigValue(c, "seed-option", "2000"), "");
    EXPECT_EQ(c.seedOption, 2000);
    EXPECT_NE(setConfigValue(c, "seed-option", "50001"), "");
    EXPECT_NE(setConfigValue(c, "seed-option", "1.5"), "");
    EXPECT_NE(setConfigValue(c, "max-unqualified", "0.5"), "");
    EXPECT_EQ(setConfigValue(c, "volume-balance-error", "0.25"), "");
    EXPECT_EQ(c.volumeBalanceError, 0.25);
    EXPECT_NE(setConfigValue(c, "volume-balance-error", "abc"), "");
    EXPECT_NE(setConfigValue(c, "cycling-gain-factor", "0.5"), "");  // shown disabled
    // The editor command has a length limit that 501 characters exceed.
    EXPECT_NE(setConfigValue(c, "text-editor", std::string(501, 'x')), "");
    EXPECT_NE(setConfigValue(c, "no-such-field", "1"), "");
    EXPECT_EQ(c.seedOption, 2000);
}

TEST(ConfigRecord, ExecutablesAreSwappedByMemorySize) {
    test::TempDir dir;
    test::writeText(dir / "MODF16.OVL", "flow16");
    ConfigRecord c = builtInDefaults();
    // Memory size index 16 picks MODF16.OVL as the source for MODFLOW.EXE.
    c.memorySizeIndex = 16;
    swapExecutables(dir.str(), c);
    EXPECT_EQ(test::readText(dir / "MODFLOW.EXE"), "flow16");
    EXPECT_FALSE(std::filesystem::exists(dir / "SWIFT.EXE"));  // a missing source is skipped
}

}  // namespace
}  // namespace valto
