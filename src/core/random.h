#pragma once
// The engine's one pseudo-random generator: integers 0..32767 from the linear congruential
// recurrence x' = 1103515245 x + 12345 (mod 2^32), value (x' / 65536) mod 32768, start state 1.
// The sequence for a seed is the same on every machine.
#include <cstdint>
#include <ctime>

namespace valto {

class Random {
public:
    static constexpr int kMax = 32767;

    void seed(uint32_t value) { state_ = value; }
    // The whole state: seed(state()) continues the sequence where it stands.
    uint32_t state() const { return state_; }
    int next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ / 65536u) % 32768u);
    }
    // Applies the configuration's seed option: 0 keeps the current state, 1 seeds with the
    // current time, 2 and above seed with the option value itself.
    void applySeedOption(int option, std::time_t now = std::time(nullptr)) {
        if (option == 1) seed(static_cast<uint32_t>(now));
        else if (option >= 2) seed(static_cast<uint32_t>(option));
    }

    // True when p > r / 32767.
    bool flip(double p) { return p > static_cast<double>(next()) / kMax; }
    // The integer part of a + r (b - a) / 32767.
    int rnd(int a, int b) {
        return static_cast<int>(a + static_cast<double>(next()) * (b - a) / kMax);
    }
    // r / 32767 scaled to [lo, hi].
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next()) / kMax;
    }

private:
    uint32_t state_ = 1;
};

}  // namespace valto
