/*
 * Tests reading arrays through a name file's unit table, driven by control records. Values come
 * inline from the model file, from another declared unit, from OPEN/CLOSE files or from
 * unformatted binary files, and are scaled by the record's multiplier. The fixture opens the model
 * file on unit 11. Each read consumes its control record and then its data from that same reader,
 * so the reads in a test must follow the record order. Error texts are compared word for word.
 */
#include "common/array_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_folder.h"

namespace valto::sim {
namespace {

// A name file with the model file on unit 11 and an extra data file on unit 40.
struct ArrayFixture : ::testing::Test {
    testing::TempFolder dir;
    NameFile names;
    std::unique_ptr<UnitTable> units;

    // Declares the model file on unit 11 and data files on units 40 and 41. The error test calls
    // SetUp again, so each case gets a new UnitTable.
    void SetUp() override {
        names.name = "m.nam";
        names.entries = {{"BCF", 11, "m.bcf", 1},
                         {"DATA", 40, "extra.dat", 2},
                         {"DATA(BINARY)", 41, "h.bin", 3}};
        units = std::make_unique<UnitTable>(names, dir.path());
    }
    // Writes the text first and only then opens unit 11 through the table, so the returned reader
    // sees the new content.
    LineReader& model(const std::string& text) {
        dir.write("m.bcf", text);
        return units->open(names.entries[0]);
    }
};

TEST_F(ArrayFixture, FixedControlRecords) {
    // In fixed control records the unit takes the first ten columns, with 0 meaning a constant.
    // The multiplier, the format and the print code follow.
    LineReader& in = model(
        "         0       2.5\n"                             // constant
        "        11       2.0(3F4.0)                  -1\n"  // inline, multiplied
        "  1.  2.  3.\n"
        "  4.  5.  6.\n"
        "        40       0.0(FREE)                    0\n"  // other unit, no scaling
        "        40         1(2I3)\n");                      // integer array continues on unit 40
    // (FREE) takes 1 2 3 from the first line and drops 9 9, then reads 4,5,6. The integer array
    // then reads the three (2I3) lines after them.
    dir.write("extra.dat", "1 2 3 9 9\n4,5,6\n  7  8\n  9 10\n 11 12\n");
    EXPECT_EQ(readRealArray(*units, in, 3, 2, "A"), std::vector<double>(6, 2.5));
    ArrayOrigin origin;
    // These are the inline values 1 to 6 times the multiplier 2.0, so 3 becomes 6.
    EXPECT_EQ(readRealArray(*units, in, 3, 2, "B", &origin),
              (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(origin.printCode, -1);
    EXPECT_EQ(origin.source, ArrayOrigin::Source::Formatted);
    // (FREE) reads one list-directed record per row and drops the rest of the row's line.
    EXPECT_EQ(readRealArray(*units, in, 3, 2, "C"), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(readIntArray(*units, in, 2, 3, "IBOUND"), (std::vector<int>{7, 8, 9, 10, 11, 12}));
}

TEST_F(ArrayFixture, FreeControlRecordsAndVectors) {
    // The control record's ONE.ARR finds the file written as one.arr.
    dir.write("one.arr", "1 2\n3 4\n");
    LineReader& in = model(
        "CONSTANT 7\n"
        "internal 1.0 '(2F5.0)' 3\n"
        "   1.   2.\n"
        "   3.   4.\n"
        "OPEN/CLOSE ONE.ARR 10. (FREE) -1\n"
        "EXTERNAL 40 1 (FREE)\n"
        "INTERNAL 1 (4F3.0)\n"
        " 1. 2.\n");  // a vector: one READ, format applies across the values of one record only
    dir.write("extra.dat", "5 6 7\n");
    EXPECT_EQ(readIntArray(*units, in, 2, 2, "IBOUND"), std::vector<int>(4, 7));
    EXPECT_EQ(readRealArray(*units, in, 2, 2, "B"), (std::vector<double>{1, 2, 3, 4}));
    // The multiplier 10 scales 1 to 4 into 10 to 40.
    EXPECT_EQ(readRealArray(*units, in, 2, 2, "C"), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(readRealVector(*units, in, 3, "DELR"), (std::vector<double>{5, 6, 7}));
    // The vector takes both of its values from a single record of (4F3.0).
    EXPECT_EQ(readRealVector(*units, in, 2, "DELC"), (std::vector<double>{1, 2}));
}

// Wraps the bytes in four-byte length markers in native byte order, as a sequential unformatted
// record is laid out.
std::string record(const std::string& bytes) {
    std::int32_t n = static_cast<std::int32_t>(bytes.size());
    std::string marker(4, '\0');
    std::memcpy(marker.data(), &n, 4);
    return marker + bytes + marker;
}

std::string floats(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) s.append(reinterpret_cast<const char*>(&v), 4);
    return s;
}

// Unit -41 reads h.bin, declared as unit 41, record by record with multiplier 2, so 1.5 becomes 3.
// The (BINARY) file raw.bin has no markers and its values are read as written.
TEST_F(ArrayFixture, UnformattedArraysWithAndWithoutRecordMarkers) {
    std::string header(44, '\0');
    dir.write("h.bin", record(header) + record(floats({1.5f, 2.5f, 3.5f, 4.5f})));
    LineReader& in = model("       -41       2.0\nOPEN/CLOSE raw.bin 1 (BINARY)\n");
    dir.write("raw.bin", header + floats({9, 8, 7, 6}));
    EXPECT_EQ(readRealArray(*units, in, 2, 2, "STRT"), (std::vector<double>{3, 5, 7, 9}));
    EXPECT_EQ(readRealArray(*units, in, 2, 2, "STRT"), (std::vector<double>{9, 8, 7, 6}));
}

TEST_F(ArrayFixture, ErrorsNameFileLineAndItem) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each message names the file, the line, the array and the item, and for a bad value also its
    // column range.
    const Case cases[] = {
        {"        11       1.0(3F4.0)\n  1.  x.\n",
         "file 'm.bcf', line 2, HY row 1, value 2 (columns 5-8): expected a real number, found '  "
         "x.'"},
        {"        11       1.0(3Z4.0)\n",
         "file 'm.bcf', line 1, HY control record (FMTIN): expected a Fortran format such as "
         "(10F8.2) or (FREE), "
         "found '(3Z4.0)': unknown descriptor 'Z'"},
        {"        33       1.0(3F4.0)\n",
         "file 'm.bcf', line 1, HY control record: expected a unit declared in name file 'm.nam', "
         "found unit 33"},
        {"OPEN/CLOSE nothere.dat 1.0 (FREE) 0\n",
         "file 'm.bcf', line 1, HY control record (OPEN/CLOSE file): expected an existing, "
         "readable file, found "
         "'nothere.dat' (no such file)"},
        {"CONSTANT abc\n",
         "file 'm.bcf', line 1, HY control record (CNSTNT): expected a real number, found 'abc'"},
        {"",
         "file 'm.bcf', line 1, HY control record: expected an array control record, found the end "
         "of the file"},
    };
    for (const auto& c : cases) {
        SetUp();
        LineReader& in = model(c.text);
        try {
            // A read that returns normally counts as a failure.
            readRealArray(*units, in, 3, 1, "HY");
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace valto::sim
