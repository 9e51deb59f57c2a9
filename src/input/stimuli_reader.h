#pragma once
// The STIMULI.DAT reader in pieces that can be driven without the model-input writers.
#include <string>

namespace valto {

struct RunContext;

// The model-input preparation steps the reader hands over to.
struct ModelInputCalls {
    void (*writeSuperfile)(RunContext&);   // after the MODFLOW file list and the basic package
    void (*writeModelFiles)(RunContext&);  // at the end, when model files are listed
};

// The full reading (readStimuliDat calls it with the model-input writers of the models module).
void readStimuliDat(RunContext& s, const ModelInputCalls& calls);

// The strategy capacity floor((1 + U/100) x NSIMS), never below NSIMS.
int strategyCapacity(int nsims, double maxUnqualifiedPercent);

// The basic package header: NLAY, NROW, NCOL, NPER from the third line, then the fourth line
// (free format, or 25 unit fields of three characters with blanks read as "0").
struct BasicHeader {
    bool ok = false;  // the third line held four positive integers
    int NLAY = 0, NROW = 0, NCOL = 0, NPER = 0;
    bool freeFormat = false;
    int units[25] = {};
};
BasicHeader parseBasicHeader(const std::string& text);

}  // namespace valto
