#pragma once
// The journal of an optimization run's simulations, kept so that an interrupted run can be
// continued: every simulation's rates, its outcome and the archives it left are appended (and
// flushed to disk) as soon as it ends. A resumed run starts again from the beginning with the
// same generator state, and every simulation the journal holds is answered from it instead of
// running the simulators: the optimizer takes the same decisions, writes the same files and
// reaches the first simulation that was never recorded in the state the interrupted run had.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/checkpoint.h"
#include "models/simulation.h"

namespace valto {

struct RunServices;

inline constexpr const char* kJournalFile = "simulations.jnl";

class SimulationJournal {
  public:
    // The journal and the checkpoint file in `folder`: for a new run the journal starts empty
    // and the checkpoint (what the run is made from) is written at once; for a resumed run the
    // journal's complete entries are read (an entry cut off by the interruption is dropped
    // from the file).
    SimulationJournal(const std::string& folder, Checkpoint base, bool resume);

    // The run has ended a generation, trial or cycle: the checkpoint names it, with the count
    // and length of the journal's entries.
    void reached(const std::string& unit, int step);

    // When the journal holds simulation request.number with the same rates: its archives are
    // put back into the context's folder with the strategy's model input, and its outcome is
    // returned through `out`.
    bool replay(SimulationContext& c, const SimulationRequest& request, SimulationOutcome& out);
    // A simulation that ran: appended to the journal with the archives it left.
    void record(SimulationContext& c, const SimulationRequest& request,
                const SimulationOutcome& out);

    long long replayed() const { return replayed_; }
    long long recorded() const { return recorded_; }
    long long entriesOnResume() const { return entriesOnResume_; }
    long long bytes() const { return bytes_; }

  private:
    struct Entry {
        std::vector<double> rates;  // empty: the background simulation (no rates)
        SimulationOutcome outcome;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    };
    void load();

    std::string path_, checkpointPath_;
    std::unique_ptr<DurableLog> log_;
    Checkpoint base_;
    std::map<int, std::deque<Entry>> entries_;  // by simulation number, in journal order
    long long bytes_ = 0;
    long long replayed_ = 0, recorded_ = 0, entriesOnResume_ = 0;
    std::mutex mutex_;
};

// The journaled run's checkpoint moves on (nothing when the run is not journaled).
void checkpointReached(RunServices& s, const std::string& unit, int step);

// Entry text of one simulation, and its reading (for the journal and its tests): false when the
// text at `at` is not a complete, undamaged entry; `at` then stays.
std::string journalEntryText(int number, const std::vector<double>& rates,
                             const SimulationOutcome& out,
                             const std::vector<std::pair<std::string, std::string>>& files);
bool readJournalEntry(const std::string& text, size_t& at, int& number, std::vector<double>& rates,
                      SimulationOutcome& out,
                      std::vector<std::pair<std::string, std::string>>& files);

}  // namespace valto
