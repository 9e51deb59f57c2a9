#pragma once
// The messages between rank 0 and the simulation workers of an MPI run, as byte strings: files
// (name and contents), the simulators to run and their results. Independent of MPI itself, so
// that the encoding is tested without it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_services.h"
#include "models/simulation.h"

namespace valto {

struct FileBytes {
    std::string name;
    std::string bytes;
};

// What a worker runs for one simulation, in its scratch folder.
struct RemoteRun {
    int number = 0;
    double timeLimit = 0;  // seconds per program (0: none)
    std::string flowProgram, flowAnswers;
    bool transport = false;  // the transport model follows a qualified flow run
    bool judge = true;       // false: it follows any flow run that ended in time
    std::string transportProgram, transportAnswers;
    int nper = 0;
    double volumeLimit = 0;
    std::vector<FileBytes> inputs;     // written before the run
    std::vector<std::string> outputs;  // deleted before the run, sent back when written
};

struct RemoteResult {
    std::vector<RecordedProgram> runs;
    std::vector<FileBytes> outputs;
};

std::string encodeFiles(const std::vector<FileBytes>& files);
std::vector<FileBytes> decodeFiles(const std::string& message);
std::string encodeRun(const RemoteRun& run);
RemoteRun decodeRun(const std::string& message);
std::string encodeResult(const RemoteResult& result);
RemoteResult decodeResult(const std::string& message);

// After the flow run `flow` in folder: whether the transport model runs next, as the judging of
// the simulation will decide (a flow run that failed ends the run or its simulation there).
bool transportFollowsFlow(const std::string& folder, const ProcessResult& flow, bool judge,
                          int nper, double volumeLimit);

// A worker's scratch folder, where it simulates one run after the other. It holds the model
// (sent once) and keeps the names of the outputs the last run left, so that a run costs one
// listing of the folder after its simulators and no case-insensitive lookups.
class ScratchFolder {
  public:
    ScratchFolder(std::string programFolder, std::string folder);

    // Fills the folder with the model, replacing whatever it held.
    void setUp(const std::vector<FileBytes>& model);
    // Writes the run's inputs, runs its simulators and collects its outputs (the names the
    // simulators gave them).
    RemoteResult run(const RemoteRun& run);

  private:
    std::string programFolder_;
    std::string folder_;
    std::vector<std::string> leftOutputs_;  // by the last run (or in the model), to be set aside
};

// Writes a file a message carries into folder (its name must be a plain file name).
void writeReceivedFile(const std::string& folder, const FileBytes& file);
// The same for an output the simulators wrote on a worker: it takes the place of the old output
// set aside in folder when there is one.
void writeReceivedOutput(const std::string& folder, const FileBytes& file);

}  // namespace valto
