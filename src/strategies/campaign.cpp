#include "strategies/campaign.h"

#include <chrono>
#include <cmath>

#include "core/folders.h"
#include "core/format.h"
#include "core/preprocess.h"
#include "core/run_steps.h"
#include "core/session.h"
#include "core/stop.h"
#include "input/readers.h"
#include "models/archives.h"
#include "models/simulators.h"
#include "models/stream_package.h"
#include "models/well_package.h"
#include "strategies/random_strategies.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_file.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

using Clock = std::chrono::steady_clock;

double minutesSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
}

struct Campaign {
    Session& s;
    const std::string& work;
    int u = 0;  // unqualified simulations replaced so far
    double totalMinutes = 0;
    File status;
    CampaignRows rows{s};

    bool transport() const { return s.header.mt3dmsFiles > 0; }
    bool modflow() const { return s.header.QERN3_flag != 2; }

    // The packages of strategy k of the strategy table; k also becomes the candidate, whose
    // rates the archives of an unqualified run record.
    void writePackages(int k) {
        s.models.candidate = ratesOf(s, 1, k);
        writeWellPackage(s, work, 1, k, false);
        if (s.problem.stimuli.NDB > 0) writeStreamPackage(s, work, 2, k);
    }

    // The strategy table row of the spare that replaced strategy q, so that the archive and the
    // STIR row of q record the rates that were simulated.
    void takeSpare(int q, int spare) {
        StimuliModel& st = s.problem.stimuli;
        for (int p = 1; p <= st.NPER; ++p)
            for (int b = 1; b <= st.NWB; ++b) st.WBRATES(q, p, b) = st.WBRATES(spare, p, b);
        for (int b = 1; b <= st.NDB; ++b) st.DBRATES(q, b) = st.DBRATES(spare, b);
    }

    void unqualified(int q, bool background);
    void background();
    void simulateOp1(int q);
    void simulateOp0(int q);
    void flowLogEntry(int q, Clock::time_point start);
    void transportLogEntry(int q, Clock::time_point start);
};

// Replaces an unqualified simulation by the next spare strategy until one is qualified or the
// allowed percentage of unqualified simulations is used up.
void Campaign::unqualified(int q, bool isBackground) {
    const int nsims = s.header.NSIMS;
    const double allowed = s.config.maxUnqualifiedPercent / 100.0 * nsims;
    for (;;) {
        s.log.printf(isBackground
                         ? "\n !!! MODFLOW simulation did not meet the volume balance requirement, "
                           "an alternative strategy is generated.\n"
                         : "\n !!! MODFLOW simulation did not meet the volume balance requirement, "
                           "an other strategy is generated.\n");
        archive(s, work, 6, q);
        ++u;
        if (u > allowed) stopWith(kUnqualifiedLimit, 0);
        const int spare = nsims + u;
        if (!isBackground) writePackages(spare);
        if (!runFlowModel(s, work, kWarningCheckMode, spare)) continue;
        if (!transport() || runMt3dms(s, work)) {
            if (!isBackground) {
                takeSpare(q, spare);
                writePackages(q);
            }
            return;
        }
        s.log.printf(isBackground ? "\n !!! The MT3DMS simulation did not meet the mass balance "
                                    "requirement. Another strategy is generated.\n"
                                  : "\n !!! MT3DMS simulation did not meet the mass balance "
                                    "requirement, an other strategy is generated.\n");
    }
}

void Campaign::background() {
    s.ui().setStatus(2, "Background Simulation");
    s.ui().setStatus(3, "");
    s.ui().refresh();
    s.models.candidate = ratesOf(s, 1, 0);
    writeWellPackage(s, work, 1, 0, false);
    if (!runFlowModel(s, work, kWarningCheckMode, 0) && modflow()) unqualified(0, true);
    archive(s, work, 3, 0);
    recordSimulation(s, rows, 0);
}

