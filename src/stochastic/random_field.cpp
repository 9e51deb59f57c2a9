#include "stochastic/random_field.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/scanner.h"
#include "core/file_rewrite.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"

namespace valto {

namespace {

// Text of the generator's files built in memory: the numbers as "%*.*lf" and "%*d" write them
// (std::to_chars gives the same digits), the file written at once. The files of a generation are
// written several thousand numbers at a time, so formatting is most of their cost.
class Text {
  public:
    Text& fixed(double v, int width, int precision) {
        char buf[512];
        char* end = fixedFromNearestInteger(buf, v, precision);
        if (!end)
            end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision).ptr;
        return pad(buf, end, width);
    }
    Text& integer(long long v, int width) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return pad(buf, r.ptr, width);
    }
    Text& text(const char* s) {
        out_ += s;
        return *this;
    }
    void save(const std::string& folder, const std::string& name) const {
        rewriteFile(folder, name, out_);
    }
    std::string take() { return std::move(out_); }

  private:
    // The digits of v with the given decimals from n, the integer nearest to v 10^precision,
    // when the exact product lies clearly within half a unit of n: then n is the correctly
    // rounded value that printf and to_chars write. Null otherwise (a product near a half, or
    // too large for the integer), for to_chars to decide.
    static char* fixedFromNearestInteger(char* buf, double v, int precision) {
        static constexpr double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        if (precision < 0 || precision > 15 || !std::isfinite(v)) return nullptr;
        const double scale = kScale[precision];
        const double n = std::nearbyint(v * scale);
        if (!(std::fabs(n) < 1e15)) return nullptr;
        // v scale - n with one rounding: its error is far below the margin to a half.
        if (std::fabs(std::fma(v, scale, -n)) > 0.5 - 1e-6) return nullptr;
        unsigned long long digits = static_cast<unsigned long long>(std::fabs(n));
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        } while (digits > 0 || count <= precision);
        char* out = buf;
        if (std::signbit(v)) *out++ = '-';
        for (int i = count - 1; i >= 0; --i) {
            *out++ = reversed[i];
            if (i == precision && precision > 0) *out++ = '.';
        }
        return out;
    }

    Text& pad(const char* from, const char* to, int width) {
        const long length = to - from;
        if (length < width) out_.append(static_cast<size_t>(width - length), ' ');
        out_.append(from, to);
        return *this;
    }
    std::string out_;
};

// The value of pi the generator's constants are defined with.
constexpr double kPi = 3.141593;
constexpr double kTwoPi = 6.283186;

}  // namespace

bool parseFieldFormat(const std::string& text, FieldFormat& f) {
    int type = 0;
    std::vector<int> numbers;
    std::string digits;
    auto flush = [&] {
        if (!digits.empty()) numbers.push_back(std::atoi(digits.c_str()));
        digits.clear();
    };
    for (char c : text) {
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            continue;
        }
        flush();
        if (type == 0 && l == 'i') type = 1;
        if (type == 0 && (l == 'f' || l == 'g')) type = 2;
    }
    flush();
    if (type == 0 || numbers.size() < 2 || numbers[0] < 1 || numbers[1] < 1) return false;
    f.type = type;
    f.perLine = numbers[0];
    f.width = numbers[1];
    f.decimals = type == 2 && numbers.size() >= 3 ? numbers[2] : 3;
    return true;
}

double lineSpectralDensity(int type, double variance, double lambda, double w) {
    const double half = variance / 2;
    const double wl2 = w * w * lambda * lambda;
    switch (type) {
        case 1:
            return half * w * lambda * lambda / std::pow(1 + wl2, 1.5);
        case 2:
            return half * (w * lambda * lambda / 2) * std::exp(-wl2 / 4);
        case 3:
            return half * 2 * w * lambda * lambda / ((1 + wl2) * (1 + wl2));
        case 4:
            return half * 4 * w * w * lambda * lambda * lambda / (kPi * (1 + wl2) * (1 + wl2));
        default:
            return 0;
    }
}

