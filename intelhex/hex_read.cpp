// Reading Intel HEX text into the image, one record per line.

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "intelhex/hex_data.h"

namespace intelhex {

namespace {

constexpr uint8_t kNotADigit = 0xFF;

// '0'-'9' give 0-9 and both cases of 'A'-'Z' give 10-35: the letters past F
// are taken as digits too, as the devices' tools have always read them.
constexpr std::array<uint8_t, 256> makeDigitTable() {
  std::array<uint8_t, 256> table{};
  for (auto& value : table) value = kNotADigit;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'Z'; ++c) {
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    table[static_cast<size_t>(c - 'A' + 'a')] = static_cast<uint8_t>(c - 'A' + 10);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kDigitValue = makeDigitTable();

constexpr size_t kShortestRecord = 11;  // byte count, address, type and checksum after the colon
constexpr size_t kHeaderBytes = 4;      // byte count, two address bytes, type

enum RecordType : uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegment = 0x02,
  kExtendedLinear = 0x04,
};

// A record line (without its colon) whose digits are exactly the bytes its
// byte count promises: a count that promises more than the line holds, or
// less than it carries, would have a reader take the wrong bytes. Only a
// carriage return or blanks may follow the digits.
bool holdsExactly(const std::string& text, size_t count) {
  const size_t digits = static_cast<size_t>(
      std::find_if(
          text.begin(), text.end(),
          [](char c) { return kDigitValue[static_cast<unsigned char>(c)] == kNotADigit; }) -
      text.begin());
  const bool only_blanks_follow = text.find_first_not_of(" \t\r", digits) == std::string::npos;
  return digits == 2 * (kHeaderBytes + count + 1) && only_blanks_follow;
}

bool isEndOfFileRecord(std::string& text) {
  std::vector<uint8_t> bytes;
  return hex2binary(bytes, text) == 0 && bytes.size() == kHeaderBytes + 1 && bytes[0] == 0 &&
         bytes[3] == kEndOfFile && holdsExactly(text, 0);
}

}  // namespace

uint8_t hex2binary(std::vector<uint8_t>& out, std::string& text) {
  uint8_t sum = 0;
  const size_t length = text.size();
  for (size_t i = 0; i + 1 < length; i += 2) {
    const uint8_t high = kDigitValue[static_cast<unsigned char>(text[i])];
    const uint8_t low = kDigitValue[static_cast<unsigned char>(text[i + 1])];
    if (high == kNotADigit || low == kNotADigit) break;
    const uint8_t byte = static_cast<uint8_t>(((high << 4) & 0xFF) | low);
    out.push_back(byte);
    sum = static_cast<uint8_t>(sum + byte);
  }
  return sum;
}

hex_data::hex_data(const std::string& path) { load(path); }

void hex_data::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return;
  read(in);
}

void hex_data::read(std::istream& in) {
  uint32_t base = 0;
  bool end_of_file_seen = false;
  std::string line;
  // Reading ends at the end-of-file record, at the first line that is not a
  // sound record, or at the end of input; only the first makes the image complete.
  while (in.good() && in.get() == ':') {
    std::getline(in, line);
    if (line.size() < kShortestRecord) {
      // In a file of bare line feeds this is how the end-of-file record ends reading.
      end_of_file_seen = isEndOfFileRecord(line);
      break;
    }
    const record_outcome outcome = read_record(line, base);
    end_of_file_seen = outcome == record_outcome::end_of_file;
    if (outcome != record_outcome::go_on) break;
  }
  end_of_file_read = end_of_file_seen;
}

hex_data::record_outcome hex_data::read_record(std::string& line, uint32_t& base) {
  thread_local std::vector<uint8_t> bytes;
  bytes.clear();
  if (hex2binary(bytes, line) != 0) return record_outcome::stop;
  if (bytes.size() < kHeaderBytes + 1) return record_outcome::stop;
  const size_t count = bytes[0];
  if (!holdsExactly(line, count)) return record_outcome::stop;
  const uint32_t address = (uint32_t{bytes[1]} << 8) | bytes[2];
  const uint8_t* data = bytes.data() + kHeaderBytes;
  switch (bytes[3]) {
    case kData: {
      const uint32_t start = base + address;
      // Bytes past the top of the address space would wrap into low memory.
      if (uint64_t{start} + count > (uint64_t{1} << 32)) return record_outcome::stop;
      place(start, data, count);
      break;
    }
    case kExtendedSegment:
      if (address == 0 && count == 2) base = ((uint32_t{data[0]} << 8) | data[1]) << 4;
      break;
    case kExtendedLinear:
      if (address == 0 && count == 2) {
        base = ((uint32_t{data[0]} << 8) | data[1]) << 16;
        linear_record_seen = true;
      }
      break;
    case kEndOfFile:
      return record_outcome::end_of_file;
    default:
      break;
  }
  return record_outcome::go_on;
}

void hex_data::place(uint32_t addr, const uint8_t* data, size_t count) {
  uint64_t at = addr;
  while (count > 0) {
    auto next = blocks.upper_bound(static_cast<uint32_t>(at));
    if (next != blocks.begin()) {
      auto holder = std::prev(next);
      const uint64_t end = block_end(*holder);
      if (at < end) {
        const size_t offset = static_cast<size_t>(at - holder->first);
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(count, end - at));
        std::copy(data, data + taken, holder->second.begin() + static_cast<ptrdiff_t>(offset));
        at += taken;
        data += taken;
        count -= taken;
        continue;
      }
    }
    // In a gap: a new block up to the next block's start or the record's end.
    size_t taken = count;
    if (next != blocks.end() && next->first < at + count) {
      taken = static_cast<size_t>(next->first - at);
    }
    blocks.emplace_hint(next, static_cast<uint32_t>(at), std::vector<uint8_t>(data, data + taken));
    at += taken;
    data += taken;
    count -= taken;
  }
}

}  // namespace intelhex
