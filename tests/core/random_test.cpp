/*
 * Checks that Random yields a fixed sequence from its start state and from a seed option, and that
 * its helpers keep to their ranges.
 */
#include "core/random.h"

#include <gtest/gtest.h>

namespace valto {
namespace {

TEST(Random, TheSequenceIsFixedForASeed) {
    Random r;
    // The documented recurrence from its start state.
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int v : expected) EXPECT_EQ(r.next(), v);

    Random a, b;
    a.applySeedOption(2000);
    b.applySeedOption(2000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.next(), b.next());

    Random zero;
    zero.applySeedOption(0);  // option 0 keeps the start state
    EXPECT_EQ(zero.next(), 16838);

    // Option 1 with two different second arguments gives different first values.
    Random t1, t2;
    t1.applySeedOption(1, 1000);
    t2.applySeedOption(1, 1001);
    EXPECT_NE(t1.next(), t2.next());
}

TEST(Random, HelpersStayInRange) {
    Random r;
    for (int i = 0; i < 10000; ++i) {
        const int v = r.rnd(3, 9);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 9);
        const double u = r.uniform(-2.0, 5.0);
        ASSERT_GE(u, -2.0);
        ASSERT_LE(u, 5.0);
    }
    // Over 10000 flips, the share of true results stays within 0.03 of the requested 0.3.
    int heads = 0;
    for (int i = 0; i < 10000; ++i) heads += r.flip(0.3);
    EXPECT_NEAR(heads / 10000.0, 0.3, 0.03);
    EXPECT_FALSE(r.flip(0.0));
}

}  // namespace
}  // namespace valto
