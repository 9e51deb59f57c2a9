// The simulator-output cursor reads numbers as the data-file scanner does: the same values to
// the bit, the same tokens refused, the same rest left behind.
#include "models/number_cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/scanner.h"

namespace valto {
namespace {

// The tokens probe signs, lone dots and exponents, a d exponent, and overflow and underflow past
// the subnormal range. They also cover hex floats, inf and nan, the bounds of a 32-bit int, and
// leading whitespace.
const char* const kTokens[] = {"0",
                               "-0",
                               "+5",
                               "+-1",
                               "--1",
                               "-",
                               ".",
                               ".5",
                               "5.",
                               "-.5e-3",
                               "1e",
                               "1e+",
                               "1.5-3",
                               "1.5e3x",
                               "2.5d0",
                               "1e400",
                               "-1e400",
                               "1e-400",
                               "4.9e-324",
                               "2.2250738585072011e-308",
                               "0x1p3",
                               "inf",
                               "-nan",
                               "123456789012345678901234567890",
                               "0.1000000000000000055511",
                               "9007199254740993",
                               "1e-5",
                               "-7.25E+02",
                               "3.",
                               "e5",
                               "1..2",
                               "2147483647",
                               "2147483648",
                               "-2147483648",
                               "-2147483649",
                               "+0012",
                               "-00",
                               "12abc",
                               "\t\v\f\r\n7"};

TEST(NumberCursor, ReadsNumbersAsTheScannerDoes) {
    for (const char* token : kTokens) {
        SCOPED_TRACE(token);
        // The trailing " tail" keeps both readers inside the text, so the position left after each
        // token can be compared.
        const std::string text = std::string(token) + " tail";
        {
            Scanner expected(text);
            NumberCursor cursor(text);
            // Both targets start at -99, so a value left unchanged by a refused token must also
            // agree.
            double a = -99, b = -99;
            ASSERT_EQ(cursor.readDouble(b), expected.readDouble(a));
            // memcmp compares bits, where == would let -0 match 0 and would fail every NaN.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " " << b;
            EXPECT_EQ(cursor.position(), expected.position());
        }
        {
            // A fresh pair of readers checks the integer read from the same start.
            Scanner expected(text);
            NumberCursor cursor(text);
            int a = -99, b = -99;
            ASSERT_EQ(cursor.readInt(b), expected.readInt(a));
            EXPECT_EQ(a, b);
            EXPECT_EQ(cursor.position(), expected.position());
        }
    }
}

}  // namespace
}  // namespace valto
