#pragma once

#include <cstring>

// True when the interpreter's version text (Py_GetVersion, "3.12.4 (main, ...")
// starts with the build's "major.minor" and no further digit follows, so a
// 3.1 build refuses 3.12 and a 3.12 build refuses 3.120.
inline bool interpreterMatchesBuild(const char* build_version, const char* interpreter_version) {
  const size_t length = std::strlen(build_version);
  if (std::strncmp(build_version, interpreter_version, length) != 0) return false;
  const char next = interpreter_version[length];
  return next < '0' || next > '9';
}
