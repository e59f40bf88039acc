/*
 * Drives the Palric encoder over the bus. Each setter sends a data or remote frame through
 * SensorDevice::command. Each getter sends its request through query and waits on impl until the
 * receive thread, entering at CANMsgCallback, decodes the matching reply through the dispatch
 * table built here. The constructors create impl and register with the interface, and the
 * destructor unregisters before dropping it, so frames only reach a live record.
 */
#include "devices/palric.h"

#include "devices/palric_impl.h"
#include "devices/sensor_device_commands.h"

// Explicit instantiations pair with the extern template in the header: the member definitions from
// sensor_device_commands.h are compiled here once.
template class DeviceBase<Palric, SensorRecord>;
template class SensorDevice<Palric>;

namespace {

using sensor_replies::kDecode;
using sensor_replies::Row;

constexpr sensor_replies::Decoder kFloat = kDecode<float>;
constexpr sensor_replies::Decoder kUint32 = kDecode<uint32_t>;

// Each row's decoder fields must match, in type and order, the output pointers of the getter using
// that id, or takeNext throws boost::bad_get. Ids 3, 4, 5 and 10 already sit in
// sensor_replies::kShared and must not reappear here.
constexpr Row kPalricReplies[] = {
    {12, kDecode<uint8_t, int32_t>},
    {14, kFloat},
    {16, kDecode<uint8_t>},
    {18, kUint32},
    // Byte-aligned, unlike the drive's register reply: value in byte 0, flag in bit 8.
    {20, kDecode<uint8_t, bool>},
    {22, kFloat},
    {48, kDecode<int32_t>},
    {49, kUint32},
    {50, kFloat},
    {51, kFloat},
    {52, kFloat},
    {53, kFloat},
    {54, kFloat},
    {55, kFloat},
    {56, kFloat},
    {57, kFloat},
    {58, kFloat},
    {59, kFloat},
    {91, kUint32},
    {96, kUint32},
};

// Being constexpr, a repeated id makes the throw in makeDispatchTable run during constant
// evaluation, so a clash between the shared and own rows fails the build rather than silently
// overwriting a decoder.
constexpr DispatchTable<SensorRecord> kDispatch =
    makeDispatchTable<SensorRecord>(sensor_replies::kShared, kPalricReplies);

}  // namespace

Palric::Palric(unsigned int node_id, Interface* interface) : interface(interface) {
  // node_id is narrowed to int32_t because the record and base compare ids as signed values.
  attach(static_cast<int32_t>(node_id));
}

Palric::Palric(Interface* interface) : interface(interface) {
  // The interface becomes a device here before any record exists; if no heartbeat is heard,
  // construction throws and no registration happens.
  attach(heardNodeId(interface, "[FATAL ERROR] Palric object is not created"));
}

Palric::~Palric() { detach(); }

void Palric::CANMsgCallback(CANFrame* frame) {
  // After detach, impl.get() is null and handleDeviceFrame returns at once, so a late frame does
  // nothing.
  handleDeviceFrame<SensorRecord>(impl.get(), frame, kDispatch);
}

// Sensor configuration

ret_status_t Palric::configureEncoder(uint8_t code, int32_t parameter) {
  // A five-byte payload: code in byte 0, then the signed parameter starting at bit 8.
  return command(Data{11, 5}, U8{0, code}, I32{8, parameter});
}

ret_status_t Palric::getEncoderConfiguration(uint8_t* code, int32_t* parameter) {
  return query(Remote{12}, code, parameter);
}

ret_status_t Palric::setCurrentPositionToZero() { return command(Remote{13, 0}); }

ret_status_t Palric::getZeroPosition(float* position) { return query(Remote{14}, position); }

ret_status_t Palric::setEncoderDirection(uint8_t direction) {
  return command(Data{15, 1}, U8{0, direction});
}

ret_status_t Palric::getEncoderDirection(uint8_t* direction) {
  return query(Remote{16}, direction);
}

