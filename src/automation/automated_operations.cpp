#include "automation/automated_operations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "automation/replace_file.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/preprocess.h"
#include "core/process.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "formats/stir_file.h"
#include "input/readers.h"
#include "input/run_context.h"

namespace valto {

namespace {

constexpr const char* kStirDat = "STIR.DAT";

// A batch-file name that is missing lets the reader take the run options that follow for names,
// and the file then fails far from the cause; a number where a name belongs shows the gap.
void checkBatchNames(RunContext& s) {
    Scanner in = Scanner::fromFile(joinPath(s.folders.work, "MASTER.001"));
    int n = 0;
    if (!in.readInt(n) || n <= 1 || s.problem.stimuli.QERN != 3) return;
    int code = 0;
    for (int i = 1; i <= n; ++i)
        if (!in.readInt(code)) return;  // the reader reports the codes
    for (int i = 1; i <= n; ++i) {
        const std::string word = in.peekWord();
        char* end = nullptr;
        std::strtod(word.c_str(), &end);
        const bool number = !word.empty() && *end == '\0';
        std::string name;
        if (!number && in.readWord(name)) continue;
        stopWith(format("Batch-file name %d of the automated operations is missing in MASTER.DAT: "
                        "%d operations need %d batch-file names after the operation codes.",
                        i, n, n),
                 -1);
    }
}

void checkSequence(RunContext& s, const AutomatedSteps& steps) {
    const MasterOptions& m = s.problem.master;
    if (m.automatedCount <= 0)
        stopWith(format("MASTER.DAT defines no automated operations (the number of operations, "
                        "its first entry, is %d). Give the number of operations, their codes "
                        "and, for more than one operation, their batch-file names.",
                        m.automatedCount),
                 -1);
    for (int i = 1; i <= m.automatedCount; ++i) {
        const std::string missing = steps.unavailable(m.automatedOperations[i]);
        if (!missing.empty()) stopNotAvailable(missing);
    }
    for (const std::string& name : m.batchFiles) {
        const std::string path = joinPath(s.folders.program, name);
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            stopWith(format("The batch file %s of the automated operations (MASTER.DAT) is not "
                            "in the program folder %s.",
                            name.c_str(), s.folders.program.c_str()),
                     -1);
        if (access(path.c_str(), X_OK) != 0)
            stopWith(format("The batch file %s of the automated operations (MASTER.DAT) cannot be "
                            "run: %s is not executable.",
                            name.c_str(), path.c_str()),
                     -1);
    }
}

// Resets the operation of the automated step when the sequence ends, however it ends.
struct StepOperation {
    explicit StepOperation(RunContext& s) : s_(s) {}
    ~StepOperation() { s_.problem.automatedStepOp = -1; }
    StepOperation(const StepOperation&) = delete;
    StepOperation& operator=(const StepOperation&) = delete;
    void set(int op) { s_.problem.automatedStepOp = op; }

  private:
    RunContext& s_;
};

// The STIR.DAT an optimizing step worked from is kept under the step's code.
void keepStirDat(RunContext& s, int op) {
    const std::string& data = s.folders.data;
    if (op > 1 && fileExists(data, kStirDat))
        copyFile(data, kStirDat, data, format("STIR_OP%d.DAT", op));
}

void runBatchBefore(RunContext& s, int step) {
    // Only a sequence of more than one operation with QERN 3 has batch files; without them the
    // run driver of the first step reports the QERN flag.
    const std::vector<std::string>& names = s.problem.master.batchFiles;
    if (static_cast<size_t>(step) <= names.size())
        runBatchFile(s, names[static_cast<size_t>(step) - 1]);
}

}  // namespace

void runBatchFile(RunContext& s, const std::string& name) {
    if (s.log.isOpen()) s.log.flush();
    std::fflush(nullptr);
    const ProcessResult r = runProgram(joinPath(s.folders.program, name), {}, s.folders.work);
    if (r.started && r.status == 0) return;
    // A batch file ended by the user's Ctrl-C ends the run as a stop, not as a failure.
    checkStopRequest();
    const std::string why = !r.started ? r.error
                            : r.signal ? format("ended by signal %d", r.signal)
                                       : format("exit status %d", r.status);
    std::string tail = r.stderrTail;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    const bool logOpen = s.log.isOpen();
    s.log.open(s.folders.work);
    s.log.warning(format("The batch file %s of the automated operations failed (%s)%s%s",
                         r.commandLine.empty() ? name.c_str() : r.commandLine.c_str(), why.c_str(),
                         tail.empty() ? "." : ": ", tail.c_str()));
    if (!logOpen) s.log.close();
    stopWith(kBatchFailed, 0);
}

void runAutomatedSequence(RunContext& s, const AutomatedSteps& steps) {
    if (!fileExists(s.folders.data, "MASTER.DAT")) stopWith("You must create MASTER.DAT.", 0);
    preprocess(s, "MASTER.DAT", "MASTER.001");
    checkBatchNames(s);
    readMasterDat(s);
    checkSequence(s, steps);
    steps.housekeepingStart();

    MasterOptions& m = s.problem.master;
    const int n = m.automatedCount;
    StepOperation current(s);
    for (int i = 1; i <= n; ++i) {
        const int op = m.automatedOperations[i];
        if (i == 1) runBatchBefore(s, 1);
        checkStopRequest();
        current.set(op);
        if (op == 0) deleteFile(s.folders.data, kStirDat);
        steps.runOperation(op);
        if (op <= 1) s.archiveMark = true;
        keepStirDat(s, op);
        if (i < n) {
            // The strategies of this step become STIR.DAT for the next. Codes 0 and 1 would
            // first append the rows of STIR.OUT to STIR.DAT; the copy that follows replaces
            // STIR.DAT whole, so only the copy is made.
            copyByRename(s.folders.work, kStirOut, s.folders.data, kStirDat);
            runBatchBefore(s, i + 1);
        }
        s.category = kCategoryAutomated;
    }
    m.automatedOperations.release();
}

}  // namespace valto
