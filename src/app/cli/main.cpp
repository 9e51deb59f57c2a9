// valto: the command-line front end. It sets the data folder, calls one entry point and shows
// progress, boxes and files; a Stop becomes "<caption> <text>" on standard error and the exit
// status.
#include <strings.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "app/cli/cli_front_end.h"
#include "core/checkpoint.h"
#include "core/config.h"
#include "core/folders.h"
#include "engine/operations.h"
#include "engine/session.h"
#include "parallel/remote_simulators.h"
#include "results/export.h"
#include "core/stop.h"
#include "core/stop_flag.h"

namespace fs = std::filesystem;
using namespace valto;

namespace {

// Follows the Linux /proc link to this process's own executable. Where that link cannot be read,
// argv[0] made absolute against the current directory is used instead.
std::string executableFolder(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path().string();
}

// The comparison ignores case, so x.dat and X.DAT both count as input files.
bool endsWithDat(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".DAT") == 0;
}

// Input files (X.DAT) are shown from the data folder, everything else from the work folder; a
// name that exists only in the other folder is shown from there.
int showFile(Session& s, CliFrontEnd& ui, const std::string& name) {
    // The folder that fits the name's kind is searched first, and the other folder second.
    const std::string* first = endsWithDat(name) ? &s.folders.data : &s.folders.work;
    const std::string* second = first == &s.folders.data ? &s.folders.work : &s.folders.data;
    for (const std::string* folder : {first, second}) {
        if (fileExists(*folder, name)) {
            ui.showFile(joinPath(*folder, name));
            return 0;
        }
    }
    // A name found in neither folder stops the program with exit status 1.
    throw Stop{kErrorCaption, "VALTO cannot find " + name + ".", 1, Icon::Error};
}

// The checkpoint --resume continues from, read before the run's housekeeping moves files.
Checkpoint checkpointToResume(const std::string& work, bool runCommand) {
    // Only the three run commands write checkpoints. Any other subcommand given with --resume
    // stops with status 1 before anything runs.
    if (!runCommand)
        throw Stop{kErrorCaption,
                   "--resume continues an interrupted run of op0-op1 (OP1), op2-op3 or op4: "
                   "valto --data DIR --resume op2-op3.",
                   1, Icon::Error};
    std::optional<Checkpoint> c = loadCheckpoint(work);
    if (!c)
        throw Stop{kErrorCaption,
                   "There is no checkpoint to resume from in " +
                       joinPath(work, kCheckpointFolder) + ".",
                   1, Icon::Error};
    return *c;
}

// A run that ends with a message did not complete, whatever code the message carries: the
// message's own code when it has one, else 1. Only a completed operation exits 0.
int exitStatusOf(const Stop& stop) {
    // A Stop whose code is 0, such as the message about a missing data folder, still exits with 1.
    return stop.exitCode != 0 ? stop.exitCode : 1;
}

// Prints one line per field as "label [name]: value", with ", fixed" added after the name when the
// field is not enabled.
void printConfig(const ConfigRecord& c) {
    for (const ConfigField& f : configFields()) {
        std::printf("%s [%s%s]: %s\n", f.label.c_str(), f.name.c_str(),
                    f.enabled ? "" : ", fixed", configValue(c, f.name).c_str());
    }
}

}  // namespace

