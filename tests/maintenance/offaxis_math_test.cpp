// The numerical steps of the off-axis calibration, with the figures a
// sensor's data sheet and a hand calculation give, and least squares checked
// against numpy.

#include "maintenance/offaxis_math.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace offaxis {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each step between neighbours is moved by a whole number of periods into ±180, and a step of
// exactly ±180 goes to the even quotient: 0→540 is 1.5 periods, which rounds to 2, giving −180,
// while 0→180 is 0.5 periods, which rounds to 0. An empty input gives an empty output.
TEST(UnwrapAngles, ContinuesAcrossTheWrapInBothDirections) {
  struct Case {
    std::vector<double> in;
    std::vector<double> out;
  };
  const Case cases[] = {
      {{}, {}},
      {{42.0}, {42.0}},
      {{357.0, 359.0, 1.0, 3.0}, {357.0, 359.0, 361.0, 363.0}},
      {{3.0, 1.0, 359.0, 357.0}, {3.0, 1.0, -1.0, -3.0}},
      {{10.0, 100.0, 190.0, 280.0, 10.0}, {10.0, 100.0, 190.0, 280.0, 370.0}},
      // A step of exactly half a period goes to the even quotient.
      {{0.0, 180.0}, {0.0, 180.0}},
      {{0.0, 540.0}, {0.0, -180.0}},
  };
  for (const Case& c : cases) EXPECT_EQ(unwrapAngles(c.in, 360.0), c.out);
}

TEST(ErrorFigures, HalfPeakToPeakAndDeviationOfTheCentredResidual) {
  // Residual 1, 3, 1, 3 around a ramp both sides share: mean 2.
  const std::vector<double> expected = {0.0, 10.0, 20.0, 30.0};
  // Residuals are 101, 103, 101, 103, with mean 102. Half of their peak-to-peak span is
  // (103−101)/2 = 1.
  const std::vector<double> measured = {101.0, 113.0, 121.0, 133.0};
  const ErrorFigures figures = errorFigures(measured, expected);
  EXPECT_DOUBLE_EQ(figures.error, 1.0);
  EXPECT_DOUBLE_EQ(figures.standard_deviation, 1.0);
  EXPECT_EQ(figures.centred, (std::vector<double>{-1.0, 1.0, -1.0, 1.0}));

  const ErrorFigures uneven = errorFigures({0.0, 0.0, 0.0, 8.0}, {0.0, 0.0, 0.0, 0.0});
  EXPECT_DOUBLE_EQ(uneven.error, 4.0);
  // Residuals 0, 0, 0, 8 have mean 2 and centre to −2, −2, −2, 6. The squares sum to 48, and 48/4
  // = 12, so the deviation divides by n, not n−1.
  EXPECT_DOUBLE_EQ(uneven.standard_deviation, std::sqrt(12.0));
}

TEST(ChooseBCT, FirstRowWhoseBoundIsAbove) {
  struct Case {
    double error;
    uint8_t value;
    bool exceeded;
  };
  // Each bound sends its own value to the next row (11.49→0, 11.5→86). From 42 upward the last row
  // is used and flagged. A NaN error, which passes no bound, is also flagged.
  const Case cases[] = {
      {0.0, 0, false},    {11.49, 0, false},   {11.5, 86, false},   {19.49, 86, false},
      {19.5, 129, false}, {25.4, 155, false},  {29.99, 155, false}, {30.0, 172, false},
      {33.7, 184, false}, {36.9, 189, false},  {39.5, 201, false},  {41.99, 201, false},
      {42.0, 207, true},  {1000.0, 207, true}, {kNaN, 207, true},
  };
  for (const Case& c : cases) {
    const BCTChoice choice = chooseBCT(c.error);
    EXPECT_EQ(choice.value, c.value) << c.error;
    EXPECT_EQ(choice.limit_exceeded, c.exceeded) << c.error;
  }
}

