#pragma once

#include <optional>
#include <ostream>
#include <sstream>

// One log line, written to its log stream as a whole when the line object
// goes away (at the end of the statement that builds it):
//
//   LogLine(log_stream) << "Got message...." << node_id;
//
// A log stream is shared by the caller's thread and an interface's worker
// threads, and every insertion into a std::ostream writes its state (the
// width field at least), so threads must never insert into a shared stream
// side by side. Here each line is formatted into a stream of its own and the
// finished text reaches the shared stream under one process-wide lock, ended
// as std::endl ends it. A line for a discarding NullStream is not formatted
// at all, so the default sink is never touched by any thread.
class LogLine {
 public:
  explicit LogLine(std::ostream* log_stream);
  ~LogLine();
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  template <typename T>
  LogLine& operator<<(const T& value) {
    if (text_) *text_ << value;
    return *this;
  }

 private:
  std::ostream* sink_;
  std::optional<std::ostringstream> text_;
};
