#pragma once
// The STIR file: one row per simulated strategy with its decision-variable and state-variable
// values, stress period by stress period. This header owns the layout (how many values a row
// holds and in which order), the value fields and the line feeder of the writers, the strategy
// names of campaign rows, and the readers that count, read and append rows. Every reader is
// token based and passes over a Minimum/Maximum trailer wherever it stands.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/scanner.h"
#include "core/text_file.h"

namespace valto {

class DecisionIndex;

// Width and precision of a value field (" %*.*lg "). Between writer calls the current setting is
// always kStirWidth / kStirPrecision; the row writer uses the wider setting for the first row of
// a call.
inline constexpr int kStirWidth = 15;
inline constexpr int kStirPrecision = 10;
inline constexpr int kStirFirstRowWidth = 19;
inline constexpr int kStirFirstRowPrecision = 15;
inline constexpr int kStirAppendMaxWidth = 26;  // the line-wise append refuses wider fields
inline constexpr int kLineFeedLimit = 250;
inline constexpr double kExtremeStart = 1.0e307;
// Two decision-variable values closer than this are the same rate.
inline constexpr double kSameRate = 0.00001;

inline constexpr const char* kStirWorking = "STIR.$$$";
inline constexpr const char* kStirOut = "STIR.OUT";
inline constexpr const char* kSimulationConfig = "Simulation_Config.$$$";

struct StirFormat {
    int width = kStirWidth;
    int precision = kStirPrecision;
};

// The fifteen state-variable kinds in the order a period lists them.
enum class SvKind : int {
    Head,
    Gradient,
    StreamFlow,
    StreamStage,
    Drain,
    DrainGroup,
    River,
    RiverGroup,
    StreamSeepage,
    StreamGroup,
    Cmax,
    ResidualMass,
    Concentration,
    MassRemoval,
    UserDefined,
};
inline constexpr int kSvKinds = 15;

// Counts that fix the layout of a row; constant during a run.
struct StirLayout {
    int nper = 0;
    int wells = 0, diversions = 0, pumpingBlocks = 0, diversionBlocks = 0;
    std::array<int, kSvKinds> svCounts{};

    int count(SvKind kind) const { return svCounts[static_cast<int>(kind)]; }
    int dvPerPeriod() const { return wells + diversions + pumpingBlocks + diversionBlocks; }
    int svPerPeriod() const;
    int valuesPerPeriod() const { return dvPerPeriod() + svPerPeriod(); }
    int valuesPerRow() const { return nper * valuesPerPeriod(); }
    // 0-based position in a row of value `position` (1-based, within NV) of stress period p.
    size_t index(int period, int position) const {
        return static_cast<size_t>((period - 1) * valuesPerPeriod() + position - 1);
    }
    // 0-based position of the first state variable of `kind` in period p.
    size_t svIndex(int period, SvKind kind) const;
};

// One strategy: its name (empty for files without names) and its NPER x NV values in row order.
struct StirRow {
    std::string name;
    std::vector<double> values;
};

// ---- Writing ----

// The counter of values on the current line. Before each value it counts; at 250 it writes "\n"
// and nine blanks and starts again, so the first line of a period holds at most 249 values and
// every continuation line at most 250.
class LineFeeder {
  public:
    explicit LineFeeder(File& out) : out_(&out) {}
    // " %*.*lg " through the counter.
    void value(double v, StirFormat f);
    // "\n" and nine blanks; the counter starts again.
    void forcedFeed();
    void restart() { count_ = 0; }

