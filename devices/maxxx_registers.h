#pragma once

#include <cstdint>

// Registers of the MAxxx magnetic angle sensors (MA600, MA702, MA732) that
// the host reads and writes through a device's register commands.
constexpr uint8_t MAXXX_REG_BCT = 2;
// Only bits 0 and 1 are used.
constexpr uint8_t MAXXX_REG_TRIMMING = 3;
constexpr uint8_t MAXXX_REG_FILTER_WINDOW = 14;
