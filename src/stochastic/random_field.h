#pragma once
// Spatially correlated random parameter fields over the model grid by the turning bands method:
// 16 lines through the grid origin, each carrying a one-dimensional process made by a spectral
// sum of 100 harmonics, and the cell value formed from the line values at the cell's projections.
// The line values are base-10 logarithms; the field written is their power of ten.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"

namespace valto {

struct RunContext;

inline constexpr int kTurningLines = 16;
inline constexpr int kHarmonics = 100;

// How a field is written: type 1 integers, type 2 reals; values per line, field width, decimals.
struct FieldFormat {
    int type = 2;
    int perLine = 10;
    int width = 12;
    int decimals = 3;
};
// A Fortran edit descriptor such as "(10f12.4)" or "(20i5)": parentheses and points are ignored,
// i/I makes an integer format, f/F/g/G a real one; missing decimals become 3. False when the text
// names neither.
bool parseFieldFormat(const std::string& text, FieldFormat& format);

// One random parameter: covariance type 1 to 4 (1 exponential, 2 Gaussian), variance and mean of
// log10 of the value, correlation length in the grid's length unit, the file that receives it.
struct FieldSettings {
    int covarianceType = 1;
    double variance = 0, correlationLength = 1, mean = 0;
    std::string file;
    FieldFormat format;
};

// The spectral density of the line process at angular frequency w.
double lineSpectralDensity(int covarianceType, double variance, double correlationLength, double w);

// The random draws of one field: per line and harmonic the phase and the perturbed frequency.
struct LineDraws {
    std::array<double, kHarmonics> phase{}, frequency{};
};
using FieldDraws = std::array<LineDraws, kTurningLines>;

// One line's process sampled at points zetaMin - step / 2 + k step (k = 0, 1, ...), each point
// standing for the interval of one step around it.
struct LineValues {
    double zetaMin = 0, step = 1;
    std::vector<double> values;  // mean plus the line process
};

// The grid in the generator's coordinates: origin at the lower left corner, row 1 at the top.
class TurningBands {
  public:
    // Column widths (1..NCOL) and row heights (1..NROW) as 0-based vectors.
    TurningBands(std::vector<double> columnWidths, std::vector<double> rowHeights);

    int rows() const { return static_cast<int>(y_.size()); }
    int columns() const { return static_cast<int>(x_.size()); }
    double x(int column) const { return x_[static_cast<size_t>(column - 1)]; }
    double y(int row) const { return y_[static_cast<size_t>(row - 1)]; }
    // Projection of the centre of cell (row, column) on line l (1..16).
    double projection(int row, int column, int l) const;
    double zetaMin(int l) const { return min_[static_cast<size_t>(l - 1)]; }
    double zetaMax(int l) const { return max_[static_cast<size_t>(l - 1)]; }

    // The 16 line processes of one field: for each line, 100 phases and frequency perturbations
    // drawn from rng (phase, then perturbation, harmonic by harmonic).
    std::array<LineValues, kTurningLines> lines(const FieldSettings& p, Random& rng) const {
        return lines(p, draw(p, rng));
    }
    // The same in two steps: the draws, then the processes they make.
    static FieldDraws draw(const FieldSettings& p, Random& rng);
    std::array<LineValues, kTurningLines> lines(const FieldSettings& p,
                                                const FieldDraws& draws) const;
    // log10 of the field, rows outer and columns inner: the mean plus the sum of the 16 line
    // fluctuations divided by the square root of 16, so that the field keeps the variance of
    // the lines.
    std::vector<double> assemble(const std::array<LineValues, kTurningLines>& lines,
                                 double mean) const;
    std::vector<double> logField(const FieldSettings& p, Random& rng) const {
        return assemble(lines(p, rng), p.mean);
    }

  private:
    // The interval of every cell on every line (cells rows outer, then the 16 lines), kept for
    // the step of the lines it was made for: the lines of every field of one correlation length
    // share it.
    const std::vector<uint32_t>& intervals(
        const std::array<LineValues, kTurningLines>& lines) const;
    mutable double intervalStep_ = 0;
    mutable std::vector<uint32_t> intervals_;

    std::vector<double> x_, y_;
    std::vector<double> cos_, sin_;
    std::array<double, kTurningLines> min_{}, max_{};
};

// The grid files of the generator in the work folder, from the flow package of the model: the
// layer anisotropies (TRPY.$$$), column widths (DELR.$$$), row heights (DELC.$$$) and the cell
// centres (COORD.$$$).
void prepareGridFiles(RunContext& s);

// The files of one generation as they will be written: name and text.
struct GeneratedFiles {
    std::vector<std::pair<std::string, std::string>> files;
    // Writes them into folder.
    void save(const std::string& folder) const;
};

// The field generator of a run: the line set-up (TBM1.OUT, TBM1.END) is made from DELR.$$$ and
// DELC.$$$ at the first generation; each generation writes LINE1.OUT .. LINE16.OUT, TBM3.OUT and
// the field file, all in the work folder. A caller that generates many fields in a row may leave
// the line and TBM3 files to the last of them (lineFiles false for the others): each generation
// overwrites them, and writing them is most of a field's cost.
class FieldGenerator {
  public:
    explicit FieldGenerator(RunContext& s) : s_(s) {}
    void generate(const FieldSettings& p, bool lineFiles = true);

    // A generation in two steps, for a caller that makes the next field while a simulation
    // runs: the draws, taken from the run's generator on the run's thread in the order of
    // generate (the set-up runs with the first), then the files they make, which reads nothing
    // of the run and may run on another thread (one make at a time).
    FieldDraws draw(const FieldSettings& p);
    GeneratedFiles make(const FieldSettings& p, const FieldDraws& draws, bool lineFiles) const;

  private:
    void setUp();
    RunContext& s_;
    std::vector<TurningBands> bands_;  // empty until the set-up has run
};

// Writes log10 values (rows outer) as the field of powers of ten in the given format.
void writeField(const std::string& path, const std::vector<double>& logValues, int columns,
                const FieldFormat& format);
// The text writeField writes.
std::string fieldText(const std::vector<double>& logValues, int columns, const FieldFormat& format);

}  // namespace valto
