#pragma once
// One simulation of a strategy in one folder: the context it runs in, what it leaves for the
// readers of its archives, and the one function every operation simulates a strategy with.
#include <functional>
#include <string>
#include <vector>

#include "core/process.h"
#include "models/atf_reader.h"
#include "models/concentrations.h"
#include "models/model_layout.h"
#include "models/user_language.h"

namespace valto {

struct RunContext;
struct SimulationContext;

// Discrepancies of the last runs, kept for the OP0 simulation log.
struct SimulationLogValues {
    std::vector<double> flowDiscrepancies;  // per stress period, from "CONV.$$$"
    int species = 0;                        // from "MT3DSTAT.$$$"
    std::vector<double> speciesDiscrepancies;
    double flowMinutes = 0, transportMinutes = 0;
};

// Writes the user-defined state-variable archive "<archiveName>%06d.ATF" of simulation n.
using UserArchiveWriter = void (*)(SimulationContext& c, const std::string& archiveName, int n);

// What belongs to the simulations of one folder: the parsed archives and the kept concentration
// file the readers answer from, and the running total of the zone violation file.
struct SimulationState {
    ArchiveCache archives;
    ConcentrationFile concentrations;
    int zoneViolationCells = 0;
    int op4Cycle = 0;  // the OP4 cycle in progress (0 outside OP4)
    // Set by the user-defined state variables; nothing is archived while it is empty.
    UserArchiveWriter userArchive = nullptr;
    UserValueList userValues;  // extracted by userSVs.dat from the last simulation
    // The files the model preparation of the simulation in progress changed in the folder
    // (SimulationRequest::prepareModel).
    std::vector<std::string> preparedFiles;
};

// The folder a simulation runs in, with the run it belongs to. The problem model is read, not
// changed; the context writes only in its folder.
struct SimulationContext {
    SimulationContext(RunContext& run, std::string folder);

    RunContext& run;
    std::string folder;
    ModelLayout layout;  // derived once from the problem model
    SimulationState state;
};

// The answer file and the head observation list of a simulation folder, written once before its
// first simulation.
void prepareSimulationFolder(const ModelLayout& layout, const std::string& folder);

enum class SimulationResult {
    Qualified,
    FlowUnqualified,       // not converged, out of volume balance or incomplete
    TransportUnqualified,  // out of mass balance or incomplete
    TimedOut,              // a simulator passed the time limit and was ended
    UserProgramFailed,     // a user-defined state variable's program failed or left no value
};

struct SimulationOutcome {
    SimulationResult result = SimulationResult::Qualified;
    bool qualified() const { return result == SimulationResult::Qualified; }
    bool flowQualified = false;  // the flow run was qualified (the transport run may not be)
    bool transportRan = false;
    SimulationLogValues log;
    std::string reason;  // for the run log when not qualified
};

struct SimulationRequest {
    // The rates to simulate; null: the user's model unchanged (the background simulation, all
    // blocks at rate 0).
    const BlockRates* rates = nullptr;
    int number = 0;       // the archives are written under this number
    int reportedAs = -1;  // the number messages name (-1: number)
    bool keepWellFile = true;
    bool transport = true;       // run the transport model when the problem has one
    int unqualifiedArchive = 6;  // archive variant of an unqualified run (0: none)
    bool judge = true;           // false: the run is taken as it comes (background reference)
    // Puts model input of the simulation's own in place in its folder before the strategy's
    // input is written (a realization of the stochastic model) and returns the names of the
    // files it changed there, which an MPI worker receives with the run. Null: the run's model
    // files as they are.
    std::function<std::vector<std::string>(SimulationContext&)> prepareModel;
};

// Writes the model input of the strategy into the context's folder, deletes every output an
// earlier simulation left there, runs the flow model (and the transport model), checks
// convergence and balance, and archives under the number: variant 3 when qualified, the
// request's variant otherwise. Counts the simulation in the run.
SimulationOutcome simulateStrategy(SimulationContext& c, const SimulationRequest& request);

// The two halves of simulateStrategy, for simulations run side by side: the model input written
// (and the outputs of an earlier simulation set aside), then, once the simulators have run, the
// checks and the archives. Between the two the simulators may run elsewhere; their results are
// then taken from the run's recorded programs (RunServices::recordedPrograms).
void writeStrategyInput(SimulationContext& c, const SimulationRequest& request);
SimulationOutcome judgeAndArchive(SimulationContext& c, const SimulationRequest& request);

// The simulators' outputs that the engine reads back: the flow model's, then the transport
// model's.
std::vector<std::string> simulatorOutputs();

// An old output is not deleted before a simulation but set aside under its name with this
// suffix, which the simulators of the program folder take back and write over in place: a file
// system that, when it makes a file, scans past every file freed in the last seconds (ext4
// without a journal) would otherwise get slower with every simulation of a long run. A simulator
// that makes its outputs anew leaves the spare, and the next simulation's spare replaces it. The
// simulators have their own copy of the suffix.
inline constexpr const char* kOutputSpareSuffix = ".spare";
// Sets the output folder/name aside under its spare name (found without regard to case); an
// output that cannot be set aside is deleted.
void setAsideOutput(const std::string& folder, const std::string& name);

// Deletes the outputs set aside before a simulation that no simulator took back (a simulator that
// makes its outputs anew, or one that failed): scratch that must not outlive the run.
void deleteSpareOutputs(const std::string& folder);

// Whether the transport model runs after a flow run (and so whether the transport outputs are
// part of a simulation).
bool transportRuns(const SimulationContext& c, const SimulationRequest& request);

}  // namespace valto
