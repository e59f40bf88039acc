// One line of `candump -L`: "(seconds.micros) interface frame", the frame written as can-utils
// writes it ("0C000281#0102", "123#R", "000002C0#R8").
#pragma once

#include <optional>
#include <string>

namespace quarlo_test {

struct CandumpLine {
  double time = 0;  // the kernel's receive time stamp, in seconds
  std::string interface;
  std::string frame;
};

std::optional<CandumpLine> parseCandumpLine(const std::string& line);

}  // namespace quarlo_test
