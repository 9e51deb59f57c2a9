/*
 * Runs one simulation of a strategy in its folder. writeStrategyInput runs the model preparation,
 * writes the well and stream input and sets aside the outputs an earlier simulation left.
 * judgeAndArchive then runs the flow model and, when allowed, the transport model and the
 * user-defined variables, derives a result and a reason, and archives. simulateStrategy calls the
 * two in that order, answering from the run's journal when it replays and recording the outcome
 * when not. The context's SimulationState carries the prepared files, archives and kept
 * concentrations from one call to the next.
 */
#include "models/simulation.h"

#include <stdio.h>

#include <cerrno>
#include <chrono>

#include "core/folders.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation_journal.h"
#include "models/simulators.h"
#include "models/stream_package.h"
#include "models/user_variables.h"
#include "models/well_package.h"

namespace valto {

namespace {

using Clock = std::chrono::steady_clock;

// Steady-clock time in minutes; 90 seconds give 1.5.
double minutesSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
}

// Outputs of the simulators that the engine reads back, named as the name file names them. None
// may survive from an earlier simulation: a simulator that fails to write one must not pass off
// the old one as its own.
constexpr const char* kFlowOutputs[] = {"conv.$$$",  "head.$$$", "river.$$$",
                                        "drain.$$$", "ghb.$$$",  "stream.$$$"};
// Set aside only when the transport model runs.
constexpr const char* kTransportOutputs[] = {"MT3DSTAT.$$$", "mt3d.tcn", "wellmass.out"};


// Every flow output is set aside; the transport outputs only when transport runs.
void setAsideStaleOutputs(const std::string& folder, bool transport) {
    for (const char* name : kFlowOutputs) setAsideOutput(folder, name);
    if (transport)
        for (const char* name : kTransportOutputs) setAsideOutput(folder, name);
}

// Only an unqualified check takes the caller's result, so the flow and transport stages each name
// their own failure.
SimulationResult resultOf(RunCheck check, SimulationResult unqualified) {
    switch (check) {
        case RunCheck::Qualified:
            return SimulationResult::Qualified;
        case RunCheck::TimedOut:
            return SimulationResult::TimedOut;
        case RunCheck::Unqualified:
            break;
    }
    return unqualified;
}

}  // namespace

// First renames the name as written to its spare name. If that name does not exist, it tries the
// name joinPath finds, which may differ in case. If the two are the same, the function returns
// with nothing to set aside. Any other rename failure ends in deleteFile.
void setAsideOutput(const std::string& folder, const std::string& name) {
    const std::string path = folder + '/' + name;
    if (::rename(path.c_str(), (path + kOutputSpareSuffix).c_str()) == 0) return;
    if (errno == ENOENT) {
        // Not there under the name as written: it may be there in another case.
        const std::string other = joinPath(folder, name);
        if (other == path || ::rename(other.c_str(), (other + kOutputSpareSuffix).c_str()) == 0)
            return;
    }
    deleteFile(folder, name);
}

// The layout is derived once, here; later changes to the problem model do not reach this context.
SimulationContext::SimulationContext(RunContext& r, std::string f)
    : run(r), folder(std::move(f)), layout(modelLayout(r)) {}

// The answer file holds "modfname.nam" with no line end.
void prepareSimulationFolder(const ModelLayout& layout, const std::string& folder) {
    File answer = openOrStop(folder, "modflw96.dat", "wt");
    answer.printf("modfname.nam");
    answer.close();
    writeHeadObservations(folder, layout.locations.heads);
}

// Nine names: the six flow outputs, then the three transport outputs.
std::vector<std::string> simulatorOutputs() {
    std::vector<std::string> names(std::begin(kFlowOutputs), std::end(kFlowOutputs));
    names.insert(names.end(), std::begin(kTransportOutputs), std::end(kTransportOutputs));
    return names;
}

// Removes the spare of each of the nine outputs.
void deleteSpareOutputs(const std::string& folder) {
    for (const std::string& name : simulatorOutputs()) deleteFile(folder, name + kOutputSpareSuffix);
}

// Transport never runs under SEAWAT (flag 2) or without MT3DMS files, whatever the request asks.
bool transportRuns(const SimulationContext& c, const SimulationRequest& request) {
    const StimuliModel& st = c.run.problem.stimuli;
    return request.transport && st.QERN3_flag != 2 && st.mt3dmsFileCount > 0;
}

