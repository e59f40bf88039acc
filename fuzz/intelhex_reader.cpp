// Feeds arbitrary text to the Intel HEX reader. Whatever it makes of it must
// be a sound image: blocks of 1 to 255 bytes that neither overlap nor run
// past the top of the address space, and that the writer's text reads back
// to exactly, complete. And it must be what the text says: the image is
// complete only if reading met an end-of-file record, and every byte in it
// comes from a record whose digits are exactly the bytes its count promises,
// as a plain restatement of the reading rules over whole lines works out.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "intelhex/hex_data.h"

namespace {

using ByteMap = std::map<uint32_t, uint8_t>;

struct Expected {
  ByteMap bytes;
  bool complete = false;
};

// The record's digits, then nothing but a carriage return or blanks.
bool exactRecord(const std::string& text, const std::vector<uint8_t>& bytes) {
  size_t digits = 0;
  while (digits < text.size() && std::isalnum(static_cast<unsigned char>(text[digits]))) ++digits;
  if (text.find_first_not_of(" \t\r", digits) != std::string::npos) return false;
  return bytes.size() >= 5 && digits == 2 * bytes.size() && bytes.size() == 5u + bytes[0];
}

Expected expectedOf(const std::string& text) {
  Expected expected;
  uint32_t base = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != ':') break;
    std::string record = line.substr(1);
    std::vector<uint8_t> bytes;
    const bool sound = intelhex::hex2binary(bytes, record) == 0 && exactRecord(record, bytes);
    // A line this short is at most an end-of-file record, which then ends reading.
    if (record.size() < 11) {
      expected.complete = sound && bytes[3] == 0x01;
      break;
    }
    if (!sound) break;
    const uint32_t address = (uint32_t{bytes[1]} << 8) | bytes[2];
    const uint8_t type = bytes[3];
    const size_t count = bytes[0];
    if (type == 0x01) {
      expected.complete = true;
      break;
    }
    if (type == 0x00) {
      const uint64_t start = uint64_t{base} + address;
      if (start + count > (uint64_t{1} << 32)) break;
      for (size_t i = 0; i < count; ++i) {
        expected.bytes[static_cast<uint32_t>(start + i)] = bytes[4 + i];
      }
    } else if ((type == 0x02 || type == 0x04) && address == 0 && count == 2) {
      const uint32_t value = (uint32_t{bytes[4]} << 8) | bytes[5];
      base = type == 0x02 ? value << 4 : value << 16;
    }
  }
  return expected;
}

ByteMap bytesOf(const intelhex::hex_data& image) {
  ByteMap bytes;
  for (const auto& block : image) {
    for (size_t i = 0; i < block.second.size(); ++i) {
      bytes[block.first + static_cast<uint32_t>(i)] = block.second[i];
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  intelhex::hex_data image;
  image.read(in);

  uint64_t previous_end = 0;
  size_t total = 0;
  for (const auto& block : image) {
    if (block.second.empty() || block.second.size() > 255) std::abort();
    if (block.first < previous_end) std::abort();
    previous_end = intelhex::block_end(block);
    if (previous_end > (uint64_t{1} << 32)) std::abort();
    total += block.second.size();
  }
  if (total != image.size()) std::abort();

  const Expected expected = expectedOf(text);
  if (image.complete() != expected.complete) std::abort();
  if (bytesOf(image) != expected.bytes) std::abort();

  std::ostringstream out;
  image.write(out);
  std::istringstream again_in(out.str());
  intelhex::hex_data again;
  again.read(again_in);
  if (!again.complete()) std::abort();
  auto a = image.begin();
  auto b = again.begin();
  for (; a != image.end() && b != again.end(); ++a, ++b) {
    if (a->first != b->first || a->second != b->second) std::abort();
  }
  if (a != image.end() || b != again.end()) std::abort();
  return 0;
}
