/*
 * Tests the message layer. formatMessage builds a code's text from an optional file record, the
 * found and expected values and extra text. Message files are runs of 192-byte records, with a
 * little-endian code at the start and text at offset 40, and the shipped ERRMSG.VTO is checked for
 * the codes used. report, missingInput, valueChanged and warnOrCancel are checked for where their
 * text ends up: the run log, a notice, or a stop.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace valto {
namespace {

TEST(MessageFormat, CombinesRecordTextAndValuesByCode) {
    const std::string t = "TEXT";
    // Code -25001 joins the record text, the item text and both values. Code 600 gives the record
    // alone, code 12 appends the expected value, and code -3 appends the text.
    struct Case {
        int code, found, expected;
        const char* text;
        const std::string* record;
        const char* message;
    } cases[] = {
        {-25001, 3, 2, "Pumping Wells", &t, "TEXT Pumping Wells -- Expected = 2 -- Found = 3"},
        {600, 0, 0, "", &t, "TEXT"},
        {12, 50, 17, "", &t, "TEXT 17"},
        {-3, 0, 0, "/some/folder", &t, "TEXT /some/folder"},
        // A positive code with a negative expected value and code 0 with an expected value keep
        // the default text even when the file has a record.
        {7, 0, -4, "x", &t, "Unknown Error 7 -- 0 -- x"},
        {0, 0, 5, "", &t, "Unknown Error 0 -- 0 -- "},
        {999, 1, 0, "abc", nullptr, "Unknown Error 999 -- 1 -- abc"},
    };
    // Without a record, as for code 999, the default form "Unknown Error code -- found -- text" is
    // used.
    for (const Case& c : cases)
        EXPECT_EQ(formatMessage(c.code, c.found, c.expected, c.text, c.record), c.message)
            << c.code;
}

TEST(MessageFile, RecordsAreFixedSizeAndAShortLastRecordIsNeverFound) {
    const std::string one = encodeMessageRecord({-25001, "hello"});
    ASSERT_EQ(one.size(), 192u);
    EXPECT_EQ(static_cast<unsigned char>(one[0]), 0x57);  // -25001 little-endian: 57 9E FF FF
    EXPECT_EQ(static_cast<unsigned char>(one[1]), 0x9E);
    EXPECT_EQ(static_cast<unsigned char>(one[3]), 0xFF);
    // The text starts at byte 40 and is zero-terminated within the record.
    EXPECT_EQ(one.substr(40, 6), std::string("hello\0", 6));

    // The second record is cut to 191 bytes, one short of a full record, so decoding keeps only
    // the first.
    std::string image = one + encodeMessageRecord({12, "twelve"}).substr(0, 191);
    const auto records = decodeMessageFile(image);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, -25001);
    EXPECT_EQ(records[0].text, "hello");
}

TEST(MessageFile, TheShippedFileHasARecordForEveryCode) {
    std::string image;
    ASSERT_TRUE(readWholeFile(std::string(VALTO_TEST_PROGRAM_DIR) + "/ERRMSG.VTO", image));
    // The file size must be a whole number of records.
    EXPECT_EQ(image.size() % 192, 0u);
    const auto records = decodeMessageFile(image);
    for (int code : {600, -3, -4, -5, -1, 20, -25001, -25003, -25004, -2000, 500, 501, 503, 601,
                     700, -7999, -8000, -8001, 50, 11, 12, 10, 110, 210}) {
        bool found = false;
        // A code counts as present only if its record has non-empty text.
        for (const auto& r : records) found = found || (r.code == code && !r.text.empty());
        EXPECT_TRUE(found) << "no record for code " << code;
    }
}

TEST(Report, WarningPairsGoToTheRunLogAndReturn) {
    test::SessionFixture f;
    f.s.log.open(f.s.folders.work);
    // Codes 12 and 11 with a found value of 50 are written to Msg.$$$ as warnings, each starting a
    // new line with "-Warning: ", and report returns. The log must be open on the work folder
    // first.
    report(f.s, 12, 50, 17, "");
    report(f.s, 11, 50, 3, "");
    f.s.log.close();
    EXPECT_EQ(test::readText(f.work("Msg.$$$")),
              "\n-Warning: The MODFLOW volume balance error is above the acceptable limit in "
              "simulation 17\n-Warning: MODFLOW did not converge in simulation 3");
    // The same code with another found value ends the program.
    EXPECT_TRUE(test::stopsWith(
        [&] { report(f.s, 12, 49, 17, ""); },
        "The MODFLOW volume balance error is above the acceptable limit in simulation 17", 0));
}

TEST(Report, MissingMessageFileAndOtherBoxes) {
    test::SessionFixture f;
    // With ERRMSG.VTO removed, report stops with the cannot-open message and exit code 1, unlike
    // the other stops here, which use 0.
    std::filesystem::remove(f.root / "program" / "ERRMSG.VTO");
    EXPECT_TRUE(test::stopsWith([&] { report(f.s, 600, 0, 0, ""); },
                                "Cannot open " + f.s.folders.program + "/ERRMSG.VTO.", 1));
    // The item number is padded to width 3, and the optional text goes between it and the file
    // name.
    EXPECT_TRUE(test::stopsWith([&] { missingInput(6, "", "RHS.DAT"); },
                                "Input data are missing at Item #  6 of RHS.DAT.", 0));
    EXPECT_TRUE(test::stopsWith([&] { missingInput(7, "(bounds)", "RHS.DAT"); },
                                "Input data are missing at Item #  7 (bounds) of RHS.DAT.", 0));
    // valueChanged shows exactly one notice on the front end, with the old and new values.
    valueChanged(f.s, "Changed population size (in Genetic Algorithm)", 30, 32);
    ASSERT_EQ(f.ui.notices.size(), 1u);
    EXPECT_EQ(f.ui.notices[0],
              "VALTO Warning Message Changed population size (in Genetic Algorithm) from 30 to 32");
    // warnOrCancel returns while the front end answers OK. Once answerOk is false, it stops with
    // the question itself as the message.
    warnOrCancel(f.s, "go on?");
    f.ui.answerOk = false;
    EXPECT_TRUE(test::stopsWith([&] { warnOrCancel(f.s, "go on?"); }, "go on?", 0));
}

}  // namespace
}  // namespace valto
