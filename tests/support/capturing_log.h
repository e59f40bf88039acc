#pragma once

// A log stream that keeps the lines written to it, safe for several threads.

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class CapturingLog : public std::ostream {
 public:
  CapturingLog() : std::ostream(&buffer_) {}

  std::vector<std::string> lines() { return buffer_.lines(); }
  bool contains(const std::string& line) {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  class LineBuffer : public std::streambuf {
   public:
    std::vector<std::string> lines() {
      std::lock_guard<std::mutex> lock(mutex_);
      return lines_;
    }

   protected:
    // Each writing thread builds its own line, so lines of different threads never interleave.
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
      thread_local std::string current;
      if (c == '\n') {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(current);
        current.clear();
      } else {
        current.push_back(static_cast<char>(c));
      }
      return c;
    }

   private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
  };

  LineBuffer buffer_;
};
