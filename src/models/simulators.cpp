#include "models/simulators.h"

#include <cmath>
#include <filesystem>

#include "core/folders.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/session.h"
#include "core/stop.h"
#include "core/text_file.h"

namespace valto {

ConvergenceCheck checkConvergence(const std::string& simFolder, int nper, double limit) {
    ConvergenceCheck check;
    Scanner sc = Scanner::fromFile(joinPath(simFolder, "CONV.$$$"));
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
        if (std::fabs(discrepancy) > limit) {
            check.outcome = ConvergenceOutcome::OutOfBalance;
            return check;
        }
    }
    return check;
}

MassBalanceCheck checkMassBalance(const std::string& simFolder) {
    MassBalanceCheck check;
    check.outcome = MassBalanceOutcome::Incomplete;
    if (!fileExists(simFolder, "MT3DSTAT.$$$")) return check;
    Scanner sc = Scanner::fromFile(joinPath(simFolder, "MT3DSTAT.$$$"));
    int status = 0;
    if (!sc.readInt(status) || status != 1) return check;
    std::string w;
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
    return sc.readDouble(value) && sc.readInt(flag) && flag == 1;
}

void writeHeadObservations(const std::string& simFolder, const std::vector<Cell>& heads) {
    File f = openOrStop(simFolder, "modflobs.$$$", "wt");
    for (const Cell& c : heads) f.printf("%d %d %d\n", c.layer, c.row, c.column);
    f.close();
}

ProcessResult startProgram(Session& s, const std::string& simFolder, const std::string& program,
                           const std::string& stdinName) {
    s.log.flush();
    const std::string path = joinPath(s.folders.program, program);
    // A program without an answer file reads nothing: it must never wait for a console.
    const std::string input =
        stdinName.empty() ? std::string("/dev/null") : joinPath(simFolder, stdinName);
    return runProgram(path, {}, simFolder, input);
}

namespace {

[[noreturn]] void failed(const std::string& text, const ProcessResult& r) {
    if (!r.started) stopWith(text + "\n" + r.commandLine + ": " + r.error, 0);
    stopWith(text, 0);
}

}  // namespace

void runProgramStep(Session& s, const std::string& simFolder, const std::string& program,
                    const std::string& stdinName, const std::string& failureText) {
    const ProcessResult r = startProgram(s, simFolder, program, stdinName);
    if (!r.started || r.status != 0) failed(failureText, r);
}

namespace {

// The convergence and volume-balance check after a flow run; reports through the message
// routine, which in check mode 50 only warns.
bool convergenceQualified(Session& s, const std::string& simFolder, int checkMode, int simulation) {
    if (!fileExists(simFolder, "CONV.$$$")) stopWith(kConvergenceMissing, 1);
    const ConvergenceCheck check =
        checkConvergence(simFolder, s.problem.stimuli.NPER, s.config.volumeBalanceError);
    if (s.models.simulationLog.enabled)
        s.models.simulationLog.flowDiscrepancies = check.discrepancies;
    switch (check.outcome) {
        case ConvergenceOutcome::Qualified:
            return true;
        case ConvergenceOutcome::Incomplete:
            report(s, checkMode, checkMode, simulation, "");
            break;
        case ConvergenceOutcome::NotConverged:
            report(s, 11, checkMode, simulation, "");
            break;
        case ConvergenceOutcome::OutOfBalance:
            report(s, 12, checkMode, simulation, "");
            break;
    }
    return false;
}

}  // namespace

bool runFlowModel(Session& s, const std::string& simFolder, int checkMode, int simulation) {
    writeHeadObservations(simFolder, modelLayout(s).locations.heads);
    if (modelLayout(s).simulator != FlowSimulator::Modflow96) {
        runSeawat(s, simFolder);
        return true;
    }
    // A convergence file left by an earlier run must not pass for this run's.
    deleteFile(simFolder, "CONV.$$$");
    runProgramStep(s, simFolder, "modflw96", "modflw96.dat", kModflowFailed);
    if (convergenceCheckSkipped(simFolder)) return true;
    return convergenceQualified(s, simFolder, checkMode, simulation);
}

void runSeawat(Session& s, const std::string& simFolder) {
    runProgramStep(s, simFolder, "seawat", "seawat.dat", kSeawatFailed);
}

bool runMt3dms(Session& s, const std::string& simFolder) {
    deleteFile(simFolder, "MT3DSTAT.$$$");
    runProgramStep(s, simFolder, "MT3DMS", "MT3D.$$$", kMt3dmsFailed);
    const MassBalanceCheck check = checkMassBalance(simFolder);
    if (s.models.simulationLog.enabled) {
        s.models.simulationLog.species = check.species;
        s.models.simulationLog.speciesDiscrepancies = check.discrepancies;
    }
    if (check.outcome == MassBalanceOutcome::OutOfBalance) {
        s.log.printf("%s", kMassBalanceLine);
        s.log.flush();
    }
    return check.outcome == MassBalanceOutcome::Qualified;
}

void runSwift(Session& s, const std::string& simFolder, int checkMode, int simulation) {
    const ProcessResult r = startProgram(s, simFolder, "swift");
    if (!r.started)
        s.ui().notice(kErrorCaption,
                      std::string(kSwiftFailed) + "\n" + r.commandLine + ": " + r.error);
    else if (r.status != 0)
        s.ui().notice(kErrorCaption, kSwiftFailed);
    convergenceQualified(s, simFolder, checkMode, simulation);
}

namespace {

[[noreturn]] void notFound(const std::string& name) {
    stopWith("VALTO could not find " + name + ".", 0);
}

void copyOrStop(const std::string& fromFolder, const std::string& name,
                const std::string& toFolder) {
    if (!fileExists(fromFolder, name)) notFound(name);
    std::error_code ec;
    std::filesystem::create_directories(toFolder, ec);
    if (!copyFile(fromFolder, name, toFolder, name))
        stopWith("Cannot write " + joinPath(toFolder, name) + ".", 1);
}

}  // namespace

void periodloopFileActions(Session& s, const std::string& simFolder, int phase,
                           const std::vector<std::pair<std::string, std::string>>& actions,
                           const std::string& wellFile) {
    const std::string update = joinPath(simFolder, "update");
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
            const bool none = name == "none";
            if (none) copyFile(s.folders.data, name, simFolder, name);
            runProgramStep(s, simFolder, action, none ? std::string() : name,
                           "Error occurs when running " + action + " for the periodloop option.");
        }
    }
}

}  // namespace valto
