#pragma once
// The services every step of a run uses: the folders, the configuration record, the run log,
// the random generator, the front end and the flags of the operation in progress. The engine's
// Session is built on it; the layers below the engine take this part only.
#include <ctime>
#include <string>

#include "core/config.h"
#include "core/folders.h"
#include "core/front_end.h"
#include "core/random.h"
#include "core/run_log.h"
#include "core/stop_flag.h"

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

struct RunServices {
    explicit RunServices(FrontEnd& frontEnd) : frontEnd_(&frontEnd) {}

    FrontEnd& ui() { return *frontEnd_; }

    Folders folders;
    ConfigRecord config;  // zero-filled until the data folder is set
    RunLog log;
    Random random;
    // Seconds a simulator may run before it is ended (0: no limit); the configuration's value
    // unless the front end overrides it.
    double simulatorTimeLimit = 0;

    int category = kCategoryNone;
    bool announce = false;
    std::time_t startTime = 0;
    bool archiveMark = false;  // set by the pre-optimization entry and automated operations
    bool inSubset = false;
    // Set while the problem files are read ahead of the campaign that reads them again: their
    // warnings are left to that second reading, so that each is logged once.
    bool readingAhead = false;

  private:
    FrontEnd* frontEnd_;
};

// "\nOpening.....%s" to the run log while the announce flag is set.
void announceOpening(RunServices& s, const std::string& workingCopy);

// Seeds the generator once per run, after the configuration is loaded: option 0 keeps the
// current state, 1 seeds with the time, 2 and above with the option value. Every user of random
// numbers draws from the generator seeded here.
void seedRandom(RunServices& s);

}  // namespace valto
