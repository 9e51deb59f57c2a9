// Numeric fields give printf's own text.
#include "core/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace valto {
namespace {

// Gives the reference text that the field functions must match, using printf's star fields so that
// width and precision are passed as arguments.
std::string printed(const char* format, int width, int precision, double v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, width, precision, v);
    return buffer;
}

TEST(Fields, FixedAndIntegerFieldsMatchPrintf) {
    // The values cover signed zero, halfway cases for rounding, tiny and subnormal numbers, and
    // the largest double. That last one prints over 300 digits in fixed form and still fits the
    // 512-byte buffer.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             1234.5,
                             -446.653645,
                             0.0000005,
                             0.0000015,
                             1e-300,
                             123456789.1234567,
                             1e22,
                             -1e300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
    // The shapes include a width smaller than the text ({3, 2}), where the field grows past it,
    // and a zero width.
    const int shapes[][2] = {{10, 0}, {10, 4}, {25, 6}, {3, 2}, {0, 10}};
    for (double v : values)
        for (const auto& shape : shapes) {
            // Starting from "x" shows that the field is appended after existing text and does not
            // replace it.
            std::string text = "x";
            appendFixedField(text, v, shape[0], shape[1]);
            EXPECT_EQ(text, "x" + printed("%*.*f", shape[0], shape[1], v))
                << v << " " << shape[0] << " " << shape[1];
        }
    // The integer cases reach both ends of the 32-bit range. Width 1 never pads, and width 10 pads
    // shorter numbers on the left.
    for (int v : {0, -1, 7, 123456789, -2147483647 - 1, 2147483647})
        for (int width : {1, 10}) {
            std::string text;
            appendIntField(text, v, width);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%*d", width, v);
            EXPECT_EQ(text, buffer) << v << " " << width;
        }
}

}  // namespace
}  // namespace valto
