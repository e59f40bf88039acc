/*
 * Builds SimulatedDevice responders for drive peers by packing and unpacking a 64-bit payload word
 * whose bit 0 is the low bit of data byte 0. SimulatedDriveSensors answers encoder-type and
 * position queries from its angle sensors, and forwards register writes to the sensor chosen by a
 * selector bit. encoderSensorResponder does the same for a lone encoder device.
 * SimulatedDriveConfiguration keeps one settings record under its mutex. Remote frames are queries
 * answered from that record, and every data frame is logged as a setter and decoded into the
 * record by apply.
 */
#include "support/simulated_drive_peers.h"

#include <cstring>

namespace {

// memcpy copies the float's bit pattern without breaking aliasing rules. For example, 1.0f gives
// 0x3F800000.
uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Only the low 32 bits are used; callers have already shifted the field down to bit 0.
float floatOf(uint64_t bits) {
  const uint32_t low = static_cast<uint32_t>(bits);
  float value;
  std::memcpy(&value, &low, sizeof value);
  return value;
}

// Builds a payload word field by field.
class Word {
 public:
  // Bits are ORed in, so each put assumes its span is still zero and fields must not overlap.
  // Width 64 is special-cased because shifting 1 left by 64 is undefined. For example, put(8, 16,
  // 0x12345) masks the value to 0x2345 and places it at bits 8 to 23.
  Word& put(int start, int width, uint64_t value) {
    const uint64_t mask = width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
    word_ |= (value & mask) << start;
    return *this;
  }
  Word& f32(int start, float value) { return put(start, 32, bitsOf(value)); }
  SimulatedDevice::Payload payload() const { return payloadOf(word_); }

 private:
  uint64_t word_ = 0;
};

// In this file it is called with widths from 1 to 32. For example, field(0x1FE, 1, 8) shifts to
// 0xFF and masks to 0xFF.
uint64_t field(uint64_t word, int start, int width) {
  return (word >> start) & ((uint64_t{1} << width) - 1);
}

float f32At(uint64_t word, int start) { return floatOf(field(word, start, 32)); }

}  // namespace

uint64_t payloadWord(const CANFrame& frame) {
  uint64_t word = 0;
  // Byte 7 is read first, so byte 0 ends up in the low bits. For example, data {0x01, 0x02, 0,
  // ...} gives 0x0201, which makes this the inverse of payloadOf.
  for (int i = 7; i >= 0; --i) word = (word << 8) | frame.data[i];
  return word;
}

SimulatedDriveSensors::SimulatedDriveSensors(SimulatedAngleSensor* output_sensor,
                                             uint8_t output_type,
                                             SimulatedAngleSensor* motor_sensor, uint8_t motor_type)
    : output_sensor_(output_sensor),
      output_type_(output_type),
      motor_sensor_(motor_sensor),
      motor_type_(motor_type) {}

SimulatedDevice::Responder SimulatedDriveSensors::responder() {
  return [this](const CANFrame& request) { return reply(request); };
}

std::vector<bool> SimulatedDriveSensors::selectors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selectors_;
}