void Campaign::simulateOp1(int q) {
    if (modflow()) {
        const bool flowOk = runFlowModel(s, work, kWarningCheckMode, q);
        if (flowOk && transport() && !runMt3dms(s, work)) {
            s.log.printf(
                "\n !!! MT3DMS simulation did not meet the mass balance requirement, an "
                "other strategy is generated.\n");
            unqualified(q, false);
        } else if (!flowOk) {
            unqualified(q, false);
        }
    } else {
        runFlowModel(s, work, kWarningCheckMode, q);
    }
    archive(s, work, 3, q);
    recordSimulation(s, rows, q);
}

void Campaign::flowLogEntry(int q, Clock::time_point start) {
    if (!s.models.simulationLog.enabled) return;
    const double minutes = minutesSince(start);
    File log = openOrStop(work, kSimulationLogFile, "at");
    log.printf("\n Sim#%d MR_%d  Duration Modflow {min}: %3.4lf", q, 1, minutes);
    log.printf("\n Modflow percentage discrepancy for each stress period:\t");
    for (double d : s.models.simulationLog.flowDiscrepancies) log.printf("%3.6f", d);
    log.close();
    totalMinutes = minutes;
}

void Campaign::transportLogEntry(int q, Clock::time_point start) {
    if (!s.models.simulationLog.enabled) return;
    const double minutes = minutesSince(start);
    File log = openOrStop(work, kSimulationLogFile, "at");
    log.printf("\n Sim.#%d MR_%d  Duration MTD3DMS {min}: %3.4lf", q, 1, minutes);
    log.printf("\n MTD3MS percentage mass balance error for each specie:\t");
    for (double d : s.models.simulationLog.speciesDiscrepancies) log.printf("%3.6f", d);
    totalMinutes += minutes;
    log.printf("\n TOTAL DURATION MODFLOW + MTD3MS run: %3.4lf", totalMinutes);
    log.close();
}

void Campaign::simulateOp0(int q) {
    if (modflow()) {
        if (q == 1 && s.models.simulationLog.enabled) {
            File log = openOrStop(work, kSimulationLogFile, "at");
            log.printf("\n\n ***RUN Location: %s\n", s.folders.data.c_str());
            log.close();
        }
        Clock::time_point start = Clock::now();
        const bool flowOk = runFlowModel(s, work, kWarningCheckMode, q);
        flowLogEntry(q, start);
        if (!flowOk) {
            s.log.printf(
                "\n !!! MODFLOW simulated strategy #%d did not meet the volume balance "
                "requirement.\n",
                q);
            status.printf("%10d %2d\n", q, 0);
            archive(s, work, 12, q);
            return;
        }
        start = Clock::now();
        if (transport()) {
            const bool massOk = runMt3dms(s, work);
            if (!massOk) {
                s.log.printf(
                    "\n !!! MT3DMS simulated strategy #%d did not meet the mass balance "
                    "requirement.\n",
                    q);
                transportLogEntry(q, start);
                status.printf("%10d %2d\n", q, 0);
                archive(s, work, 12, q);
                return;
            }
            transportLogEntry(q, start);
        }
    } else {
        runFlowModel(s, work, kWarningCheckMode, q);
    }
    status.printf("%10d %2d\n", q, 1);
    archive(s, work, 3, q);
    recordSimulation(s, rows, q);
}

}  // namespace

void CampaignRows::write(int q, const std::string& stirName) {
    if (!called_) {
        called_ = true;
        if (s_.config.backgroundSimulation) runBackgroundReference(s_, s_.folders.work);
    }
    if (q > 0) appendCampaignRow(s_, s_.folders.work, stirName, q);
}

void recordSimulation(Session& s, CampaignRows& rows, int q) {
    const std::string& work = s.folders.work;
    rows.write(q, kStirWorking);
    if (s.problem.master.keepATF == 1) return;
    for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass", "DV", "UserOBJ"})
        deleteFile(work, format("%s%06d.ATF", prefix, q));
    deleteFile(work, format("userSVs.out%06d.ATF", q));
}

