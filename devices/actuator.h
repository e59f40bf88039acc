#pragma once

// An integrated actuator on the bus. The commands it shares with the motor
// drive come from MotorDevice; the ones declared here are its own.

#include <cstdint>
#include <memory>
#include <string>

#include "devices/motor_device.h"
#include "transport/enums.h"

class Interface;
struct CANFrame;

class Actuator final : public MotorDevice<Actuator> {
 public:
  class ActuatorImpl;

  // Registers with the interface, replacing an object of the same node id.
  Actuator(unsigned int node_id, Interface* interface);
  // Unregisters whatever object the interface holds under this node id.
  ~Actuator();
  Actuator(const Actuator&) = delete;
  Actuator& operator=(const Actuator&) = delete;

  void CANMsgCallback(CANFrame* frame) override;

  ret_status_t clearActuatorErrors();
  ret_status_t rebootActuator();
  // The device's name for the command, spelling included.
  ret_status_t setCurrentPostionToZero();
  ret_status_t getErrorCode(uint32_t* code);
  ret_status_t getMotorThermistorConfiguration(bool* enabled, uint16_t* value1, uint16_t* value2,
                                               uint8_t* value3, uint8_t* value4);
  ret_status_t getMotorEncoderState(bool* first, bool* second);
  ret_status_t getOutputEncoderState(bool* state);

  // Replaces the device's firmware with an Intel HEX file (maintenance/).
  ret_status_t flash(const std::string& path, bool skipEntry);

  std::unique_ptr<ActuatorImpl> impl;
  Interface* interface;
};

extern template class MotorDevice<Actuator>;
