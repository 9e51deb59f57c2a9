/*
 * Holds the button entry points and the shared run driver. Each entry point sets the session
 * category, needs a data folder and resets the window. The OP entry points also check the QERN
 * flag and the OP code in STIMULI.DAT before handing over. runDriver reads all problem input while
 * the previous run's results are held aside; it restores them if any step throws and releases them
 * once reading succeeds. It then dispatches the OP branch through the operation table, frees the
 * run arrays, logs the end time and duration, and files msg.$$$ matches into an OP2 or OP3
 * subfolder.
 */
#include "engine/operations.h"

#include <ctime>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "engine/housekeeping.h"
#include "engine/operation_table.h"
#include "engine/run_steps.h"
#include "engine/session.h"
#include "heuristics/ga_settings.h"
#include "heuristics/input_echo.h"
#include "heuristics/sa_settings.h"
#include "heuristics/ts_settings.h"
#include "input/readers.h"
#include "input/stimuli_reader.h"
#include "models/model_input.h"

namespace valto {

namespace {

constexpr const char* kNoDataFolder =
    "You must first specify the data folder location by clicking on the Data Files Location "
    "button!";
// These messages point the user to the button whose entry point accepts the OP code found in
// STIMULI.DAT.
constexpr const char* kUseOp01 = "Click the |OP0 AND OP1| button for running Operations 0 and 1.";
constexpr const char* kUseOp23 = "Click the |OP2 AND OP3| button for running Operations 2 and 3.";
constexpr const char* kUseOp4 = "Click the |OP4| button for running Operation 4.";

// The start of every operation: the generator seeded as the configuration says, the window
// title set and the status lines cleared.
void beginOperation(Session& s, const char* title) {
    seedRandom(s);
    s.ui().setTitle(title);
    for (int line = 1; line <= 3; ++line) s.ui().setStatus(line, "");
    s.ui().refresh();
}

// The analysis, automated, stochastic and pre-optimization entry points pass true, so message code
// 600 is reported before the run stops.
void requireDataFolder(Session& s, bool viaMessageCode) {
    if (s.folders.dataSet) return;
    if (viaMessageCode) report(s, 600, 0, 0, "");
    stopWith(kNoDataFolder, 0);
}

// Entry-point check of the QERN flag and the OP flag (the OP entry points only).
int checkOpFlag(Session& s) {
    // Preprocessing produces STIMULI.001 in the work folder, and only its leading header integers
    // are parsed here.
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    StimuliModel& h = s.problem.stimuli;
    readRunHeader(s, h);
    if (h.QERN != 3)
        stopWith(
            "You specified a wrong QERN flag or you are using the wrong executable. For running "
            "QERN3 select QERN = 3 (first entry of data table 1 in STIMULI.DAT). Make sure that "
            "you are using the correct VALTO executable. (VALTO_QERN1.exe for QERN = 1; "
            "VALTO_QERN3.exe for QERN = 3)",
            0);
    // The OP code is returned unchecked, and each entry point decides which codes it rejects.
    return h.OP;
}

void existenceCheck(Session& s, const char* name, const char* message) {
    if (!fileExists(s.folders.data, name)) stopWith(message, -1);
}

void writeStartLines(Session& s) {
    s.log.open(s.folders.work);
    // A line of 97 dashes separates this run from earlier entries in the log.
    s.log.printf("\n\n%s", std::string(97, '-').c_str());
    const std::string when = calendarText(s.startTime);
    switch (s.problem.stimuli.OP) {
        case 0:
            s.log.printf("\nVALTO starts OP0 (running user-defined strategies) at:\t\t\t%s",
                         when.c_str());
            break;
        case 1:
            s.log.printf("\nVALTO starts OP1 (developing strategies (semi-)randomly) at:\t\t\t%s",
                         when.c_str());
            break;
        case 2:
            s.log.printf("\nVALTO starts OP2 (GA Heuristic Optimization) at:\t\t\t%s",
                         when.c_str());
            break;
        case 3:
            s.log.printf("\nVALTO starts OP3 (SA Heuristic Optimization) at:\t\t\t%s",
                         when.c_str());
            break;
        // Any OP code outside 0 to 3 is logged with the OP4 text.
        default:
            s.log.printf("\nVALTO starts OP4 (Intelligent Space Tube Optimization) at:\t\t\t%s",
                         when.c_str());
            break;
    }
}

void writeEndLines(Session& s) {
    // The duration is measured from the startTime that runDriver set before reading input.
    const std::time_t end = std::time(nullptr);
    s.log.open(s.folders.work);
    s.log.printf("\n\nVALTO completed the run at:\t\t\t%s", calendarText(end).c_str());
    s.log.printf("%s", durationText(std::difftime(end, s.startTime)).c_str());
    s.log.close();
}

// The input a simulation campaign reads before its first simulation, read here once more so that
// an error in it ends the run while the previous results are still held.
void readCampaignInput(Session& s) {
    const MasterOptions& m = s.problem.master;
    // Only OP0 and OP1 runs without an active stochastic model read ahead, and only when
    // CONSTRAINTS.DAT exists.
    if (s.problem.stimuli.OP > 1 || s.problem.stochastic.active) return;
    if (!fileExists(s.folders.data, "CONSTRAINTS.DAT")) return;
    // The campaign announces the files, and warns of what they hold, when it reads them itself.
    s.announce = false;
    s.readingAhead = true;
    // Running the reads in a lambda lets a missing RHS.DAT end them early, while announce and
    // readingAhead are still reset afterwards.
    [&] {
        preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
        readConstraintsDat(s);
        // For example, computeObjectives 1 with RHS.DAT present but OBJECTIVES.DAT missing gives
        // false, so only KeepZV can still cause RHS.DAT to be read.
        const bool objectives = m.computeObjectives != 0 && fileExists(s.folders.data, "RHS.DAT") &&
                                fileExists(s.folders.data, "OBJECTIVES.DAT");
        if (objectives || m.KeepZV) {
            // objectives already requires RHS.DAT, so this return is taken only when KeepZV asks
            // for it and the file is absent; OBJECTIVES.DAT is then skipped as well.
            if (!fileExists(s.folders.data, "RHS.DAT")) return;
            preprocess(s, "RHS.DAT", "RHS.001");
            readRhsDat(s, 2);
        }
        if (objectives) {
            preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
            readObjectivesDat(s);
        }
    }();
    s.announce = true;
    s.readingAhead = false;
}

// TS.DAT is read once per program session. Reading it here (with the bounds of RHS.DAT its
// checks need), while the previous results are still held, ends a run with bad tabu settings
// before anything of the previous run is lost.
void readTabuInput(Session& s) {
    const StimuliModel& st = s.problem.stimuli;
    // Once tabuRead.read is set, later runs skip this step, and every OP code other than 2 and 3
    // skips it too.
    if ((st.OP != 2 && st.OP != 3) || s.heuristics.tabuRead.read) return;
    // The caller's announce setting is saved and restored rather than forced back to true.
    const bool announce = s.announce;
    s.announce = false;
    s.readingAhead = true;
    GaSettings ga;
    TsReadRequest request{st.OP, 0};
    int tabuFlag = 0;
    if (st.OP == 2) {
        ga = readGaDat(s, 2);
        tabuFlag = ga.tabuFlag;
        // A firstSimulation of 0 or less is passed as 1.
        request.generations = gaGenerations(st.NSIMS, std::max(1, st.firstSimulation), ga);
    } else {
        const SaSettings sa = readSaDat(s);
        tabuFlag = sa.tabuFlag;
        request.generations = sa.NTRIALS;
    }
    // Only a tabu flag of 1 reads CONSTRAINTS.DAT, RHS.DAT and TS.DAT. TS.DAT gets the GA settings
    // for OP2 and null for OP3.
    if (tabuFlag == 1) {
        preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
        readConstraintsDat(s);
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
        readTsDat(s, s.heuristics.tabuRead, st.OP == 2 ? &ga : nullptr, request);
    }
    s.announce = announce;
    s.readingAhead = false;
}

// From the housekeeping start step to the end of reading the problem files: the part of a run
// during which the previous run's results are held aside.
void readRunInput(Session& s) {
    // The automated category skips both the housekeeping start step and the MASTER.DAT read.
    if (s.category != kCategoryAutomated) housekeepingStart(s);
    writeStartLines(s);
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    if (s.category != kCategoryAutomated) {
        preprocess(s, "MASTER.DAT", "MASTER.001");
        readMasterDat(s);
    }
    s.announce = true;
    readStimuliDat(s, {writeModelSuperfile, writeModelFiles});

    const int op = s.problem.stimuli.OP;
    // The required settings files are checked for before any of them is read, so a missing file
    // stops the run early.
    if (op == 2) existenceCheck(s, "GA.DAT", "You must create GA.DAT for running OP2.");
    if (op == 3) {
        existenceCheck(s, "SA.DAT", "You must create SA.DAT for running OP3.");
        existenceCheck(s, "STIR.DAT",
                       "You must create STIR.DAT for running OP3. It must have at least one "
                       "strategy (decision and state variable values).");
    }
    // OP4 has its own entry point, so it stops here if it reaches the driver.
    if (op == 4)
        stopWith("For running Intelligent Space Tube Optimization click the OP4 button!", -1);
    // The read-ahead steps come after STIMULI.DAT, because they depend on the OP code and the
    // NSIMS value read from it.
    readCampaignInput(s);
    readTabuInput(s);
}

}  // namespace

std::string calendarText(std::time_t t) {
    char buf[64];
    std::tm tm{};
    // localtime_r fills the caller's tm instead of the static buffer that localtime shares.
    localtime_r(&t, &tm);
    // The standard calendar text, "Www Mmm dd hh:mm:ss yyyy\n".
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &tm);
    return buf;
}

