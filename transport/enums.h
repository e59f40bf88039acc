#pragma once

#include <cstdint>

// Status of a device command or query.
enum ret_status_t : uint32_t {
  RETURN_OK = 0,
  RETURN_ERROR = 1,
  RETURN_TIMEOUT = 2,
  RETURN_INVALID_ID = 3,
  RETURN_DEVICE_NOT_CONNECTED = 4,
  RETURN_INTERFACE_NOT_UP = 5,
  RETURN_WRONG_ARGUMENT = 6,
};

// Status of an adapter operation of an interface.
enum ret_interface_t : uint32_t {
  RETURN_FAILURE = 0,
  RETURN_SUCCESS = 1,
};

// CAN bit rate. The value -1 (no enumerator) stands for a rate not listed here.
enum CANBaudRate : int32_t {
  BAUDRATE_10K = 0,
  BAUDRATE_20K = 1,
  BAUDRATE_50K = 2,
  BAUDRATE_100K = 3,
  BAUDRATE_125K = 4,
  BAUDRATE_250K = 5,
  BAUDRATE_500K = 6,
  BAUDRATE_750K = 7,
  BAUDRATE_1M = 8,
};

constexpr int kCANBaudRateCount = 9;

// Bit rate in bit/s as the devices exchange it, indexed by CANBaudRate.
constexpr int32_t kCANBaudRateBitsPerSecond[kCANBaudRateCount] = {
    10000, 20000, 50000, 100000, 125000, 250000, 500000, 750000, 1000000};

// True for the indices of the table, the only rates a device's setter takes.
constexpr bool isListedCANBaudRate(int64_t rate) { return rate >= 0 && rate < kCANBaudRateCount; }

// Maps a rate in bit/s to its enumerator; any unlisted rate gives -1.
constexpr CANBaudRate toCANBaudRate(int32_t bits_per_second) {
  for (int i = 0; i < kCANBaudRateCount; ++i) {
    if (kCANBaudRateBitsPerSecond[i] == bits_per_second) {
      return static_cast<CANBaudRate>(i);
    }
  }
  return static_cast<CANBaudRate>(-1);
}

// Error codes reported by a motor drive.
enum driver_error_t : uint32_t {
  NONE = 0,
  DC_BUS_UNDER_VOLTAGE = 1,
  DC_BUS_OVER_VOLTAGE = 2,
  DC_BUS_OVER_REGEN_CURRENT = 3,
  RESERVED_4 = 4,
  INVALID_STATE = 5,
  ESTOP_REQUESTED = 6,
  PHASE_RESISTANCE_OUT_OF_RANGE = 7,
  PHASE_INDUCTANCE_OUT_OF_RANGE = 8,
  DRV_FAULT = 9,
  FOC_ERROR = 10,
  RESERVED_11 = 11,
  CURRENT_LIMIT_VIOLATION = 12,
  MOTOR_THERMISTOR_OVER_TEMP = 13,
  FET_THERMISTOR_OVER_TEMP = 14,
  RESERVED_15 = 15,
  UNKNOWN_PHASE_ESTIMATE = 16,
  UNBALANCED_PHASES = 17,
  RESERVED_18 = 18,
  UNSTABLE_CONTROLLER_GAIN = 19,
  SPINOUT_DETECTED = 20,
  CPR_POLEPAIRS_MISMATCH = 21,
  MOTOR_ENCODER_NO_RESPONSE = 22,
  OUTPUT_ENCODER_NO_RESPONSE = 23,
  OUTPUT_ENCODER_CPR_ERROR = 24,
  UNSUPPORTED_ENCODER_MODE = 25,
  INDEX_NOT_FOUND_YET = 26,
  ABS_SPI_TIMEOUT = 27,
  ABS_SPI_COM_FAIL = 28,
  ABS_SPI_NOT_READY = 29,
  HALL_ILLEGAL_STATE = 30,
  RESERVED_31 = 31,
  RESERVED_32 = 32,
  RESERVED_33 = 33,
  RESERVED_34 = 34,
  RESERVED_35 = 35,
  RESERVED_36 = 36,
  RESERVED_37 = 37,
  RESERVED_38 = 38,
  RESERVED_39 = 39,
  RESERVED_40 = 40,
  UNKNOWN_ERROR = 255,
};
