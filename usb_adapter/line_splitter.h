#pragma once

// Cuts the adapter's byte stream into lines the way a line reader with a
// 30-byte limit does: a line ends after its carriage return, or after 30
// bytes without one (the rest starts the next line). Bytes are taken in
// bulk, so the port is read once per burst instead of once per byte.

#include <array>
#include <cstddef>

#include "usb_adapter/line_codec.h"

namespace line_codec {

class LineSplitter {
 public:
  // Where received bytes go, and how many fit there.
  char* freeSpace() { return buffer_.data() + end_; }
  size_t freeSize() const { return buffer_.size() - end_; }
  // Marks `count` bytes written at freeSpace() as received.
  void commit(size_t count);

  // The next complete line, carriage return included; false when the bytes
  // held end in the middle of a line.
  bool nextLine(Line& line);
  // Whatever is held, as one line: a line cut short by silence.
  bool takePartial(Line& line);
  // Forgets the bytes after the last complete line, as a line reader that
  // fails mid-line loses what it had read of that line.
  void dropPartialLine();
  void clear() { begin_ = end_ = 0; }

 private:
  // Length of the complete line at `from`, carriage return included; 0 when
  // the bytes held there end in the middle of a line.
  size_t lineLengthAt(size_t from) const;
  void compact();

  // Large enough for a pseudo-terminal's or a USB serial driver's burst.
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace line_codec
