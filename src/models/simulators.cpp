/*
 * Simulator programs are launched in a simulation folder and their output files are judged.
 * startProgram either returns a recorded run or starts the program with redirected standard input
 * and a time limit. runProgramStep turns a time-out into false and a failure to start or a
 * non-zero exit into a stop of the run. runFlowModel and runMt3dms run their program through
 * runProgramStep and then parse conv.$$$ or MT3DSTAT.$$$, copying the discrepancies into the
 * simulation's log values. periodloopFileActions moves files between the data, work and "update"
 * folders in two phases around a periodloop.
 */
#include "models/simulators.h"

#include <cmath>
#include <filesystem>

#include "core/folders.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/simulation.h"

namespace valto {

ConvergenceCheck checkConvergence(const std::string& simFolder, int nper, double limit) {
    ConvergenceCheck check;
    // The name as the name file gives it; another case is found too.
    Scanner sc = Scanner::fromFile(joinPath(simFolder, "conv.$$$"));
    // Each period's discrepancy is stored before its flag is tested, so the failing period's value
    // is kept. For example, with nper 2, limit 0.5 and records "1 0.1" and "1 0.7", the result is
    // {0.1, 0.7} and OutOfBalance. The outcome stays Qualified only when all nper records pass.
    for (int k = 1; k <= nper; ++k) {
        int flag = 0;
        float discrepancy = 0;
        if (!(sc.readInt(flag) && sc.readFloat(discrepancy))) {
            check.outcome = ConvergenceOutcome::Incomplete;
            return check;
        }
        check.discrepancies.push_back(discrepancy);
        if (flag != 1) {
            check.outcome = ConvergenceOutcome::NotConverged;
            return check;
        }
        // fabs makes the limit apply to discrepancies of either sign.
        if (std::fabs(discrepancy) > limit) {
            check.outcome = ConvergenceOutcome::OutOfBalance;
            return check;
        }
    }
    return check;
}

MassBalanceCheck checkMassBalance(const std::string& simFolder) {
    MassBalanceCheck check;
    // The outcome starts as Incomplete and becomes Qualified only after every species passes, so
    // any early return reports Incomplete.
    check.outcome = MassBalanceOutcome::Incomplete;
    if (!fileExists(simFolder, "MT3DSTAT.$$$")) return check;
    Scanner sc = Scanner::fromFile(joinPath(simFolder, "MT3DSTAT.$$$"));
    int status = 0;
    if (!sc.readInt(status) || status != 1) return check;
    std::string w;
    // Four words are skipped before the species count; each species record is then a word, an
    // integer, three words and the discrepancy.
    if (!(sc.readWord(w) && sc.readWord(w) && sc.readWord(w) && sc.readWord(w) &&
          sc.readInt(check.species)))
        return check;
    for (int i = 1; i <= check.species; ++i) {
        int n = 0;
        float discrepancy = 0;
        if (!(sc.readWord(w) && sc.readInt(n) && sc.readWord(w) && sc.readWord(w) &&
              sc.readWord(w) && sc.readFloat(discrepancy)))
            return check;
        check.discrepancies.push_back(discrepancy);
        // The limit is kMassBalanceLimit, 1.0 percent, so a discrepancy of -1.2 stops the loop
        // with OutOfBalance.
        if (std::fabs(discrepancy) > kMassBalanceLimit) {
            check.outcome = MassBalanceOutcome::OutOfBalance;
            return check;
        }
    }
    check.outcome = MassBalanceOutcome::Qualified;
    return check;
}

bool convergenceCheckSkipped(const std::string& simFolder) {
    if (!fileExists(simFolder, "modoptions.dat")) return false;
    Scanner sc = Scanner::fromFile(joinPath(simFolder, "modoptions.dat"));
    double value = 0;
    int flag = 0;
    // The leading number is read only to reach the flag.
    return sc.readDouble(value) && sc.readInt(flag) && flag == 1;
}

void writeHeadObservations(const std::string& simFolder, const std::vector<Cell>& heads) {
    // "wt" overwrites any earlier observation list.
    File f = openOrStop(simFolder, "modflobs.$$$", "wt");
    for (const Cell& c : heads) f.printf("%d %d %d\n", c.layer, c.row, c.column);
    f.close();
}

ProcessResult startProgram(RunServices& s, const std::string& simFolder, const std::string& program,
                           const std::string& stdinName) {
    // When a recorded result exists for this folder and program, it is returned without starting
    // anything or flushing the log.
    if (const ProcessResult* recorded = takeRecordedRun(s, simFolder, program)) return *recorded;
    // The run log is flushed before the child starts.
    s.log.flush();
    ProcessOptions options;
    // A program without an answer file reads nothing: it must never wait for a console.
    options.stdinPath =
        stdinName.empty() ? std::string("/dev/null") : joinPath(simFolder, stdinName);
    options.timeLimitSeconds = s.simulatorTimeLimit;
    // The program is taken from the program folder and run with no arguments, with simFolder as
    // its working folder.
    return runProgram(joinPath(s.folders.program, program), {}, simFolder, options);
}

namespace {

void logStandardErrorTail(RunServices& s, const std::string& program, const ProcessResult& r) {
    if (r.stderrTail.empty()) return;
    s.log.printf("\n %s wrote to standard error:\n%s\n", program.c_str(), r.stderrTail.c_str());
}

}  // namespace

bool runProgramStep(RunServices& s, const std::string& simFolder, const std::string& program,
                    const std::string& stdinName, const std::string& failureText) {
    const ProcessResult r = startProgram(s, simFolder, program, stdinName);
    // A time-out is logged and returned as false instead of stopping the run.
    if (r.timedOut) {
        s.log.printf(
            "\n !!! %s did not finish within the time limit of %g seconds and was "
            "ended.\n",
            program.c_str(), s.simulatorTimeLimit);
        logStandardErrorTail(s, program, r);
        s.log.flush();
        return false;
    }
    // A program that never started stops the run with the command line and error appended.
    if (!r.started) stopWith(failureText + "\n" + r.commandLine + ": " + r.error, 0);
    if (r.status != 0) {
        // The signal line is written only when a signal ended the program; the standard-error tail
        // is logged either way.
        if (r.signal != 0)
            s.log.printf("\n !!! %s was ended by signal %d.\n", program.c_str(), r.signal);
        logStandardErrorTail(s, program, r);
        stopWith(failureText, 0);
    }
    return true;
}

namespace {

// The convergence and volume-balance check after a flow run; reports through the message
// routine, which in check mode 50 only warns.
RunCheck convergenceQualified(SimulationContext& c, int checkMode, int simulation,
                              SimulationLogValues& log) {
    RunContext& s = c.run;
    // A missing conv.$$$ stops the run with code 1 before any parsing.
    if (!fileExists(c.folder, "conv.$$$")) stopWith(kConvergenceMissing, 1);
    const ConvergenceCheck check =
        checkConvergence(c.folder, s.problem.stimuli.NPER, s.config.volumeBalanceError);
    // The discrepancies are kept whatever the outcome.
    log.flowDiscrepancies = check.discrepancies;
    switch (check.outcome) {
        case ConvergenceOutcome::Qualified:
            return RunCheck::Qualified;
        case ConvergenceOutcome::Incomplete:
            // Incomplete passes checkMode itself as the message code; not-converged and
            // out-of-balance pass 11 and 12.
            report(s, checkMode, checkMode, simulation, "");
            break;
        case ConvergenceOutcome::NotConverged:
            report(s, 11, checkMode, simulation, "");
            break;
        case ConvergenceOutcome::OutOfBalance:
            report(s, 12, checkMode, simulation, "");
            break;
    }
    return RunCheck::Unqualified;
}

}  // namespace

RunCheck runFlowModel(SimulationContext& c, int checkMode, int simulation,
                      SimulationLogValues& log) {
    // Any simulator other than Modflow96 runs seawat, whose successful run counts as qualified
    // with no file checks.
    if (c.layout.simulator != FlowSimulator::Modflow96)
        return runProgramStep(c.run, c.folder, "seawat", "seawat.dat", kSeawatFailed)
                   ? RunCheck::Qualified
                   : RunCheck::TimedOut;
    if (!runProgramStep(c.run, c.folder, "modflw96", "modflw96.dat", kModflowFailed))
        return RunCheck::TimedOut;
    // modoptions.dat as the data folder held it when STIMULI.DAT was read.
    if (c.run.problem.stimuli.skipConvergenceCheck) return RunCheck::Qualified;
    return convergenceQualified(c, checkMode, simulation, log);
}

RunCheck runMt3dms(SimulationContext& c, SimulationLogValues& log) {
    RunContext& s = c.run;
    if (!runProgramStep(s, c.folder, "MT3DMS", "MT3D.$$$", kMt3dmsFailed))
        return RunCheck::TimedOut;
    const MassBalanceCheck check = checkMassBalance(c.folder);
    log.species = check.species;
    log.speciesDiscrepancies = check.discrepancies;
    // Only OutOfBalance writes the log line; an Incomplete check still returns Unqualified.
    if (check.outcome == MassBalanceOutcome::OutOfBalance) {
        s.log.printf("%s", kMassBalanceLine);
        s.log.flush();
    }
    return check.outcome == MassBalanceOutcome::Qualified ? RunCheck::Qualified
                                                          : RunCheck::Unqualified;
}

void runSwift(SimulationContext& c, int checkMode, int simulation) {
    RunContext& s = c.run;
    // SWIFT runs without an answer file, and its failures only raise a notice, so the run
    // continues.
    const ProcessResult r = startProgram(s, c.folder, "swift");
    if (!r.started)
        s.ui().notice(kErrorCaption,
                      std::string(kSwiftFailed) + "\n" + r.commandLine + ": " + r.error);
    else if (r.status != 0)
        s.ui().notice(kErrorCaption, kSwiftFailed);
    SimulationLogValues ignored;
    // The convergence check runs for its reports; its result and values are not kept.
    convergenceQualified(c, checkMode, simulation, ignored);
}

namespace {

[[noreturn]] void notFound(const std::string& name) {
    stopWith("VALTO could not find " + name + ".", 0);
}

void copyOrStop(const std::string& fromFolder, const std::string& name,
                const std::string& toFolder) {
    // A missing source file stops the run before the target folder is created.
    if (!fileExists(fromFolder, name)) notFound(name);
    std::error_code ec;
    // Folder-creation errors are ignored here; a copy that then fails stops the run with code 1.
    std::filesystem::create_directories(toFolder, ec);
    if (!copyFile(fromFolder, name, toFolder, name))
        stopWith("Cannot write " + joinPath(toFolder, name) + ".", 1);
}

}  // namespace

void periodloopFileActions(RunContext& s, const std::string& simFolder, int phase,
                           const std::vector<std::pair<std::string, std::string>>& actions,
                           const std::string& wellFile) {
    const std::string update = joinPath(simFolder, "update");
    // Phase 1 snapshots the well file and WellsJustActivated.$$$ into simFolder/update, then
    // copies each Update* action's file there from the data or work folder.
    if (phase == 1) {
        std::error_code ec;
        std::filesystem::create_directories(update, ec);
        copyFile(simFolder, wellFile, update, wellFile);
        copyFile(simFolder, "WellsJustActivated.$$$", update, "WellsJustActivated.$$$");
        for (const auto& [action, name] : actions) {
            if (action == "UpdateFromDataFolder")
                copyOrStop(s.folders.data, name, update);
            else if (action == "UpdateFromWorkFolder")
                copyOrStop(simFolder, name, update);
        }
        return;
    }
    // Other phases apply the actions in list order. The Move actions copy between the data and
    // work folders, the Update actions copy back from update, and any other word is run as a
    // program.
    for (const auto& [action, name] : actions) {
        if (action == "MoveToWorkFolder") {
            copyFile(s.folders.data, name, simFolder, name);
        } else if (action == "MoveToDataFolder") {
            copyFile(simFolder, name, s.folders.data, name);
        } else if (action == "UpdateFromWorkFolder") {
            copyOrStop(update, name, simFolder);
        } else if (action == "UpdateFromDataFolder") {
            copyOrStop(update, name, s.folders.data);
        } else {
            // A name of "none" runs the program with no answer file; any other name is used as its
            // standard input in simFolder.
            const bool none = name == "none";
            if (none) copyFile(s.folders.data, name, simFolder, name);
            runProgramStep(s, simFolder, action, none ? std::string() : name,
                           "Error occurs when running " + action + " for the periodloop option.");
        }
    }
}

}  // namespace valto
