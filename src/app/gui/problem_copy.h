#pragma once
// The management problem read a second time, for the window's views (head map, chart): the
// engine's readers fill a session of its own, so that the session of the runs is not touched,
// and their working copies go to a scratch folder, so that the work folder is left alone.
#include <memory>
#include <string>

#include "core/front_end.h"
#include "engine/session.h"

namespace valto {

struct ProblemCopy {
    SilentFrontEnd silent;
    Session session{silent};
    bool haveRhs = false;         // RHS.DAT was read: bounds are known
    bool haveObjectives = false;  // OBJECTIVES.DAT was read: objectives can be evaluated
    const ProblemModel& problem() const { return session.problem; }
};

// Reads STIMULI.DAT and CONSTRAINTS.DAT, RHS.DAT when present and, with `objectives`,
// OBJECTIVES.DAT when present (and RHS.DAT was read). Bad input stops with the readers'
// messages.
std::unique_ptr<ProblemCopy> readProblemCopy(const RunServices& base,
                                             const std::string& scratchFolder, bool objectives);

}  // namespace valto