TurningBands::TurningBands(std::vector<double> widths, std::vector<double> heights) {
    const size_t ncol = widths.size(), nrow = heights.size();
    x_.resize(ncol);
    double previous = 0, x = 0;
    for (size_t i = 0; i < ncol; ++i) {
        x += (previous + widths[i]) / 2;
        x_[i] = x;
        previous = widths[i];
    }
    double total = 0;
    for (double h : heights) total += h;
    y_.resize(nrow);
    double above = 0;
    for (size_t j = 0; j < nrow; ++j) {
        y_[j] = total - above - heights[j] / 2;
        above += heights[j];
    }
    for (int l = 0; l < kTurningLines; ++l) {
        const double theta = l * kPi / kTurningLines;
        // Line 1 and line 9 project exactly onto x and y.
        cos_.push_back(l == 0 ? 1.0 : l == 8 ? 0.0 : std::cos(theta));
        sin_.push_back(l == 0 ? 0.0 : l == 8 ? 1.0 : std::sin(theta));
        min_[static_cast<size_t>(l)] = 1e10;
        max_[static_cast<size_t>(l)] = -1e10;
    }
    for (int j = 1; j <= rows(); ++j)
        for (int i = 1; i <= columns(); ++i)
            for (int l = 1; l <= kTurningLines; ++l) {
                const double z = projection(j, i, l);
                const size_t k = static_cast<size_t>(l - 1);
                if (z < min_[k]) min_[k] = z;
                if (z > max_[k]) max_[k] = z;
            }
}

double TurningBands::projection(int row, int column, int l) const {
    const size_t k = static_cast<size_t>(l - 1);
    return x(column) * cos_[k] + y(row) * sin_[k];
}

FieldDraws TurningBands::draw(const FieldSettings& p, Random& rng) {
    const double dw = 40 / p.correlationLength / kHarmonics;
    const double delta = 0.001 * dw;
    FieldDraws draws;
    for (LineDraws& line : draws)
        for (size_t i = 0; i < kHarmonics; ++i) {
            line.phase[i] = rng.uniform(0, kTwoPi);
            line.frequency[i] =
                (static_cast<double>(i) + 0.5) * dw + rng.uniform(-delta / 2, delta / 2);
        }
    return draws;
}

namespace {

using Lanes = double __attribute__((vector_size(32)));
using LaneIndex = long long __attribute__((vector_size(32)));

// Adds to z[k], for the points k = 0 .. points - 1 of a line (z holds a multiple of 4 points),
// the harmonics' real parts, each harmonic carried from point to point by rotation:
//   z += re;  (re, im) = (re c - im s, re s + im c),
// harmonic after harmonic in index order. Four harmonics turn side by side in the lanes and four
// points are summed at once, with the same operations in the same order as that loop for each
// harmonic and point, so every sum is the loop's to the bit.
__attribute__((target_clones("avx2", "default"))) void sumHarmonics(const double* re0,
                                                                    const double* im0,
                                                                    const double* turnCos,
                                                                    const double* turnSin,
                                                                    double* z, size_t points) {
    for (size_t h = 0; h < kHarmonics; h += 4) {
        Lanes re, im, c, s;
        std::memcpy(&re, re0 + h, sizeof re);
        std::memcpy(&im, im0 + h, sizeof im);
        std::memcpy(&c, turnCos + h, sizeof c);
        std::memcpy(&s, turnSin + h, sizeof s);
        for (size_t k = 0; k < points; k += 4) {
            Lanes at[4];
            for (Lanes& a : at) {
                a = re;
                const Lanes r = re * c - im * s;
                im = re * s + im * c;
                re = r;
            }
            // at[t] holds point k + t of the four harmonics; turned about, lane t of by[h] is
            // harmonic h at point k + t.
            const Lanes t0 = __builtin_shuffle(at[0], at[1], LaneIndex{0, 4, 2, 6});
            const Lanes t1 = __builtin_shuffle(at[0], at[1], LaneIndex{1, 5, 3, 7});
            const Lanes t2 = __builtin_shuffle(at[2], at[3], LaneIndex{0, 4, 2, 6});
            const Lanes t3 = __builtin_shuffle(at[2], at[3], LaneIndex{1, 5, 3, 7});
            Lanes sum;
            std::memcpy(&sum, z + k, sizeof sum);
            sum += __builtin_shuffle(t0, t2, LaneIndex{0, 1, 4, 5});
            sum += __builtin_shuffle(t1, t3, LaneIndex{0, 1, 4, 5});
            sum += __builtin_shuffle(t0, t2, LaneIndex{2, 3, 6, 7});
            sum += __builtin_shuffle(t1, t3, LaneIndex{2, 3, 6, 7});
            std::memcpy(z + k, &sum, sizeof sum);
        }
    }
}

}  // namespace

