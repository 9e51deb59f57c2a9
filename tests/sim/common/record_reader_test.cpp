/*
 * Checks readNumberRecord in its three forms against the field list kWell. The fixed form cuts
 * fields by width, the word form splits on blanks, and the list-directed form may run across
 * lines. In the fixed and word forms, the text after the last field is kept in rest. Errors come
 * as InputError naming the field and the line the record is on.
 */
#include "common/record_reader.h"

#include <gtest/gtest.h>

namespace valto::sim {
namespace {

// Each field has a name, a kind ('I' or 'F') and a width of 10, so in the fixed form the four
// values fill columns 1 to 40.
constexpr FieldSpec kWell[] = {
    {"Layer", 'I', 10}, {"Row", 'I', 10}, {"Column", 'I', 10}, {"Q", 'F', 10}};

TEST(NumberRecordTest, TheThreeFormsReadTheSameValues) {
    // Four ten-wide fields come first, then " aux 7", which is left over in rest.
    auto fixed = LineReader::fromString("         1         2         3    -150.0 aux 7\n", "w");
    auto words = LineReader::fromString("1 2 3 -150 aux 7\n", "w");
    auto list = LineReader::fromString("1 2\n 3 -1.5e2\n", "w");
    NumberRecord a = readNumberRecord(fixed, RecordForm::Fixed, kWell, "item 3");
    NumberRecord b = readNumberRecord(words, RecordForm::Words, kWell, "item 3");
    NumberRecord c = readNumberRecord(list, RecordForm::ListDirected, kWell, "item 3");
    const std::vector<double> expected{1, 2, 3, -150};
    EXPECT_EQ(a.values, expected);
    EXPECT_EQ(b.values, expected);
    EXPECT_EQ(c.values, expected);
    EXPECT_EQ(a.rest, " aux 7");
    EXPECT_EQ(b.rest, " aux 7");
    EXPECT_EQ(c.lineNumber, 2);
}

TEST(NumberRecordTest, ShortRecordsDifferByForm) {
    // Fixed and word forms read missing trailing values as zero; list-directed runs on.
    auto fixed = LineReader::fromString("         1\n", "w");
    auto words = LineReader::fromString("1\n", "w");
    auto list = LineReader::fromString("1\n", "w");
    // The single ten-wide field gives Layer 1, and the missing Row, Column and Q become 0.
    EXPECT_EQ(readNumberRecord(fixed, RecordForm::Fixed, kWell, "item 3").values,
              (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(readNumberRecord(words, RecordForm::Words, kWell, "item 3").values,
              (std::vector<double>{1, 0, 0, 0}));
    try {
        readNumberRecord(list, RecordForm::ListDirected, kWell, "item 3");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "file 'w', line 2, item 3 (Row): expected a value for Row, found the end of the file");
    }
    // The message names the line the record is on, in every form.
    auto wordLines = LineReader::fromString("1 2 3 0\n1 x 3 0\n", "w");
    readNumberRecord(wordLines, RecordForm::Words, kWell, "item 3");
    try {
        readNumberRecord(wordLines, RecordForm::Words, kWell, "item 3");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(e.where().line, 2);
    }
    // The second field, "       2.5", is Row, an 'I' field, so the fractional value is rejected.
    auto bad = LineReader::fromString("         1       2.5\n", "w");
    EXPECT_THROW(readNumberRecord(bad, RecordForm::Fixed, kWell, "item 3"), InputError);
}

}  // namespace
}  // namespace valto::sim
