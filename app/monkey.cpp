#include "monkey.h"

#include <iostream>

namespace app {
int runMonkey(const plat::Options&, long, const std::string&) {
    std::cerr << "the monkey is not built yet\n";
    return 1;
}
}  // namespace app
