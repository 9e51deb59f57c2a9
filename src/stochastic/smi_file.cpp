/*
 * Reads the stochastic model settings from the preprocessed SMI table and prepares one realization
 * at a time. readSmiDat reads the items in a fixed order that depends on the operation, validates
 * the OP4 table and zeroes it for the other operations. applyRealization then either copies a
 * numbered realization file over its lower-case base name in the data folder (OP4) or runs the
 * realization's program in the work folder through runRealizationProgram, which ends the run on
 * any failure.
 */
#include "stochastic/smi_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/process.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Table number handed to TableReader and used in the end-of-table message.
constexpr int kSmiTable = 310;

// Any item that cannot be read stops the run with this table's end message; the item index is not
// used.
void smiItemFailure(int) {
    stopWith(tableEndMessage(kSmiTable), -1);
}

// The checks run in this order, so the first failing entry is the one reported;
// requiredReliability must be nonzero and fixedRealizations must lie in 0..realizations.
void checkOp4Table(const SmiSettings& m) {
    if (m.realizationOption < 1 || m.realizationOption > 4)
        errorAndEnd(
            "You entered an invalid integer for the realization option flag for OP4 (1st entry of "
            "data table 12 in SMI.DAT). You should enter flag = 1, 2, 3 or 4.");
    if (m.handling != 1 && m.handling != 2)
        errorAndEnd(
            "The realization handling of SMI.DAT (the entry before data table 12) must be 1 "
            "(realizations trained and reported together) or 2 (networks and reports of their "
            "own for each realization).");
    if (m.realizationOption == 3 && m.storedRealizations <= 0)
        errorAndEnd(
            "You entered an invalid integer for the number of realizations in STIR.DAT for which "
            "the defined number of realizations already have been simulated and are defined in "
            "STIR.DAT (2nd entry of data table 12 in SMI.DAT). You should enter a flag > 0.");
    if (m.regeneration == 0 || m.requiredReliability == 0)
        errorAndEnd(
            "You have to enter a flag > 0 for data entries 1, 3 and 4 in data table 12 in SMI.DAT "
            "to run stochastic optimization for OP4. You should enter 1, 2, or 3.");
    if (m.regeneration != 1 && m.regeneration != 11 && m.regeneration != 22)
        errorAndEnd(
            format("The random-field regeneration option (3rd entry of data table 12 in "
                   "SMI.DAT) is %d: enter 1 (new fields at the start of every cycle), 11 "
                   "(the same, and the last cycle's analysis over the Nsim realizations "
                   "of ANALYSIS.DAT) or 22 (that analysis only).",
                   m.regeneration));
    if (m.fixedRealizations < 0)
        errorAndEnd(
            "You have to enter a value > 0 for data entry 5 in data table 12 in SMI.DAT to run "
            "stochastic optimization for OP4.");
    // Example: 5 fixed realizations out of 4 ends the run, while 0 passes.
    if (m.fixedRealizations > m.realizations)
        errorAndEnd(
            "You cannot enter a value greater than the maximum number of realizations for data "
            "entry 5 in data table 12 in SMI.DAT to run stochastic optimization for OP4.");
}

}  // namespace

