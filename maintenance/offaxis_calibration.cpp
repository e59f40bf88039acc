#include "maintenance/offaxis_calibration.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "maintenance/offaxis_math.h"

namespace offaxis {

const char* const kIncompatibleEncoderMessage =
    "Incompatible encoder has been configured. Please use either MA702, MA732 or MA600";
const char* const kUnreadableEncoderMessage =
    "The encoder configuration could not be read from the drive. Nothing written.";

std::optional<SensorType> sensorTypeOf(uint8_t encoder_type) {
  if (encoder_type == ENCODER_TYPE_MA600) return SensorType::kMA600;
  if (encoder_type == ENCODER_TYPE_MA7XX) return SensorType::kMA7xx;
  return std::nullopt;
}

bool speedUsable(float speed_deg_per_s, std::ostream& out) {
  if (std::isfinite(speed_deg_per_s) && speed_deg_per_s != 0.0f) return true;
  out << "Calibration speed " << speed_deg_per_s
      << " deg/s refused: it must be finite and not 0. Nothing written." << std::endl;
  return false;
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

struct Reading {
  double degrees;
  double requested;  // seconds, when the request went out
  double arrived;    // seconds, when its reply was in
};

// Decides which readings of a pass can be true. A reading must lie in the
// sensor's range and within reach of the pass's last accepted reading: since
// that one the shaft has turned |speed| x the time elapsed, give or take
// kReachMargin. The sensor reads the shaft at some moment between a request
// and its reply, so the time elapsed is taken at its widest, from the request
// of the last accepted reading to the reply of this one: a reply that came
// back late must not put the readings after it out of reach. The raw
// readings are compared: reduced by the remainder against the previous one,
// any value, however wild, would lie within half a revolution.
class ReadingGuard {
 public:
  enum class Verdict {
    kRefused,        // a failed reading
    kHeld,           // the pass's first reading, awaiting the next one
    kTaken,          // a sample
    kTakenWithHeld,  // a sample, after the held reading as the first one
  };

  ReadingGuard(bool wrapping, float speed)
      : wrapping_(wrapping), speed_(std::fabs(static_cast<double>(speed))) {}

  Verdict judge(const Reading& reading) {
    if (!inRange(reading.degrees)) return Verdict::kRefused;
    if (tracking_) return advance(last_, reading) ? Verdict::kTaken : Verdict::kRefused;
    // The first reading has nothing to be checked against: it is taken only
    // once the next one lies within its reach. When that one does not, one of
    // the two is wild and the newer is held instead, so that a wild first
    // reading becomes neither a sample nor the measure of the readings after it.
    if (!holding_) {
      holding_ = true;
      held_ = reading;
      return Verdict::kHeld;
    }
    if (!advance(held_, reading)) {
      held_ = reading;
      return Verdict::kRefused;
    }
    tracking_ = true;
    return Verdict::kTakenWithHeld;
  }

  const Reading& held() const { return held_; }

 private:
  bool inRange(double degrees) const {
    if (!std::isfinite(degrees)) return false;
    // An encoder device reports its angle modulo 360 (360 itself only by
    // rounding to a float).
    return !wrapping_ || (degrees >= 0.0 && degrees <= 360.0);
  }

  // Accepts the reading as the last one when the shaft can have got there
  // from `last` (a copy: it may be last_ itself). Every angle of an encoder
  // device lies within half a revolution of the last one, the nearer way
  // round, so there the range alone tells a wild reading.
  bool advance(const Reading last, const Reading& reading) {
    if (!wrapping_) {
      const double elapsed = std::max(0.0, reading.arrived - last.requested);
      if (std::fabs(reading.degrees - last.degrees) > speed_ * elapsed + kReachMargin) {
        return false;
      }
    }
    last_ = reading;
    return true;
  }

  const bool wrapping_;
  const double speed_;
  bool holding_ = false;
  Reading held_{};
  bool tracking_ = false;
  Reading last_{};
};

std::optional<Pass> samplePass(const SensorChannel& channel, float speed, const Pacing& pacing,
                               std::ostream& out) {
  Pass pass{std::vector<double>(kSamplesPerPass, 0.0), std::vector<double>(kSamplesPerPass, 0.0)};
  size_t j = 0;
  const auto take = [&pass, &j, speed](const Reading& reading) {
    pass.measured[j] = reading.degrees;
    double expected = static_cast<double>(speed) * reading.arrived;
    if (j > 0) expected -= pass.expected[0];
    pass.expected[j] = expected;
    ++j;
  };
  using Verdict = ReadingGuard::Verdict;
  ReadingGuard guard(channel.unwrap, speed);
  int failed_in_a_row = 0;
  while (j < static_cast<size_t>(kSamplesPerPass)) {
    float angle = 0.0f;
    Verdict verdict = Verdict::kRefused;
    const double requested = pacing.seconds();
    if (channel.read(&angle)) {
      const Reading reading{angle, requested, pacing.seconds()};
      verdict = guard.judge(reading);
      if (verdict == Verdict::kTakenWithHeld) take(guard.held());
      if (verdict == Verdict::kTaken || verdict == Verdict::kTakenWithHeld) take(reading);
    }
    if (verdict != Verdict::kRefused) {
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

// Writes registers, each followed by its pause, until one does not go out:
// that one is named on `out`, and the routine writes nothing more.
class RegisterWriter {
 public:
  RegisterWriter(const SensorChannel& channel, const Pacing& pacing, std::ostream& out,
                 const char* stopped)
      : channel_(channel), pacing_(pacing), out_(out), stopped_(stopped) {}

  bool operator()(uint8_t reg, uint8_t value,
                  std::chrono::milliseconds pause = kRegisterPause) const {
    if (!channel_.write(reg, value)) {
      out_ << "Sensor register " << static_cast<int>(reg) << " could not be written. " << stopped_
           << std::endl;
      return false;
    }
    pacing_.sleep(pause);
    return true;
  }

 private:
  const SensorChannel& channel_;
  const Pacing& pacing_;
  std::ostream& out_;
  const char* const stopped_;
};

bool clearHarmonics(const RegisterWriter& write) {
  for (int k = 0; k < kHarmonicRegisters; ++k) {
    if (!write(static_cast<uint8_t>(MAXXX_REG_HARMONIC_FIRST + k), 0)) return false;
  }
  return true;
}

bool storeConfiguration(const RegisterWriter& write) {
  return write(MAXXX_REG_STORE, 0, kStorePause) && write(MAXXX_REG_STORE, 1);
}

void printFigures(std::ostream& out, const char* heading, const ErrorFigures& figures) {
  out << heading << figures.error << " SD:" << figures.standard_deviation << std::endl;
}

}  // namespace

void runCalibration(const SensorChannel& channel, SensorType type, float speed_deg_per_s,
                    const Pacing& pacing, std::ostream& out) {
  if (!speedUsable(speed_deg_per_s, out)) return;
  const RegisterWriter write(channel, pacing, out, "Calibration stopped.");
  if (!write(MAXXX_REG_BCT, 0) || !clearHarmonics(write) || !write(MAXXX_REG_TRIMMING, 1)) return;

  const std::optional<Pass> first = samplePass(channel, speed_deg_per_s, pacing, out);
  if (!first) return;
  out << "Got sample points" << std::endl;
  const ErrorFigures before = errorFigures(first->measured, first->expected);
  printFigures(out, "Current error is:", before);

  const BCTChoice bct = chooseBCT(before.error);
  if (bct.limit_exceeded) out << "BCT limit Exceeded" << std::endl;
  if (!write(MAXXX_REG_BCT, bct.value)) return;

  const std::optional<Pass> second = samplePass(channel, speed_deg_per_s, pacing, out);
  if (!second) return;
  const ErrorFigures after_bct = errorFigures(second->measured, second->expected);
  printFigures(out, "Current error after BCT optimisation is:", after_bct);

  if (type == SensorType::kMA600) {
    const std::vector<double> table = compensationTable(second->measured, after_bct.centred);
    if (table.empty()) {
      const auto [smallest, largest] =
          std::minmax_element(second->measured.begin(), second->measured.end());
      out << (spanBeyondGrid(*smallest, *largest)
                  ? "The sampled angles span more than a float angle can place on the grid. "
                  : "The sampled angles do not span one whole revolution. ")
          << "Harmonic compensation skipped." << std::endl;
    } else {
      for (size_t k = 0; k < table.size(); ++k) {
        if (!write(static_cast<uint8_t>(MAXXX_REG_HARMONIC_FIRST + k),
                   harmonicRegisterValue(table[k]))) {
          return;
        }
      }
      const std::optional<Pass> third = samplePass(channel, speed_deg_per_s, pacing, out);
      if (!third) return;
      printFigures(out, "Current error after BCT optimisation and Harmonic Compensation is:",
                   errorFigures(third->measured, third->expected));
      out << "Saving configuration to MA600 IC." << std::endl;
      if (!storeConfiguration(write)) return;
    }
  }
  out << "Done." << std::endl;
}

void clearCalibration(const SensorChannel& channel, SensorType type, const Pacing& pacing,
                      std::ostream& out) {
  const RegisterWriter write(channel, pacing, out, "Clearing stopped.");
  if (!write(MAXXX_REG_BCT, 0) || !write(MAXXX_REG_TRIMMING, 0)) return;
  if (type == SensorType::kMA600 && !(clearHarmonics(write) && storeConfiguration(write))) return;
  out << "Done." << std::endl;
}

}  // namespace offaxis