std::array<LineValues, kTurningLines> TurningBands::lines(const FieldSettings& p,
                                                          const FieldDraws& draws) const {
    const double lambda = p.correlationLength;
    const double step = 0.05 * lambda;
    const double dw = 40 / lambda / kHarmonics;
    std::array<double, kHarmonics> amplitude{};
    for (int i = 0; i < kHarmonics; ++i) {
        const double w = (i + 0.5) * dw;
        amplitude[static_cast<size_t>(i)] =
            2 * std::sqrt(lineSpectralDensity(p.covarianceType, p.variance, lambda, w) * dw);
    }
    std::array<LineValues, kTurningLines> out;
    std::vector<double> z;
    for (int l = 1; l <= kTurningLines; ++l) {
        const LineDraws& drawn = draws[static_cast<size_t>(l - 1)];
        LineValues& line = out[static_cast<size_t>(l - 1)];
        line.zetaMin = zetaMin(l);
        line.step = step;
        // Each harmonic is carried along the line by rotation, a few multiplications per point
        // instead of a cosine: (re, im) is the harmonic's phasor at the current point.
        std::array<double, kHarmonics> re{}, im{}, turnCos{}, turnSin{};
        for (size_t i = 0; i < kHarmonics; ++i) {
            const double w = drawn.frequency[i];
            const double angle = w * (zetaMin(l) - step / 2) + drawn.phase[i];
            re[i] = amplitude[i] * std::cos(angle);
            im[i] = amplitude[i] * std::sin(angle);
            turnCos[i] = std::cos(w * step);
            turnSin[i] = std::sin(w * step);
        }
        const double last = zetaMax(l) + step / 2;
        size_t points = 0;
        while (zetaMin(l) - step / 2 + static_cast<double>(points) * step <= last) ++points;
        z.assign((points + 3) / 4 * 4, 0.0);
        sumHarmonics(re.data(), im.data(), turnCos.data(), turnSin.data(), z.data(), z.size());
        line.values.resize(points);
        for (size_t k = 0; k < points; ++k) line.values[k] = p.mean + z[k];
    }
    return out;
}

std::vector<double> TurningBands::assemble(const std::array<LineValues, kTurningLines>& lines,
                                           double mean) const {
    std::vector<double> field;
    field.reserve(static_cast<size_t>(rows()) * static_cast<size_t>(columns()));
    const double norm = 1 / std::sqrt(static_cast<double>(kTurningLines));
    const std::vector<uint32_t>& at = intervals(lines);
    size_t c = 0;
    for (int j = 1; j <= rows(); ++j)
        for (int i = 1; i <= columns(); ++i) {
            double sum = 0;
            for (const LineValues& line : lines) sum += line.values[at[c++]] - mean;
            field.push_back(mean + sum * norm);
        }
    return field;
}

const std::vector<uint32_t>& TurningBands::intervals(
    const std::array<LineValues, kTurningLines>& lines) const {
    const double step = lines.front().step;
    if (!intervals_.empty() && step == intervalStep_) return intervals_;
    intervals_.clear();
    intervals_.reserve(static_cast<size_t>(rows()) * static_cast<size_t>(columns()) *
                       kTurningLines);
    for (int j = 1; j <= rows(); ++j)
        for (int i = 1; i <= columns(); ++i)
            for (int l = 1; l <= kTurningLines; ++l) {
                const LineValues& line = lines[static_cast<size_t>(l - 1)];
                // Interval k ends at zetaMin + k step; a projection on the common end of two
                // intervals takes the lower one.
                double k = std::ceil((projection(j, i, l) - line.zetaMin) / line.step);
                if (k < 0) k = 0;
                const size_t n = line.values.size();
                intervals_.push_back(
                    static_cast<uint32_t>(k >= static_cast<double>(n) ? n - 1 : k));
            }
    intervalStep_ = step;
    return intervals_;
}

std::string fieldText(const std::vector<double>& logValues, int columns, const FieldFormat& f) {
    Text out;
    size_t at = 0;
    const int rows = columns > 0 ? static_cast<int>(logValues.size()) / columns : 0;
    for (int j = 1; j <= rows; ++j) {
        for (int i = 1; i <= columns; ++i) {
            const double v = std::pow(10.0, logValues[at++]);
            out.text(" ");
            if (f.type == 1)
                out.integer(static_cast<long long>(v), f.width);
            else
                out.fixed(v, f.width, f.decimals);
            if (i % f.perLine == 0 && f.perLine != columns) out.text("\n");
        }
        out.text("\n");
    }
    return out.take();
}