// preparedFiles is cleared first, so a request without prepareModel keeps no names from the last
// simulation. The well package gets the raw pointer, so the background restores the user's well
// file, while the stream package needs a table and gets the zeros. Outputs are set aside after the
// input is written.
void writeStrategyInput(SimulationContext& c, const SimulationRequest& request) {
    const StimuliModel& st = c.run.problem.stimuli;
    c.state.preparedFiles.clear();
    if (request.prepareModel) c.state.preparedFiles = request.prepareModel(c);
    // The strategy's rates are used where they are; only the background needs a zero table.
    const BlockRates zeros = request.rates ? BlockRates{} : zeroRates(st.NWB, st.NDB, st.NPER);
    const BlockRates& rates = request.rates ? *request.rates : zeros;
    writeWellPackage(c, request.rates);
    writeStreamPackage(c, rates);
    if (request.rates && request.keepWellFile) keepWellFile(c, request.number);
    setAsideStaleOutputs(c.folder, transportRuns(c, request));
}

// A replayed outcome returns without writing input, running simulators or counting the simulation.
SimulationOutcome simulateStrategy(SimulationContext& c, const SimulationRequest& request) {
    SimulationJournal* journal = c.run.journal;
    SimulationOutcome out;
    if (journal && journal->replay(c, request, out)) return out;
    writeStrategyInput(c, request);
    out = judgeAndArchive(c, request);
    if (journal) journal->record(c, request, out);
    return out;
}

SimulationOutcome judgeAndArchive(SimulationContext& c, const SimulationRequest& request) {
    RunContext& s = c.run;
    const StimuliModel& st = s.problem.stimuli;
    ++s.simulationsRun;
    const BlockRates zeros = request.rates ? BlockRates{} : zeroRates(st.NWB, st.NDB, st.NPER);
    const BlockRates& rates = request.rates ? *request.rates : zeros;
    const bool transport = transportRuns(c, request);

    SimulationOutcome out;
    const int label = request.reportedAs >= 0 ? request.reportedAs : request.number;
    // Programs that ran elsewhere took their time there; the log gets that time.
    double recorded = recordedSeconds(s);
    Clock::time_point start = Clock::now();
    const RunCheck flow = runFlowModel(c, kWarningCheckMode, label, out.log);
    out.log.flowMinutes = minutesSince(start) + (recordedSeconds(s) - recorded) / 60.0;
    out.result = resultOf(flow, SimulationResult::FlowUnqualified);
    out.flowQualified = flow == RunCheck::Qualified;
    // Transport follows a qualified flow run. An unjudged request also runs it after an
    // unqualified flow run, but never after a timeout.
    const bool runTransport = transport && (flow == RunCheck::Qualified ||
                                            (!request.judge && flow != RunCheck::TimedOut));
    if (runTransport) {
        out.transportRan = true;
        recorded = recordedSeconds(s);
        start = Clock::now();
        const RunCheck mass = runMt3dms(c, out.log);
        out.log.transportMinutes = minutesSince(start) + (recordedSeconds(s) - recorded) / 60.0;
        // A transport check replaces only a Qualified result, so a flow failure stays the reported
        // cause.
        if (out.result == SimulationResult::Qualified)
            out.result = resultOf(mass, SimulationResult::TransportUnqualified);
    }
    const bool simulatorsQualified =
        out.qualified() || (!request.judge && out.result != SimulationResult::TimedOut);
    // A failing user program changes only a result that was Qualified.
    if (!runUserDefinedVariables(c, simulatorsQualified) && out.qualified())
        out.result = SimulationResult::UserProgramFailed;
    switch (out.result) {
        case SimulationResult::Qualified:
            break;
        case SimulationResult::FlowUnqualified:
            out.reason = "flow model";
            break;
        case SimulationResult::TransportUnqualified:
            out.reason = "transport model";
            break;
        case SimulationResult::TimedOut:
            out.reason = "time limit";
            break;
        case SimulationResult::UserProgramFailed:
            out.reason = "user-defined state variable";
            break;
    }
    // An unjudged run is always archived as variant 3, even when unqualified. A judged,
    // unqualified run uses the request's variant, and variant 0 means no archive.
    if (!request.judge || out.qualified())
        archive(c, 3, request.number, rates);
    else if (request.unqualifiedArchive != 0)
        archive(c, request.unqualifiedArchive, request.number, rates);
    return out;
}

}  // namespace valto
