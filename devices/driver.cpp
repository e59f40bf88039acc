/*
 * Implements the drive's commands as rows of the shared skeleton. Each setter builds a data frame
 * from an id, a length and bit-placed fields, and sends it without awaiting a reply. Each getter
 * sends a request and waits for the reply under the same id. Replies come in through
 * CANMsgCallback, which decodes them with kDispatch: the family's shared rows merged with
 * kDriverReplies. Getters that derive their outputs (error code, thermistor lower limit, trimming
 * bits, bit rate) do so whenever waitRan holds, so a time-out still produces derived values.
 */
#include "devices/driver.h"

#include "devices/driver_impl.h"
#include "devices/maxxx_registers.h"
#include "devices/motor_device_commands.h"

// The shared templates' members are instantiated here, in this device class's one source file.
template class DeviceBase<Driver, MotorRecord>;
template class MotorDevice<Driver>;

namespace {

using motor_replies::kDecode;
using motor_replies::kFloat;
using motor_replies::kFloatPair;
using motor_replies::Row;

// Both encoder configuration replies, 22 and 26, use this one layout.
constexpr motor_replies::Decoder kEncoderConfiguration = kDecode<uint8_t, int32_t, bool>;
// Each of the ids 75 and 76 answers with four 16-bit counts.
constexpr motor_replies::Decoder kHallCounts = kDecode<uint16_t, uint16_t, uint16_t, uint16_t>;

// The types in each row match, position by position, the outputs its getter passes. Row 40, for
// example, decodes float, uint16_t, uint8_t and bool, which is the order in which
// getMotorThermistorConfiguration passes resistance, beta, upper limit and enabled.
constexpr Row kDriverReplies[] = {
    {14, kDecode<float, bool, bool, bool>},
    {18, kDecode<uint8_t, uint16_t, float>},
    {20, kFloatPair},
    {22, kEncoderConfiguration},
    {24, kFloat},
    {26, kEncoderConfiguration},
    {40, kDecode<float, uint16_t, uint8_t, bool>},
    {46, kDecode<bool, bool, bool>},
    {48, kDecode<uint8_t, bool>},
    {51, kFloat},
    {53, kDecode<uint8_t>},
    {59, kDecode<uint32_t>},
    {72, kFloatPair},
    {74, kDecode<uint8_t>},
    {75, kHallCounts},
    {76, kHallCounts},
    {82, kDecode<bool, bool, bool>},
    {83, motor_replies::kFlagPair},
};

// Being constexpr, the merged table is built at compile time.
constexpr DispatchTable<MotorRecord> kDispatch =
    makeDispatchTable<MotorRecord>(motor_replies::kShared, kDriverReplies);

// Register commands put the selector in bit 0 and the register in bits 1-8,
// and a write its value in bits 9-16; every read is answered under id 48.
constexpr Data kRegisterWrite{47, 3};
// Length 2 covers bits 0-15, enough for the selector and the register in bits 0-8; the write's
// length 3 reaches its value's last bit, 16.
constexpr Data kRegisterRead{48, 2};

// The drive reports codes 0 to 40 and 255; anything else is not one of its codes.
driver_error_t toDriverError(uint32_t code) {
  // A code above RESERVED_40 that is not UNKNOWN_ERROR itself is folded into UNKNOWN_ERROR before
  // the cast.
  return (code <= RESERVED_40 || code == UNKNOWN_ERROR) ? static_cast<driver_error_t>(code)
                                                        : UNKNOWN_ERROR;
}

}  // namespace

// The interface member is set before attach runs, because attach registers through it.
Driver::Driver(unsigned int node_id, Interface* interface) : interface(interface) {
  attach(static_cast<int32_t>(node_id));
}

Driver::Driver(Interface* interface) : interface(interface) {
  // heardNodeId runs before attach, so when it throws no record has been created and nothing has
  // been registered.
  attach(heardNodeId(interface, "[FATAL ERROR] Driver object is not created"));
}

Driver::~Driver() { detach(); }

void Driver::CANMsgCallback(CANFrame* frame) {
  // Called on the interface's receive thread; the frame is decoded into this drive's record using
  // kDispatch.
  handleDeviceFrame<MotorRecord>(impl.get(), frame, kDispatch);
}

// Device state, errors and restart

ret_status_t Driver::clearDriverErrors() { return clearErrors(); }

ret_status_t Driver::rebootDriver() { return reboot(); }

// Sent like any command, so RETURN_OK only says that the write went out.
ret_status_t Driver::enterDFUMode() { return command(Data{127, 0}); }

