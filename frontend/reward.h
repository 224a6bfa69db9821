// One daily prize: its name, its coins and the picture shown when it is claimed.
#pragma once

#include <string>

struct Reward {
    std::string unit;
    int reward = 0;
    std::string sprite;
};
