/*
 * Provides a clock that moves only by the pauses the code under test asks for, and an angle sensor
 * whose reading is computed from a chosen clock on every read. ManualPacing::pacing gives the
 * calibration code a now function and a sleep function that records each pause and adds it to the
 * clock. The sensor multiplies speed by clock time to get the true angle, then adds the harmonic
 * error and a value interpolated from registers 32 to 63, and may wrap the result into [0, 360).
 * channel wraps reads and register writes as an offaxis::SensorChannel, and one mutex guards all
 * sensor state.
 */
#include "support/simulated_angle_sensor.h"

#include <cmath>

offaxis::Pacing ManualPacing::pacing() {
  return offaxis::Pacing{[this] { return now(); },
                         [this](std::chrono::milliseconds pause) {
                           std::lock_guard<std::mutex> lock(mutex_);
                           pauses_ms_.push_back(static_cast<int>(pause.count()));
                           // A 250 ms pause moves the clock forward by 0.25 s.
                           now_ += static_cast<double>(pause.count()) / 1000.0;
                         }};
}

double ManualPacing::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void ManualPacing::advance(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ += seconds;
}

std::vector<int> ManualPacing::pausesMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pauses_ms_;
}

SimulatedAngleSensor::SimulatedAngleSensor(std::function<double()> clock, double speed, bool wrap,
                                           std::vector<Harmonic> error)
    : clock_(std::move(clock)), speed_(speed), wrap_(wrap), error_(std::move(error)) {}

std::vector<SimulatedAngleSensor::Harmonic> SimulatedAngleSensor::typicalError() {
  return {{1, 1.5, 0.0}, {2, 0.0, 0.8}, {4, 0.3, 0.0}, {8, 0.0, 0.1}};
}

double SimulatedAngleSensor::errorAt(double true_degrees) const {
  // The magnet's error is periodic in the true angle.
  const double radians = true_degrees * M_PI / 180.0;
  double sum = 0.0;
  for (const Harmonic& h : error_) {
    sum += h.sine * std::sin(h.order * radians) + h.cosine * std::cos(h.order * radians);
  }
  return sum;
}

double SimulatedAngleSensor::compensationAt(double true_degrees) const {
  // Linear interpolation between the 32 table points of one revolution.
  const double position = std::fmod(std::fmod(true_degrees, 360.0) + 360.0, 360.0) / 11.25;
  const int below = static_cast<int>(position) % 32;
  const int above = (below + 1) % 32;
  const double fraction = position - std::floor(position);
  auto degrees = [this](int k) {
    // Each register is a signed count of 360/4096 degrees, so -128 to 127 spans about ±11.2°.
    return static_cast<int8_t>(registers_[static_cast<size_t>(32 + k)]) * 360.0 / 4096.0;
  };
  return degrees(below) * (1.0 - fraction) + degrees(above) * fraction;
}

float SimulatedAngleSensor::angle() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++readings_;
  const double true_degrees = speed_ * clock_();
  double reported = true_degrees + errorAt(true_degrees) + compensationAt(true_degrees);
  if (wrap_) reported = std::fmod(std::fmod(reported, 360.0) + 360.0, 360.0);
  return static_cast<float>(reported);
}

void SimulatedAngleSensor::write(uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  registers_[reg] = value;
  // The clock time is recorded, but RegisterWrite equality compares only register and value.
  writes_.push_back({reg, value, clock_()});
}

std::vector<RegisterWrite> SimulatedAngleSensor::writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

uint8_t SimulatedAngleSensor::reg(uint8_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registers_[index];
}

int SimulatedAngleSensor::readings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readings_;
}

offaxis::SensorChannel SimulatedAngleSensor::channel(std::function<bool(int reading)> fails) {
  // Shared so every copy of the read function uses one attempt counter; failed attempts are
  // counted too.
  auto attempts = std::make_shared<int>(0);
  offaxis::SensorChannel channel;
  channel.read = [this, fails, attempts](float* degrees) {
    const int attempt = (*attempts)++;
    // A failed attempt leaves *degrees untouched and is not counted in readings.
    if (fails && fails(attempt)) return false;
    *degrees = angle();
    return true;
  };
  channel.write = [this](uint8_t reg, uint8_t value) {
    write(reg, value);
    return true;
  };
  channel.unwrap = wrap_;
  return channel;
}