std::string durationText(double seconds) {
    // For example, 7200 s is 120 minutes, which is over 60, so the result reads 2.0000 hours.
    // 200000 s is about 55.56 hours, which is over 48, so about 2.3148 days is added.
    const double d = seconds / 60.0;
    if (d <= 60) return format("\n\nDuration of VALTO run: %6.4lf minutes.", d);
    const double h = d / 60.0;
    std::string text = format("\nDuration of VALTO run: %6.4lf hours.", h);
    if (h > 48) text += format("\n\nDuration of VALTO run: %6.4lf days.", h / 24.0);
    return text;
}

void readRunHeader(RunServices& s, StimuliModel& h) {
    File f = openOrStop(s.folders.work, "STIMULI.001", "rt");
    Scanner in = Scanner::fromFile(f.path());
    // The fields are read in this order from the start of STIMULI.001.
    int* fields[] = {&h.QERN,  &h.QERN3_flag, &h.modflowFileCount, &h.mt3dmsFileCount,
                     &h.NSIMS, &h.OP};
    for (int* field : fields) *field = 0;
    // Reading stops at the first value that fails, and every later field keeps 0. If the file
    // holds only "3 1", QERN is 3 and OP is 0.
    for (int* field : fields)
        if (!in.readInt(*field)) break;
}

