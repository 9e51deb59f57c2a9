#include "app/gui/problem_copy.h"

#include "core/folders.h"
#include "core/preprocess.h"
#include "input/readers.h"
#include "input/stimuli_reader.h"

namespace valto {

namespace {

void noModelInput(RunContext&) {}

}  // namespace

std::unique_ptr<ProblemCopy> readProblemCopy(const RunServices& base,
                                             const std::string& scratchFolder, bool objectives) {
    auto copy = std::make_unique<ProblemCopy>();
    Session& s = copy->session;
    s.folders = base.folders;
    s.folders.work = scratchFolder;
    s.config = base.config;
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    readStimuliDat(s, {noModelInput, noModelInput});
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);
    copy->haveRhs = fileExists(s.folders.data, "RHS.DAT");
    if (copy->haveRhs) {
        // In the campaigns' order. STIMULI.DAT's reader has resolved what STIMULI.DAT defers to
        // CONSTRAINTS.DAT and RHS.DAT itself (outside OP0); resolving it a second time reads its
        // flag file past the end.
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
        copy->haveObjectives = objectives && fileExists(s.folders.data, "OBJECTIVES.DAT");
        if (copy->haveObjectives) {
            preprocess(s, "objectives.DAT", "objectives.001");
            readObjectivesDat(s);
        }
    }
    return copy;
}

}  // namespace valto
