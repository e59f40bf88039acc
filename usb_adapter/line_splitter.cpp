/*
 * Keeps received bytes in one fixed buffer between begin_ and end_. commit extends the end, while
 * nextLine and takePartial take lines from the front. When no whole line remains, compact slides
 * the leftover to offset 0 so free space grows again. Every line boundary comes from lineLengthAt.
 */
#include "usb_adapter/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace line_codec {

void LineSplitter::commit(size_t count) { end_ += std::min(count, freeSize()); }

size_t LineSplitter::lineLengthAt(size_t from) const {
  const size_t held = end_ - from;
  const char* start = buffer_.data() + from;
  const void* end_of_line = std::memchr(start, kEndOfLine, std::min(held, kMaxLineLength));
  if (end_of_line != nullptr) {
    return static_cast<size_t>(static_cast<const char*>(end_of_line) - start) + 1;
  }
  // With 31 bytes held and no carriage return among the first 30, the line is those 30 bytes; with
  // 12 bytes and none, 0 means wait for more.
  return held >= kMaxLineLength ? kMaxLineLength : 0;
}

bool LineSplitter::nextLine(Line& line) {
  const size_t length = lineLengthAt(begin_);
  if (length == 0) {
    compact();
    return false;
  }
  std::memcpy(line.bytes.data(), buffer_.data() + begin_, length);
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

void LineSplitter::dropPartialLine() {
  size_t kept = begin_;
  // Steps over each complete line; kept ends after the last one found.
  for (size_t length = lineLengthAt(kept); length > 0; length = lineLengthAt(kept)) kept += length;
  end_ = kept;
  if (begin_ == end_) begin_ = end_ = 0;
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