ret_status_t Driver::getErrorCode(driver_error_t* code) {
  // If a time-out leaves this untouched, the delivered code is toDriverError(0).
  uint32_t received = 0;
  const ret_status_t status = query(Remote{96}, &received);
  if (waitRan(status)) *code = toDriverError(received);
  return status;
}

// Motor, gearbox, thermistor and start-up configuration

ret_status_t Driver::setMotorParameters(uint8_t pole_pairs, uint16_t kv_rating,
                                        float current_limit) {
  // Pole pairs take bits 0-7, kv bits 8-23 and the current limit bits 24-55, which is 56 bits of
  // the 8-byte payload.
  return command(Data{17, 8}, U8{0, pole_pairs}, U16{8, kv_rating}, F32{24, current_limit});
}

ret_status_t Driver::getMotorParameters(uint8_t* pole_pairs, uint16_t* kv_rating,
                                        float* current_limit) {
  return query(Remote{18}, pole_pairs, kv_rating, current_limit);
}

ret_status_t Driver::setMotorCalibrationParameters(float voltage, float current) {
  // The two floats fill the whole 8-byte payload.
  return command(Data{19, 8}, F32{0, voltage}, F32{32, current});
}

ret_status_t Driver::getMotorCalibrationParameters(float* voltage, float* current) {
  return query(Remote{20}, voltage, current);
}

ret_status_t Driver::setGearBoxParameters(float gear_ratio) {
  return command(Data{23, 8}, F32{0, gear_ratio});
}

ret_status_t Driver::getGearBoxParameters(float* gear_ratio) {
  return query(Remote{24}, gear_ratio);
}

ret_status_t Driver::setMotorThermistorParameters(float reference_resistance, uint16_t beta) {
  // The float takes bits 0-31 and beta bits 32-47.
  return command(Data{38, 8}, F32{0, reference_resistance}, U16{32, beta});
}

// The drive reports no lower limit: it sits 10 below the upper one, in 8-bit
// arithmetic, and follows the upper output even when no reply came.
ret_status_t Driver::getMotorThermistorConfiguration(bool* enabled, float* reference_resistance,
                                                     uint16_t* beta, uint8_t* upper_limit,
                                                     uint8_t* lower_limit) {
  const ret_status_t status = query(Remote{40}, reference_resistance, beta, upper_limit, enabled);
  // The subtraction wraps, so an upper limit of 5 gives 251.
  if (waitRan(status)) *lower_limit = static_cast<uint8_t>(*upper_limit - 10);
  return status;
}

ret_status_t Driver::setStartupConfigs(bool index_search, bool encoder_matching, bool closed_loop) {
  // Length 1 is enough, since the three flags take bits 0-2 of a single byte.
  return command(Data{45, 1}, Flag{0, index_search}, Flag{1, encoder_matching},
                 Flag{2, closed_loop});
}

ret_status_t Driver::getStartupConfigs(bool* index_search, bool* encoder_matching,
                                       bool* closed_loop) {
  return query(Remote{46}, index_search, encoder_matching, closed_loop);
}

ret_status_t Driver::setMotorPhaseParameters(float resistance, float inductance) {
  return command(Data{49, 8}, F32{0, resistance}, F32{32, inductance});
}

ret_status_t Driver::setMotorTorqueLimit(float torque_limit) {
  return command(Data{50, 4}, F32{0, torque_limit});
}

ret_status_t Driver::getMotorTorqueLimit(float* torque_limit) {
  return query(Remote{51}, torque_limit);
}

ret_status_t Driver::setMotorType(uint8_t motor_type) {
  return command(Data{52, 1}, U8{0, motor_type});
}

ret_status_t Driver::getMotorType(uint8_t* motor_type) { return query(Remote{53}, motor_type); }

ret_status_t Driver::setCurrentPositionAs(float position) {
  // Id 6 is sent here directly; the zero variant goes through the shared zeroCurrentPosition
  // instead.
  return command(Data{6, 4}, F32{0, position});
}

ret_status_t Driver::setCurrentPositionToZero() { return zeroCurrentPosition(); }

// Brake resistor: one id for both switches, told apart by bit 32 and the length.

ret_status_t Driver::enableBrakeResistor(float brake_resistance) {
  // Length 8 carries the resistance plus the flag at bit 32.
  return command(Data{13, 8}, F32{0, brake_resistance}, Flag{32, true});
}

ret_status_t Driver::disableBrakeResistor() {
  // Length 5 covers bits 0-39, just far enough to include bit 32; the resistance is sent as 0.
  return command(Data{13, 5}, F32{0, 0.0f}, Flag{32, false});
}

