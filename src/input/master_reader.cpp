// MASTER.DAT: automated operations, keep options, extra files, STIR options and periodloops.
// One terminator closes the whole file.
#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Table number set on the reader before any item is read and passed to genericTableFailure, so
// every item failure in MASTER.DAT is reported against this one table.
constexpr int kMasterTable = 300;
// Longest name accepted for batch files, extra files and update entries; an update entry whose
// action or file word is longer stops the run as missing data.
constexpr size_t kMaxMasterName = 49;

// The item number is ignored: any failed item reports the whole master table.
void masterItemFailure(int) {
    genericTableFailure(kMasterTable);
}

constexpr const char* kMaster = "MASTER.DAT";

// An option outside its set of values would switch something on or off by accident.
void checkOption(int value, int lo, int hi, int table, int entry, const char* name) {
    // Bounds are inclusive: checkOption(2, 0, 2, …) returns, while 3 stops with code -1 and names
    // the entry and table.
    if (value >= lo && value <= hi) return;
    stopWith(format("%s (entry %d of data table %d in MASTER.DAT) is %d; it must lie between %d "
                    "and %d.",
                    name, entry, table, value, lo, hi),
             -1);
}

// Clears the previous vector and names first, so a count of 0 or below leaves both empty and reads
// nothing more. The count is entry 1, so operation i is entry i+1. Batch file names are in the
// stream only when N > 1 and QERN is 3.
void readAutomated(TableReader& r, MasterOptions& m, int qern) {
    m.automatedCount = r.readInt();
    m.automatedOperations.release();
    m.batchFiles.clear();
    if (m.automatedCount <= 0) return;
    r.requireItems(m.automatedCount, 1);
    createVec(m.automatedOperations, m.automatedCount, "Autmated Operations");
    for (int i = 1; i <= m.automatedCount; ++i) {
        m.automatedOperations[i] = r.readInt();
        checkOption(m.automatedOperations[i], 0, 4, 1, i + 1, "An automated operation");
    }
    if (m.automatedCount > 1 && qern == 3)
        for (int i = 1; i <= m.automatedCount; ++i)
            m.batchFiles.push_back(r.readFileName(kMaster, kMaxMasterName));
}

// The pointer table fixes one order for zeroing, reading and checking, which must follow the order
// of data table 4. With QERN other than 3 the table is absent from the stream and every option
// stays 0.
void readRunOptions(TableReader& r, MasterOptions& m, int qern) {
    int* options[15] = {&m.GAlogOutput,
                        &m.simulationLog,
                        &m.keepATF,
                        &m.keepWellFile,
                        &m.KeepZV,
                        &m.keepModflowFiles,
                        &m.keepMt3dmsFiles,
                        &m.keepWorkingCopies,
                        &m.KeepGenTrialCycleFiles,
                        &m.keepEliteFiles,
                        &m.mt3dmsFileRemoval,
                        &m.keepSubsetFiles,
                        &m.archiveInputs,
                        &m.bestStrategyFiles,
                        &m.KeepPreviousRuns};
    for (int* o : options) *o = 0;
    if (qern != 3) return;
    for (int* o : options) *o = r.readInt();
    static const char* names[15] = {"GAlogOutput",
                                    "The simulation-log option",
                                    "The keep-ATF option",
                                    "The keep-well-file option",
                                    "KeepZV",
                                    "The keep-MODFLOW-files option",
                                    "The keep-MT3DMS-files option",
                                    "The keep-working-copies option",
                                    "KeepGenTrialCycleFiles",
                                    "The elite-files option",
                                    "The MT3DMS file removal",
                                    "The keep-subset-files option",
                                    "The archive-inputs option",
                                    "The best-strategy files option",
                                    "KeepPreviousRuns"};
    // Entry numbers are i+1, the option's position in table 4.
    for (int i = 0; i < 15; ++i) {
        // The MT3DMS file removal counts files (-k); the last two options take 0, 1 or 2.
        if (options[i] == &m.mt3dmsFileRemoval) continue;
        const int hi =
            options[i] == &m.bestStrategyFiles || options[i] == &m.KeepPreviousRuns ? 2 : 1;
        checkOption(*options[i], 0, hi, 4, i + 1, names[i]);
    }
    // Forced to 0 after the check, so a 1 in the file passes but is discarded.
    m.keepEliteFiles = 0;
    // Eight further integers of table 4 are consumed and not stored.
    r.skipInts(8);
}

