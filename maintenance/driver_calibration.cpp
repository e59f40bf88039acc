/*
 * Connects the off-axis calibration to a Driver. It reads the chosen encoder's configuration to
 * find its sensor type. It then gives runCalibration or clearCalibration a SensorChannel whose
 * read turns the drive's position into degrees and whose write sets a sensor register through the
 * drive. The Driver members run this with real-time pacing and standard output and always return
 * 1, so outcomes appear only on that stream.
 */
#include <iostream>
#include <optional>

#include "devices/driver.h"
#include "maintenance/device_calibration.h"

namespace offaxis {

namespace {

// The sensor behind the chosen encoder, or no value after saying on `out`
// why it cannot be calibrated: a query that failed is not a wrong encoder.
std::optional<SensorType> encoderSensor(Driver& drive, bool output_encoder, std::ostream& out) {
  // resolution and use_index only fill the query's outputs; the type byte alone decides the
  // sensor.
  uint8_t type = 0;
  int32_t resolution = 0;
  bool use_index = false;
  const ret_status_t status =
      output_encoder ? drive.getOutputEncoderConfiguration(&type, &resolution, &use_index)
                     : drive.getMotorEncoderConfiguration(&type, &resolution, &use_index);
  if (status != RETURN_OK) {
    out << kUnreadableEncoderMessage << std::endl;
    return std::nullopt;
  }
  // A type byte with no sensor type gives no value, and it is reported as incompatible rather than
  // unreadable.
  const std::optional<SensorType> sensor = sensorTypeOf(type);
  if (!sensor) out << kIncompatibleEncoderMessage << std::endl;
  return sensor;
}

SensorChannel driverChannel(Driver& drive, bool output_encoder) {
  SensorChannel channel;
  // The lambda holds the drive by reference, so the channel must not outlive it. A failed position
  // query returns false and leaves *degrees untouched.
  channel.read = [&drive, output_encoder](float* degrees) {
    float value = 0.0f;
    // The output position is passed on unscaled, while the motor position is scaled from turns:
    // 0.25 turns gives 90 degrees.
    if (output_encoder) {
      if (drive.getOutputPosition(&value) != RETURN_OK) return false;
      *degrees = value;
    } else {
      // The motor position comes in turns.
      if (drive.getMotorPosition(&value) != RETURN_OK) return false;
      *degrees = value * 360.0f;
    }
    return true;
  };
  channel.write = [&drive, output_encoder](uint8_t reg, uint8_t value) {
    // output_encoder picks which encoder's sensor receives the register write, and any status but
    // RETURN_OK counts as a failed write.
    return drive.setMAxxxSPIRegister(output_encoder, reg, value) == RETURN_OK;
  };
  return channel;
}

}  // namespace

void runDriverCalibration(Driver& drive, bool output_encoder, float speed_deg_per_s,
                          const Pacing& pacing, std::ostream& out) {
  // Refused before the drive is asked anything.
  if (!speedUsable(speed_deg_per_s, out)) return;
  const std::optional<SensorType> sensor = encoderSensor(drive, output_encoder, out);
  if (!sensor) return;
  runCalibration(driverChannel(drive, output_encoder), *sensor, speed_deg_per_s, pacing, out);
}

void clearDriverCalibration(Driver& drive, bool output_encoder, const Pacing& pacing,
                            std::ostream& out) {
  // Clearing has no speed to check, so this encoder query is the first request sent.
  const std::optional<SensorType> sensor = encoderSensor(drive, output_encoder, out);
  if (!sensor) return;
  clearCalibration(driverChannel(drive, output_encoder), *sensor, pacing, out);
}

}  // namespace offaxis

int Driver::runMAxxxOffAxisCalibration(bool outputEncoder, float speedDegPerS) {
  offaxis::runDriverCalibration(*this, outputEncoder, speedDegPerS, offaxis::Pacing::realTime(),
                                std::cout);
  // 1 is returned even when the speed was refused, the encoder was unreadable or the calibration
  // failed.
  return 1;
}

int Driver::clearMAxxxOffAxisCalibration(bool outputEncoder) {
  offaxis::clearDriverCalibration(*this, outputEncoder, offaxis::Pacing::realTime(), std::cout);
  return 1;
}