// The enable flag follows the resistance in the reply and leads the outputs.
ret_status_t Driver::getBrakeResistorState(bool* enabled, float* brake_resistance, bool* flag1,
                                           bool* flag2) {
  return query(Remote{14}, brake_resistance, enabled, flag1, flag2);
}

ret_status_t Driver::getBrakeCurrent(float* brake_current) {
  // Row 72 decodes a float pair, so the second value is read into this local and dropped.
  float unused = 0.0f;
  return query(Remote{72}, brake_current, &unused);
}

// Encoders

ret_status_t Driver::configureMotorEncoder(uint8_t encoder_type, int32_t resolution,
                                           bool use_index) {
  // The type takes bits 0-7, the resolution bits 8-39 and the index flag bit 40.
  return command(Data{21, 8}, U8{0, encoder_type}, I32{8, resolution}, Flag{40, use_index});
}

ret_status_t Driver::getMotorEncoderConfiguration(uint8_t* encoder_type, int32_t* resolution,
                                                  bool* use_index) {
  return query(Remote{22}, encoder_type, resolution, use_index);
}

// Bit 41 tells the drive an output encoder is present; the disable clears it.
ret_status_t Driver::configureOutputEncoder(uint8_t encoder_type, int32_t resolution,
                                            bool use_index) {
  return command(Data{25, 8}, U8{0, encoder_type}, I32{8, resolution}, Flag{40, use_index},
                 Flag{41, true});
}

ret_status_t Driver::disableOutputEncoder() {
  // Same id and length as the configure, with every field zero, so the drive sees bit 41 cleared.
  return command(Data{25, 8}, U8{0, 0}, I32{8, 0}, Flag{40, false}, Flag{41, false});
}

ret_status_t Driver::getOutputEncoderConfiguration(uint8_t* encoder_type, int32_t* resolution,
                                                   bool* use_index) {
  return query(Remote{26}, encoder_type, resolution, use_index);
}

ret_status_t Driver::getMotorEncoderState(bool* first, bool* second, bool* third) {
  return query(Remote{82}, first, second, third);
}

ret_status_t Driver::getOutputEncoderState(bool* first, bool* second) {
  return query(Remote{83}, first, second);
}

// The routine runs on the drive, and nothing here waits for it to finish.
ret_status_t Driver::runEncoderIndexSearch() { return command(Data{54, 0}); }

ret_status_t Driver::runEncoderMatching() { return command(Data{55, 0}); }

ret_status_t Driver::runEncoderCalibration() { return command(Data{57, 0}); }

ret_status_t Driver::getHallEncoderState(uint8_t* state) { return query(Remote{74}, state); }

// Two requests, the second sent whatever the first gave; each fills its own
// four outputs, and only two answers make a success.
ret_status_t Driver::getHallEncoderStateCounts(uint16_t* count1, uint16_t* count2, uint16_t* count3,
                                               uint16_t* count4, uint16_t* count5, uint16_t* count6,
                                               uint16_t* count7, uint16_t* count8) {
  // One readiness check covers both exchanges. The record and the bus are then dereferenced
  // directly, because exchange takes references.
  const ret_status_t ready = checkReady(record(), bus(), node_id);
  if (ready != RETURN_OK) return ready;
  CANFrame first = buildFrame(node_id, Remote{75});
  // exchange ends its own request on return, so the second request begins only after the first
  // one's state is closed.
  const ret_status_t first_status =
      exchange(*record(), *bus(), first, count1, count2, count3, count4);
  CANFrame second = buildFrame(node_id, Remote{76});
  const ret_status_t second_status =
      exchange(*record(), *bus(), second, count5, count6, count7, count8);
  // Any other pair of statuses collapses to RETURN_TIMEOUT, so OK followed by a time-out, or an
  // error from either request, is reported as a time-out.
  return first_status == RETURN_OK && second_status == RETURN_OK ? RETURN_OK : RETURN_TIMEOUT;
}

// MAxxx angle-sensor registers

ret_status_t Driver::setMAxxxSPIRegister(bool selector, uint8_t reg, uint8_t value) {
  // The selector goes in bit 0, the register in bits 1-8 and the value in bits 9-16, all within
  // length 3.
  return command(kRegisterWrite, Flag{0, selector}, U8{1, reg}, U8{9, value});
}

ret_status_t Driver::getMAxxxSPIRegister(bool selector, uint8_t reg, uint8_t* value, bool* flag) {
  // The register address rides in the request's payload, and reply row 48 decodes the value and
  // then the flag.
  return query(withPayload(kRegisterRead, Flag{0, selector}, U8{1, reg}), value, flag);
}

