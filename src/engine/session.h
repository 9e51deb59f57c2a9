#pragma once
// Everything that lives between operations: the folders, the configuration record, the run log,
// the random generator, the front end, the run flags and the problem model. Every operation
// receives the Session by reference; there are no mutable globals.
#include <ctime>
#include <string>

#include "core/config.h"
#include "core/folders.h"
#include "core/front_end.h"
#include "core/random.h"
#include "core/run_log.h"
#include "input/problem.h"
#include "models/model_state.h"

namespace valto {

// Operation categories.
enum Category : int {
    kCategoryNone = 0,
    kCategorySimulation = 1,
    kCategoryPreOptimization = 2,
    kCategoryOp4 = 3,
    kCategoryAnalysis = 4,
    kCategoryAutomated = 6,
    kCategoryStochastic = 7,
};

// The six integers of data table 1 of STIMULI.DAT that the entry points and the driver read
// before the full reader runs.
struct RunHeader {
    int QERN = 0;
    int QERN3_flag = 0;
    int modflowFiles = 0;
    int mt3dmsFiles = 0;
    int NSIMS = 0;
    int OP = 0;
};

struct Session {
    explicit Session(FrontEnd& frontEnd) : frontEnd_(&frontEnd) {}

    FrontEnd& ui() { return *frontEnd_; }

    Folders folders;
    ConfigRecord config;  // zero-filled until the data folder is set
    RunLog log;
    Random random;

    int category = kCategoryNone;
    bool announce = false;
    RunHeader header;
    std::time_t startTime = 0;
    bool archiveMark = false;  // set by the pre-optimization entry and automated operations
    bool inSubset = false;

    ProblemModel problem;
    ModelState models;

private:
    FrontEnd* frontEnd_;
};

// "\nOpening.....%s" to the run log while the announce flag is set.
void announceOpening(Session& s, const std::string& workingCopy);

}  // namespace valto
