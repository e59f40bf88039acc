#include "usb_adapter/line_codec.h"

#include <cstring>

namespace line_codec {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kStandardIdDigits = 3;
constexpr size_t kExtendedIdDigits = 8;
constexpr uint32_t kStandardIdMask = 0xFFF;
constexpr uint8_t kMaxDlc = 8;
// 'H': digits at 1, 3 and 5; 'V': the same, then the commit text at 7 to 14.
constexpr size_t kHardwareLineLength = 6;
constexpr size_t kCommitStart = 7;
constexpr size_t kFirmwareLineLength = kCommitStart + 8;

class LineWriter {
 public:
  explicit LineWriter(Line& line) : line_(line) {}
  void put(char c) {
    if (line_.size < line_.bytes.size()) line_.bytes[line_.size++] = c;
  }
  // Most significant digit first.
  void putHex(uint32_t value, size_t digits) {
    for (size_t i = digits; i-- > 0;) put(kHexDigits[(value >> (4 * i)) & 0xF]);
  }

 private:
  Line& line_;
};

Line literal(const char* text) {
  Line line;
  LineWriter writer(line);
  for (; *text != '\0'; ++text) writer.put(*text);
  return line;
}

constexpr int kNotHex = -1;

// A hexadecimal digit in either case, or kNotHex. Noise on the line (a wrong
// UART rate, a corrupted reply) must not decode into frames, so a frame line
// with any other character where a digit belongs is no frame.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return kNotHex;
}

// Reads `digits` hex digits at `text`, most significant first; false when
// one of them is not a hex digit.
bool readHex(const char* text, size_t digits, uint32_t& value) {
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = hexValue(text[i]);
    if (digit == kNotHex) return false;
    value = value * 16u + static_cast<uint32_t>(digit);
  }
  return true;
}

uint8_t decimalValue(char c) { return static_cast<uint8_t>(static_cast<unsigned char>(c) - '0'); }

ParsedLine parseFrame(const char* text, size_t length) {
  ParsedLine parsed;
  const char kind = text[0];
  const bool extended = kind == 'T' || kind == 'R';
  const bool remote = kind == 'R' || kind == 'r';
  const size_t id_digits = extended ? kExtendedIdDigits : kStandardIdDigits;
  const size_t dlc_position = 1 + id_digits;
  if (length <= dlc_position) return parsed;

  uint32_t identifier = 0;
  uint32_t dlc = 0;
  if (!readHex(text + 1, id_digits, identifier) || identifier > can_id::kIdentifierMask) {
    return parsed;
  }
  if (!readHex(text + dlc_position, 1, dlc)) return parsed;
  if (dlc > kMaxDlc) {
    parsed.kind = LineKind::kBadDlc;
    return parsed;
  }
  const size_t data_start = dlc_position + 1;
  if (length < data_start + 2u * dlc) return parsed;

  for (size_t i = 0; i < dlc; ++i) {
    uint32_t byte = 0;
    if (!readHex(text + data_start + 2 * i, 2, byte)) return parsed;
    parsed.frame.data[i] = static_cast<uint8_t>(byte);
  }
  parsed.frame.id =
      (extended ? can_id::kExtendedFlag : 0u) | (remote ? can_id::kRemoteFlag : 0u) | identifier;
  parsed.frame.dlc = dlc;
  parsed.kind = LineKind::kFrame;
  return parsed;
}

}  // namespace

Line encodeFrame(const CANFrame& frame) {
  Line line;
  if (frame.dlc > kMaxDlc) return line;
  LineWriter writer(line);
  const bool extended = frame.isExtended();
  const bool remote = frame.isRemote();
  writer.put(extended ? (remote ? 'R' : 'T') : (remote ? 'r' : 't'));
  if (extended) {
    writer.putHex(frame.getId(), kExtendedIdDigits);
  } else {
    writer.putHex(frame.getId() & kStandardIdMask, kStandardIdDigits);
  }
  writer.put(static_cast<char>('0' + frame.dlc));
  // The adapter expects the data digits of a remote request too.
  for (size_t i = 0; i < frame.dlc; ++i) writer.putHex(frame.data[i], 2);
  writer.put(kEndOfLine);
  return line;
}

Line setBaudRateCommand(CANBaudRate rate) {
  // The adapter knows the nine rates by one digit each; any other value
  // would go out as a character it reads as some other rate, or none.
  const int32_t digit = static_cast<int32_t>(rate);
  if (digit < 0 || digit >= kCANBaudRateCount) return Line{};
  Line line = literal("C\rS0\rO\r");
  line.bytes[3] = static_cast<char>('0' + digit);
  return line;
}

Line getBaudRateCommand() { return literal("G\r"); }
Line getFirmwareVersionCommand() { return literal("V\r"); }
Line getHardwareVersionCommand() { return literal("H\r"); }
Line enterDFUModeCommand() { return literal("C\rd\r"); }

Line configurationCommand(char action) {
  Line line = literal("C\rZ0\rO\r");
  line.bytes[3] = action;
  return line;
}

ParsedLine parseLine(const char* data, size_t size) {
  ParsedLine parsed;
  if (data == nullptr) return parsed;
  const void* end_of_line = std::memchr(data, kEndOfLine, size);
  const size_t length = end_of_line != nullptr
                            ? static_cast<size_t>(static_cast<const char*>(end_of_line) - data)
                            : size;
  if (length == 0) return parsed;

  switch (data[0]) {
    case 'G':
      if (length < 2) return parsed;
      parsed.kind = LineKind::kBaudRate;
      parsed.baud_rate = decimalValue(data[1]);
      return parsed;
    case 'H':
    case 'V': {
      const bool firmware = data[0] == 'V';
      if (length < (firmware ? kFirmwareLineLength : kHardwareLineLength)) return parsed;
      parsed.kind = firmware ? LineKind::kFirmwareVersion : LineKind::kHardwareVersion;
      parsed.version = {decimalValue(data[1]), decimalValue(data[3]), decimalValue(data[5])};
      if (firmware) std::memcpy(parsed.commit.data(), data + kCommitStart, parsed.commit.size());
      return parsed;
    }
    case 'd':
      parsed.kind = LineKind::kDFUMode;
      return parsed;
    default:
      return parseFrame(data, length);
  }
}

}  // namespace line_codec
