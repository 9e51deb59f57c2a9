#pragma once
// The networks of a problem: one per state variable that an objective or a constraint needs
// (per location and stress period for the per-period kinds, per location for the transport and
// user-defined kinds), all fed by the scaled decision variables of every stress period. Trained
// from the strategies of a STIR file; predicts the state variables of a strategy in its STIR row.
#include <Eigen/Dense>
#include <string>
#include <vector>

#include "ann/ann_settings.h"
#include "ann/network.h"
#include "formats/stir_file.h"

namespace valto {

struct ProblemModel;
struct RunServices;

struct SvColumn {
    int kind = 1;  // 1..15 in table order
    int location = 1;
    int period = 1;
    size_t position = 0;  // 0-based place in a STIR row
};

// The state variables an evaluation needs: those with a constraint switch and every location
// and period of a kind that an objective uses.
std::vector<SvColumn> neededColumns(const ProblemModel& problem, const StirLayout& layout);

// The rate range of every decision variable, period by period in the order of the network
// inputs (input (p - 1) D + d).
struct DecisionRanges {
    std::vector<double> lo, up;
};

class Surrogate {
  public:
    struct Entry {
        SvColumn column;
        Network net;
        Scale out;
        bool trained = false;
        bool stored = false;  // holds weights from an earlier training or a weight file
        Eigen::VectorXd rates;
    };

    Surrogate(const StirLayout& layout, std::vector<SvColumn> columns, const Mat<int>& links,
              const DecisionRanges& ranges, bool differences);

    const StirLayout& layout() const { return layout_; }
    int decisionsPerPeriod() const { return layout_.dvPerPeriod(); }
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Scale>& inputScales() const { return inputScale_; }

    // Training target 2: the background strategy whose values the networks learn changes from.
    bool differences() const { return differences_; }
    void setBackground(const std::vector<double>& row) { background_ = row; }
    const std::vector<double>& background() const { return background_; }

    // The scaled inputs of a STIR row (N + 1 values, the bias last). With `checked`, a value
    // scaled beyond -0.85..0.85 ends the run.
    Eigen::RowVectorXd inputsOf(const std::vector<double>& row, bool checked = false) const;
    // The same into x (resized only when its size differs).
    void fillInputs(const std::vector<double>& row, bool checked, Eigen::RowVectorXd& x) const;
    // Replaces every needed state variable of the row by the networks' prediction.
    void predict(std::vector<double>& row) const;

  private:
    StirLayout layout_;
    std::vector<Entry> entries_;
    std::vector<Scale> inputScale_;
    bool differences_ = false;
    std::vector<double> background_;
};

// Which call of the training driver this is.
struct TrainingCall {
    int mode = 1;  // 1 initial training, 3 in a cycle
    int cycle = 0;
    int cycles = 0;
};

// Trains every network on the strategies of the STIR file at stirPath (named rows): the output
// scales from the smallest and largest value of the strategies, the learning-rate files of the
// work folder, the weight file of the call read first, every network trained that is not yet
// trained or when ANN.DAT asks to train again; the run log gets the account.
void trainNetworks(RunServices& s, Surrogate& sur, const AnnSettings& a,
                   const std::string& stirPath, const TrainingCall& call);

inline constexpr const char* kWeightFile = "ANN-WT.$$$";
inline constexpr const char* kLocalOptimaWeightFile = "ANN-WT_LocalOptima.$$$";
inline constexpr const char* kLearningRates = "LearningRate.$$$";
inline constexpr const char* kPreviousLearningRates = "LearningRate_Previous.$$$";

// The weight file: training settings, the input scales of period 1, then per trained network
// its kind, location (and period when there are several), output scale and W weights.
void writeWeightFile(const std::string& path, const Surrogate& sur, const AnnSettings& a);
// Reads the weights of a weight file into the networks it names and marks them stored. A file
// written for another number of hidden nodes is ignored (false); a file that is cut off, holds
// a value that is not a number or names a network this problem does not have ends the run.
bool readWeightFile(const std::string& path, Surrogate& sur, const AnnSettings& a);

}  // namespace valto
