// Writing model files for the two simulators, starting them as the engine does and reading
// back the files they leave.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/common/temp_folder.h"
#include "sim/transport/test_problem.h"

namespace valto::sim::integration {

struct ProgramRun {
    int status = -1;  // exit status, -1 when the program did not end normally
    std::string errors;
};

// Runs `program` with `folder` as its current folder and the file `input` there as its
// standard input.
ProgramRun runProgram(const std::string& program, const std::filesystem::path& folder,
                      const std::string& input);

std::string readFile(const std::filesystem::path& path);

// Fixed-format fields, arrays and period records of the transport input.
using transport::test::constantArray;
using transport::test::f10;
using transport::test::freeArray;
using transport::test::i10;
using transport::test::PeriodSpec;

// A one-layer BTN file.
struct BtnFile {
    int nrow = 1, ncol = 1;
    bool adv = true, dsp = true, ssm = true, rct = false, gcg = true;
    int laycon = 0;
    double delr = 1, delc = 1, htop = 0, dz = 1, porosity = 0.3;
    std::vector<int> icbund;    // empty: all active
    std::vector<double> sconc;  // empty: all sconcConstant
    double sconcConstant = 0;
    std::vector<double> timprs;  // output times
    bool savucn = false;
    std::vector<PeriodSpec> periods{PeriodSpec{}};

    std::string text() const;
};

// One output time of mt3d.tcn.
struct ConcentrationBlock {
    double time = 0;
    int number = 0;
    std::vector<double> conc, mass;  // per cell, row by row
};

// Parses mt3d.tcn of a one-species, one-layer model. Any departure from the documented
// layout is a test failure.
std::vector<ConcentrationBlock> readConcentrations(const std::string& text, int nrow, int ncol);

// The percent discrepancy of species 1 in MT3DSTAT.$$$, after checking the status and
// species lines.
double statusDiscrepancy(const std::string& text);

}  // namespace valto::sim::integration
