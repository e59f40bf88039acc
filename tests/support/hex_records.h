#pragma once

// Builders for Intel HEX text in tests: records with their checksums worked
// out, byte lists from hex text, and an image's blocks as plain data.

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "intelhex/hex_data.h"

namespace hex_records {

using Blocks = std::map<uint32_t, std::vector<uint8_t>>;

inline std::vector<uint8_t> bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// n bytes counting up from `first`.
inline std::vector<uint8_t> counting(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// One record line, colon included, no line end.
inline std::string record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
  char head[16];
  std::snprintf(head, sizeof(head), ":%02X%04X%02X", static_cast<unsigned>(data.size()),
                static_cast<unsigned>(address), static_cast<unsigned>(type));
  std::string line = head;
  for (uint8_t byte : data) {
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02X", static_cast<unsigned>(byte));
    line += digits;
    sum = static_cast<uint8_t>(sum + byte);
  }
  char check[3];
  std::snprintf(check, sizeof(check), "%02X", static_cast<unsigned>(static_cast<uint8_t>(-sum)));
  return line + check;
}

inline std::string data(uint16_t address, const std::vector<uint8_t>& bytes) {
  return record(0x00, address, bytes);
}
inline std::string linear(uint16_t upper) {
  return record(0x04, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}
constexpr const char* kEndOfFile = ":00000001FF";

// Lines joined with the given line end, the last line ended too.
inline std::string lines(const std::vector<std::string>& records, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : records) text += line + end;
  return text;
}

inline Blocks blocksOf(const intelhex::hex_data& image) {
  return Blocks(image.begin(), image.end());
}

inline intelhex::hex_data readText(const std::string& text) {
  intelhex::hex_data image;
  std::istringstream in(text);
  image.read(in);
  return image;
}

inline std::string writeText(intelhex::hex_data& image) {
  std::ostringstream out;
  image.write(out);
  return out.str();
}

}  // namespace hex_records
