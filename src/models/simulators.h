#pragma once
// Starting the simulators in the folder a simulation runs in, and judging their runs: the
// convergence and volume balance of the flow model ("CONV.$$$") and the mass balance of the
// transport model ("MT3DSTAT.$$$").
#include <string>
#include <utility>
#include <vector>

#include "core/process.h"
#include "models/model_layout.h"

namespace valto {

struct RunContext;
struct RunServices;
struct SimulationContext;
struct SimulationLogValues;

inline constexpr const char* kModflowFailed =
    "Error occurs when running Modflow. Check MODFLOW input files";
inline constexpr const char* kConvergenceMissing =
    "VALTO cannot retrieve MODFLOW convergence information. Error may have occured while running "
    "MODFLOW";
inline constexpr const char* kSeawatFailed = "Error occurs when running SEAWAT";
inline constexpr const char* kMt3dmsFailed =
    "Error occurs when running MT3DMS. Check MT3DMS input files";
inline constexpr const char* kSwiftFailed = "Error occurs when running SWIFT model.";
inline constexpr const char* kMassBalanceLine =
    "\n MT3DMS simulation mass discrepancy is larger than 1 percent\n";
inline constexpr double kMassBalanceLimit = 1.0;  // percent
inline constexpr int kWarningCheckMode = 50;

enum class ConvergenceOutcome { Qualified, Incomplete, NotConverged, OutOfBalance };

struct ConvergenceCheck {
    ConvergenceOutcome outcome = ConvergenceOutcome::Qualified;
    std::vector<double> discrepancies;  // one per stress period read
};

// Reads one "%d %f" record per stress period from "CONV.$$$" in simFolder (which must exist)
// and stops at the first period that fails.
ConvergenceCheck checkConvergence(const std::string& simFolder, int nper, double limit);

enum class MassBalanceOutcome { Qualified, Incomplete, OutOfBalance };

struct MassBalanceCheck {
    MassBalanceOutcome outcome = MassBalanceOutcome::Qualified;
    int species = 0;
    std::vector<double> discrepancies;  // one per species read
};

// Reads "MT3DSTAT.$$$" in simFolder; a missing or incomplete file is Incomplete.
MassBalanceCheck checkMassBalance(const std::string& simFolder);

// The skip-check flag of "modoptions.dat" in simFolder: true when the file holds "%lf %d" with
// the flag 1.
bool convergenceCheckSkipped(const std::string& simFolder);

// "modflobs.$$$": one line "layer row column" per head control location, in location order.
void writeHeadObservations(const std::string& simFolder, const std::vector<Cell>& heads);

// Starts program (resolved in the program folder) in simFolder with standard input from
// stdinName in simFolder (none when empty), after flushing the run log, within the run's
// simulator time limit.
ProcessResult startProgram(RunServices& s, const std::string& simFolder, const std::string& program,
                           const std::string& stdinName = {});
// startProgram, then ends the run with failureText when the program cannot be started (the
// command line is added) or ends with a non-zero status other than by the time limit (the tail
// of its standard error goes to the run log). Returns false when the time limit ended it.
bool runProgramStep(RunServices& s, const std::string& simFolder, const std::string& program,
                    const std::string& stdinName, const std::string& failureText);

enum class RunCheck { Qualified, Unqualified, TimedOut };

// The flow model of the problem: MODFLOW96 with its checks, or SEAWAT (taken as qualified).
// The discrepancies read go into log.
RunCheck runFlowModel(SimulationContext& c, int checkMode, int simulation,
                      SimulationLogValues& log);
// The transport model with its mass-balance check.
RunCheck runMt3dms(SimulationContext& c, SimulationLogValues& log);
void runSwift(SimulationContext& c, int checkMode, int simulation);

// The periodloop file actions of MASTER.DAT (pairs of action word and file name) for phase 1
// (after a periodloop) or phase 2 (before the next one).
void periodloopFileActions(RunContext& s, const std::string& simFolder, int phase,
                           const std::vector<std::pair<std::string, std::string>>& actions,
                           const std::string& wellFile);

}  // namespace valto
