#pragma once

#include <ostream>
#include <streambuf>

// An output stream that accepts everything and keeps nothing. Its buffer has
// no state that a write changes, but every insertion still writes the
// stream's own state (its width field), so threads must not insert into one
// side by side: the module's lines go through LogLine, which leaves a
// NullStream untouched.
class NullStream : public std::ostream {
 public:
  class NullBuffer : public std::streambuf {
   protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  };

  NullStream() : std::ostream(&buffer_) {}

 private:
  NullBuffer buffer_;
};

// The log stream of every interface: lines are discarded unless a caller
// points an interface somewhere else.
extern NullStream nullLogStream;
