/*
 * Draws uniform integers from 1..n; n below 1 draws nothing.
 */
#include "random.h"

namespace plat {

int Random::next(int n) {
    if (n < 1) return 1;
    std::uniform_int_distribution<int> d(1, n);
    return d(rng_);
}

}  // namespace plat
