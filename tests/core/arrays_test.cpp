/*
 * Exercises the Vec, Mat and Block arrays. Each axis takes an inclusive low and high index, and
 * storage starts at zero. Releasing an array that was never created is allowed. A size that cannot
 * be held, or bounds that run backwards, throw AllocationFailure, and withArrayMessages turns that
 * failure into a stop that names the array.
 */
#include "core/arrays.h"

#include <gtest/gtest.h>

#include "engine/operations.h"
#include "support/test_support.h"

namespace valto {
namespace {

// A low of 1 with a high of 0 is an empty list that still counts as allocated. Rows 0..3 and
// columns 1..12 make both corner cells addressable.
TEST(Arrays, InclusiveBoundsAndZeroFilledBlocks) {
    Vec<int> empty(1, 0, "empty list");
    EXPECT_TRUE(empty.allocated());
    EXPECT_EQ(empty.size(), 0u);

    Mat<double> m(0, 3, 1, 12, "M in TEST");
    m(0, 1) = 1.5;
    m(3, 12) = 2.5;
    EXPECT_EQ(m(0, 1), 1.5);
    EXPECT_EQ(m(3, 12), 2.5);
    EXPECT_EQ(m.rowLo(), 0);
    EXPECT_EQ(m.colHi(), 12);

    Block<int> b(1, 2, 1, 3, 1, 4, "B in TEST");
    b(2, 3, 4) = 7;
    int sum = 0;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 4; ++k) sum += b(i, j, k);
    // Only one cell was set, so a sum of 7 shows that every other cell started at zero.
    EXPECT_EQ(sum, 7);

    Vec<double> never;
    never.release();  // releasing an array that was never created does nothing
    EXPECT_FALSE(never.allocated());
}

TEST(Arrays, AnImpossibleSizeEndsWithTheNamedArrayMessage) {
    EXPECT_THROW(Vec<double>(1, 1L << 62, "XIN in ANN"), AllocationFailure);
    EXPECT_THROW(Mat<double>(1, 1L << 40, 1, 1L << 40, "M"), AllocationFailure);
    EXPECT_THROW(Vec<int>(5, 2, "backwards"), AllocationFailure);

    test::SessionFixture f;
    EXPECT_TRUE(test::stopsWith(
        [&] { withArrayMessages(f.s, [] { Vec<double> x(1, 1L << 62, "XIN in ANN"); }); },
        "Insufficient memory for the working array XIN in ANN", 0));
}

}  // namespace
}  // namespace valto
