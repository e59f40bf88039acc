/*
 * Runs the actuator's own commands on top of the MotorDevice template: the constructor attaches
 * the object to its node and the destructor detaches it. Received frames go to handleDeviceFrame
 * with one dispatch table that joins the shared motor reply rows to three rows for this device.
 * Each getter sends a Remote request with a command id through query, which fills the outputs from
 * the matching reply row.
 */
#include "devices/actuator.h"

#include "devices/actuator_impl.h"
#include "devices/motor_device_commands.h"

// Explicit instantiation that pairs with the extern template in the header, so
// MotorDevice<Actuator> is compiled in this one unit.
template class MotorDevice<Actuator>;

namespace {

using motor_replies::kDecode;
using motor_replies::kFlagPair;
using motor_replies::Row;

// Reply rows by command id: 40 decodes as two uint16, two uint8 and a bool in that order, and 82
// and 83 as two flags; these ids are the ones the getters below request.
constexpr Row kActuatorReplies[] = {
    {40, kDecode<uint16_t, uint16_t, uint8_t, uint8_t, bool>},
    {82, kFlagPair},
    {83, kFlagPair},
};

// Built as a constexpr from the shared rows plus the actuator rows, so no table is set up at run
// time.
constexpr DispatchTable<MotorRecord> kDispatch =
    makeDispatchTable<MotorRecord>(motor_replies::kShared, kActuatorReplies);

}  // namespace

Actuator::Actuator(unsigned int node_id, Interface* interface)
    : impl(std::make_unique<ActuatorImpl>()), interface(interface) {
  attach(node_id);
}

Actuator::~Actuator() { detach(); }

void Actuator::CANMsgCallback(CANFrame* frame) {
  handleDeviceFrame<MotorRecord>(impl.get(), frame, kDispatch);
}

ret_status_t Actuator::clearActuatorErrors() { return clearErrors(); }

ret_status_t Actuator::rebootActuator() { return reboot(); }

ret_status_t Actuator::setCurrentPostionToZero() { return zeroCurrentPosition(); }

ret_status_t Actuator::getErrorCode(uint32_t* code) { return query(Remote{96}, code); }

// The enable flag comes last in the reply and first in the outputs.
ret_status_t Actuator::getMotorThermistorConfiguration(bool* enabled, uint16_t* value1,
                                                       uint16_t* value2, uint8_t* value3,
                                                       uint8_t* value4) {
  // query fills outputs in reply order, so enabled, the last field of row 40, is passed last.
  return query(Remote{40}, value1, value2, value3, value4, enabled);
}

ret_status_t Actuator::getMotorEncoderState(bool* first, bool* second) {
  return query(Remote{82}, first, second);
}

ret_status_t Actuator::getOutputEncoderState(bool* state) {
  bool unused = false;
  // Row 83 is a flag pair; the first flag is read into unused and dropped, and only the second is
  // reported.
  return query(Remote{83}, &unused, state);
}
