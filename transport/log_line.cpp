#include "transport/log_line.h"

#include <mutex>

#include "transport/null_stream.h"

namespace {

// Held for every write into a log stream the module does not own; lines are
// short, so one lock for all streams costs nothing worth a lock per stream.
std::mutex& logStreamMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

LogLine::LogLine(std::ostream* log_stream)
    : sink_(dynamic_cast<NullStream*>(log_stream) != nullptr ? nullptr : log_stream) {
  if (sink_ != nullptr) text_.emplace();
}

LogLine::~LogLine() {
  if (sink_ == nullptr) return;
  try {
    const std::string line = text_->str();
    std::lock_guard<std::mutex> lock(logStreamMutex());
    *sink_ << line << std::endl;
  } catch (...) {
    // A log stream set to throw must not end a worker thread; the line is lost.
  }
}