ret_status_t Driver::setMAxxxBCTValue(bool selector, uint8_t value) {
  return setMAxxxSPIRegister(selector, MAXXX_REG_BCT, value);
}

ret_status_t Driver::getMAxxxBCTValue(bool selector, uint8_t* value, bool* flag) {
  return getMAxxxSPIRegister(selector, MAXXX_REG_BCT, value, flag);
}

ret_status_t Driver::setMAxxxTrimmingSettings(bool selector, bool trimming_bit0,
                                              bool trimming_bit1) {
  // For example, bit0 true and bit1 false give 1, and both true give 3.
  const uint8_t value = static_cast<uint8_t>((trimming_bit1 ? 2 : 0) + (trimming_bit0 ? 1 : 0));
  return setMAxxxSPIRegister(selector, MAXXX_REG_TRIMMING, value);
}

// The two bits are split from the register value even when no reply came.
ret_status_t Driver::getMAxxxTrimmingSettings(bool selector, bool* trimming_bit0,
                                              bool* trimming_bit1, bool* flag) {
  // Starts at 0, so if nothing is written both bits read false.
  uint8_t value = 0;
  const ret_status_t status = getMAxxxSPIRegister(selector, MAXXX_REG_TRIMMING, &value, flag);
  if (waitRan(status)) {
    *trimming_bit0 = (value & 0x01) != 0;
    *trimming_bit1 = (value & 0x02) != 0;
  }
  return status;
}

ret_status_t Driver::setMAxxxFilterWindow(bool selector, uint8_t value) {
  return setMAxxxSPIRegister(selector, MAXXX_REG_FILTER_WINDOW, value);
}

ret_status_t Driver::getMAxxxFilterWindow(bool selector, uint8_t* value, bool* flag) {
  return getMAxxxSPIRegister(selector, MAXXX_REG_FILTER_WINDOW, value, flag);
}

// Control modes. Which argument is scaled and which only truncated differs per command.

ret_status_t Driver::setTorqueRampControl(float torque, float a2, float a3) {
  // The torque is sent as a raw float in bits 0-31; a2 goes as a2 divided by 0.001 and truncated,
  // and a3 is only truncated, so -1.9 gives -1.
  return command(Data{104, 8}, F32{0, torque}, Scaled16{32, a2, 0.001f}, TruncI16{48, a3});
}

ret_status_t Driver::setSensorlessVelocityControl(float velocity, float a2, float a3) {
  // Here the roles are reversed: a2 is only truncated and a3 is divided by 0.1.
  return command(Data{105, 8}, F32{0, velocity}, TruncI16{32, a2}, Scaled16{48, a3, 0.1f});
}

ret_status_t Driver::setOpenLoopPositionControl(int16_t a1, int16_t a2, int16_t a3, float a4) {
  // Three raw 16-bit values and a4 divided by 0.1 fill exactly 64 bits.
  return command(Data{106, 8}, I16{0, a1}, I16{16, a2}, I16{32, a3}, Scaled16{48, a4, 0.1f});
}

ret_status_t Driver::setOpenLoopVelocityControl(int16_t a1, int16_t a2, float a3) {
  // Two raw values and a3 divided by 0.1 take 48 of the 64 bits.
  return command(Data{107, 8}, I16{0, a1}, I16{16, a2}, Scaled16{32, a3, 0.1f});
}

// Bus bit rate

ret_status_t Driver::setCANBaudRate(CANBaudRate rate) {
  // Readiness is checked before the argument, so a down interface reports RETURN_INTERFACE_NOT_UP
  // even for an unlisted rate; command then checks again.
  const ret_status_t ready = checkReady(record(), bus(), node_id);
  if (ready != RETURN_OK) return ready;
  if (!isListedCANBaudRate(rate)) return RETURN_WRONG_ARGUMENT;
  // The enum value indexes the bit-rate table, and the listing check above is what keeps that
  // index in range.
  const uint32_t bits_per_second = static_cast<uint32_t>(kCANBaudRateBitsPerSecond[rate]);
  return command(Data{58, 4}, U32{0, bits_per_second});
}

// A rate outside the table, or none at all after a time-out, reads as -1.
ret_status_t Driver::getCANBaudRate(CANBaudRate* rate) {
  uint32_t bits_per_second = 0;
  const ret_status_t status = query(Remote{59}, &bits_per_second);
  if (waitRan(status)) {
    *rate = bits_per_second > INT32_MAX ? static_cast<CANBaudRate>(-1)
                                        : toCANBaudRate(static_cast<int32_t>(bits_per_second));
  }
  return status;
}
