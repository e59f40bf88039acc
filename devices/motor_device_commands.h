/*
 * Defines the commands that Actuator and Driver share, through the class that derives from
 * MotorDevice. record() and bus() cast `this` to that class to reach its `impl` and `interface`
 * members, and command and query hand those, with node_id, to sendCommand and runQuery. Most
 * methods are one exchange: a Data frame with typed fields at bit offsets to set something, or a
 * Remote frame whose reply fills the output pointers. attach has to run before any command, so
 * that node_id is set, and detach unregisters before it drops the record. The firmware commit, the
 * debug codes, the phase currents and the paired readings do more work than one plain query.
 */
#pragma once

// Definitions of MotorDevice's members. Included by the one source file of
// each device class that instantiates it (`template class MotorDevice<X>;`).

#include <array>

#include "devices/device_command.h"
#include "devices/motor_device.h"
#include "devices/motor_record.h"
#include "transport/interface.h"

// The static_cast holds only because the class derives from MotorDevice of itself. The pointer is
// null after detach, and command and query pass it on as it is.
template <typename D>
MotorRecord* MotorDevice<D>::record() {
  return static_cast<D*>(this)->impl.get();
}

// May be null for an object built without an interface, which attach, detach and isConnected check
// for.
template <typename D>
Interface* MotorDevice<D>::bus() {
  return static_cast<D*>(this)->interface;
}

// Row is Data{id, length} or Remote{id}, and each field writes its value at a bit offset, so
// F32{32, x} fills bytes 4 to 7.
template <typename D>
template <typename Row, typename... F>
ret_status_t MotorDevice<D>::command(Row row, const F&... fields) {
  return sendCommand(record(), bus(), node_id, row, fields...);
}

// The outputs are filled in the order of the reply's fields; getDCBusTripLevels, for instance,
// receives under_voltage first and then over_voltage.
template <typename D>
template <typename Row, typename... Out>
ret_status_t MotorDevice<D>::query(const Row& row, Out*... out) {
  return runQuery(record(), bus(), node_id, row, out...);
}

template <typename D>
void MotorDevice<D>::attach(unsigned int id) {
  // The id is stored before registerDevice, so the interface sees the final id; with a null
  // interface, only the id is stored.
  node_id = static_cast<int32_t>(id);
  if (bus() != nullptr) bus()->registerDevice(this);
}

template <typename D>
void MotorDevice<D>::detach() {
  // A null record makes any later call return here, so detach can run again from the destructor
  // without effect.
  if (record() == nullptr) return;
  if (bus() != nullptr) bus()->unregisterDevice(this);
  static_cast<D*>(this)->impl.reset();
}

template <typename D>
bool MotorDevice<D>::isConnected() {
  // False after detach or without an interface; otherwise the interface decides, keyed by node_id
  // cast to uint32_t.
  return record() != nullptr && bus() != nullptr &&
         bus()->isDeviceConnected(static_cast<uint32_t>(node_id));
}

// Versions and identity

template <typename D>
ret_status_t MotorDevice<D>::getHardwareVersion(uint8_t* major, uint8_t* minor, uint8_t* patch,
                                                uint8_t* variant) {
  return query(Remote{3}, major, minor, patch, variant);
}

template <typename D>
ret_status_t MotorDevice<D>::getFirmwareVersion(uint8_t* major, uint8_t* minor, uint16_t* patch) {
  return query(Remote{4}, major, minor, patch);
}

// Seven characters from reply bytes 0 to 6, NULs kept; byte 7 is not part of the text.
template <typename D>
ret_status_t MotorDevice<D>::getFirmwareCommit(std::string* commit) {
  // All eight bytes are requested to match the reply's eight fields. The zero start gives every
  // byte a defined value.
  std::array<uint8_t, 8> bytes{};
  const ret_status_t status = query(Remote{5}, &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                                    &bytes[4], &bytes[5], &bytes[6], &bytes[7]);
  // commit changes only when waitRan accepts the status; otherwise it keeps its earlier contents.
  if (waitRan(status)) commit->assign(bytes.begin(), bytes.begin() + 7);
  return status;
}

// Only tells the device; this object keeps addressing the old id.
template <typename D>
ret_status_t MotorDevice<D>::setNodeId(uint32_t new_node_id) {
  // A five-byte frame with the new id in bits 0-31; node_id itself is not touched.
  return command(Data{9, 5}, U32{0, new_node_id});
}

