// Writes small flow models into a temporary folder and runs the simulator on them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "simulation.h"

namespace valto::flow::testing {

struct RunResult {
    int status = 0;
    std::string errors;  // what the run wrote on its error stream
    RunSummary summary;
};

class FlowTestModel {
  public:
    // Files by name; "modfname.nam" is the name file.
    std::map<std::string, std::string> files;

    RunResult run(const RunOptions& options = {}) const;
    std::string read(const std::string& name) const;
    const std::filesystem::path& folder() const { return dir_->path(); }

  private:
    std::unique_ptr<sim::testing::TempFolder> dir_ = std::make_unique<sim::testing::TempFolder>();
};

// head.$$$ records: (layer, row, column) -> head, for the given stress period (1-based);
// records are grouped by period in the file, each period holding perPeriod records.
std::map<std::tuple<int, int, int>, double> readHeadFile(const std::string& text, int period,
                                                         std::size_t perPeriod);
// All whitespace-separated numbers of each line.
std::vector<std::vector<double>> numberLines(const std::string& text);

// The model of the format test: 0 MODFLOW-88 fixed form with an IUNIT line, 1 MODFLOW-96
// fixed form, 2 MODFLOW-96 free form with word OC and OPEN/CLOSE arrays.
std::map<std::string, std::string> formatTestModel(int style);

// Text helpers for writing input records.
std::string i10(long long v);
std::string f10(double v);  // a real in 10 columns with a decimal point
std::string join(const std::vector<std::string>& lines);

// A one-layer model in MODFLOW-96 free format: NROW x NCOL cells of size delr x delc,
// IBOUND and starting heads given per cell (row by row), one steady or transient period.
struct GridModel {
    int nrow = 1, ncol = 1;
    std::vector<double> delr, delc;
    std::vector<int> ibound;
    std::vector<double> start;
    int laycon = 0;                          // Ltype code
    double transmissivity = 1.0;             // or HY for variable-transmissivity layers
    std::vector<double> cellTransmissivity;  // per cell, row by row; empty: transmissivity
    double bottom = 0.0;
    double storage = 0.0;                                       // transient when > 0
    std::vector<std::array<double, 3>> periods{{1.0, 1, 1.0}};  // PERLEN NSTP TSMULT
    double hclose = 1e-9;
    int maxOuter = 100;
    std::string extraNameLines;  // package lines to add to the name file

    void writeTo(FlowTestModel& m) const;
};

}  // namespace valto::flow::testing
