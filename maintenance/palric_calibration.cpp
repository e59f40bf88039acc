#include <iostream>

#include "devices/palric.h"
#include "maintenance/device_calibration.h"

namespace offaxis {

void runPalricCalibration(Palric& encoder, float speed_deg_per_s, const Pacing& pacing,
                          std::ostream& out) {
  SensorChannel channel;
  channel.read = [&encoder](float* degrees) {
    float value = 0.0f;
    if (encoder.getAbsoluteAngle(&value) != RETURN_OK) return false;
    *degrees = value;
    return true;
  };
  channel.write = [&encoder](uint8_t reg, uint8_t value) {
    return encoder.setMAxxxSPIRegister(reg, value) == RETURN_OK;
  };
  // The encoder reports its angle modulo 360.
  channel.unwrap = true;
  // No encoder type to check here: the table and the store always run.
  runCalibration(channel, SensorType::kMA600, speed_deg_per_s, pacing, out);
}

}  // namespace offaxis

int Palric::runMAxxxOffAxisCalibration(float speedDegPerS) {
  offaxis::runPalricCalibration(*this, speedDegPerS, offaxis::Pacing::realTime(), std::cout);
  return 1;
}
