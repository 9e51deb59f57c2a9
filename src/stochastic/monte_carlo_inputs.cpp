/*
 * The parameter files of each Monte Carlo run are produced here: prepared files are copied from
 * the data folder, while generated random fields are made one run ahead. write must be called for
 * runs 1, 2, … in order. For generated fields it waits for the run's files and at once starts
 * making the next run's, so that making overlaps the current simulation. The random draws stay on
 * the calling thread in run order; only the file making goes to the maker thread, handed over
 * through work_ under mutex_ and signalled by handed_.
 */
#include "stochastic/monte_carlo_inputs.h"

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "input/run_context.h"

namespace valto {

MonteCarloInputs::MonteCarloInputs(RunContext& s, const AnalysisSettings& a)
    : s_(s), a_(a), generator_(s) {}

// Waiting on made_ first lets the last started generation finish before the thread is told to
// close. The thread's loop only returns once work_ is empty.
MonteCarloInputs::~MonteCarloInputs() {
    if (made_.valid()) made_.wait();
    if (!maker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    handed_.notify_one();
    maker_.join();
}

// This is the same list as AnalysisSettings::localFiles.
std::vector<std::string> MonteCarloInputs::files() const {
    if (a_.Nsim < 0) return a_.baseFiles;
    std::vector<std::string> names;
    for (const FieldSettings& p : a_.parameters) names.push_back(p.file);
    return names;
}

// Drawing happens here, before the hand-over, so the generator's sequence follows run order
// whatever the thread timing. lastRun marks the last parameter of the last run.
void MonteCarloInputs::startMaking(int run) {
    // The line files of the last field generated are the only ones left in the work folder.
    const bool lastRun = run == a_.simulations();
    std::vector<FieldDraws> draws;
    for (const FieldSettings& p : a_.parameters) draws.push_back(generator_.draw(p));
    making_ = run;
    std::packaged_task<std::vector<GeneratedFiles>()> work(
        [this, lastRun, draws = std::move(draws)] {
            std::vector<GeneratedFiles> made;
            for (size_t k = 0; k < draws.size(); ++k)
                made.push_back(generator_.make(a_.parameters[k], draws[k],
                                               lastRun && k + 1 == draws.size()));
            return made;
        });
    // The future is taken before the task is moved into work_.
    made_ = work.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = std::move(work);
    }
    // The thread is started on the first call; later calls only wake it.
    if (!maker_.joinable())
        maker_ = std::thread([this] {
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex_);
                handed_.wait(lock, [this] { return closing_ || work_; });
                // The thread ends only when closing_ is set and no work is waiting.
                if (!work_) return;
                auto work = std::move(*work_);
                work_.reset();
                lock.unlock();
                // The task runs without the lock, so mutex_ is not held during generation.
                work();
            }
        });
    else
        handed_.notify_one();
}

void MonteCarloInputs::write(int run, const std::string& folder) {
    // A run number other than the expected one stops the run. For example, asking for run 3 while
    // run 2 is expected stops here.
    if (run != next_)
        stopWith(format("Monte Carlo run %d was asked for before run %d.", run, next_), 1);
    ++next_;
    std::vector<GeneratedFiles> made;
    if (a_.Nsim > 0) {
        // On the first call no generation is pending, so this run is made now. Later runs were
        // started by the previous call.
        if (making_ != run) startMaking(run);
        made = made_.get();
        making_ = 0;
        // The next run is started only after this run's files are taken, because made_ holds one
        // future at a time.
        if (run < a_.simulations()) startMaking(run + 1);
    }
    writeInto(run, folder, made);
    // The last run is also written into the work folder when it ran elsewhere, matching the copy
    // of simulator outputs in monteCarlo.
    if (run == a_.simulations() && folder != s_.folders.work) writeInto(run, s_.folders.work, made);
}

void MonteCarloInputs::writeInto(int run, const std::string& folder,
                                 const std::vector<GeneratedFiles>& made) {
    for (const GeneratedFiles& files : made) files.save(folder);
    // Generated fields only need saving. For prepared runs, made is empty and each of the run's
    // files is copied from the data folder under the name of the base file it replaces.
    if (a_.Nsim > 0) return;
    const std::vector<std::string>& files = a_.simulationFiles[static_cast<size_t>(run - 1)];
    for (size_t f = 0; f < files.size(); ++f)
        if (!copyFile(s_.folders.data, files[f], folder, a_.baseFiles[f]))
            stopWith("Cannot open " + joinPath(s_.folders.data, files[f]) + ".", 0);
}

}  // namespace valto
