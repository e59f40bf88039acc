#pragma once

// An MAxxx angle sensor on a shaft turning at a constant speed, with a known
// harmonic error of the true angle, a register file and the compensation the
// sensor applies from its 32 harmonic registers. Its time comes from a clock
// the test chooses: the fake clock of ManualPacing for unit tests, the real
// one for an end-to-end run.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "maintenance/offaxis_calibration.h"

// A clock that moves only when the code under test sleeps.
class ManualPacing {
 public:
  explicit ManualPacing(double start_seconds = 1000.0) : now_(start_seconds) {}

  offaxis::Pacing pacing();
  double now() const;
  void advance(double seconds);
  // Every pause asked for, in order.
  std::vector<int> pausesMs() const;

 private:
  mutable std::mutex mutex_;
  double now_;
  std::vector<int> pauses_ms_;
};

struct RegisterWrite {
  uint8_t reg;
  uint8_t value;
  double seconds;
  bool operator==(const RegisterWrite& other) const {
    return reg == other.reg && value == other.value;
  }
};

class SimulatedAngleSensor {
 public:
  struct Harmonic {
    int order;
    double sine;  // degrees
    double cosine;
  };

  // speed in degrees per second; `wrap` reports the angle modulo 360 as an
  // encoder device does.
  SimulatedAngleSensor(std::function<double()> clock, double speed, bool wrap,
                       std::vector<Harmonic> error);

  // Default error: 1.5 sin t + 0.8 cos 2t + 0.3 sin 4t + 0.1 cos 8t degrees.
  static std::vector<Harmonic> typicalError();

  // The reported angle now: true angle + error - compensation.
  float angle();
  double errorAt(double true_degrees) const;
  void write(uint8_t reg, uint8_t value);

  std::vector<RegisterWrite> writes() const;
  uint8_t reg(uint8_t index) const;
  int readings() const;

  // A channel over this sensor; a reading attempt (numbered from 0) fails
  // when `fails` says so.
  offaxis::SensorChannel channel(std::function<bool(int reading)> fails = {});

 private:
  double compensationAt(double true_degrees) const;

  std::function<double()> clock_;
  const double speed_;
  const bool wrap_;
  const std::vector<Harmonic> error_;
  mutable std::mutex mutex_;
  std::array<uint8_t, 256> registers_{};
  std::vector<RegisterWrite> writes_;
  int readings_ = 0;
};
