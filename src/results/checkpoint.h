#pragma once
// The checkpoint of an OP1 campaign: written at its start with checksums of everything the run
// is made from (problem files, model files, configuration, the strategies), so that --resume
// continues the same run and nothing else; then a progress record after every recorded
// simulation (its rows, the counters and the generator state).
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace valto {

struct RunContext;
struct Checkpoint;
class DurableLog;

// What a run is made from, as the checkpoint keeps it: the problem and model files, the
// configuration and the strategies of the strategy table, each with its checksum.
std::vector<std::pair<std::string, std::string>> runInputs(const RunContext& s);

class CampaignCheckpoint {
  public:
    // Without --resume: a new checkpoint (the previous one is removed). With --resume: the
    // checkpoint must belong to this run (operation, inputs, strategies) or the run stops with a
    // message; stirName (work folder) then gets back exactly the rows recorded up to it.
    CampaignCheckpoint(RunContext& s, int first, std::string stirName);
    ~CampaignCheckpoint();

    // The first simulation still to run.
    int resumeAt() const { return next_; }
    // Unqualified simulations replaced by spares up to the checkpoint.
    int sparesUsed() const { return spares_; }

    // Simulation q is recorded in stirName: its row joins the checkpoint's rows, then the
    // checkpoint moves on.
    void recorded(int q, int sparesUsed);

  private:
    Checkpoint state() const;

    RunContext& s_;
    std::string stirName_;
    std::string folder_;
    int next_ = 1;
    int spares_ = 0;
    long long rowBytes_ = 0;  // of stirName_ at the checkpoint
    std::vector<std::pair<std::string, std::string>> inputs_;
    std::unique_ptr<DurableLog> progress_;
};

}  // namespace valto
