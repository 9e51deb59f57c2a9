/*
 * Checks the surrogate that keeps one network per state-variable column: its weight file round
 * trip, the checks readWeightFile makes before it accepts a file, and how a row of values becomes
 * network inputs. makeSurrogate builds a layout with one stress period, two pumping blocks and
 * three heads, with networks only for heads 1 and 3 and every input linked to each of H hidden
 * nodes. trainedLooking fills it with random weights and marks each entry trained and stored. A
 * row passed to predict holds the two rates first and the three heads after them.
 */
#include "ann/surrogate.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/stop.h"
#include "support/test_support.h"

namespace valto::test {
namespace {

// One stress period, two pumping blocks, three heads; networks for heads 1 and 3.
StirLayout smallLayout() {
    StirLayout l;
    l.nper = 1;
    l.pumpingBlocks = 2;
    l.svCounts[static_cast<int>(SvKind::Head)] = 3;
    return l;
}

Surrogate makeSurrogate(int H) {
    const StirLayout l = smallLayout();
    // The first three fields of each column are kind, location and stress period, as the error
    // messages below name them; locations 1 and 3 are the two heads with networks.
    std::vector<SvColumn> columns = {{1, 1, 1, 2}, {1, 3, 1, 4}};
    // 3 link rows: the two pumping rates and the bias.
    Mat<int> links(1, 3, 1, H, "links");
    for (int i = 1; i <= 3; ++i)
        for (int h = 1; h <= H; ++h) links(i, h) = 1;
    DecisionRanges ranges{{-2000, -2000}, {0, 0}};
    return Surrogate(l, columns, links, ranges, false);
}

AnnSettings settings(int H) {
    AnnSettings a;
    a.hidden = H;
    a.kappa = 0.05;
    a.phi = 0.5;
    a.theta = 0.7;
    a.iterations = 100;
    a.sessions = 2;
    a.epochSize = 4;
    a.acceptableTestRms = 0.001;
    return a;
}

// Weights drawn at random and output scales set, as after a training.
Surrogate trainedLooking(int H, uint32_t seed) {
    Surrogate sur = makeSurrogate(H);
    Random random;
    random.seed(seed);
    for (Surrogate::Entry& e : sur.entries()) {
        e.net.randomWeights(random, 2);
        // Head 1's output scale covers 98..101 and head 3's covers 100..103, so each predicted
        // head lands near 100.
        e.out = scaleFor(97.0 + e.column.location, 100.0 + e.column.location);
        e.trained = e.stored = true;
    }
    return sur;
}

TEST(WeightFile, RoundTripGivesTheSamePredictions) {
    TempDir dir;
    const std::string path = (dir / "ANN-WT.$$$").string();
    const Surrogate written = trainedLooking(3, 7);
    writeWeightFile(path, written, settings(3));
    Surrogate read = makeSurrogate(3);
    ASSERT_TRUE(readWeightFile(path, read, settings(3)));
    for (std::vector<double> row :
         {std::vector<double>{-100, -1900, 0, 0, 0}, std::vector<double>{-1500, -20, 0, 0, 0}}) {
        std::vector<double> a = row, b = row;
        written.predict(a);
        read.predict(b);
        EXPECT_NEAR(a[2], b[2], 1e-9);
        EXPECT_NEAR(a[4], b[4], 1e-9);
        EXPECT_EQ(b[3], 0.0) << "head 2 has no network";
        EXPECT_GT(b[2], 90.0);
    }
    const std::string text = readText(path);
    // The hidden count is written right-aligned in 3 characters and followed by a space.
    EXPECT_EQ(text.substr(0, 4), "  3 ") << "the number of hidden nodes starts the file";
}

TEST(WeightFile, AFileForAnotherNumberOfHiddenNodesIsIgnored) {
    TempDir dir;
    const std::string path = (dir / "ANN-WT.$$$").string();
    writeWeightFile(path, trainedLooking(4, 3), settings(4));
    Surrogate read = makeSurrogate(3);
    // A file written for 4 hidden nodes is refused without a stop when 3 are asked for, and every
    // entry stays unstored.
    EXPECT_FALSE(readWeightFile(path, read, settings(3)));
    for (const Surrogate::Entry& e : read.entries()) EXPECT_FALSE(e.stored);
}

TEST(WeightFile, ADamagedFileEndsTheRunInsteadOfTrainingFromGarbage) {
    TempDir dir;
    const std::string path = (dir / "ANN-WT.$$$").string();
    writeWeightFile(path, trainedLooking(3, 5), settings(3));
    const std::string good = readText(path);
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const size_t lastLine = good.rfind('\n');
    std::string corrupted = good;
    // Puts the text "  x.y" in the first 5 characters of the line after the header of the network
    // at location 3, where its first weight starts.
    corrupted.replace(good.find('\n', good.find("         1          3")) + 1, 5, "  x.y");
    const Case cases[] = {
        {"cut off in the last record", good.substr(0, lastLine),
         "network record 2 (kind 1, location 3) ends after 12 of 13 weights"},
        {"a weight that is not a number", corrupted,
         "network record 2 (kind 1, location 3) ends after 0 of 13 weights"},
        {"a network the problem does not have",
         good.substr(0, good.find("         1          3")) + "         1          2" +
             good.substr(good.find("         1          3") + 21),
         "names a network (kind 1, location 2, stress period 1) that this problem does not have"},
        {"cut off in the header", good.substr(0, 30), "the training settings"},
    };
    for (const Case& c : cases) {
        writeText(path, c.text);
        Surrogate read = makeSurrogate(3);
        // Every damaged file must throw Stop with exit code -1 and a text naming the file and the
        // expected message, and it must leave every entry unstored.
        try {
            readWeightFile(path, read, settings(3));
            ADD_FAILURE() << c.what << ": no stop";
        } catch (const Stop& stop) {
            EXPECT_NE(stop.text.find("ANN-WT.$$$"), std::string::npos)
                << c.what << ": " << stop.text;
            EXPECT_NE(stop.text.find(c.message), std::string::npos) << c.what << ": " << stop.text;
            EXPECT_EQ(stop.exitCode, -1);
        }
        for (const Surrogate::Entry& e : read.entries()) EXPECT_FALSE(e.stored) << c.what;
    }
}

TEST(Surrogate, InputsAreTheScaledRatesWithTheBiasLast) {
    const Surrogate sur = makeSurrogate(2);
    const Eigen::RowVectorXd x = sur.inputsOf({-2000, 0, 0, 0, 0});
    ASSERT_EQ(x.size(), 3);
    // -2000, the lower end of the rate range, scales to -0.8 and 0, the upper end, to 0.8; the
    // heads are not inputs.
    EXPECT_NEAR(x(0), -0.8, 1e-12);
    EXPECT_NEAR(x(1), 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(x(2), 1.0);
    EXPECT_TRUE(stopsWith(
        [&] {
            // With the second argument true, a rate of -2500, beyond the range, stops the run with
            // code -1.
            sur.inputsOf({-2500, 0, 0, 0, 0}, true);
        },
        "Scaled value for ANN training is outside of the -0.80 to 0.80 range", -1));
}

}  // namespace
}  // namespace valto::test
