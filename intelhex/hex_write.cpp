// Writing the image as Intel HEX text.

#include <algorithm>
#include <fstream>

#include "intelhex/hex_data.h"

namespace intelhex {

namespace {

constexpr size_t kMaxRecordBytes = 255;
constexpr uint32_t kSegmentMask = 0xFFFF;

void appendByte(std::string& text, uint8_t value, uint8_t& sum) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text.push_back(kDigits[value >> 4]);
  text.push_back(kDigits[value & 0xF]);
  sum = static_cast<uint8_t>(sum + value);
}

// The checksum is the negated sum, so all bytes of the record add to 0 modulo 256, which the
// reader requires. For the end-of-file record, 00+00+00+01 = 1 gives FF.
void appendRecord(std::string& text, uint8_t type, uint16_t address, const uint8_t* data,
                  size_t count) {
  uint8_t sum = 0;
  text.push_back(':');
  appendByte(text, static_cast<uint8_t>(count), sum);
  appendByte(text, static_cast<uint8_t>(address >> 8), sum);
  appendByte(text, static_cast<uint8_t>(address), sum);
  appendByte(text, type, sum);
  for (size_t i = 0; i < count; ++i) appendByte(text, data[i], sum);
  uint8_t unused = 0;
  appendByte(text, static_cast<uint8_t>(-sum), unused);
  text.push_back('\n');
}

void appendUpperHalf(std::string& text, uint16_t upper) {
  const uint8_t data[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
  appendRecord(text, 0x04, 0, data, sizeof(data));
}

}  // namespace

void hex_data::write(const char* path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return;
  write(out);
}

void hex_data::write(std::ostream& out) {
  if (out.fail()) return;
  std::string text;
  text.reserve(size() * 2 + (size() / 16 + blocks.size() + 2) * 16);
  // Any block starting above 64 KiB needs linear addressing. The image then opens with an upper
  // half of 0, so the first records are read from base 0.
  if (!blocks.empty() && blocks.rbegin()->first > kSegmentMask) linear_record_seen = true;
  if (linear_record_seen) appendUpperHalf(text, 0);
  uint32_t upper_written = 0;
  for (const auto& block : blocks) {
    // Records hold at most 255 bytes: a longer block (joined by compact or
    // set) goes out as several records in a row, none crossing into the
    // next 64 KiB, where other readers would wrap its low address.
    const bool long_block = block.second.size() > kMaxRecordBytes;
    for (size_t offset = 0, count = 0; offset < block.second.size(); offset += count) {
      const uint32_t start = block.first + static_cast<uint32_t>(offset);
      count = std::min(kMaxRecordBytes, block.second.size() - offset);
      // A 300-byte block at 0x1FFF0 goes out first as 16 bytes, up to 0x1FFFF. The next record, at
      // 0x20000, is preceded by an upper-half record of 0x0002.
      if (long_block) count = std::min<size_t>(count, kSegmentMask + 1 - (start & kSegmentMask));
      // Block starts ascend, so each upper half is written once, just before its first record.
      if (start > kSegmentMask && (start >> 16) != upper_written) {
        upper_written = start >> 16;
        appendUpperHalf(text, static_cast<uint16_t>(upper_written));
        linear_record_seen = true;
      }
      appendRecord(text, 0x00, static_cast<uint16_t>(start & kSegmentMask),
                   block.second.data() + offset, count);
    }
  }
  // Without this record, reading the text back would leave complete() false.
  text += ":00000001FF\n";
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace intelhex
