/*
 * Parses one candump -L line into stamp, interface and frame, returning nothing when a field is
 * missing or the stamp is malformed.
 */
#include "realkernel/candump_line.h"

#include <sstream>

namespace quarlo_test {

std::optional<CandumpLine> parseCandumpLine(const std::string& line) {
  std::istringstream fields(line);
  std::string stamp;
  CandumpLine parsed;
  if (!(fields >> stamp >> parsed.interface >> parsed.frame)) return std::nullopt;
  // Three characters at least, so something lies between the brackets.
  if (stamp.size() < 3 || stamp.front() != '(' || stamp.back() != ')') return std::nullopt;
  try {
    parsed.time = std::stod(stamp.substr(1, stamp.size() - 2));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return parsed;
}

}  // namespace quarlo_test