void runOp0Op1(Session& s) {
    s.category = kCategorySimulation;
    requireDataFolder(s, false);
    beginOperation(s, "VALTO: Simulation in Progress");
    const int op = checkOpFlag(s);
    // Only 2, 3 and 4 are rejected, and any other code goes on to runDriver.
    if (op == 2 || op == 3) stopWith(kUseOp23, 0);
    if (op == 4) stopWith(kUseOp4, 0);
    runDriver(s);
    s.ui().setTitle("VALTO");
}

void runOp2Op3(Session& s) {
    s.category = kCategorySimulation;
    requireDataFolder(s, false);
    beginOperation(s, "VALTO: Simulation in Progress");
    const int op = checkOpFlag(s);
    // Every code up to 1 is rejected, including negative ones.
    if (op <= 1) stopWith(kUseOp01, 0);
    if (op == 4) stopWith(kUseOp4, 0);
    runDriver(s);
    s.ui().setTitle("VALTO");
}

void runOp4(Session& s) {
    s.category = kCategoryOp4;
    requireDataFolder(s, false);
    beginOperation(s, "VALTO: Optimization in Progress");
    // Unlike the other OP entry points, the log is opened before the flag check, and OP4 calls its
    // cycle driver directly instead of runDriver.
    s.log.open(s.folders.work);
    const int op = checkOpFlag(s);
    if (op == 2 || op == 3) stopWith(kUseOp23, 0);
    if (op == 0 || op == 1) stopWith(kUseOp01, 0);
    runOp4CycleDriver(s);
    s.log.close();
    s.ui().setTitle("VALTO");
}