TEST(HarmonicRegisterValue, UnitsOf360Over4096HeldToTheRegister) {
  struct Case {
    double degrees;
    int value;
  };
  // Degrees are divided by 360/4096 and floored, then kept as an 8-bit two's-complement byte. For
  // example, −0.5 gives −5.69, which floors to −6 and is stored as 250, and −1e-9 floors to −1,
  // stored as 255. Values are held to −128…127, and NaN and infinity give 0.
  const Case cases[] = {
      {-0.5, 250},
      {0.5, 5},
      {-20.0, 128},
      {-11.25, 128},
      {0.0, 0},
      {-0.0, 0},
      {-1e-9, 255},
      {1.0, 11},
      {-1.0, 244},
      // +11.25 would be 128, which the sensor reads as -11.25.
      {11.25, 127},
      {20.0, 127},
      {11.2, 127},
      {kNaN, 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(harmonicRegisterValue(c.degrees), c.value) << c.degrees;
}

TEST(CompensationGrid, WholeRevolutionsInsideTheMeasuredRange) {
  // The grid starts at the first multiple of 360 strictly above the smallest angle, here 360. It
  // has 32 points 11.25 apart and counts the whole revolutions that end at or before the largest.
  // 360+360 = 720 ≤ 730, so there is one revolution.
  const std::optional<CompensationGrid> one = compensationGrid(10.0, 730.0);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->revolutions, 1u);
  EXPECT_EQ(one->angle(0), 360.0);
  EXPECT_EQ(one->angle(1), 371.25);
  EXPECT_EQ(one->angle(31), 708.75);
  EXPECT_EQ(compensationGrid(10.0, 1090.0)->revolutions, 2u);
  // Starting exactly on a revolution still skips to the next one.
  EXPECT_EQ(compensationGrid(0.0, 720.0)->angle(0), 360.0);
  // A fast shaft's pass: thousands of revolutions, no limit below the span
  // a float angle can resolve.
  EXPECT_EQ(compensationGrid(0.0, 360.0 * 200)->revolutions, 199u);
  // Starting at 360, (2e6 − 360)/360 = 5554.55, which truncates to 5554.
  EXPECT_EQ(compensationGrid(5.0, 2.0e6)->revolutions, 5554u);
  EXPECT_EQ(compensationGrid(-kMaxGridSpan / 2, kMaxGridSpan / 2)->revolutions, 745653u);

  struct Empty {
    double smallest, largest;
  };
  // No revolution fits in the first two cases: 10→700 starts at 360 but ends at 720, and 370→719
  // starts at 720. The other cases are an empty span, a NaN bound, or spans past kMaxGridSpan.
  const Empty empty[] = {
      {10.0, 700.0}, {370.0, 719.0},  {100.0, 100.0}, {kNaN, 800.0},
      {0.0, kNaN},   {-1e300, 1e300}, {0.0, 1e9},     {-kMaxGridSpan / 2, kMaxGridSpan / 2 + 1.0}};
  for (const Empty& e : empty) {
    EXPECT_FALSE(compensationGrid(e.smallest, e.largest)) << e.smallest << " " << e.largest;
  }
}

TEST(CompensationValues, NegatedAverageOverRevolutions) {
  const Harmonics x = {2.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  // Two revolutions, 360 to 1080, and three, 360 to 1440.
  const CompensationGrid two = *compensationGrid(10.0, 1090.0);
  const std::vector<double> values = compensationValues(two, x);
  ASSERT_EQ(values.size(), 32u);
  const CompensationGrid three = *compensationGrid(10.0, 1450.0);
  const std::vector<double> thirds = compensationValues(three, x);
  ASSERT_EQ(thirds.size(), 32u);
  for (size_t k = 0; k < 32; ++k) {
    const double at = 360.0 + 11.25 * static_cast<double>(k);
    // The comparison is exact, so the values must be summed in revolution order and then divided
    // by the count.
    EXPECT_EQ(values[k], -(harmonicModel(x, at) + harmonicModel(x, at + 360.0)) / 2.0) << k;
    EXPECT_EQ(
        thirds[k],
        -(harmonicModel(x, at) + harmonicModel(x, at + 360.0) + harmonicModel(x, at + 720.0)) / 3.0)
        << k;
  }
}

TEST(HarmonicModel, SumsTheEightTermsWithTheDevicesAngleFactor) {
  const Harmonics x = {1, 2, 3, 4, 5, 6, 7, 8};
  // The model's angle factor is this literal, not π/180. The expected value and the numpy script
  // both use the same figure.
  const double a = 0.017444444444444446 * 30.0;
  const double expected = 1 * std::sin(a) + 2 * std::cos(a) + 3 * std::sin(2 * a) +
                          4 * std::cos(2 * a) + 5 * std::sin(4 * a) + 6 * std::cos(4 * a) +
                          7 * std::sin(8 * a) + 8 * std::cos(8 * a);
  // clang works out `expected` while compiling, a rounding step away from the
  // library's sines at run time; a wrong factor, order or term is off by far more.
  EXPECT_NEAR(harmonicModel(x, 30.0), expected, 1e-12);
}

// 500 samples over about two and a half revolutions, a little uneven in time.
std::vector<double> sampleAngles() {
  std::vector<double> angles;
  // Each step is 1.8 ± at most about 0.21, so the angles always rise. The front is therefore the
  // smallest and the back the largest, about 1021, which leaves one revolution starting at 360.
  for (int i = 0; i < 500; ++i) angles.push_back(123.0 + 1.8 * i + 0.3 * std::sin(0.7 * i));
  return angles;
}

TEST(FitHarmonics, RecoversAKnownError) {
  const Harmonics known = {1.5, -0.2, 0.0, 0.8, 0.3, 0.05, -0.02, 0.1};
  const std::vector<double> measured = sampleAngles();
  std::vector<double> centred;
  for (double angle : measured) centred.push_back(harmonicModel(known, angle));
  // The data are the model exactly, with no noise, so the fit should return the known coefficients
  // to rounding.
  const Harmonics fitted = fitHarmonics(measured, centred);
  for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(fitted[k], known[k], 1e-9) << k;

  // And the table cancels it at every grid point (one revolution here).
  const std::vector<double> table = compensationTable(measured, centred);
  ASSERT_EQ(table.size(), 32u);
  const CompensationGrid grid = *compensationGrid(measured.front(), measured.back());
  ASSERT_EQ(grid.revolutions, 1u);
  for (size_t k = 0; k < 32; ++k) {
    EXPECT_NEAR(table[k], -harmonicModel(known, grid.angle(k)), 1e-9) << k;
  }
}

TEST(FitHarmonics, AgreesWithNumpyLeastSquares) {
  // Without numpy for that interpreter, the test is skipped rather than failed.
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "numpy for /usr/bin/python3 is not installed (scripts/setup.sh installs it)";
  }
  // Noisy data, so that the fit is a true least-squares compromise.
  const std::vector<double> measured = sampleAngles();
  std::vector<double> centred;
  uint32_t seed = 12345;
  for (double angle : measured) {
    // A linear congruential step that wraps modulo 2^32 with a fixed seed, so every run sees the
    // same noise. The top 24 bits scaled to [0,1), shifted by −0.5 and multiplied by 0.4 give
    // noise in [−0.2, 0.2).
    seed = seed * 1103515245u + 12345u;
    const double noise = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 0.4;
    centred.push_back(0.9 * std::sin(angle * M_PI / 180.0) -
                      0.4 * std::cos(2 * angle * M_PI / 180.0) + noise);
  }
  char samples_path[] = "/tmp/offaxis_fit_XXXXXX";
  // mkstemp creates a unique file and opens it. The descriptor is closed at once and the file is
  // written again by name.
  const int fd = mkstemp(samples_path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream samples(samples_path);
    // Seventeen significant digits let each double reach numpy unchanged.
    samples.precision(17);
    for (size_t i = 0; i < measured.size(); ++i)
      samples << measured[i] << " " << centred[i] << "\n";
  }
  // The columns are sin then cos at 1, 2, 4 and 8 times the angle, the same order as Harmonics.
  // The script is placed inside shell double quotes, so it must contain no double quote of its
  // own.
  const std::string script =
      "import numpy as np, sys\n"
      "d = np.loadtxt(sys.argv[1])\n"
      "a = 0.017444444444444446 * d[:, 0]\n"
      "A = np.column_stack([f(k * a) for k in (1, 2, 4, 8) for f in (np.sin, np.cos)])\n"
      "x = np.linalg.lstsq(A, d[:, 1], rcond=None)[0]\n"
      "print(' '.join(repr(float(v)) for v in x))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + samples_path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[1024] = {};
  const bool got = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  // The samples file is removed before the assertion, so a failed read leaves no file behind.
  std::remove(samples_path);
  ASSERT_TRUE(got);
  std::istringstream numbers(line);
  const Harmonics fitted = fitHarmonics(measured, centred);
  for (size_t k = 0; k < 8; ++k) {
    // Starting from NaN, a number missing from numpy's line makes EXPECT_NEAR fail instead of
    // comparing against a stale value.
    double reference = kNaN;
    numbers >> reference;
    EXPECT_NEAR(fitted[k], reference, 1e-9) << k;
  }
}

}  // namespace
}  // namespace offaxis
