#pragma once
// The parameter files of the Monte Carlo runs of the analysis step, run by run: random fields
// generated from ANALYSIS.DAT's statistics, or the prepared files of its table 5 copied under
// the base names. Each run's files are written into the folder that simulates it. The fields of
// the next run are made on a thread of their own while the simulators of a run work; their
// random draws are still taken on the run's thread in run order, so every field is that of runs
// made one after the other.
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stochastic/analysis_settings.h"
#include "stochastic/random_field.h"

namespace valto {

struct RunContext;

class MonteCarloInputs {
  public:
    MonteCarloInputs(RunContext& s, const AnalysisSettings& a);
    // Waits for a field still being made and ends the thread that makes them.
    ~MonteCarloInputs();
    MonteCarloInputs(const MonteCarloInputs&) = delete;
    MonteCarloInputs& operator=(const MonteCarloInputs&) = delete;

    // Writes the files of run `run` (1-based; runs in increasing order, each once) into folder.
    // The last run's files, with the generator's line files of its last field, are written
    // into the work folder too, where they stay after the analysis as after runs one at a time.
    void write(int run, const std::string& folder);
    // The model input files every run writes.
    std::vector<std::string> files() const;

  private:
    void writeInto(int run, const std::string& folder, const std::vector<GeneratedFiles>& made);
    // The draws of run `run` taken now, its fields made on another thread.
    void startMaking(int run);

    RunContext& s_;
    const AnalysisSettings& a_;
    FieldGenerator generator_;
    int next_ = 1;    // the run written next
    int making_ = 0;  // the run whose fields are being made (0: none)
    std::future<std::vector<GeneratedFiles>> made_;
    // The thread that makes the fields, one for the whole analysis (a thread per field would set
    // up and give back its stack and memory every time), with the work handed to it.
    std::thread maker_;
    std::mutex mutex_;
    std::condition_variable handed_;
    std::optional<std::packaged_task<std::vector<GeneratedFiles>()>> work_;
    bool closing_ = false;
};

}  // namespace valto
