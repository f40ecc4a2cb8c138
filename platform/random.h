// Random numbers for the screens: one generator per run, seeded by the options (tests,
// scripts) or by the time of day.
#pragma once
#include <cstdint>
#include <random>

namespace plat {

class Random {
public:
    void seed(uint32_t s) { rng_.seed(s); }
    int next(int n);  // uniform in 1..n (1 when n < 1)

private:
    std::mt19937 rng_;
};

}  // namespace plat