std::optional<SimulatedDevice::Payload> SimulatedDriveSensors::reply(const CANFrame& request) {
  const uint64_t word = payloadWord(request);
  switch (request.getCommandId()) {
    // Ids 26 and 22 report the configured output and motor encoder types in byte 0.
    case 26:
      return Word().put(0, 8, output_type_).payload();
    case 22:
      return Word().put(0, 8, motor_type_).payload();
    case 60:
      // When the sensor is absent, the position query goes unanswered.
      if (output_sensor_ == nullptr) return std::nullopt;
      return Word().f32(0, output_sensor_->angle()).payload();
    case 64:
      // The drive reports the motor position in turns.
      if (motor_sensor_ == nullptr) return std::nullopt;
      // For example, 720 degrees is reported as 2.0f.
      return Word().f32(0, motor_sensor_->angle() / 360.0f).payload();
    // Bit 0 selects the output sensor (1) or the motor sensor (0), and bits 1 to 8 and 9 to 16 are
    // the two bytes handed to the sensor's write. The selector is recorded even when the chosen
    // sensor is absent, and the write never gets a reply.
    case 47: {
      const bool output = field(word, 0, 1) != 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        selectors_.push_back(output);
      }
      SimulatedAngleSensor* sensor = output ? output_sensor_ : motor_sensor_;
      if (sensor != nullptr) {
        sensor->write(static_cast<uint8_t>(field(word, 1, 8)),
                      static_cast<uint8_t>(field(word, 9, 8)));
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

SimulatedDevice::Responder encoderSensorResponder(SimulatedAngleSensor& sensor) {
  return [&sensor](const CANFrame& request) -> std::optional<SimulatedDevice::Payload> {
    // Id 50 answers with the angle as a float. Id 19 passes data bytes 0 and 1 to the sensor and,
    // like every other id, gets no reply. The sensor is captured by reference, so it must outlive
    // the responder.
    if (request.getCommandId() == 50) return Word().f32(0, sensor.angle()).payload();
    if (request.getCommandId() == 19) sensor.write(request.data[0], request.data[1]);
    return std::nullopt;
  };
}

SimulatedDevice::Responder SimulatedDriveConfiguration::responder() {
  return [this](const CANFrame& request) { return reply(request); };
}

drive_config::DriveSettings SimulatedDriveConfiguration::settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_;
}

std::vector<uint8_t> SimulatedDriveConfiguration::setters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return setters_;
}

std::optional<SimulatedDevice::Payload> SimulatedDriveConfiguration::reply(
    const CANFrame& request) {
  // The whole reply, including apply, runs under mutex_, so settings() and setters() never see a
  // setter half applied.
  std::lock_guard<std::mutex> lock(mutex_);
  const drive_config::DriveSettings& s = settings_;
  // Every data frame is treated as a setter: it is recorded, applied and left unanswered, even
  // when apply has no case for its id.
  if (!request.isRemote()) {
    setters_.push_back(request.getCommandId());
    apply(request.getCommandId(), payloadWord(request));
    return std::nullopt;
  }
  switch (request.getCommandId()) {
    case 59: {
      // The stored rate is an index into the host's rate table. An index outside the table, such
      // as -1, is reported as kUnlistedBitRate, which toCANBaudRate maps back to -1.
      const int index = s.can_baud_rate;
      const bool listed = index >= 0 && index < kCANBaudRateCount;
      return Word()
          .put(0, 32,
               listed ? static_cast<uint32_t>(kCANBaudRateBitsPerSecond[index]) : kUnlistedBitRate)
          .payload();
    }
    case 12:
      // Most queries lay out their fields at the same bit positions their setter uses in apply,
      // for example 12 and 11, or 18 and 17, so a value that is exported and then imported comes
      // back unchanged.
      return Word().f32(0, s.undervoltage_level).f32(32, s.overvoltage_level).payload();
    case 14:
      // Bits 33 and 34 carry two brake flags that apply never changes.
      return Word()
          .f32(0, s.brake_resistance_value)
          .put(32, 1, s.is_brake_resistor_enabled)
          .put(33, 1, s.brake_flag_3)
          .put(34, 1, s.brake_flag_4)
          .payload();
    case 16:
      return Word().f32(0, s.regen_current_trip_level).payload();
    case 18:
      return Word()
          .put(0, 8, s.motor_pole_pairs)
          .put(8, 16, s.motor_kv_rating)
          .f32(24, s.motor_current_limit)
          .payload();
    case 85:
      return Word().f32(0, s.motor_phase_resistance).f32(32, s.motor_phase_inductance).payload();
    case 22:
      return Word()
          .put(0, 8, s.motor_encoder_type)
          .put(8, 32, static_cast<uint32_t>(s.motor_encoder_resolution_param))
          .put(40, 1, s.motor_encoder_use_index)
          .payload();
    // The resolution is packed as its 32-bit two's-complement pattern, so -3 travels as
    // 0xFFFFFFFD.
    case 26:
      return Word()
          .put(0, 8, s.output_encoder_type)
          .put(8, 32, static_cast<uint32_t>(s.output_encoder_resolution_parameter))
          .put(40, 1, s.output_encoder_use_index)
          .payload();
    case 24:
      return Word().f32(0, s.gear_ratio).payload();
    case 20:
      return Word().f32(0, s.motor_calib_voltage).f32(32, s.motor_calib_current).payload();
    case 40:
      return Word()
          .f32(0, s.motor_thermistor_r_ref)
          .put(32, 16, s.motor_thermistor_beta)
          .put(48, 8, s.motor_temperature_upper_limit)
          .put(56, 1, s.is_motor_thermistor_enabled)
          .payload();
    case 46:
      return Word()
          .put(0, 1, s.startup_index_search)
          .put(1, 1, s.startup_encoder_matching)
          .put(2, 1, s.startup_closed_loop)
          .payload();
    case 28:
      return Word().f32(0, s.position_gain).payload();
    case 30:
      return Word().f32(0, s.vel_gain).f32(32, s.vel_integrator_gain).payload();
    case 33:
      return Word().f32(0, s.current_gain).f32(32, s.current_integrator_gain).payload();
    case 32:
      return Word().f32(0, s.current_controller_bandwidth).payload();
    case 3:
      return Word()
          .put(0, 8, s.hw_version[0])
          .put(8, 8, s.hw_version[1])
          .put(16, 8, s.hw_version[2])
          .put(24, 8, s.hw_version[3])
          .payload();
    case 4:
      return Word().put(0, 8, s.fw_major).put(8, 8, s.fw_minor).put(16, 16, s.fw_patch).payload();
    case 5: {
      SimulatedDevice::Payload text{};
      // At most eight characters are copied and the rest is left zero. The seven-character commit
      // in the typical settings therefore leaves byte 7 at zero.
      std::memcpy(text.data(), s.fw_commit.data(), std::min<size_t>(8, s.fw_commit.size()));
      return text;
    }
    default:
      return std::nullopt;
  }
}

// The drive's side of the import's setter frames.
void SimulatedDriveConfiguration::apply(uint8_t command_id, uint64_t w) {
  drive_config::DriveSettings& s = settings_;
  switch (command_id) {
    case 11:
      s.undervoltage_level = f32At(w, 0);
      s.overvoltage_level = f32At(w, 32);
      break;
    case 13:
      s.brake_resistance_value = f32At(w, 0);
      s.is_brake_resistor_enabled = field(w, 32, 1) != 0;
      break;
    case 15:
      s.regen_current_trip_level = f32At(w, 0);
      break;
    case 17:
      s.motor_pole_pairs = static_cast<uint8_t>(field(w, 0, 8));
      s.motor_kv_rating = static_cast<uint16_t>(field(w, 8, 16));
      s.motor_current_limit = f32At(w, 24);
      break;
    case 21:
      s.motor_encoder_type = static_cast<uint8_t>(field(w, 0, 8));
      // The 32-bit field is cast back to int32_t, so 0xFFFFFFFD becomes -3 again.
      s.motor_encoder_resolution_param = static_cast<int32_t>(field(w, 8, 32));
      s.motor_encoder_use_index = field(w, 40, 1) != 0;
      break;
    case 25:
      // Bit 41 clear disables the output encoder, which then reports type 0.
      s.output_encoder_type = field(w, 41, 1) ? static_cast<uint8_t>(field(w, 0, 8)) : 0;
      s.output_encoder_resolution_parameter = static_cast<int32_t>(field(w, 8, 32));
      s.output_encoder_use_index = field(w, 40, 1) != 0;
      break;
    case 23:
      s.gear_ratio = f32At(w, 0);
      break;
    case 19:
      s.motor_calib_voltage = f32At(w, 0);
      s.motor_calib_current = f32At(w, 32);
      break;
    case 38:
      // Any thermistor setter enables the thermistor, whatever the word holds.
      s.is_motor_thermistor_enabled = true;
      s.motor_thermistor_r_ref = f32At(w, 0);
      s.motor_thermistor_beta = static_cast<uint16_t>(field(w, 32, 16));
      break;
    case 45:
      s.startup_index_search = field(w, 0, 1) != 0;
      s.startup_encoder_matching = field(w, 1, 1) != 0;
      s.startup_closed_loop = field(w, 2, 1) != 0;
      break;
    case 27:
      s.position_gain = f32At(w, 0);
      break;
    case 29:
      s.vel_gain = f32At(w, 0);
      s.vel_integrator_gain = f32At(w, 32);
      break;
    case 31:
      s.current_controller_bandwidth = f32At(w, 0);
      break;
    case 58:
      // The rate arrives in bits per second and is stored as an index. A rate outside the listed
      // ones becomes -1 through toCANBaudRate.
      s.can_baud_rate = toCANBaudRate(static_cast<int32_t>(field(w, 0, 32)));
      break;
    // An id without a case has already been recorded in setters_ by reply, but it changes no
    // setting.
    default:
      break;
  }
}