SmiSettings readSmiDat(RunContext& s) {
    SmiSettings m;
    TableReader r = TableReader::open(s, "SMI.001", 1, smiItemFailure);
    r.table(kSmiTable);
    m.operation = r.readInt();
    // With the model off nothing after the operation is read, and every other setting keeps its
    // default.
    if (!m.active()) return m;
    m.realizations = r.readInt();
    if (m.realizations < 1)
        errorAndEnd(
            "You should enter at least one realization in order to use the stochastic model.");
    r.requireItems(m.realizations, 1);
    const int op = m.operation;
    // OP4 reads a count and then that many file names; multipliers and programs stay empty, so
    // runRealizationProgram must not be reached under OP4.
    if (op == 4) {
        const int n = r.readInt();
        r.requireItems(n, 1);
        for (int k = 0; k < n; ++k) m.realizationFiles.push_back(r.readFileName("SMI.DAT"));
    } else {
        // The other operations read one multiplier and program name pair per realization,
        // interleaved.
        for (int i = 0; i < m.realizations; ++i) {
            m.multipliers.push_back(r.readDouble());
            m.programs.push_back(r.readFileName("SMI.DAT"));
        }
    }
    if (op == 2) {
        for (int i = 0; i < m.realizations; ++i) m.objectiveCoefficients.push_back(r.readDouble());
        m.baseIsFirst = r.readInt();
    }
    if (op == 0) {
        m.simulateFlag = r.readInt();
        m.summaryFlag = r.readInt();
        // Without the summary the strategies are never simulated, whatever the first flag said;
        // the variable name is read only when the summary flag is 1.
        if (m.summaryFlag == 0) m.simulateFlag = 0;
        if (m.summaryFlag == 1) m.evaluatedVariable = r.readWord();
    }
    // These six items are read for every operation, so SMI.DAT must hold them even where they are
    // then discarded.
    m.handling = r.readInt();
    m.realizationOption = r.readInt();
    m.storedRealizations = r.readInt();
    m.regeneration = r.readInt();
    m.requiredReliability = r.readDouble();
    m.fixedRealizations = r.readInt();
    r.end();
    r.reportTrailingText(s, "SMI.DAT");
    if (op == 4) {
        checkOp4Table(m);
    } else {
        // Outside OP4 the table 12 values just read are discarded; handling keeps its read value,
        // though it is validated only for OP4.
        m.realizationOption = m.storedRealizations = m.regeneration = m.fixedRealizations = 0;
        m.requiredReliability = 0;
    }
    return m;
}

// The number goes before the last dot. Example: kfield.dat with 3 gives kfield3.dat, a.b.c with 2
// gives a.b2.c, and kfield without a dot gives kfield3.
std::string realizationFileName(const std::string& base, int i) {
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos) return base + std::to_string(i);
    return base.substr(0, dot) + std::to_string(i) + base.substr(dot);
}

std::string realizationBaseName(const std::string& base) {
    std::string lower = base;
    // Each byte passes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

void applyRealization(RunContext& s, const SmiSettings& smi, int i) {
    // The realization index is stored before the realization is prepared, for the steps that
    // follow to read.
    s.problem.stochastic.current = i;
    if (smi.operation == 4) {
        for (const std::string& base : smi.realizationFiles) {
            const std::string from = realizationFileName(base, i);
            // Source and target both lie in the data folder; a failed copy stops the run, naming
            // the source.
            if (!copyFile(s.folders.data, from, s.folders.data, realizationBaseName(base)))
                stopWith(format("Cannot open %s.", joinPath(s.folders.data, from).c_str()), 0);
        }
        return;
    }
    runRealizationProgram(s, smi, i, s.folders.work);
}

void runRealizationProgram(RunContext& s, const SmiSettings& smi, int i,
                           const std::string& folder) {
    // i is 1-based and must not exceed the number of programs read.
    const std::string& name = smi.programs[static_cast<size_t>(i - 1)];
    const std::string path = joinPath(s.folders.program, name);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        stopWith(format("The batch file %s of realization %d (SMI.DAT) is not in the program "
                        "folder %s.",
                        name.c_str(), i, s.folders.program.c_str()),
                 -1);
    if (access(path.c_str(), X_OK) != 0)
        stopWith(format("The batch file %s of realization %d (SMI.DAT) cannot be run: %s is not "
                        "executable.",
                        name.c_str(), i, path.c_str()),
                 -1);
    // Buffers are flushed before the child starts, so its output cannot appear ahead of text this
    // process already wrote.
    if (s.log.isOpen()) s.log.flush();
    std::fflush(nullptr);
    // The program gets no arguments and runs with folder as its working directory.
    const ProcessResult r = runProgram(path, {}, folder);
    if (r.started && r.status == 0) return;
    // A pending stop request is honoured before the failure is reported.
    checkStopRequest();
    // The run log says what failed; the box keeps its fixed text.
    std::string detail = r.started ? format("exit status %d", r.status) : r.error;
    // A signal replaces the exit status in the detail; then the tail of standard error, without
    // trailing line breaks, is appended after a colon.
    if (r.started && r.signal) detail = format("ended by signal %d", r.signal);
    const size_t end = r.stderrTail.find_last_not_of("\r\n");
    if (end != std::string::npos) detail += ": " + r.stderrTail.substr(0, end + 1);
    // The run log is opened in the work folder before the warning is written to it.
    s.log.open(s.folders.work);
    s.log.warning(format("Realization %d: %s failed (%s)", i, path.c_str(), detail.c_str()));
    errorAndEnd("Error running Dos batch file for stochastic optimization");
}

}  // namespace valto
