#include "examples/example_problem.h"

#include <stdexcept>

#include "core/preprocess.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/stimuli_reader.h"

namespace fs = std::filesystem;

namespace valto::test {

namespace {

// The model files are not needed by the readers' callers here: the simulations of the tests
// write their own.
void noModelInput(RunContext&) {}

}  // namespace

void readExampleProblem(Session& s, const fs::path& dataFolder, const fs::path& programFolder,
                        const fs::path& folder, const std::string& stimuliFile) {
    fs::create_directories(folder / "SOWORK");
    for (const auto& entry : fs::directory_iterator(dataFolder))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
    fs::copy_file(dataFolder / stimuliFile, folder / "STIMULI.DAT",
                  fs::copy_options::overwrite_existing);
    s.folders.program = programFolder.string();
    s.folders.data = folder.string();
    s.folders.work = (folder / "SOWORK").string();
    s.folders.dataSet = true;
    try {
        // MASTER.DAT is read with the formulation and the operation of STIMULI.DAT known.
        preprocess(s, "STIMULI.DAT", "STIMULI.001");
        readStimuliDat(s, {noModelInput, noModelInput});
        preprocess(s, "MASTER.DAT", "MASTER.001");
        readMasterDat(s);
        preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
        readConstraintsDat(s);
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
        preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
        readObjectivesDat(s);
    } catch (const Stop& stop) {
        throw std::runtime_error("the problem files of " + dataFolder.string() +
                                 " were refused: " + stop.text);
    }
}

}  // namespace valto::test
