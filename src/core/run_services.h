#pragma once
// The services every step of a run uses: the folders, the configuration record, the run log,
// the random generator, the front end and the flags of the operation in progress. The engine's
// Session is built on it; the layers below the engine take this part only.
#include <ctime>
#include <string>
#include <vector>

#include "core/checkpoint.h"
#include "core/config.h"
#include "core/folders.h"
#include "core/front_end.h"
#include "core/process.h"
#include "core/random.h"
#include "core/run_log.h"
#include "core/stop_flag.h"

namespace valto {

class SimulationJournal;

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

// The programs of one simulation that already ran elsewhere (side by side in a worker folder, or
// on another machine), in the order they ran. The simulation is then judged and archived as if
// they ran now: a program asked for in the recorded folder is taken from here while the next
// recorded one has its name; any other program starts as usual.
struct RecordedProgram {
    std::string program;
    ProcessResult result;
    double seconds = 0;  // how long it ran
};
struct RecordedPrograms {
    std::string folder;
    std::vector<RecordedProgram> runs;
    size_t next = 0;
    double secondsTaken = 0;  // of the runs handed out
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
    // The checkpoint an interrupted run is continued from (--resume), read before the run starts.
    std::optional<Checkpoint> resume;
    // The simulations of an optimization run, recorded for --resume and answered from it while a
    // resumed run goes over them again (null: not journaled).
    SimulationJournal* journal = nullptr;
    // Simulations run side by side: worker folders on this machine (--jobs) or, with MPI,
    // worker processes (--mpi). 1: one at a time in the work folder.
    int jobs = 1;
    bool mpi = false;
    // Seconds rank 0 waits for an MPI worker's answer before its simulation is unqualified and
    // the worker is no longer used (0: no limit).
    double workerTimeout = 0;
    // Set while a simulation whose programs ran elsewhere is judged (see RecordedPrograms).
    RecordedPrograms* recordedPrograms = nullptr;

  private:
    FrontEnd* frontEnd_;
};

// The recorded result of program in simFolder when one is waiting (see RecordedPrograms), else
// null.
inline const ProcessResult* takeRecordedRun(RunServices& s, const std::string& simFolder,
                                            const std::string& program) {
    RecordedPrograms* r = s.recordedPrograms;
    if (!r || r->folder != simFolder || r->next >= r->runs.size() ||
        r->runs[r->next].program != program)
        return nullptr;
    r->secondsTaken += r->runs[r->next].seconds;
    return &r->runs[r->next++].result;
}
inline double recordedSeconds(const RunServices& s) {
    return s.recordedPrograms ? s.recordedPrograms->secondsTaken : 0.0;
}

// "\nOpening.....%s" to the run log while the announce flag is set.
void announceOpening(RunServices& s, const std::string& workingCopy);

// Seeds the generator once per run, after the configuration is loaded: option 0 keeps the
// current state, 1 seeds with the time, 2 and above with the option value. Every user of random
// numbers draws from the generator seeded here.
void seedRandom(RunServices& s);

}  // namespace valto
