#pragma once
// Reading an example's problem files with the engine's readers, in a data folder of their own,
// so that the tests of the examples see the problem exactly as a run of the engine does.
#include <filesystem>
#include <string>

#include "engine/session.h"

namespace valto::test {

// Copies the files of dataFolder (stimuliFile as STIMULI.DAT) into folder, which must not exist
// yet, makes it the session's data folder and reads STIMULI.DAT, MASTER.DAT, CONSTRAINTS.DAT,
// RHS.DAT and OBJECTIVES.DAT. A refusal by a reader is thrown as std::runtime_error with the
// reader's message.
void readExampleProblem(Session& s, const std::filesystem::path& dataFolder,
                        const std::filesystem::path& programFolder,
                        const std::filesystem::path& folder,
                        const std::string& stimuliFile = "STIMULI.DAT");

}  // namespace valto::test
