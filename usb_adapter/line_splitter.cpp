#include "usb_adapter/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace line_codec {

void LineSplitter::commit(size_t count) { end_ += std::min(count, freeSize()); }

bool LineSplitter::nextLine(Line& line) {
  const size_t held = end_ - begin_;
  const char* start = buffer_.data() + begin_;
  const size_t window = std::min(held, kMaxLineLength);
  const void* end_of_line = std::memchr(start, kEndOfLine, window);
  size_t length = 0;
  if (end_of_line != nullptr) {
    length = static_cast<size_t>(static_cast<const char*>(end_of_line) - start) + 1;
  } else if (held >= kMaxLineLength) {
    length = kMaxLineLength;
  } else {
    compact();
    return false;
  }
  std::memcpy(line.bytes.data(), start, length);
  line.size = length;
  begin_ += length;
  if (begin_ == end_) begin_ = end_ = 0;
  return true;
}

bool LineSplitter::takePartial(Line& line) {
  if (nextLine(line)) return true;
  const size_t held = end_ - begin_;  // fewer than a whole line, after compact()
  if (held == 0) return false;
  std::memcpy(line.bytes.data(), buffer_.data() + begin_, held);
  line.size = held;
  begin_ = end_ = 0;
  return true;
}

// Moves a partial line to the front so the free space is never smaller
// than the buffer less one line.
void LineSplitter::compact() {
  if (begin_ == 0) return;
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
}

}  // namespace line_codec