void runAnalysis(Session& s) {
    s.category = kCategoryAnalysis;
    requireDataFolder(s, true);
    beginOperation(s, "VALTO: Analysis in Progress");
    s.log.open(s.folders.work);
    runAnalysisStep(s, 1);
    s.log.close();
    s.ui().setTitle("VALTO");
}

void runAutomated(Session& s) {
    s.category = kCategoryAutomated;
    requireDataFolder(s, true);
    beginOperation(s, "VALTO: Automated operations in progress");
    runAutomatedOperations(s);
    s.ui().setTitle("VALTO");
}

// The StimuliEntry argument is not used, and runStochasticModel runs unconditionally.
void runStochastic(Session& s, StochasticEntry /*the stochastic model decides by the OP flag*/) {
    s.category = kCategoryStochastic;
    requireDataFolder(s, true);
    beginOperation(s, "VALTO: STOCHASTIC MODEL for QERN3 in Progress");
    s.log.open(s.folders.work);
    runStochasticModel(s);
    s.log.close();
    s.ui().setTitle("VALTO");
}

void runStirCreation(Session& s) {
    s.category = kCategoryPreOptimization;
    // archiveMark is set before the data folder check, so it stays set even if the run stops
    // there.
    s.archiveMark = true;
    requireDataFolder(s, true);
    beginOperation(s, "VALTO: Pre-Optimization in Progress");
    runStirCreationStep(s);
    s.ui().setTitle("VALTO");
}

void runDriver(Session& s) {
    s.ui().setTitle("VALTO: Simulation in Progress ....");
    s.ui().refresh();
    s.announce = false;
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    readRunHeader(s, s.problem.stimuli);
    // A non-negative automatedStepOp overrides the OP code read from the file.
    if (s.problem.automatedStepOp >= 0) s.problem.stimuli.OP = s.problem.automatedStepOp;
    // The driver reads the header and checks QERN itself, so it does not depend on the caller
    // having done so.
    if (s.problem.stimuli.QERN != 3)
        stopWith(
            "You specified a wrong QERN flag. For running QERN3 select QERN = 3 (first entry of "
            "data table 1 in STIMULI.DAT). Make sure that you are using the correct VALTO "
            "executable",
            -1);
    // Set before reading, because writeStartLines prints it and writeEndLines measures the
    // duration from it.
    s.startTime = std::time(nullptr);
    // Any exception during reading puts the previous results back and is rethrown; the held
    // results are released only after reading succeeds.
    try {
        readRunInput(s);
    } catch (...) {
        restoreHeldResults(s);
        throw;
    }
    releaseHeldResults(s);
    const int op = s.problem.stimuli.OP;

    s.ui().setTitle("VALTO: Running simulation model(s)....");
    s.ui().setStatus(3, "");
    s.ui().refresh();
    runOperationBranch(s, op);

    s.ui().setProgressPosition(1);
    s.ui().setStatus(1, "");
    s.ui().refresh();
    s.ui().setTitle("Freeing Simulation Vars");
    // writeEndLines reopens the log after it has been closed here, adds the end lines and closes
    // it again.
    releaseRunArrays(s);
    if (s.log.isOpen()) s.log.close();
    writeEndLines(s);
    // msg.$$$ matches are moved only for OP2 and OP3, and only when that subfolder exists.
    if (op == 2 || op == 3) {
        const std::string folder = joinPath(s.folders.work, op == 2 ? "OP2" : "OP3");
        if (std::filesystem::is_directory(folder))
            moveMatching(s.folders.work, "msg.$$$", folder, "");
    }
}

}  // namespace valto
