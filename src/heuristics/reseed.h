#pragma once
// Restarting the generator inside the long repair and annealing loops, so that a loop that keeps
// drawing the same unlucky numbers gets a fresh sequence: seed option 1 seeds the generator with
// its own next draw, 2 and above with the option value itself (so a seeded run repeats), and 0
// leaves it alone.
#include <cstdint>

#include "core/random.h"

namespace valto {

inline void reseed(Random& random, int seedOption) {
    if (seedOption == 1)
        random.seed(static_cast<uint32_t>(random.next()));
    else if (seedOption >= 2)
        random.seed(static_cast<uint32_t>(seedOption));
}

}  // namespace valto
