/*
 * Turns a pass's measured and expected angles into the calibration's figures and register values.
 * errorFigures centres the residual, and chooseBCT maps its error to a BCT value.
 * compensationTable fits the residual with fitHarmonics, evaluates the fit on an 11.25-degree grid
 * over whole revolutions, and averages each of the 32 positions for harmonicRegisterValue to pack.
 * Nothing is kept between calls.
 */
#include "maintenance/offaxis_math.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace offaxis {

// Each step adds the difference reduced into [-period/2, period/2]. With period 360, readings 350
// then 10 give 350 then 370, since remainder(-340, 360) is 20.
std::vector<double> unwrapAngles(const std::vector<double>& in, double period) {
  std::vector<double> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    out[i] = i == 0 ? in[0] : out[i - 1] + std::remainder(in[i] - in[i - 1], period);
  }
  return out;
}

namespace {

double mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

}  // namespace

// Only the first min(sizes) pairs count, and with none every figure stays 0. Centring removes any
// constant offset: residuals 1, 3, 5 become -2, 0, 2, so error is 2 and the standard deviation,
// divided by count, is sqrt(8/3), about 1.63.
ErrorFigures errorFigures(const std::vector<double>& measured,
                          const std::vector<double>& expected) {
  ErrorFigures figures{0.0, 0.0, {}};
  const size_t count = std::min(measured.size(), expected.size());
  if (count == 0) return figures;
  std::vector<double> residual(count);
  for (size_t i = 0; i < count; ++i) residual[i] = measured[i] - expected[i];
  const double residual_mean = mean(residual);
  figures.centred.resize(count);
  for (size_t i = 0; i < count; ++i) figures.centred[i] = residual[i] - residual_mean;
  const auto [low, high] = std::minmax_element(figures.centred.begin(), figures.centred.end());
  figures.error = (*high - *low) / 2.0;
  const double centred_mean = mean(figures.centred);
  double squares = 0.0;
  for (double c : figures.centred) squares += (c - centred_mean) * (c - centred_mean);
  figures.standard_deviation = std::sqrt(squares / static_cast<double>(count));
  return figures;
}

// The first row whose bound exceeds the error wins: 20 passes 11.5 and 19.5 and gets 129. From 42
// up, and for NaN, which fails every comparison, the result is 207 with the limit flagged.
BCTChoice chooseBCT(double error) {
  struct Row {
    double below;
    uint8_t value;
  };
  static constexpr Row kTable[] = {{11.5, 0},   {19.5, 86},  {25.4, 129}, {30.0, 155},
                                   {33.7, 172}, {36.9, 184}, {39.5, 189}, {42.0, 201}};
  for (const Row& row : kTable) {
    if (error < row.below) return {row.value, false};
  }
  return {207, true};
}

namespace {

// The harmonic orders of the basis, each as a sine and a cosine column.
constexpr int kOrders[] = {1, 2, 4, 8};

}  // namespace

// Column 2h holds the sine and 2h+1 the cosine of order kOrders[h], the layout harmonicModel reads
// back. Only the first min(sizes) samples form rows.
Harmonics fitHarmonics(const std::vector<double>& measured, const std::vector<double>& centred) {
  const Eigen::Index rows = static_cast<Eigen::Index>(std::min(measured.size(), centred.size()));
  Eigen::MatrixXd design(rows, 8);
  Eigen::VectorXd target(rows);
  for (Eigen::Index i = 0; i < rows; ++i) {
    const double a = kDegreesToRadians * measured[static_cast<size_t>(i)];
    for (int h = 0; h < 4; ++h) {
      design(i, 2 * h) = std::sin(kOrders[h] * a);
      design(i, 2 * h + 1) = std::cos(kOrders[h] * a);
    }
    target(i) = centred[static_cast<size_t>(i)];
  }
  const Eigen::VectorXd solution = design.colPivHouseholderQr().solve(target);
  Harmonics x{};
  for (int k = 0; k < 8; ++k) x[static_cast<size_t>(k)] = solution(k);
  return x;
}

double harmonicModel(const Harmonics& x, double degrees) {
  const double a = kDegreesToRadians * degrees;
  double sum = 0.0;
  for (int h = 0; h < 4; ++h) {
    sum += x[static_cast<size_t>(2 * h)] * std::sin(kOrders[h] * a);
    sum += x[static_cast<size_t>(2 * h + 1)] * std::cos(kOrders[h] * a);
  }
  return sum;
}

bool spanBeyondGrid(double smallest, double largest) { return largest - smallest > kMaxGridSpan; }

// For smallest 10 and largest 1090, lo = 360 × (1 + 0) = 360 and hi = 360 × 3 = 1080, giving (1080
// - 360) / 360 = 2 revolutions.
std::optional<CompensationGrid> compensationGrid(double smallest, double largest) {
  const double lo = 360.0 * (1.0 + std::trunc(smallest / 360.0));
  const double hi = 360.0 * std::trunc(largest / 360.0);
  // Also refuses non-finite bounds, before any count is converted.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) return std::nullopt;
  if (spanBeyondGrid(smallest, largest)) return std::nullopt;
  return CompensationGrid{lo, static_cast<size_t>((hi - lo) / 360.0)};
}

// Point 32r + k lies at lo + 360r + 11.25k, so sums[k] gathers the model at one angle of every
// revolution. Since lo < hi and both are multiples of 360, there is at least one revolution to
// divide by.
std::vector<double> compensationValues(const CompensationGrid& grid, const Harmonics& x) {
  // Revolution by revolution, in grid order: each sum gathers the values of
  // its position in the order the grid has them.
  std::array<double, kHarmonicRegisters> sums{};
  for (size_t revolution = 0; revolution < grid.revolutions; ++revolution) {
    for (size_t k = 0; k < sums.size(); ++k) {
      sums[k] += harmonicModel(x, grid.angle(revolution * sums.size() + k));
    }
  }
  std::vector<double> values;
  for (const double sum : sums) values.push_back(-(sum / static_cast<double>(grid.revolutions)));
  return values;
}

std::vector<double> compensationTable(const std::vector<double>& measured,
                                      const std::vector<double>& centred) {
  if (measured.empty()) return {};
  const auto [smallest, largest] = std::minmax_element(measured.begin(), measured.end());
  const std::optional<CompensationGrid> grid = compensationGrid(*smallest, *largest);
  if (!grid) return {};
  return compensationValues(*grid, fitHarmonics(measured, centred));
}

// The value is truncated toward zero in units of 360/4096 degrees. +1 degree gives 11; -1 degree
// gives 256 - 11.38 = 244.6, so 244, which is -12 units; -11.25 gives 128. A negative too small to
// register yields 256, which the mask turns into 0.
uint8_t harmonicRegisterValue(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  int units;
  if (degrees < 0) {
    const double held = std::max(degrees, -kCompensationLimit);
    units = static_cast<int>(256.0 + held / 360.0 * 4096.0);
  } else {
    const double held = std::min(degrees, kCompensationLimit);
    units = std::min(static_cast<int>(held / 360.0 * 4096.0), 127);
  }
  return static_cast<uint8_t>(units & 0xFF);
}

}  // namespace offaxis
