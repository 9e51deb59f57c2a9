// Output control (OC), numeric or word form: what to print and save at each time step.
#pragma once

#include <deque>

#include "basic_package.h"

namespace valto::flow {

struct OutputRequest {
    bool printBudget = false;
    bool saveBudget = false;
    std::vector<char> printHead, printDrawdown, saveHead, saveDrawdown;  // per layer

    bool any(const std::vector<char>& layers) const {
        for (char c : layers) {
            if (c) return true;
        }
        return false;
    }
};

struct OutputControl {
    bool present = false;
    bool wordForm = false;
    int headPrintFormat = 0, drawdownPrintFormat = 0;
    int headUnit = 0, drawdownUnit = 0;
    std::string headSaveFormat, drawdownSaveFormat;  // "": binary
    bool headLabel = false, drawdownLabel = false;
    bool compactBudget = false;               // COMPACT BUDGET: the compact cell-by-cell records
    std::vector<OutputRequest> numericSteps;  // numeric form: one per time step of the run
    struct Block {
        int kper = 0, kstp = 0;
        int line = 0;
        OutputRequest request;
    };
    std::deque<Block> blocks;  // word form, in file order
};

// Reads the whole OC file.
OutputControl readOutputControl(PackageInput& input, const Basic& bas, Listing& listing);

// The request for a time step (stepIndex counts steps from the start of the run, from 0).
// Without an OC file: head (and drawdown with ISTRT) and budget at the end of each period.
// The budget is always printed at the last step of a period and at a non-converged step;
// so are heads when there is no OC file.
OutputRequest requestForStep(OutputControl& oc, const Basic& bas, const StepClock& clock,
                             int stepIndex, bool lastStepOfPeriod, bool converged,
                             Listing& listing);

}  // namespace valto::flow