void writeField(const std::string& path, const std::vector<double>& logValues, int columns,
                const FieldFormat& f) {
    const std::filesystem::path p(path);
    rewriteFile(p.parent_path().string(), p.filename().string(), fieldText(logValues, columns, f));
}

void GeneratedFiles::save(const std::string& folder) const {
    for (const auto& [name, text] : files) rewriteFile(folder, name, text);
}

namespace {

// The lines of a model file, read one by one.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    static Lines of(const std::string& text) {
        Lines l;
        std::string current;
        for (char c : text) {
            if (c == '\n') {
                l.lines.push_back(current);
                current.clear();
            } else if (c != '\r') {
                current += c;
            }
        }
        if (!current.empty()) l.lines.push_back(current);
        return l;
    }
    std::string take() { return next < lines.size() ? lines[next++] : std::string(); }
};

// The reals of a flow-package array: taken from the lines that follow, a value that is missing
// repeats the one read last.
std::vector<double> readEntries(Lines& in, int count) {
    std::vector<double> values;
    double last = 0;
    while (static_cast<int>(values.size()) < count && in.next < in.lines.size()) {
        Scanner line(in.take());
        double v = 0;
        while (static_cast<int>(values.size()) < count && line.readDouble(v)) {
            values.push_back(v);
            last = v;
        }
    }
    while (static_cast<int>(values.size()) < count) values.push_back(last);
    return values;
}

// One array of the flow package copied to its grid file: a constant once per entry, each
// "\n%35.7lf"; entries from the package or another model file, each "%35.7lf".
void copyArray(RunContext& s, Lines& bcf, int bcfUnit, int count, const std::string& target) {
    Scanner control(bcf.take());
    std::string first = control.peekWord();
    int location = 0;
    double constant = 0;
    std::string otherFile;  // OPEN/CLOSE: the file of the entries
    if (strcasecmp(first.c_str(), "CONSTANT") == 0) {
        control.readWord(first);
        control.readDouble(constant);
    } else if (strcasecmp(first.c_str(), "INTERNAL") == 0) {
        location = bcfUnit;
    } else if (strcasecmp(first.c_str(), "EXTERNAL") == 0) {
        control.readWord(first);
        control.readInt(location);
    } else if (strcasecmp(first.c_str(), "OPEN/CLOSE") == 0) {
        control.readWord(first);
        control.readWord(otherFile);
        location = -1;
    } else {
        control.readInt(location);
        control.readDouble(constant);
    }
    File out = openOrStop(s.folders.work, target, "wt");
    if (location == 0) {
        for (int i = 0; i < count; ++i) out.printf("\n%35.7lf", constant);
        return;
    }
    std::vector<double> values;
    if (location == bcfUnit) {
        values = readEntries(bcf, count);
    } else {
        const StimuliModel& st = s.problem.stimuli;
        for (int i = 1; i <= st.modflowFileCount && st.modelFiles.allocated(); ++i)
            if (st.modelFiles[i].unit == location) otherFile = st.modelFiles[i].name;
        File other = openOrStop(s.folders.data, otherFile, "rt");
        std::string text;
        readWholeFile(other.path(), text);
        Lines lines = Lines::of(text);
        values = readEntries(lines, count);
    }
    for (double v : values) out.printf("%35.7lf", v);
}

std::vector<double> readGridFile(RunContext& s, const char* name, int count) {
    File f = openOrStop(s.folders.work, name, "rt");
    std::string text;
    readWholeFile(f.path(), text);
    Scanner in(text);
    std::vector<double> values;
    double v = 0, last = 0;
    for (int i = 0; i < count; ++i) {
        if (in.readDouble(v)) last = v;
        values.push_back(last);
    }
    return values;
}

}  // namespace

