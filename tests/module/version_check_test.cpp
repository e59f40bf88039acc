/*
 * Checks interpreterMatchesBuild against pairs of build and interpreter version strings.
 */
#include "python/version_check.h"

#include <gtest/gtest.h>

namespace {

TEST(InterpreterMatchesBuild, ComparesMajorMinorAndRefusesLongerNumbers) {
  // The refused rows show that major.minor must match whole: a longer minor such as 3.120 or 3.80,
  // or a shorter one such as 3.1, fails.
  const struct {
    const char* build;
    const char* interpreter;
    bool accepted;
  } cases[] = {
      {"3.12", "3.12.0 (main, Jan 1 2026, 00:00:00) [GCC 12.2.0]", true},
      {"3.12", "3.12.7+ (heads/3.12:abc)", true},
      {"3.12", "3.12", true},
      {"3.12", "3.11.9 (main)", false},
      {"3.12", "3.1", false},
      {"3.12", "3.120.0", false},
      {"3.8", "3.8.18 (default)", true},
      {"3.8", "3.80.1", false},
      {"3.1", "3.12.0", false},
      {"3.13", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interpreterMatchesBuild(c.build, c.interpreter), c.accepted)
        << c.build << " vs " << c.interpreter;
  }
}

}  // namespace