  private:
    void put(const char* text);
    File* out_;
    int count_ = 0;
};

// Writes the values of a row period by period through the feeder, with a forced feed before
// every period after the first (the writers' layout; the name is the caller's).
void writeRowValues(LineFeeder& feeder, const StirLayout& layout, const std::vector<double>& values,
                    StirFormat f);

// Running smallest and largest value of every position of a row.
struct RunningExtremes {
    std::vector<double> min, max;
    void reset(size_t n);
    void fold(const std::vector<double>& values);
};

// "\n", "%8s" "Minimum", the minima, "\n", "%8s" "Maximum", the maxima, "\n".
void writeTrailer(File& out, const StirLayout& layout, const RunningExtremes& extremes);

// ---- Strategy names of campaign rows ----

// The last simulation number of random strategies of type 1, 2, 3a, 3b and 3c.
struct TypeBoundaries {
    int e1 = 0, e2 = 0, e3a = 0, e3b = 0, e3c = 0;
    friend bool operator==(const TypeBoundaries&, const TypeBoundaries&) = default;
};
// Simulation_Config.$$$ in folder: "%8d" then "%8d %8d %8d %8d", no line end.
void writeTypeBoundaries(const std::string& folder, const TypeBoundaries& b);
// Five zeros when the file is missing or cannot be read.
TypeBoundaries readTypeBoundaries(const std::string& folder);
// "%6d_1 ", "%6d_2 ", "%6d_3a", "%6d_3b", "%6d_3c" or "%6d_4 ".
std::string campaignRowName(int simulation, const TypeBoundaries& b);

// ---- Reading ----

// Reads rows of a STIR file one by one, with or without names, passing over every
// Minimum/Maximum trailer.
struct KeptStirRows;

class StirReader {
  public:
    enum class Next { Row, End, Short };

    // The whole file is read into memory; "Cannot open %s." when it cannot be opened.
    StirReader(const std::string& path, const StirLayout& layout, bool named);

    // Row: `row` holds the next strategy. End: no further strategy. Short: the file ended or a
    // value could not be read inside a row (row.name holds the name when there is one); a
    // malformed trailer is Short as well.
    Next next(StirRow& row);
    // Reads only the name and the decision variables (period by period) and passes over the
    // state variables; values holds NPER x NDV numbers.
    Next nextDecisions(StirRow& row);

  private:
    Next read(StirRow& row, bool decisionsOnly);
    Next parse(StirRow& row, bool decisionsOnly);
    Next replay(StirRow& row, bool decisionsOnly);
    bool skipTrailerIfAny(bool& malformed);
    Scanner in_;
    StirLayout layout_;
    bool named_;
    // A file read whole before with the same bytes, layout and names is answered from the rows
    // kept then; a file read whole now is kept for the next reader.
    std::shared_ptr<const KeptStirRows> replay_;
    size_t replayed_ = 0;
    std::shared_ptr<KeptStirRows> recording_;
};

// Number of strategies. A short row ends the program with "Error occurs while reading %s in
// STIR file for determining obj. values" (named) or "Error occurs while counting the number of
// strategies in the STIR file." (without names).
int countStirRows(const std::string& path, const StirLayout& layout, bool named);

// The decision variables of strategies first..last of a file of user strategies (named rows):
// one vector of NPER x NDV values per strategy, period by period; the state variables are read
// and dropped. A file that runs out ends the program with "The user provided less strategies in
// %s than required." (%s = displayName).
std::vector<std::vector<double>> readUserStrategies(const std::string& path,
                                                    const std::string& displayName,
                                                    const StirLayout& layout, int first, int last);

// Append rows of source to destination. Options: 1 named rows; 2 rows without names; 3 named
// rows without duplicates (every decision variable within 0.00001 of a destination row);
// 4 as 3 without names. Any other option ends the program with "Wrong option is used in
// AppendContvarFile().". The source's trailer is not copied.
// With `known` given for option 3 or 4, it stands for the destination's rows (the caller keeps it
// in step with the file), the destination is not read, and the appended rows join it.
void appendStirRows(const std::string& destination, const std::string& source,
                    const StirLayout& layout, int option, DecisionIndex* known = nullptr);

// Append the lines of source to destination (kind 1, refused while the field width is above 26)
// or through the concatenation step CP$$$.BAT (kind 2, written into batchFolder and carried out
// directly). A missing destination is a copy of the source.
void appendStirFile(const std::string& destination, const std::string& source, int kind,
                    const std::string& batchFolder, StirFormat current = {});

}  // namespace valto
