#pragma once

// The numerical steps of the off-axis calibration of an MAxxx angle sensor,
// free of any device: unwrapping, error figures, BCT choice, the harmonic fit
// and the compensation table with its register values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/maxxx_registers.h"

namespace offaxis {

constexpr uint8_t MAXXX_REG_HARMONIC_FIRST = 32;
constexpr uint8_t MAXXX_REG_STORE = 234;
constexpr int kHarmonicRegisters = 32;

// 3.14 / 180, a little short of pi / 180; every angle given to sine and
// cosine goes through it, in the fit and in the grid alike.
constexpr double kDegreesToRadians = 0.017444444444444446;
constexpr double kGridStep = 11.25;
constexpr double kCompensationLimit = 11.25;
// An angle of 2^27 degrees or more is a float whose step is 16 degrees or
// more, coarser than the grid: no reading there can be placed on the grid,
// and only a pass holding one spans more than 2^28 degrees. The averages take
// 32 running sums whatever the span; this bounds the time the grid takes.
constexpr double kMaxGridSpan = 268435456.0;

// out[0] = in[0]; out[i] = out[i-1] + IEEE remainder(in[i] - in[i-1], period).
std::vector<double> unwrapAngles(const std::vector<double>& in, double period);

struct ErrorFigures {
  double error;               // half the peak-to-peak of the centred residual
  double standard_deviation;  // of the centred residual
  std::vector<double> centred;
};
ErrorFigures errorFigures(const std::vector<double>& measured, const std::vector<double>& expected);

struct BCTChoice {
  uint8_t value;
  bool limit_exceeded;  // also for an error that is not a number
};
BCTChoice chooseBCT(double error);

using Harmonics = std::array<double, 8>;
// Least squares of the centred residual on sin/cos of a, 2a, 4a and 8a, with
// a the measured angle in radians (column-pivoting Householder QR).
Harmonics fitHarmonics(const std::vector<double>& measured, const std::vector<double>& centred);
double harmonicModel(const Harmonics& x, double degrees);

// True when measured angles from smallest to largest lie further apart
// than kMaxGridSpan.
bool spanBeyondGrid(double smallest, double largest);

// The grid lo, lo + 11.25, ... below hi, lo and hi the whole revolutions
// inside the measured range: 32 points to each revolution from lo.
struct CompensationGrid {
  double lo;
  size_t revolutions;
  double angle(size_t point) const { return lo + kGridStep * static_cast<double>(point); }
};
// Nothing when the range holds no whole revolution or spans beyond the grid.
std::optional<CompensationGrid> compensationGrid(double smallest, double largest);

// Per grid position of a revolution, the negated average of the model over
// the grid's revolutions: 32 values, one per compensation register.
std::vector<double> compensationValues(const CompensationGrid& grid, const Harmonics& x);

// The fit, grid and averages of one pass, as the sensor's table.
std::vector<double> compensationTable(const std::vector<double>& measured,
                                      const std::vector<double>& centred);

// One compensation register: units of 360/4096 degrees, 8-bit two's
// complement, held to +-11.25 degrees. +11.25 would be 128, which the sensor
// reads as -11.25, so positive values stop at 127.
uint8_t harmonicRegisterValue(double degrees);

}  // namespace offaxis