void runBackgroundReference(Session& s, const std::string& folder) {
    File answer = openOrStop(folder, "modflw96.dat", "wt");
    answer.printf("modfname.nam");
    answer.close();
    writeWellPackage(s, folder, 1, 0, true);
    s.ui().setStatus(1, "");
    s.ui().refresh();
    writeWellPackage(s, folder, 1, 0, false);
    // The reference run is taken as it comes: no balance check decides anything here.
    runFlowModel(s, folder, kWarningCheckMode, 0);
    if (s.header.QERN3_flag != 2 && s.header.mt3dmsFiles > 0) runMt3dms(s, folder);
    archive(s, folder, 3, 0);
    writeBackgroundValues(s, folder);
    s.ui().setStatus(1, "");
    s.ui().refresh();
    if (s.problem.master.keepATF == 1) return;
    for (const char* prefix : {"MH", "MR", "MS", "MD", "MC", "Mass", "UserOBJ"})
        deleteFile(folder, format("%s%06d.ATF", prefix, 0));
}

void runCampaign(Session& s) {
    Campaign c{s, s.folders.work, 0, 0.0, File{}};
    const int op = s.header.OP;
    const int first = std::max(1, s.problem.stimuli.firstSimulation);
    const int nsims = s.header.NSIMS;
    if (op == 0) c.status = openOrStop(c.work, kStatusFileOp0, "wt");
    s.ui().setProgressRange(first, nsims);
    s.ui().setProgressPosition(1);
    writeWellPackage(s, c.work, 1, 0, true);
    if (s.config.type1a || s.config.backgroundSimulation) c.background();
    for (int q = first; q <= nsims; ++q) {
        s.ui().setProgressPosition(q - first + 1);
        s.ui().setStatus(2, format("Simulation %4d of %4d", q, nsims));
        s.ui().refresh();
        c.writePackages(q);
        keepWellFile(s, c.work, q);
        if (op == 0)
            c.simulateOp0(q);
        else
            c.simulateOp1(q);
    }
    if (op == 0) c.status.close();
}

