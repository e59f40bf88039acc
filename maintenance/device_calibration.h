#pragma once

// The off-axis calibration on the sensors of a drive and of an encoder
// device, with the pacing and the output stream chosen by the caller; the
// device members use real time and standard output.

#include <ostream>

#include "maintenance/offaxis_calibration.h"

class Driver;
class Palric;

namespace offaxis {

// outputEncoder: the output encoder's sensor, else the motor encoder's.
void runDriverCalibration(Driver& drive, bool output_encoder, float speed_deg_per_s,
                          const Pacing& pacing, std::ostream& out);
void clearDriverCalibration(Driver& drive, bool output_encoder, const Pacing& pacing,
                            std::ostream& out);
void runPalricCalibration(Palric& encoder, float speed_deg_per_s, const Pacing& pacing,
                          std::ostream& out);

}  // namespace offaxis
