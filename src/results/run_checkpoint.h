#pragma once
// The checkpoint of an optimization run (OP2, OP3, OP4): the inputs it is made from and the
// generator state where it starts, and the journal of its simulations (SimulationJournal).
// `valto --resume` runs the operation again from the start with that generator state, answers
// every journaled simulation from the journal, and simulates from the first one it lacks.
#include <memory>

namespace valto {

struct RunContext;
class SimulationJournal;

class OptimizationCheckpoint {
  public:
    // A new checkpoint without --resume (the previous one is removed), or the resumed one,
    // which must be of this operation and these inputs. Problems whose simulations leave state
    // that the journal does not hold are not journaled, and a --resume of them is refused.
    explicit OptimizationCheckpoint(RunContext& s);
    ~OptimizationCheckpoint();
    OptimizationCheckpoint(const OptimizationCheckpoint&) = delete;
    OptimizationCheckpoint& operator=(const OptimizationCheckpoint&) = delete;

  private:
    RunContext& s_;
    std::unique_ptr<SimulationJournal> journal_;
};

}  // namespace valto
