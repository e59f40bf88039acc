#pragma once

// A temporary folder of this test process alone, removed at exit once the
// tests have removed their files. CTest runs test programs side by side, and
// two of them writing "/tmp/two_blocks.hex" at once read each other's files.

#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

inline std::string privateTempDir() {
  struct Folder {
    Folder() : path(testing::TempDir() + "/quarlo_test_XXXXXX") {
      if (mkdtemp(&path[0]) == nullptr) path = testing::TempDir();
    }
    ~Folder() { rmdir(path.c_str()); }
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}
