#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "transport/link_file.h"
#include "transport/model_input.h"

namespace valto::transport::test {

// A folder under the system's temporary directory, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// Writes a link file through the flow simulator's layout, for problems without a flow model.
void writeLinkFile(const std::filesystem::path& path, const LinkHeader& header,
                   const std::vector<LinkStep>& steps);

// Fixed-format fields.
std::string i10(int v);
std::string f10(double v);
// An MT3DMS array: a constant control record, or list-directed values (IREAD 103).
std::string constantArray(double v);
std::string freeArray(const std::vector<double>& values);

struct PeriodSpec {
    double perlen = 1;
    int nstp = 1;
    double tsmult = 1;
    double dt0 = 0;
    int mxstrn = 10000;
    double ttsmult = 1, ttsmax = 0;
};

// A complete transport problem: BTN settings, package texts (empty = package off) and the
// flow link file.
struct Problem {
    int nlay = 1, nrow = 1, ncol = 1;
    int ncomp = 1;
    std::vector<double> delr, delc;  // default 1
    double dz = 1, porosity = 0.3;
    std::vector<int> icbund;                 // default all 1
    std::vector<std::vector<double>> sconc;  // per species, default 0
    std::vector<double> timprs;              // NPRS = its size unless nprs is set
    int nprs = 0;
    bool savucn = false;
    std::vector<ObservationPoint> observations;
    std::vector<PeriodSpec> periods{PeriodSpec{}};
    std::string adv, dsp, ssm, rct, gcg;
    LinkHeader header;
    std::vector<LinkStep> steps;

    std::string btnText() const;
    // Writes every file into `folder` and returns the answer text for standard input.
    std::string writeTo(const std::filesystem::path& folder) const;
};

// A steady link step with the same flow q through every face in the column direction, the
// constant-head cells of the first column supplying it and those of the last taking it out.
LinkStep uniformColumnFlow(int nlay, int nrow, int ncol, double q, double thickness);
LinkHeader headerFor(int nlay, int nrow, int ncol, std::vector<std::string> terms,
                     bool steady = true);

struct RunResult {
    int status;
    std::string errors;
};
RunResult runProblem(const Problem& problem, const TempFolder& folder);

// Reading results back (test_results.cpp, with test assertions).
struct ConcentrationBlock {
    int species;
    double time;
    int number;
    std::vector<double> conc, mass;  // per cell
};
// Parses mt3d.tcn; fails the test on any structural fault.
std::vector<ConcentrationBlock> readConcentrationFile(const std::filesystem::path& path, int cells);

// The "DISCREPANCY (PERCENT)" lines of the listing, last one per species.
double finalDiscrepancy(const std::filesystem::path& folder, int species);

}  // namespace valto::transport::test
