#pragma once

// The off-axis calibration routine over one sensor channel: a way to read the
// sensor's angle and a way to write one of its registers. The drive and the
// encoder device each provide their channel; the pacing is injectable so that
// tests need not wait out the sensor's write times.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

namespace offaxis {

constexpr uint8_t ENCODER_TYPE_MA600 = 9;
constexpr uint8_t ENCODER_TYPE_MA7XX = 4;

enum class SensorType { kMA600, kMA7xx };
// No value for an encoder type the calibration cannot handle.
std::optional<SensorType> sensorTypeOf(uint8_t encoder_type);

constexpr int kSamplesPerPass = 500;
// Consecutive failed readings after which a pass gives up: a second's worth
// of silence means the device is gone, not busy.
constexpr int kMaxFailedReadings = 50;
constexpr std::chrono::milliseconds kReadingPause{5};
constexpr std::chrono::milliseconds kRegisterPause{100};
constexpr std::chrono::milliseconds kStorePause{1000};

extern const char* const kIncompatibleEncoderMessage;
extern const char* const kUnreadableEncoderMessage;

// Half a revolution: how far a reading may lie beyond where the shaft can
// have turned since the last accepted one, for a shaft held a little off the
// given speed and for the sensor's own error.
constexpr double kReachMargin = 180.0;

// False, after saying so on `out`, for a speed no shaft turns at (not finite,
// or 0): the expected angles would be meaningless.
bool speedUsable(float speed_deg_per_s, std::ostream& out);

struct Pacing {
  std::function<double()> seconds;  // the system clock, seconds since its epoch
  std::function<void(std::chrono::milliseconds)> sleep;

  static Pacing realTime();
};

struct SensorChannel {
  // True with the angle in degrees when the reading succeeded.
  std::function<bool(float* degrees)> read;
  // True when the write went out. The sensor does not acknowledge it: a
  // write lost on the bus shows in the next pass.
  std::function<bool(uint8_t reg, uint8_t value)> write;
  // Readings wrap at 360 degrees and are made continuous before use.
  bool unwrap = false;
};

void runCalibration(const SensorChannel& channel, SensorType type, float speed_deg_per_s,
                    const Pacing& pacing, std::ostream& out);
void clearCalibration(const SensorChannel& channel, SensorType type, const Pacing& pacing,
                      std::ostream& out);

}  // namespace offaxis