// Parses exactly one subcommand and builds the Session. Under MPI, worker ranks are handed off
// before anything else happens. The chosen action then runs inside withArrayMessages, and any Stop
// or other exception becomes a message on standard error and a non-zero exit status.
int main(int argc, char** argv) {
    CLI::App app{"VALTO: simulation-optimization for groundwater management"};
    // CLI11 requires exactly one top-level subcommand here; "config set" and "config
    // restore-defaults" are nested under config and do not count as a second one.
    app.require_subcommand(1);
    std::string dataFolder, programFolder;
    bool cancelOnWarning = false;
    std::optional<double> simulatorTimeLimit;
    app.add_option("--data", dataFolder, "The data folder with the model and the input files");
    app.add_option("--program-folder", programFolder,
                   "The folder with ERRMSG.VTO, VALTO.cfg and the simulators "
                   "(default: the folder of this program)");
    app.add_flag("--cancel-on-warning", cancelOnWarning,
                 "Answer Cancel to warnings that ask whether to go on");
    app.add_option("--sim-timeout", simulatorTimeLimit,
                   "Seconds a simulation model may run before it is ended and the simulation "
                   "counted unqualified (0: no limit; default: the configuration's setting)")
        ->check(CLI::Range(0.0, double(kMaxSimulatorTimeLimit)));
    std::optional<int> userProgramTimeLimit;
    app.add_option("--user-timeout", userProgramTimeLimit,
                   "Seconds a user program of a user-defined state variable may run before it is "
                   "ended and the simulation counted unqualified (0: no limit; default: the "
                   "configuration's setting)")
        ->check(CLI::Range(0, kMaxSimulatorTimeLimit));

    int jobs = 1;
    bool mpi = false;
    double workerTimeout = 0;
    app.add_option("--jobs", jobs,
                   "Simulations run side by side, each in a worker folder of its own (default 1)")
        ->check(CLI::Range(1, 1024));
    app.add_flag("--mpi", mpi,
                 "Under mpirun: rank 0 runs the operation, the other ranks run the simulations");
    app.add_option("--worker-timeout", workerTimeout,
                   "With --mpi: seconds to wait for a worker's answer before its simulation is "
                   "counted unqualified and the worker is left out (0: no limit)")
        ->check(CLI::Range(0.0, 1e7));

    bool resume = false;
    app.add_flag(
        "--resume", resume,
        "Continue an interrupted OP1, OP2, OP3 or OP4 run from its checkpoint (SOWORK/Checkpoint)");

    using Operation = std::function<void(Session&)>;
    // The vector is const and lives until main returns, so the pointers to its Operations that the
    // callbacks store stay valid while the chosen operation runs.
    const std::vector<std::tuple<std::string, std::string, Operation>> operations = {
        {"op0-op1", "OP0 (user strategies) or OP1 (random strategies)", runOp0Op1},
        {"op2-op3", "OP2 (genetic algorithm) or OP3 (simulated annealing)", runOp2Op3},
        {"op4", "OP4 (Intelligent Space Tube Optimization)", runOp4},
        {"robustness", "OP0 robustness evaluation (stochastic model)",
         [](Session& s) { runStochastic(s, StochasticEntry::Op0Robustness); }},
        {"stochastic-op2", "OP2 stochastic optimization",
         [](Session& s) { runStochastic(s, StochasticEntry::Op2Stochastic); }},
        {"stochastic-op4", "OP4 stochastic optimization",
         [](Session& s) { runStochastic(s, StochasticEntry::Op4Stochastic); }},
        {"analysis", "Analysis of an optimal strategy", runAnalysis},
        {"automated", "Automated operations of MASTER.DAT", runAutomated},
        {"stir-creation", "STIR file creation", runStirCreation},
    };
    const Operation* chosen = nullptr;
    for (const auto& [name, help, operation] : operations) {
        CLI::App* sub = app.add_subcommand(name, help);
        const Operation* op = &operation;
        // CLI11 runs this callback only for the subcommand actually given, so chosen stays null
        // for show, export and config.
        sub->callback([&chosen, op] { chosen = op; });
    }

    std::string showName;
    CLI::App* show = app.add_subcommand("show", "Show an input or result file");
    show->add_option("FILE", showName, "File name")->required();

    ExportOptions exportOptions;
    CLI::App* exportCommand =
        app.add_subcommand("export", "Write a STIR file, or the convergence of the last OP2/OP3 "
                                     "run, as a CSV table");
    exportCommand->add_option("FILE", exportOptions.file,
                              "STIR file: a name of the work folder (STIR.OUT, STIR_ranked.OUT, "
                              "STIR_003.$$$) or a path");
    exportCommand->add_option("-o,--output", exportOptions.output,
                              "CSV file to write (default: FILE's name with .csv in the work "
                              "folder)");
    exportCommand->add_option("--objectives", exportOptions.objectives,
                              "Objective list to join (default: the one written beside FILE; "
                              "none: leave objective and feasible empty)");
    exportCommand->add_flag("--convergence", exportOptions.convergence,
                            "Per generation or trial: simulations, feasible count, best "
                            "objective, average fitness");

    CLI::App* config = app.add_subcommand("config", "Print or change the configuration (VALTO.cfg)");
    std::string field, value;
    CLI::App* configSet = config->add_subcommand("set", "Change one setting and save VALTO.cfg");
    configSet->add_option("FIELD", field)->required();
    configSet->add_option("VALUE", value)->required();
    CLI::App* configRestore =
        config->add_subcommand("restore-defaults", "Save the Restore Defaults values");

    // On a parse error or a help request, CLI11_PARSE returns from main with CLI11's own exit
    // code, before the front end or session exist.
    CLI11_PARSE(app, argc, argv);

    CliFrontEnd ui(cancelOnWarning);
    Session s(ui);
    s.folders.program = programFolder.empty()
                            ? executableFolder(argv[0])
                            : fs::absolute(programFolder).lexically_normal().string();
    s.jobs = jobs;
    s.mpi = mpi;
    s.workerTimeout = workerTimeout;
    std::optional<MpiSession> mpiSession;
    if (mpi) {
        // This check runs before any MPI initialization, so a build without MPI refuses --mpi with
        // status 1.
        if (!mpiAvailable()) {
            std::fprintf(stderr, "%s This build of valto has no MPI (configure with VALTO_MPI=ON).\n",
                         kErrorCaption);
            return 1;
        }
        mpiSession.emplace(&argc, &argv);
        // Worker ranks serve simulations and return their own status. Only rank 0 goes on to
        // install the handlers below and run the operation.
        if (mpiSession->isWorker()) return mpiSession->serve(s.folders.program);
    }
    installStopHandlers();

    try {
        withArrayMessages(s, [&] {
            // The default time limit is read from s.config after setDataFolder, so it is the
            // configuration as it stands once the data folder is set.
            if (!dataFolder.empty()) {
                setDataFolder(s, dataFolder);
                s.simulatorTimeLimit = simulatorTimeLimit.value_or(s.config.simulatorTimeLimit);
                // For this run only: "config set" must not save it.
                if (userProgramTimeLimit && !config->parsed())
                    s.config.userProgramTimeLimit = *userProgramTimeLimit;
            }
            if (config->parsed()) {
                // Without --data, the configuration is loaded from the program folder. Each
                // refused entry is reported as a warning and does not stop the command.
                if (s.folders.dataSet == false) {
                    std::vector<std::string> refused;
                    s.config = loadConfig(s.folders.program, &refused);
                    for (const std::string& warning : refused) ui.notice(kWarningCaption, warning);
                }
                if (configSet->parsed() || configRestore->parsed()) {
                    if (configSet->parsed()) {
                        const std::string error = setConfigValue(s.config, field, value);
                        if (!error.empty())
                            throw Stop{kErrorCaption, error, 1, Icon::Error};
                    } else {
                        s.config = restoreDefaults(s.config);
                    }
                    // A failed save is only a warning: swapExecutables still runs, and the
                    // configuration is still printed.
                    if (!saveConfig(s.folders.program, s.config))
                        std::fprintf(stderr, "VALTO Warning Message: VALTO.cfg could not be saved in %s\n",
                                     s.folders.program.c_str());
                    swapExecutables(s.folders.program, s.config);
                }
                // Printed for every config command, including plain "config" with no nested
                // subcommand.
                printConfig(s.config);
                return;
            }
            if (show->parsed()) {
                // show needs the data folder, because names are looked up in it and in the work
                // folder.
                if (!s.folders.dataSet)
                    throw Stop{kErrorCaption,
                               "You must first specify the data folder location by clicking on "
                               "the Data Files Location button!",
                               0, Icon::Error};
                showFile(s, ui, showName);
                return;
            }
            if (exportCommand->parsed()) {
                // export prints whatever exportResults returns and nothing else.
                std::printf("%s\n", exportResults(s, exportOptions).c_str());
                return;
            }
            if (!chosen) return;
            // A second run on the same data folder would delete this one's files.
            std::optional<WorkFolderLock> lock;
            // The lock is taken before the checkpoint is read and before the operation runs.
            // Without a data folder no lock is taken.
            if (s.folders.dataSet) lock.emplace(lockWorkFolder(s.folders.work));
            // --resume given with a subcommand other than the three run commands stops here with
            // status 1.
            if (resume)
                s.resume = checkpointToResume(s.folders.work, app.got_subcommand("op0-op1") ||
                                                                  app.got_subcommand("op2-op3") ||
                                                                  app.got_subcommand("op4"));
            (*chosen)(s);
        });
    } catch (const Stop& stop) {
        // The log is closed and the live line ended, and standard output is flushed, so that the
        // message appears after any progress text and on a line of its own.
        s.log.closeQuietly();
        ui.endLiveLine();
        std::fflush(stdout);
        std::fprintf(stderr, "%s %s\n", stop.caption.c_str(), stop.text.c_str());
        return exitStatusOf(stop);
    } catch (const std::exception& e) {
        // A fault of the program itself: say so plainly instead of ending in terminate.
        s.log.closeQuietly();
        ui.endLiveLine();
        std::fflush(stdout);
        // Any other exception is reported with the error caption and exits with status 1.
        std::fprintf(stderr, "%s Internal error: %s\n", kErrorCaption, e.what());
        return 1;
    }
    // Only a run that returns normally from the lambda reaches here and exits 0.
    s.log.closeQuietly();
    ui.endLiveLine();
    return 0;
}