namespace {

constexpr const char* kNeedRhs =
    "You must create RHS.DAT if you selected the option to compute objective values for the "
    "developed strategies (second entry of data table 6 in MASTER.DAT).";
constexpr const char* kNeedObjectives =
    "You must create OBJECTIVES.DAT if you selected the option to compute objective values for "
    "the developed strategies (second entry of data table 6 in MASTER.DAT).";

void readObjectiveInputs(Session& s) {
    if (!fileExists(s.folders.data, "RHS.DAT")) stopWith(kNeedRhs, -1);
    if (!fileExists(s.folders.data, "OBJECTIVES.DAT")) stopWith(kNeedObjectives, -1);
    preprocess(s, "RHS.DAT", "RHS.001");
    preprocess(s, "objectives.DAT", "objectives.001");
    readRhsDat(s, 2);
    readObjectivesDat(s);
}

void readZoneViolationInputs(Session& s) {
    if (!s.problem.master.KeepZV) return;
    if (!fileExists(s.folders.data, "RHS.DAT"))
        stopWith(
            "You must create RHS.DAT if you selected the option to save the zone violation "
            "file for each simulation (data table 4 of MASTER.DAT)",
            -1);
    preprocess(s, "RHS.DAT", "RHS.001");
    readRhsDat(s, 2);
}

void readMasterAgain(Session& s) {
    if (s.category == kCategoryAutomated) return;
    preprocess(s, "MASTER.DAT", "MASTER.001");
    readMasterDat(s);
}

void checkOptionClashes(Session& s) {
    const ConstraintsModel& c = s.problem.constraints;
    if (c.FLAG2 == 1 && s.problem.master.stirCreationFlag == 1)
        stopWith(
            "To combine STIR files (FLAG2 = 1 in data table 0 in CONSTRAINTS.DAT) you must "
            "specify the create-STIR-file-only option (flag = 2) in data table 6 of "
            "MASTER.DAT",
            -1);
    if (c.FLAG2 == 1 && c.FLAG1 > 0)
        stopWith(
            "You cannot select the creating STIR_temp#.$$$ option (FLAG1 > 0) and the "
            "combine STIR file option (FLAG2 = 1) simultaneously (data table #0 in "
            "CONSTRAINTS.DAT)",
            -1);
}

// Rows first..last of STIR.$$$ appended to STIR_temp<FLAG1>.$$$.
void keepRowsInTempFile(Session& s) {
    const ConstraintsModel& c = s.problem.constraints;
    const std::string& work = s.folders.work;
    const StirLayout l = stirLayout(s.problem);
    StirReader reader(joinPath(work, kStirWorking), l, true);
    File out = openOrStop(work, format("STIR_temp%d.$$$", c.FLAG1), "at");
    StirRow row;
    for (int k = 1; k <= c.flag1LastSimulation && reader.next(row) == StirReader::Next::Row; ++k) {
        if (k < c.flag1FirstSimulation) continue;
        out.printf("%11s ", row.name.c_str());
        for (double v : row.values) out.printf(" %*.*lg ", kStirWidth, kStirPrecision, v);
        out.printf("\n");
    }
    out.close();
}

// Steps 9 to 12 of the OP1 branch (and of OP0, which copies STIR.$$$ to STIR.OUT also without
// FLAG1).
void stirSteps(Session& s) {
    const std::string& work = s.folders.work;
    const ConstraintsModel& c = s.problem.constraints;
    const int flag = s.problem.master.stirCreationFlag;
    if (flag == 1 && c.FLAG2 == 0) {
        runCampaign(s);
        copyFile(work, kStirWorking, work, kStirOut);
        if (c.FLAG1 > 0) {
            keepRowsInTempFile(s);
            copyFile(work, kStirWorking, work, kStirOut);
        }
    } else if (flag == 2 && c.FLAG2 == 0) {
        const std::string target = c.FLAG1 > 0 ? format("STIR_temp%d.$$$", c.FLAG1) : kStirWorking;
        deleteFile(work, target);
        CampaignRows rows(s);
        for (int q = std::max(1, s.problem.stimuli.firstSimulation); q <= s.header.NSIMS; ++q)
            rows.write(q, target);
        if (c.FLAG1 > 0) copyFile(work, target, work, kStirWorking);
        if (c.FLAG1 > 0 || s.header.OP == 0) copyFile(work, kStirWorking, work, kStirOut);
    } else if (flag == 2 && c.FLAG2 == 1) {
        runStirCreationStep(s);
        copyFile(work, kStirOut, work, kStirWorking);
    }
    if (s.problem.master.computeObjectives) runStirEvaluationSequence(s);
}

}  // namespace

void runOp0Branch(Session& s) {
    s.ui().setTitle("VALTO: Evaluating User Inputed Strategies....");
    s.ui().refresh();
    readMasterAgain(s);
    const bool objectives = s.problem.master.computeObjectives != 0;
    if (objectives) {
        if (!fileExists(s.folders.data, "RHS.DAT")) stopWith(kNeedRhs, -1);
        if (!fileExists(s.folders.data, "OBJECTIVES.DAT")) stopWith(kNeedObjectives, -1);
    }
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);
    if (objectives) readObjectiveInputs(s);
    readZoneViolationInputs(s);
    checkOptionClashes(s);
    s.models.simulationLog.enabled =
        s.problem.master.simulationLog == 1 && !s.problem.stimuli.skipConvergenceCheck;
    if (s.problem.stochastic.active) {
        runStochasticModel(s);
        return;
    }
    deleteFile(s.folders.work, kStirWorking);
    stirSteps(s);
    deleteFile(s.folders.work, kStirWorking);
}

void runOp1Branch(Session& s) {
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);
    if (s.problem.master.computeObjectives) readObjectiveInputs(s);
    readMasterAgain(s);
    readZoneViolationInputs(s);
    deleteFile(s.folders.work, kStirWorking);
    deleteFile(s.folders.work, kStirOut);
    checkOptionClashes(s);
    if (s.problem.constraints.FLAG2 == 0 && s.problem.master.stirCreationFlag == 1)
        generateOp1Strategies(s);
    deleteFile(s.folders.work, kStirWorking);
    stirSteps(s);
    deleteFile(s.folders.work, kStirWorking);
    housekeepingEnd(s);
}

}  // namespace valto
