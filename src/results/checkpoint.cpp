#include "results/checkpoint.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/checkpoint.h"
#include "core/config.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "input/run_context.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

constexpr const char* kNextCounter = "next-simulation";
constexpr const char* kSparesCounter = "spares-used";

// The bytes of path from offset on (a row or two after every simulation: no stream set-up).
bool readFrom(const std::string& path, long long offset, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

// The strategy table as the generator made it: resuming with other strategies (a generator
// seeded from the clock, say) would record other rows under the same numbers.
std::string strategiesChecksum(const StimuliModel& st) {
    std::string bytes;
    const auto add = [&](double v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (int k = 1; k <= st.rateStrategies; ++k) {
        for (int p = 1; p <= st.NPER; ++p)
            for (int b = 1; b <= st.NWB; ++b) add(st.WBRATES(k, p, b));
        for (int b = 1; b <= st.NDB; ++b) add(st.DBRATES(k, b));
    }
    return checksumOf(bytes);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> runInputs(const RunContext& s) {
    std::vector<std::pair<std::string, std::string>> inputs;
    const auto file = [&](const std::string& folder, const std::string& name) {
        inputs.emplace_back(name, fileChecksum(joinPath(folder, name)));
    };
    for (const char* name : {"STIMULI.DAT", "CONSTRAINTS.DAT", "RHS.DAT", "OBJECTIVES.DAT",
                             "MASTER.DAT", "userSVs.dat", "modoptions.dat"})
        if (fileExists(s.folders.data, name)) file(s.folders.data, name);
    const StimuliModel& st = s.problem.stimuli;
    // The listing file is the flow model's output, not its input.
    for (int i = 1; i <= st.modflowFileCount; ++i)
        if (strcasecmp(st.modelFiles[i].type.c_str(), "LIST") != 0)
            file(s.folders.data, st.modelFiles[i].name);
    for (int i = 1; i <= st.mt3dmsFileCount; ++i) file(s.folders.data, st.mt3dmsFiles[i]);
    std::string settings;
    for (const ConfigField& f : configFields())
        settings += f.name + "=" + configValue(s.config, f.name) + "\n";
    inputs.emplace_back("VALTO.cfg", checksumOf(settings));
    inputs.emplace_back("the strategies made for the run", strategiesChecksum(st));
    return inputs;
}

CampaignCheckpoint::CampaignCheckpoint(RunContext& s, int first, std::string stirName)
    : s_(s),
      stirName_(std::move(stirName)),
      folder_(joinPath(s.folders.work, kCheckpointFolder)),
      next_(first) {
    std::error_code ec;
    inputs_ = runInputs(s);
    if (!s.resume) {
        fs::remove_all(folder_, ec);
        fs::create_directories(folder_, ec);
        progress_ = std::make_unique<DurableLog>(joinPath(folder_, kProgressFile), 0);
        // The start: a run killed before its first simulation is recorded resumes from here.
        writeFileAtomically(joinPath(folder_, kCheckpointFile), checkpointText(state()));
        return;
    }
    const Checkpoint& c = *s.resume;
    const int op = s.problem.stimuli.OP;
    if (op != 1 || c.operation != 1)
        stopWith(format("--resume continues an interrupted OP1 run; this run is OP%d and the "
                        "checkpoint in %s is of OP%d.",
                        op, folder_.c_str(), c.operation),
                 1);
    const std::string changed = changedInput(c, inputs_);
    if (!changed.empty())
        stopWith("The checkpoint in " + folder_ + " cannot be resumed from: " + changed +
                     ". Start the run anew (without --resume).",
                 1);
    const auto counter = [&](const char* name) {
        const auto it = c.counters.find(name);
        return it == c.counters.end() ? 0LL : it->second;
    };
    next_ = static_cast<int>(counter(kNextCounter));
    spares_ = static_cast<int>(counter(kSparesCounter));
    rowBytes_ = c.rowBytes;
    s.random.seed(c.randomState);
    // The rows up to the checkpoint, and nothing of a row that was being written after it.
    writeFileAtomically(joinPath(s.folders.work, stirName_), c.rows);
    // New records follow the complete ones.
    progress_ = std::make_unique<DurableLog>(joinPath(folder_, kProgressFile), c.progressBytes);
    s.log.printf("\nResumed from the checkpoint: simulations %d to %d were recorded before.", first,
                 next_ - 1);
}

CampaignCheckpoint::~CampaignCheckpoint() = default;

Checkpoint CampaignCheckpoint::state() const {
    Checkpoint c;
    c.operation = s_.problem.stimuli.OP;
    c.inputs = inputs_;
    c.randomState = s_.random.state();
    c.counters[kNextCounter] = next_;
    c.counters[kSparesCounter] = spares_;
    return c;
}

void CampaignCheckpoint::recorded(int q, int sparesUsed) {
    // Only what was added since the checkpoint is read.
    const std::string path = joinPath(s_.folders.work, stirName_);
    std::string added;
    if (!readFrom(path, rowBytes_, added))
        stopWith("VALTO cannot read " + path + " to take its new row into the checkpoint.", 1);
    rowBytes_ += static_cast<long long>(added.size());
    next_ = q + 1;
    spares_ = sparesUsed;
    // One record: the rows with the counters and generator state after them.
    progress_->append(progressRecord(progressText(state(), added)));
}

}  // namespace valto
