// "Run network files": WWIV's NETWORK1 and NETWORK2 for every network with
// work waiting; NETWORKC in their place for an FTN network.
#pragma once

#include <cstdint>

namespace ui {

void run_network_processors();
void run_network1(std::int16_t i, std::int16_t restore);
void run_network2(std::int16_t i, std::int16_t restore);

}  // namespace ui