void prepareGridFiles(RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    const int unit = st.bcfUnit;
    File package = openOrStop(s.folders.data, st.bcfFile, "rt");
    std::string text;
    readWholeFile(package.path(), text);
    Lines bcf = Lines::of(text);
    bcf.take();
    bcf.take();
    if (st.NLAY > 40) bcf.take();
    copyArray(s, bcf, unit, st.NLAY, "TRPY.$$$");
    copyArray(s, bcf, unit, st.NCOL, "DELR.$$$");
    copyArray(s, bcf, unit, st.NROW, "DELC.$$$");

    // Cell centres of the map-output grid, whose origin is the lower left corner.
    const std::vector<double> dx = readGridFile(s, "DELR.$$$", st.NCOL);
    const std::vector<double> dy = readGridFile(s, "DELC.$$$", st.NROW);
    std::vector<double> X(dx.size()), Y(dy.size());
    for (size_t i = 0; i < dx.size(); ++i)
        X[i] = i == 0 ? dx[0] / 2 : X[i - 1] + (dx[i - 1] + dx[i]) / 2;
    for (size_t j = dy.size(); j-- > 0;)
        Y[j] = j + 1 == dy.size() ? dy[j] / 2 : Y[j + 1] + (dy[j + 1] + dy[j]) / 2;
    File coord = openOrStop(s.folders.work, "COORD.$$$", "wt");
    for (size_t j = 0; j < Y.size(); ++j)
        for (size_t i = 0; i < X.size(); ++i)
            coord.printf("%10d %10d %40.7lf %40.7lf\n", static_cast<int>(j + 1),
                         static_cast<int>(i + 1), X[i], Y[j]);
}

namespace {

// "\n%20d %20d %40.7lf %40.7lf " with the cell's row, column and centre.
void cellHead(Text& out, int row, int column, const TurningBands& b) {
    out.text("\n").integer(row, 20).text(" ").integer(column, 20).text(" ");
    out.fixed(b.x(column), 40, 7).text(" ").fixed(b.y(row), 40, 7).text(" ");
}

}  // namespace

void FieldGenerator::setUp() {
    const StimuliModel& st = s_.problem.stimuli;
    bands_.emplace_back(readGridFile(s_, "DELR.$$$", st.NCOL),
                        readGridFile(s_, "DELC.$$$", st.NROW));
    const TurningBands& b = bands_.front();
    Text tbm;
    for (int j = 1; j <= b.rows(); ++j)
        for (int i = 1; i <= b.columns(); ++i) {
            cellHead(tbm, j, i, b);
            for (int l = 1; l <= kTurningLines; ++l)
                tbm.fixed(b.projection(j, i, l), 40, 7).text(" ");
        }
    tbm.save(s_.folders.work, "TBM1.OUT");
    File end = openOrStop(s_.folders.work, "TBM1.END", "wt");
    for (int l = 1; l <= kTurningLines; ++l)
        end.printf("%20d %40.7lf %40.7lf\n", l, b.zetaMin(l), b.zetaMax(l));
}

FieldDraws FieldGenerator::draw(const FieldSettings& p) {
    if (bands_.empty()) setUp();
    return TurningBands::draw(p, s_.random);
}

GeneratedFiles FieldGenerator::make(const FieldSettings& p, const FieldDraws& draws,
                                    bool lineFiles) const {
    const TurningBands& b = bands_.front();
    const std::array<LineValues, kTurningLines> lines = b.lines(p, draws);
    const std::vector<double> field = b.assemble(lines, p.mean);
    GeneratedFiles out;
    out.files.emplace_back(p.file, fieldText(field, b.columns(), p.format));
    if (!lineFiles) return out;
    for (int l = 1; l <= kTurningLines; ++l) {
        const LineValues& line = lines[static_cast<size_t>(l - 1)];
        Text f;
        for (size_t k = 0; k < line.values.size(); ++k) {
            const double centre = line.zetaMin - line.step / 2 + static_cast<double>(k) * line.step;
            f.fixed(centre - line.step / 2, 40, 7).text(" ");
            f.fixed(centre + line.step / 2, 40, 7).text(" ");
            f.fixed(line.values[k], 40, 7).text("\n");
        }
        out.files.emplace_back(format("LINE%d.OUT", l), f.take());
    }
    Text tbm;
    size_t at = 0;
    for (int j = 1; j <= b.rows(); ++j)
        for (int i = 1; i <= b.columns(); ++i) {
            cellHead(tbm, j, i, b);
            tbm.fixed(field[at++], 80, 8);
        }
    out.files.emplace_back("TBM3.OUT", tbm.take());
    return out;
}

void FieldGenerator::generate(const FieldSettings& p, bool lineFiles) {
    const FieldDraws draws = draw(p);
    make(p, draws, lineFiles).save(s_.folders.work);
}

}  // namespace valto
