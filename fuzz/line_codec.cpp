// Feeds arbitrary received bytes to the adapter's line handling:
// - the parser, whose frames must survive a round trip through the encoder,
//   so the two halves of the protocol cannot drift apart unnoticed;
// - the splitter, fed in bursts of varying size, which must cut the stream
//   exactly as a 30-byte line reader taking one byte at a time does.

#include "usb_adapter/line_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "usb_adapter/line_splitter.h"

namespace {

void checkParser(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so AddressSanitizer catches a read one byte past the line.
  std::vector<char> line(data, data + size);
  const line_codec::ParsedLine parsed = line_codec::parseLine(line.data(), line.size());
  if (parsed.kind != line_codec::LineKind::kFrame) return;
  if (parsed.frame.dlc > 8) std::abort();

  // Garbage digits may push the identifier into the flag bits; only a
  // frame whose identifier fits its kind reads back exactly.
  const CANFrame& frame = parsed.frame;
  const uint32_t identifier = frame.id & ~(can_id::kExtendedFlag | can_id::kRemoteFlag);
  const uint32_t limit = frame.isExtended() ? can_id::kIdentifierMask : 0xFFFu;
  if (identifier > limit) return;
  const line_codec::Line encoded = line_codec::encodeFrame(frame);
  const line_codec::ParsedLine again = line_codec::parseLine(encoded.bytes.data(), encoded.size);
  if (again.kind != line_codec::LineKind::kFrame || again.frame.id != frame.id ||
      again.frame.dlc != frame.dlc ||
      std::memcmp(again.frame.data, frame.data, sizeof(frame.data)) != 0) {
    std::abort();
  }
}

std::vector<std::string> linesOneByteAtATime(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    current.push_back(static_cast<char>(data[i]));
    if (data[i] == '\r' || current.size() == line_codec::kMaxLineLength) {
      lines.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

void checkSplitter(const uint8_t* data, size_t size) {
  line_codec::LineSplitter splitter;
  line_codec::Line line;
  std::vector<std::string> lines;
  uint32_t burst_seed = size > 0 ? data[0] : 0;
  for (size_t offset = 0; offset < size;) {
    burst_seed = burst_seed * 1103515245u + 12345u;
    size_t burst = 1 + (burst_seed >> 16) % 64;
    burst = std::min({burst, size - offset, splitter.freeSize()});
    std::memcpy(splitter.freeSpace(), data + offset, burst);
    splitter.commit(burst);
    offset += burst;
    while (splitter.nextLine(line)) lines.emplace_back(line.bytes.data(), line.size);
  }
  while (splitter.takePartial(line)) lines.emplace_back(line.bytes.data(), line.size);
  if (lines != linesOneByteAtATime(data, size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkParser(data, size);
  checkSplitter(data, size);
  return 0;
}
