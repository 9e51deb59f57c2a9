// The turning-bands field generator: grid geometry, the write formats, and the statistics of an
// ensemble of fields against the covariance model they were asked for.
#include "stochastic/random_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/session.h"
#include "support/test_support.h"

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

TEST(RandomFieldTest, CellCentresFromTheLowerLeftCornerAndExactProjectionsOnLinesOneAndNine) {
    const TurningBands b({10, 20, 30}, {10, 10});
    EXPECT_DOUBLE_EQ(b.x(1), 5);
    EXPECT_DOUBLE_EQ(b.x(2), 20);
    EXPECT_DOUBLE_EQ(b.x(3), 45);
    EXPECT_DOUBLE_EQ(b.y(1), 15);
    EXPECT_DOUBLE_EQ(b.y(2), 5);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(b.projection(j, i, 1), b.x(i));
            EXPECT_EQ(b.projection(j, i, 9), b.y(j));
        }
    EXPECT_DOUBLE_EQ(b.zetaMin(1), 5);
    EXPECT_DOUBLE_EQ(b.zetaMax(1), 45);
    EXPECT_DOUBLE_EQ(b.zetaMin(9), 5);
    EXPECT_DOUBLE_EQ(b.zetaMax(9), 15);
}

TEST(RandomFieldTest, WriteFormatsFromEditDescriptors) {
    struct Case {
        const char* text;
        bool ok;
        int type, perLine, width, decimals;
    } cases[] = {
        {"(10f12.4)", true, 2, 10, 12, 4}, {"(20i5)", true, 1, 20, 5, 3},
        {"(8G10)", true, 2, 8, 10, 3},     {"(5E12.3)", false, 0, 0, 0, 0},
        {"(10)", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FieldFormat f;
        ASSERT_EQ(parseFieldFormat(c.text, f), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(f.type, c.type) << c.text;
        EXPECT_EQ(f.perLine, c.perLine) << c.text;
        EXPECT_EQ(f.width, c.width) << c.text;
        EXPECT_EQ(f.decimals, c.decimals) << c.text;
    }
}

TEST(RandomFieldTest, ZeroVarianceGivesPowersOfTheMeanInTheRequestedLayout) {
    TempDir dir;
    Random rng;
    struct Case {
        int columns;
        FieldFormat format;
        double mean;
        std::string row;  // the text of one row of the field
    } cases[] = {
        {3, {1, 3, 5, 0}, 1.0, "    10    10    10\n"},
        {3, {2, 10, 10, 2}, 0.5, "       3.16       3.16       3.16\n"},
        {4, {1, 2, 3, 0}, 1.0, "  10  10\n  10  10\n\n"},
        {3, {1, 2, 3, 0}, 1.0, "  10  10\n  10\n"},
    };
    for (const Case& c : cases) {
        const TurningBands b(std::vector<double>(static_cast<size_t>(c.columns), 1.0), {1.0, 1.0});
        FieldSettings p;
        p.variance = 0;
        p.correlationLength = 2;
        p.mean = c.mean;
        p.format = c.format;
        const std::vector<double> field = b.logField(p, rng);
        for (double v : field) EXPECT_DOUBLE_EQ(v, c.mean);
        const std::string path = (dir / "field.dat").string();
        writeField(path, field, c.columns, c.format);
        EXPECT_EQ(readText(path), c.row + c.row) << c.columns;
    }
}

// The log10 value whose power of ten is exactly v, found among the neighbours of log10(v).
double exactLog(double v) {
    double below = std::log10(v), above = below;
    for (int i = 0; i < 64; ++i) {
        if (std::pow(10.0, below) == v) return below;
        if (std::pow(10.0, above) == v) return above;
        below = std::nextafter(below, -1e308);
        above = std::nextafter(above, 1e308);
    }
    ADD_FAILURE() << "no log10 value gives " << v;
    return 0;
}

// Real fields are written with the digits printf gives the value: exact ties of the last
// decimal (printf rounds the exact binary value to even, so 0.125 with two decimals is 0.12),
// values just beside a half (2.675 is stored a little below and written 2.67), tiny and large
// values.
// The line process by its definition, one harmonic at a time: each harmonic's phasor carried from
// point to point by rotation, the real parts summed in harmonic order. The generator sums several
// harmonics and points at once and must give these values to the bit, for any number of points.
TEST(RandomFieldTest, LineProcessIsTheHarmonicSumToTheBit) {
    struct Case {
        int covarianceType;
        double variance, lambda;
        std::vector<double> widths, heights;
    };
    const std::vector<Case> cases = {
        {1, 0.1, 500, std::vector<double>(30, 100), std::vector<double>(30, 100)},
        {2, 0.5, 37, {10, 20, 30, 15, 5}, {7, 9, 11}},
        {3, 1.0, 3, {1, 1}, {1}},
        {4, 0.2, 250, std::vector<double>(13, 50), std::vector<double>(7, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.covarianceType);
        const TurningBands b(c.widths, c.heights);
        FieldSettings p;
        p.covarianceType = c.covarianceType;
        p.variance = c.variance;
        p.correlationLength = c.lambda;
        p.mean = 2.5;
        Random rng;
        rng.seed(7u + static_cast<uint32_t>(c.covarianceType));
        const FieldDraws draws = TurningBands::draw(p, rng);
        const auto lines = b.lines(p, draws);
        const double step = 0.05 * c.lambda, dw = 40 / c.lambda / kHarmonics;
        size_t pointsChecked = 0;
        for (int l = 1; l <= kTurningLines; ++l) {
            const LineDraws& d = draws[static_cast<size_t>(l - 1)];
            std::vector<double> re(kHarmonics), im(kHarmonics), tc(kHarmonics), ts(kHarmonics);
            for (size_t i = 0; i < kHarmonics; ++i) {
                const double a =
                    2 * std::sqrt(lineSpectralDensity(c.covarianceType, c.variance, c.lambda,
                                                      (static_cast<double>(i) + 0.5) * dw) *
                                  dw);
                const double angle = d.frequency[i] * (b.zetaMin(l) - step / 2) + d.phase[i];
                re[i] = a * std::cos(angle);
                im[i] = a * std::sin(angle);
                tc[i] = std::cos(d.frequency[i] * step);
                ts[i] = std::sin(d.frequency[i] * step);
            }
            const std::vector<double>& values = lines[static_cast<size_t>(l - 1)].values;
            ASSERT_GT(values.size(), 1u);
            for (size_t k = 0; k < values.size(); ++k) {
                double z = 0;
                for (size_t i = 0; i < kHarmonics; ++i) {
                    z += re[i];
                    const double r = re[i] * tc[i] - im[i] * ts[i];
                    im[i] = re[i] * ts[i] + im[i] * tc[i];
                    re[i] = r;
                }
                ASSERT_EQ(values[k], p.mean + z) << "line " << l << ", point " << k;
                ++pointsChecked;
            }
        }
        // Point counts that are and are not multiples of four among the lines.
        EXPECT_GT(pointsChecked, 16u * 2);
    }
}

TEST(RandomFieldTest, RealValuesHavePrintfsDigits) {
    TempDir dir;
    std::vector<double> logs;
    for (double tie : {0.125, 0.375, 2.5, 0.5, 1.5}) logs.push_back(exactLog(tie));
    for (double v : {2.675, 1.005, 0.995, 1e-9, 5e-5, 1.5e-5, 123456.5, 9.99999999, 1234567.891,
                     1e14, 3e16, 1e300})
        logs.push_back(std::log10(v));
    for (int decimals : {0, 2, 4, 7}) {
        std::string expected;
        for (double log : logs) {
            char text[512];
            std::snprintf(text, sizeof text, " %*.*f\n", 12, decimals, std::pow(10.0, log));
            expected += text;
        }
        const std::string path = (dir / "field.dat").string();
        writeField(path, logs, 1, {2, 1, 12, decimals});
        EXPECT_EQ(readText(path), expected) << decimals << " decimals";
    }
}

// The grid files from a flow package whose column widths follow in the package (fixed control
// record on the package's own unit) and whose row heights are a constant; then one field with
// variance 0 through the generator's files.
TEST(RandomFieldTest, GridFilesAndGeneratorFilesInTheirLayouts) {
    test::SessionFixture f;
    StimuliModel& st = f.s.problem.stimuli;
    st.NLAY = 1;
    st.NROW = 2;
    st.NCOL = 3;
    st.bcfUnit = 11;
    st.bcfFile = "m.bcf";
    writeText(f.data("m.bcf"),
              "1 0 -999.0 0 0.0 0\n0\nCONSTANT 1.0\n11 1.0 (3F10.2) 0\n"
              "     10.00     20.00     30.00   ignored\n0 10.0\n");
    prepareGridFiles(f.s);
    const std::string one = "                          1.0000000";
    EXPECT_EQ(readText(f.work("TRPY.$$$")), "\n" + one);
    EXPECT_EQ(readText(f.work("DELR.$$$")),
              "                         10.0000000                         20.0000000"
              "                         30.0000000");
    EXPECT_EQ(readText(f.work("DELC.$$$")),
              "\n                         10.0000000\n                         10.0000000");
    const auto pad = [](const std::string& s, size_t w) {
        return std::string(w - s.size(), ' ') + s;
    };
    // Cell centres of the map-output grid, rows from the top: x = 5, y = 15 for row 1.
    const std::string coord = readText(f.work("COORD.$$$"));
    EXPECT_EQ(coord.substr(0, coord.find('\n') + 1), pad("1", 10) + " " + pad("1", 10) + " " +
                                                         pad("5.0000000", 40) + " " +
                                                         pad("15.0000000", 40) + "\n");

    FieldGenerator generator(f.s);
    FieldSettings p;
    p.correlationLength = 10;  // discretization step 0.5
    p.mean = 1;
    p.file = "k.dat";
    p.format = {1, 3, 4, 0};
    generator.generate(p);
    const std::string end = readText(f.work("TBM1.END"));
    EXPECT_EQ(end.substr(0, end.find('\n') + 1),
              pad("1", 20) + " " + pad("5.0000000", 40) + " " + pad("45.0000000", 40) + "\n");
    EXPECT_NE(end.find(pad("9", 20) + " " + pad("5.0000000", 40) + " " + pad("15.0000000", 40)),
              std::string::npos);
    const std::string line1 = readText(f.work("LINE1.OUT"));
    EXPECT_EQ(
        line1.substr(0, line1.find('\n') + 1),
        pad("4.5000000", 40) + " " + pad("5.0000000", 40) + " " + pad("1.0000000", 40) + "\n");
    const std::string tbm3 = readText(f.work("TBM3.OUT"));
    EXPECT_EQ(tbm3.substr(0, tbm3.find('\n', 1)),
              "\n" + pad("1", 20) + " " + pad("1", 20) + " " + pad("5.0000000", 40) + " " +
                  pad("15.0000000", 40) + " " + pad("1.00000000", 80));
    EXPECT_EQ(readText(f.work("k.dat")), "   10   10   10\n   10   10   10\n");
}

// Ensemble statistics of log10 K over 200 fields of 50 x 50 unit cells: mean and variance against
// the requested ones, and the experimental semivariogram along rows and columns at lags 1 to 10
// against the model of the covariance type.
struct Statistics {
    double mean = 0, variance = 0;
    std::vector<double> variogram;  // lags 1..10 at index 0..9
};

Statistics ensemble(int type, double variance, double lambda, double mean) {
    const int n = 50, fields = 200, lags = 10;
    const TurningBands b(std::vector<double>(n, 1.0), std::vector<double>(n, 1.0));
    FieldSettings p;
    p.covarianceType = type;
    p.variance = variance;
    p.correlationLength = lambda;
    p.mean = mean;
    Random rng;
    rng.seed(2024);
    double sum = 0, squares = 0;
    std::vector<double> gamma(lags, 0.0), pairs(lags, 0.0);
    for (int f = 0; f < fields; ++f) {
        const std::vector<double> z = b.logField(p, rng);
        auto at = [&](int j, int i) { return z[static_cast<size_t>(j * n + i)]; };
        for (double v : z) {
            sum += v;
            squares += v * v;
        }
        for (int h = 1; h <= lags; ++h)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i + h < n; ++i) {
                    const double dx = at(j, i + h) - at(j, i), dy = at(i + h, j) - at(i, j);
                    gamma[static_cast<size_t>(h - 1)] += 0.5 * (dx * dx + dy * dy);
                    pairs[static_cast<size_t>(h - 1)] += 2;
                }
    }
    Statistics s;
    const double count = static_cast<double>(fields) * n * n;
    s.mean = sum / count;
    s.variance = squares / count - s.mean * s.mean;
    for (int h = 0; h < lags; ++h)
        s.variogram.push_back(gamma[static_cast<size_t>(h)] / pairs[static_cast<size_t>(h)]);
    return s;
}

TEST(RandomFieldTest, EnsembleMatchesMeanVarianceAndVariogramOfTheModel) {
    struct Case {
        int type;
        double variance, lambda, mean;
        double (*model)(double h, double lambda);
    } cases[] = {
        {1, 0.25, 2.0, -4.0, [](double h, double l) { return 1 - std::exp(-h / l); }},
        {2, 0.5, 4.0, 2.0, [](double h, double l) { return 1 - std::exp(-h * h / (l * l)); }},
    };
    for (const Case& c : cases) {
        const Statistics s = ensemble(c.type, c.variance, c.lambda, c.mean);
        EXPECT_NEAR(s.mean, c.mean, 0.05 * std::fabs(c.mean)) << "type " << c.type;
        EXPECT_NEAR(s.variance, c.variance, 0.05 * c.variance) << "type " << c.type;
        for (int h = 1; h <= 10; ++h) {
            const double expected = c.variance * c.model(h, c.lambda);
            const double got = s.variogram[static_cast<size_t>(h - 1)];
            std::printf("type %d lag %2d model %.5f experimental %.5f (%+.1f %%)\n", c.type, h,
                        expected, got, (got / expected - 1) * 100);
            EXPECT_NEAR(got, expected, 0.15 * expected) << "type " << c.type << " lag " << h;
        }
        std::printf("type %d mean %.5f (requested %.2f), variance %.5f (requested %.3f)\n", c.type,
                    s.mean, c.mean, s.variance, c.variance);
    }
}

}  // namespace
}  // namespace valto