template <typename D>
ret_status_t MotorDevice<D>::getNodeId(uint32_t* id) {
  return query(Remote{10}, id);
}

// Device state, errors and stop

template <typename D>
ret_status_t MotorDevice<D>::setDeviceToIdle() {
  // Idle and active, like the clear, reboot, save and erase commands, are data frames with no
  // payload.
  return command(Data{7, 0});
}

template <typename D>
ret_status_t MotorDevice<D>::setDeviceToActive() {
  return command(Data{8, 0});
}

// A remote frame, yet nothing answers it.
template <typename D>
ret_status_t MotorDevice<D>::emergencyStop() {
  return command(Remote{126});
}

template <typename D>
ret_status_t MotorDevice<D>::clearErrors() {
  return command(Data{111, 0});
}

template <typename D>
ret_status_t MotorDevice<D>::reboot() {
  return command(Data{113, 0});
}

template <typename D>
ret_status_t MotorDevice<D>::getControllerState(uint8_t* state) {
  return query(Remote{80}, state);
}

template <typename D>
ret_status_t MotorDevice<D>::getControllerMode(uint16_t* mode) {
  return query(Remote{89}, mode);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorState(bool* first, bool* second) {
  // The reply's two bool fields are copied in order to first and second.
  return query(Remote{81}, first, second);
}

template <typename D>
ret_status_t MotorDevice<D>::getCANCommunicationStatus(bool* first, bool* second) {
  return query(Remote{88}, first, second);
}

template <typename D>
ret_status_t MotorDevice<D>::getDriverFault(uint32_t* fault) {
  return query(Remote{95}, fault);
}

// Six requests in a row on one frame, byte 0 naming the code asked for; the
// reply carries no index, so the one that comes while request k is pending is
// code k. The first failure ends the series.
template <typename D>
ret_status_t MotorDevice<D>::getDebugErrorCode(uint64_t* code1, uint64_t* code2, uint64_t* code3,
                                               uint64_t* code4, uint64_t* code5, uint64_t* code6) {
  // exchange is called directly below instead of through query, so the readiness check is made
  // here, once, before the loop.
  const ret_status_t ready = checkReady(record(), bus(), node_id);
  if (ready != RETURN_OK) return ready;
  // The frame is built once, and each pass rewrites only byte 0, leaving the other bytes as
  // buildFrame left them.
  CANFrame frame = buildFrame(node_id, Data{110, 8});
  uint64_t* const codes[] = {code1, code2, code3, code4, code5, code6};
  // index 1 to 6 selects codes[index - 1]; for example, index 3 fills code3.
  for (uint8_t index = 1; index <= 6; ++index) {
    writeField(frame, U8{0, index});
    const ret_status_t status = exchange(*record(), *bus(), frame, codes[index - 1]);
    // After a failure, the outputs for the remaining codes keep whatever they held before.
    if (status != RETURN_OK) return status;
  }
  return RETURN_OK;
}

// Limits and protection

template <typename D>
ret_status_t MotorDevice<D>::setDCBusTripLevels(float under_voltage, float over_voltage) {
  // Two floats fill the eight-byte frame: bytes 0-3 and bytes 4-7.
  return command(Data{11, 8}, F32{0, under_voltage}, F32{32, over_voltage});
}

template <typename D>
ret_status_t MotorDevice<D>::getDCBusTripLevels(float* under_voltage, float* over_voltage) {
  return query(Remote{12}, under_voltage, over_voltage);
}

template <typename D>
ret_status_t MotorDevice<D>::setRegenCurrentTripLevel(float level) {
  // A four-byte frame holding just the float.
  return command(Data{15, 4}, F32{0, level});
}

template <typename D>
ret_status_t MotorDevice<D>::getRegenCurrentTripLevel(float* level) {
  return query(Remote{16}, level);
}

template <typename D>
ret_status_t MotorDevice<D>::enableMotorThermalLimit(uint16_t limit) {
  // The limit takes bits 0-15, and the flag is set at bit 16, in the third of the five bytes.
  return command(Data{39, 5}, U16{0, limit}, Flag{16, true});
}

template <typename D>
ret_status_t MotorDevice<D>::disableMotorThermalLimit() {
  return command(Data{39, 5}, U16{0, 0}, U16{16, 0}, Flag{32, false});
}

// Controller gains and filters

template <typename D>
ret_status_t MotorDevice<D>::setPositionControllerGain(float gain) {
  return command(Data{27, 4}, F32{0, gain});
}

template <typename D>
ret_status_t MotorDevice<D>::getPositionControllerGain(float* gain) {
  return query(Remote{28}, gain);
}

template <typename D>
ret_status_t MotorDevice<D>::setVelocityControllerGains(float gain, float integrator_gain) {
  return command(Data{29, 8}, F32{0, gain}, F32{32, integrator_gain});
}

template <typename D>
ret_status_t MotorDevice<D>::getVelocityControllerGains(float* gain, float* integrator_gain) {
  return query(Remote{30}, gain, integrator_gain);
}

template <typename D>
ret_status_t MotorDevice<D>::setCurrentControllerBandwidth(float bandwidth) {
  return command(Data{31, 8}, F32{0, bandwidth});
}

template <typename D>
ret_status_t MotorDevice<D>::getCurrentControllerBandwidth(float* bandwidth) {
  return query(Remote{32}, bandwidth);
}

template <typename D>
ret_status_t MotorDevice<D>::getCurrentControllerGains(float* gain, float* integrator_gain) {
  return query(Remote{33}, gain, integrator_gain);
}

template <typename D>
ret_status_t MotorDevice<D>::setCurrentFilter(float filter) {
  return command(Data{41, 4}, F32{0, filter});
}

template <typename D>
ret_status_t MotorDevice<D>::getCurrentFilter(float* filter) {
  return query(Remote{42}, filter);
}

template <typename D>
ret_status_t MotorDevice<D>::setEncoderDataFilter(float filter) {
  return command(Data{43, 4}, F32{0, filter});
}

template <typename D>
ret_status_t MotorDevice<D>::getEncoderDataFilter(float* filter) {
  return query(Remote{44}, filter);
}

// Encoders, zero position and calibration

template <typename D>
ret_status_t MotorDevice<D>::setMotorEncoderBandwidth(float bandwidth) {
  return command(Data{34, 8}, F32{0, bandwidth});
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorEncoderBandwidth(float* bandwidth) {
  return query(Remote{35}, bandwidth);
}

template <typename D>
ret_status_t MotorDevice<D>::zeroCurrentPosition() {
  // Sends 0.0 as the float in bits 0-31.
  return command(Data{36, 8}, F32{0, 0.0f});
}

template <typename D>
ret_status_t MotorDevice<D>::getZeroPosition(float* position) {
  return query(Remote{37}, position);
}

template <typename D>
ret_status_t MotorDevice<D>::runCalibrationSequence() {
  return command(Data{56, 0});
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorPhaseParameters(float* resistance, float* inductance) {
  return query(Remote{85}, resistance, inductance);
}

// The device sends two phase currents; the third follows from their sum being
// zero and is computed even after a time-out, from whatever the outputs held.
template <typename D>
ret_status_t MotorDevice<D>::phaseCurrents(uint8_t command_id, float* phase_a, float* phase_b,
                                           float* phase_c) {
  // The reply's two fields go to phase_b and phase_c, and phase_a is derived from them: with b =
  // 1.5 and c = -0.5, a is -1.0.
  const ret_status_t status = query(Remote{command_id}, phase_b, phase_c);
  if (waitRan(status)) *phase_a = -(*phase_b + *phase_c);
  return status;
}

template <typename D>
ret_status_t MotorDevice<D>::getDCCalibPhaseCurrents(float* phase_a, float* phase_b,
                                                     float* phase_c) {
  // Uses the same helper as getMotorPhaseCurrents, with id 73 in place of 69.
  return phaseCurrents(73, phase_a, phase_b, phase_c);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorEncoderRawData(int32_t* raw) {
  return query(Remote{86}, raw);
}

template <typename D>
ret_status_t MotorDevice<D>::getOutputEncoderRawData(int32_t* raw) {
  return query(Remote{87}, raw);
}

// Measurements

template <typename D>
ret_status_t MotorDevice<D>::getOutputPosition(float* value) {
  return query(Remote{60}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getOutputVelocity(float* value) {
  return query(Remote{61}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getOutputAcceleration(float* value) {
  return query(Remote{62}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getOutputTorque(float* value) {
  return query(Remote{63}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorPosition(float* value) {
  return query(Remote{64}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorVelocity(float* value) {
  return query(Remote{65}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorAcceleration(float* value) {
  return query(Remote{66}, value);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorTorque(float* value) {
  return query(Remote{67}, value);
}

// Ids 68 and 70 carry two values in one reply; each query keeps one half.
template <typename D>
ret_status_t MotorDevice<D>::getMotorTemperature(float* temperature) {
  // The other half is written to a local and dropped, so reading both temperatures takes two
  // requests, which may return readings from different moments.
  float driver_temperature = 0.0f;
  return query(Remote{68}, temperature, &driver_temperature);
}

template <typename D>
ret_status_t MotorDevice<D>::getDriverTemperature(float* temperature) {
  float motor_temperature = 0.0f;
  return query(Remote{68}, &motor_temperature, temperature);
}

template <typename D>
ret_status_t MotorDevice<D>::getMotorPhaseCurrents(float* phase_a, float* phase_b, float* phase_c) {
  return phaseCurrents(69, phase_a, phase_b, phase_c);
}

template <typename D>
ret_status_t MotorDevice<D>::getBusVoltage(float* voltage) {
  // In reply 70, the voltage comes first and the current second; this getter keeps the voltage,
  // and getBusCurrent the current.
  float current = 0.0f;
  return query(Remote{70}, voltage, &current);
}

template <typename D>
ret_status_t MotorDevice<D>::getBusCurrent(float* current) {
  float voltage = 0.0f;
  return query(Remote{70}, &voltage, current);
}

template <typename D>
ret_status_t MotorDevice<D>::getIdqCurrents(float* id_current, float* iq_current) {
  return query(Remote{71}, id_current, iq_current);
}

// Control modes and trajectories

// Ids 97, 100, 102 and 103 share bits 0-47: the set-point, then int16 of trunc(a2).
template <typename D>
ret_status_t MotorDevice<D>::setPositionControl(float position, float a2) {
  // TruncI16 cuts toward zero, so an a2 of 2.9 is sent as 2 and -2.9 as -2.
  return command(Data{97, 8}, F32{0, position}, TruncI16{32, a2});
}

template <typename D>
ret_status_t MotorDevice<D>::setVelocityControl(float velocity) {
  // Velocity control is ramp control with a ramp of 0, so both send id 98.
  return setVelocityRampControl(velocity, 0.0f);
}

template <typename D>
ret_status_t MotorDevice<D>::setVelocityRampControl(float velocity, float ramp) {
  return command(Data{98, 8}, F32{0, velocity}, F32{32, ramp});
}

template <typename D>
ret_status_t MotorDevice<D>::setTorqueControl(float torque, float a2) {
  return command(Data{99, 8}, F32{0, torque}, F32{32, a2});
}

template <typename D>
ret_status_t MotorDevice<D>::setPositionControlWithFeedForward(float position, float a2, float a3) {
  // a3 is scaled by 0.01 into bits 48-63, which fills the frame.
  return command(Data{100, 8}, F32{0, position}, TruncI16{32, a2}, Scaled16{48, a3, 0.01f});
}

template <typename D>
ret_status_t MotorDevice<D>::setVelocityControlWithFeedForward(float velocity, float a2) {
  return command(Data{101, 8}, F32{0, velocity}, F32{32, a2});
}

template <typename D>
ret_status_t MotorDevice<D>::sendTrajectory(uint8_t command_id, float position, float a2, float a3,
                                            float a4) {
  // Position in bytes 0-3, trunc(a2) in bytes 4-5, and a3 and a4 scaled by 0.1 into one byte each
  // at bits 48 and 56; ids 102 and 103 differ only in the id.
  return command(Data{command_id, 8}, F32{0, position}, TruncI16{32, a2}, Scaled8{48, a3, 0.1f},
                 Scaled8{56, a4, 0.1f});
}

template <typename D>
ret_status_t MotorDevice<D>::setTrapezoidalTrajectoryControl(float position, float a2, float a3,
                                                             float a4) {
  return sendTrajectory(102, position, a2, a3, a4);
}

template <typename D>
ret_status_t MotorDevice<D>::setScurveTrajectoryControl(float position, float a2, float a3,
                                                        float a4) {
  return sendTrajectory(103, position, a2, a3, a4);
}

template <typename D>
ret_status_t MotorDevice<D>::getTrajectoryDoneStatus(bool* done) {
  // One bool field is decoded from the reply.
  return query(Remote{84}, done);
}

// Stored configuration

template <typename D>
ret_status_t MotorDevice<D>::saveConfigurations() {
  return command(Data{114, 0});
}

template <typename D>
ret_status_t MotorDevice<D>::eraseConfigurations() {
  return command(Data{115, 0});
}