// Resets the options first. K stays 0 unless P is positive, so the pattern option and update
// entries are read only when periodloops are used; the pattern check then still runs, on 0.
void readPeriodloops(TableReader& r, MasterOptions& m, int op) {
    const char* missing = "Input data is missing in data table 7 in MASTER.DAT";
    m.periodloops = 0;
    m.patternOption = 0;
    m.updates.clear();
    if (!r.tryInt(m.periodloops)) stopWith(missing, -1);
    int k = 0;
    if (m.periodloops > 0) {
        if (!r.tryInt(m.patternOption) || !r.tryInt(k))
            stopWith("Data is missing for using periodloops (data table 7 in MASTER.DAT", 0);
    }
    if (op != 2 && m.periodloops > 1) stopWith("Periodloops can only be used for OP2", 0);
    checkOption(m.patternOption, 0, 1, 7, 2, "The pattern option");
    if (k <= 0) return;
    // Each entry takes two words; the 2LL product cannot overflow int for a large K.
    if (!r.hasItems(2LL * k)) stopWith(missing, -1);
    for (int i = 0; i < k; ++i) {
        UpdateEntry e;
        if (!r.tryWord(e.action) || !r.tryWord(e.file) || e.action.size() > kMaxMasterName ||
            e.file.size() > kMaxMasterName)
            stopWith(missing, -1);
        // An entry whose file is "none" skips the file-name check.
        if (!sameWord(e.file, "none")) checkFileName(e.file, kMaster, 7);
        m.updates.push_back(e);
    }
}

}  // namespace

// Reads the working copy MASTER.001 while messages name MASTER.DAT. The helpers consume tables 1,
// 4, 5, 6 and 7 in file order, so their calls must stay in this order. read turns true only at the
// end, so a stop partway leaves it false.
void readMasterDat(RunContext& s) {
    MasterOptions& m = s.problem.master;
    m.read = false;
    announceOpening(s, "MASTER.001");
    TableReader r = TableReader::open(s, "MASTER.001", 1, masterItemFailure);
    r.table(kMasterTable);

    readAutomated(r, m, s.problem.stimuli.QERN);
    readRunOptions(r, m, s.problem.stimuli.QERN);

    // A count of 0 or below reads no names; each listed file is copied from the data to the work
    // folder only when it exists there, and absent ones are skipped without a message.
    const int extra = r.readInt();
    m.extraFiles.clear();
    for (int i = 0; i < extra; ++i) {
        m.extraFiles.push_back(r.readWord(kMaxMasterName));
        checkFileName(m.extraFiles.back(), kMaster, 5);
        if (fileExists(s.folders.data, m.extraFiles.back()))
            copyFile(s.folders.data, m.extraFiles.back(), s.folders.work, m.extraFiles.back());
    }

    // All three values are read before the checks; the penalty coefficient has no range check.
    m.stirCreationFlag = r.readInt();
    m.computeObjectives = r.readInt();
    m.penaltyCoefficient = r.readDouble();
    checkOption(m.stirCreationFlag, 0, 2, 6, 1, "The STIR-creation flag");
    checkOption(m.computeObjectives, 0, 1, 6, 2, "The compute-objectives option");

    readPeriodloops(r, m, s.problem.stimuli.OP);

    // Twelve trailing integers are consumed before the single terminator that closes the file.
    r.skipInts(12);
    r.end();
    r.reportTrailingText(s, kMaster);
    m.read = true;
}

}  // namespace valto