ret_status_t Palric::setFilterWindowLength(uint32_t length) {
  return command(Data{17, 4}, U32{0, length});
}

ret_status_t Palric::getFilterWindowLength(uint32_t* length) { return query(Remote{18}, length); }

ret_status_t Palric::setMAxxxSPIRegister(uint8_t reg, uint8_t value) {
  return command(Data{19, 2}, U8{0, reg}, U8{8, value});
}

// The reply does not name the register; the one pending request tells.
ret_status_t Palric::getMAxxxSPIRegister(uint8_t reg, uint8_t* value, bool* flag) {
  // The payload carries the register so the device knows which one to report; the reply's bytes
  // fill value and flag in that order.
  return query(withPayload(Data{20, 1}, U8{0, reg}), value, flag);
}

ret_status_t Palric::setScalingFactor(float factor) { return command(Data{21, 4}, F32{0, factor}); }

ret_status_t Palric::getScalingFactor(float* factor) { return query(Remote{22}, factor); }

// Measurements

ret_status_t Palric::getEncoderCount(int32_t* count) { return query(Remote{48}, count); }

ret_status_t Palric::getEncoderRawData(uint32_t* raw) { return query(Remote{49}, raw); }

ret_status_t Palric::getAbsoluteAngle(float* angle) { return query(Remote{50}, angle); }

ret_status_t Palric::getMultiturnAngle(float* angle) { return query(Remote{51}, angle); }

ret_status_t Palric::getRawVelocity(float* velocity) { return query(Remote{52}, velocity); }

ret_status_t Palric::getScaledVelocity(float* velocity) { return query(Remote{53}, velocity); }

ret_status_t Palric::getFilteredVelocity(float* velocity) { return query(Remote{54}, velocity); }

ret_status_t Palric::getScaledFilteredVelocity(float* velocity) {
  return query(Remote{55}, velocity);
}

ret_status_t Palric::getRawAcceleration(float* acceleration) {
  return query(Remote{56}, acceleration);
}

ret_status_t Palric::getScaledAcceleration(float* acceleration) {
  return query(Remote{57}, acceleration);
}

ret_status_t Palric::getFilteredAcceleration(float* acceleration) {
  return query(Remote{58}, acceleration);
}

ret_status_t Palric::getScaledFilteredAcceleration(float* acceleration) {
  return query(Remote{59}, acceleration);
}

ret_status_t Palric::setLinearCount(uint32_t count) { return command(Data{80, 4}, U32{0, count}); }

// Errors, bus and reboot

ret_status_t Palric::getErrorCode(uint32_t* code) { return query(Remote{96}, code); }

ret_status_t Palric::clearEncoderErrors() { return command(Remote{111, 0}); }

ret_status_t Palric::rebootPalric() { return reboot(); }

// Changes the encoder's rate only; the interface keeps its own.
ret_status_t Palric::setCANBaudRate(CANBaudRate rate) {
  const ret_status_t ready = checkReady(record(), bus(), node_id);
  if (ready != RETURN_OK) return ready;
  // Checked before indexing so an out-of-range enumerator never reads past
  // kCANBaudRateBitsPerSecond.
  if (!isListedCANBaudRate(rate)) return RETURN_WRONG_ARGUMENT;
  const auto bits_per_second = static_cast<uint32_t>(kCANBaudRateBitsPerSecond[rate]);
  return command(Data{90, 4}, U32{0, bits_per_second});
}

// Converted after the wait whatever it gave: no reply leaves -1, a rate the
// enumeration does not list too.
ret_status_t Palric::getCANBaudRate(CANBaudRate* rate) {
  uint32_t bits_per_second = 0;
  const ret_status_t status = query(Remote{91}, &bits_per_second);
  // Conversion is skipped only when the wait never ran, leaving *rate untouched in that case.
  if (waitRan(status)) *rate = toCANBaudRate(static_cast<int32_t>(bits_per_second));
  return status;
}
