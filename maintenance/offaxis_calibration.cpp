#include "maintenance/offaxis_calibration.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "maintenance/offaxis_math.h"

namespace offaxis {

const char* const kIncompatibleEncoderMessage =
    "Incompatible encoder has been configured. Please use either MA702, MA732 or MA600";

std::optional<SensorType> sensorTypeOf(uint8_t encoder_type) {
  if (encoder_type == ENCODER_TYPE_MA600) return SensorType::kMA600;
  if (encoder_type == ENCODER_TYPE_MA7XX) return SensorType::kMA7xx;
  return std::nullopt;
}

Pacing Pacing::realTime() {
  return Pacing{[] {
                  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
                  return std::chrono::duration<double>(since_epoch).count();
                },
                [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

namespace {

struct Pass {
  std::vector<double> measured;
  std::vector<double> expected;
};

// Keeps the readings of a pass within a span the compensation grid can hold:
// a wild value (a corrupted reply, a counter overflow) is a failed reading.
class SpanGuard {
 public:
  explicit SpanGuard(bool unwrap) : unwrap_(unwrap) {}

  bool accept(double degrees) {
    if (!std::isfinite(degrees)) return false;
    const double position =
        started_ && unwrap_ ? position_ + std::remainder(degrees - last_, 360.0) : degrees;
    const double low = started_ ? std::min(low_, position) : position;
    const double high = started_ ? std::max(high_, position) : position;
    if (high - low > static_cast<double>(kMaxGridPoints) * kGridStep) return false;
    started_ = true;
    last_ = degrees;
    position_ = position;
    low_ = low;
    high_ = high;
    return true;
  }

 private:
  const bool unwrap_;
  bool started_ = false;
  double last_ = 0.0;
  double position_ = 0.0;
  double low_ = 0.0;
  double high_ = 0.0;
};

std::optional<Pass> samplePass(const SensorChannel& channel, float speed, const Pacing& pacing,
                               std::ostream& out) {
  Pass pass{std::vector<double>(kSamplesPerPass, 0.0), std::vector<double>(kSamplesPerPass, 0.0)};
  SpanGuard guard(channel.unwrap);
  int failed_in_a_row = 0;
  for (size_t j = 0; j < static_cast<size_t>(kSamplesPerPass);) {
    float angle = 0.0f;
    if (channel.read(&angle) && guard.accept(angle)) {
      pass.measured[j] = angle;
      double expected = static_cast<double>(speed) * pacing.seconds();
      if (j > 0) expected -= pass.expected[0];
      pass.expected[j] = expected;
      ++j;
      failed_in_a_row = 0;
    } else if (++failed_in_a_row >= kMaxFailedReadings) {
      out << "The sensor gave no valid reading " << kMaxFailedReadings
          << " times in a row. Calibration stopped." << std::endl;
      return std::nullopt;
    }
    pacing.sleep(kReadingPause);
  }
  pass.expected[0] = 0.0;
  if (channel.unwrap) pass.measured = unwrapAngles(pass.measured, 360.0);
  return pass;
}

void writeRegister(const SensorChannel& channel, const Pacing& pacing, uint8_t reg, uint8_t value,
                   std::chrono::milliseconds pause = kRegisterPause) {
  channel.write(reg, value);
  pacing.sleep(pause);
}

void clearHarmonics(const SensorChannel& channel, const Pacing& pacing) {
  for (int k = 0; k < kHarmonicRegisters; ++k) {
    writeRegister(channel, pacing, static_cast<uint8_t>(MAXXX_REG_HARMONIC_FIRST + k), 0);
  }
}

void storeConfiguration(const SensorChannel& channel, const Pacing& pacing) {
  writeRegister(channel, pacing, MAXXX_REG_STORE, 0, kStorePause);
  writeRegister(channel, pacing, MAXXX_REG_STORE, 1);
}

void printFigures(std::ostream& out, const char* heading, const ErrorFigures& figures) {
  out << heading << figures.error << " SD:" << figures.standard_deviation << std::endl;
}

}  // namespace

void runCalibration(const SensorChannel& channel, SensorType type, float speed_deg_per_s,
                    const Pacing& pacing, std::ostream& out) {
  writeRegister(channel, pacing, MAXXX_REG_BCT, 0);
  clearHarmonics(channel, pacing);
  writeRegister(channel, pacing, MAXXX_REG_TRIMMING, 1);

  const std::optional<Pass> first = samplePass(channel, speed_deg_per_s, pacing, out);
  if (!first) return;
  out << "Got sample points" << std::endl;
  const ErrorFigures before = errorFigures(first->measured, first->expected);
  printFigures(out, "Current error is:", before);

  const BCTChoice bct = chooseBCT(before.error);
  if (bct.limit_exceeded) out << "BCT limit Exceeded" << std::endl;
  writeRegister(channel, pacing, MAXXX_REG_BCT, bct.value);

  const std::optional<Pass> second = samplePass(channel, speed_deg_per_s, pacing, out);
  if (!second) return;
  const ErrorFigures after_bct = errorFigures(second->measured, second->expected);
  printFigures(out, "Current error after BCT optimisation is:", after_bct);

  if (type == SensorType::kMA600) {
    const std::vector<double> table = compensationTable(second->measured, after_bct.centred);
    if (table.empty()) {
      out << "The sampled angles do not span one whole revolution. "
             "Harmonic compensation skipped."
          << std::endl;
    } else {
      for (size_t k = 0; k < table.size(); ++k) {
        writeRegister(channel, pacing, static_cast<uint8_t>(MAXXX_REG_HARMONIC_FIRST + k),
                      harmonicRegisterValue(table[k]));
      }
      const std::optional<Pass> third = samplePass(channel, speed_deg_per_s, pacing, out);
      if (!third) return;
      printFigures(out, "Current error after BCT optimisation and Harmonic Compensation is:",
                   errorFigures(third->measured, third->expected));
      out << "Saving configuration to MA600 IC." << std::endl;
      storeConfiguration(channel, pacing);
    }
  }
  out << "Done." << std::endl;
}

void clearCalibration(const SensorChannel& channel, SensorType type, const Pacing& pacing,
                      std::ostream& out) {
  writeRegister(channel, pacing, MAXXX_REG_BCT, 0);
  writeRegister(channel, pacing, MAXXX_REG_TRIMMING, 0);
  if (type == SensorType::kMA600) {
    clearHarmonics(channel, pacing);
    storeConfiguration(channel, pacing);
  }
  out << "Done." << std::endl;
}

}  // namespace offaxis
