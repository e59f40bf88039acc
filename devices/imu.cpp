/*
 * Implements the IMU's own commands on top of SensorDevice. Incoming frames are decoded through
 * kDispatch, which joins the shared sensor reply rows with the IMU's rows, each naming the field
 * layout of one reply id. Calibration and tare methods send one command frame, and the sensor
 * getters send a request whose reply lands in the outputs, with scaledQuery passing a kMilli or
 * kCenti scale for float outputs. Every sensor report switch goes through command 63, taking its
 * code and frame lengths from a SensorReport constant. The constructors set `interface` before
 * attach, and the destructor detaches.
 */
#include "devices/imu.h"

#include "devices/converted_query.h"
#include "devices/imu_impl.h"
#include "devices/sensor_device_commands.h"

// The header declares this instantiation extern, so SensorDevice<IMU>'s members are compiled here
// and nowhere else.
template class SensorDevice<IMU>;

namespace {

using sensor_replies::kDecode;
using sensor_replies::Row;

// Byte 0 of this command picks which report is switched, from the SensorReport table.
constexpr uint8_t kSensorReportCommand = 63;

// The device's scales, as single-precision constants.
constexpr float kMilli = 0.001f;
// kMilli serves the rotation vector, uncalibrated gyro and gravity queries, and kCenti serves
// those with a status byte and the Euler angles.
constexpr float kCenti = 0.01f;

// Three int16 fields, shared by every reply that carries three values and nothing else.
constexpr sensor_replies::Decoder kThreeValues = kDecode<int16_t, int16_t, int16_t>;
// Adds a trailing uint8_t status to the three int16 fields.
constexpr sensor_replies::Decoder kThreeValuesAndStatus =
    kDecode<int16_t, int16_t, int16_t, uint8_t>;

// Each row pairs a reply id with the field types decoded from it, in order. The ids match the
// Remote or Data ids of the getters below: 44 decodes one bool for getCalibrationStatus, and 45 an
// int16 and a byte for getRotationVectorAccuracy.
constexpr Row kImuReplies[] = {
    {32, kDecode<int16_t, int16_t, int16_t, int16_t>},
    {33, kThreeValues},
    {34, kThreeValues},
    {35, kThreeValues},
    {39, kThreeValues},
    {40, kThreeValues},
    {42, kThreeValues},
    {36, kThreeValuesAndStatus},
    {37, kThreeValuesAndStatus},
    {38, kThreeValuesAndStatus},
    {41, kThreeValuesAndStatus},
    {43, kThreeValuesAndStatus},
    {44, kDecode<bool>},
    {45, kDecode<int16_t, uint8_t>},
};

// Built at compile time from the shared rows plus kImuReplies, so adding a reply id needs a row
// here as well as a getter.
constexpr DispatchTable<SensorRecord> kDispatch =
    makeDispatchTable<SensorRecord>(sensor_replies::kShared, kImuReplies);

}  // namespace

// The initializer stores `interface` before the body runs, so attach sees it when it registers.
IMU::IMU(unsigned int node_id, Interface* interface) : interface(interface) {
  attach(static_cast<int32_t>(node_id));
}

// `interface` is set first because heardNodeId and attach both use it.
IMU::IMU(Interface* interface) : interface(interface) {
  attach(heardNodeId(interface, "[FATAL ERROR] Osvard object is not created"));
}

IMU::~IMU() { detach(); }

// Hands the frame, the private record and kDispatch to handleDeviceFrame, so the reply layouts
// above decide how the frame's bytes are read.
void IMU::CANMsgCallback(CANFrame* frame) {
  handleDeviceFrame<SensorRecord>(impl.get(), frame, kDispatch);
}

// The public name for SensorDevice's protected reboot.
ret_status_t IMU::rebootOsvard() { return reboot(); }

template <typename Row, typename... Out>
ret_status_t IMU::scaledQuery(const Row& row, float scale, Out*... out) {
  // Like query, but runConvertedQuery also receives the scale, and the outputs may mix floats with
  // a uint8_t status, as getLinearAccelerometerData does.
  return runConvertedQuery(record(), bus(), node_id, row, scale, out...);
}

// Calibration, tare and orientation

ret_status_t IMU::startCalibration(bool first, bool second, bool third, bool fourth) {
  // A one-byte frame whose four flags sit in bits 0 to 3 of that byte, in argument order.
  return command(Data{79, 1}, Flag{0, first}, Flag{1, second}, Flag{2, third}, Flag{3, fourth});
}

// The reply is read through the kDecode<bool> row for id 44.
ret_status_t IMU::getCalibrationStatus(bool* status) { return query(Remote{44}, status); }

// This command, like the save, clear and tare commands below, has no payload, so the id alone
// selects the action.
ret_status_t IMU::stopCalibration() { return command(Data{80, 0}); }

ret_status_t IMU::saveCalibration() { return command(Data{81, 0}); }

ret_status_t IMU::clearDCD() { return command(Data{82, 0}); }

ret_status_t IMU::tareYaw() { return command(Data{95, 0}); }

ret_status_t IMU::tareAll() { return command(Data{96, 0}); }

ret_status_t IMU::clearTare() { return command(Data{97, 0}); }

// The device reads value / 0.001 truncated, in single precision and unclamped:
// 1.0 goes out as 999 and 40.0 wraps to -25536, which the device expects.
ret_status_t IMU::setOrientation(float first, float second, float third, float fourth) {
  // The four 16-bit fields at bits 0, 16, 32 and 48 fill all eight bytes of the frame.
  return command(Data{64, 8}, Scaled16{0, first, kMilli}, Scaled16{16, second, kMilli},
                 Scaled16{32, third, kMilli}, Scaled16{48, fourth, kMilli});
}

// Sensor queries. Commands 32 and 45 are asked with a data frame of eight zero bytes.

ret_status_t IMU::getRotationVectorData(float* first, float* second, float* third, float* fourth) {
  // Row 32 decodes four int16 fields, one for each float output.
  return scaledQuery(withPayload(Data{32, 8}), kMilli, first, second, third, fourth);
}

ret_status_t IMU::getRotationVectorAccuracy(float* accuracy, uint8_t* status) {
  // Only the int16 is scaled; the status byte is passed through as decoded.
  return scaledQuery(withPayload(Data{45, 8}), kMilli, accuracy, status);
}

ret_status_t IMU::getRawAccelerometerData(int16_t* x, int16_t* y, int16_t* z) {
  // The raw readings go through plain query with int16_t outputs, so they are not scaled.
  return query(Remote{33}, x, y, z);
}

ret_status_t IMU::getRawGyroData(int16_t* x, int16_t* y, int16_t* z) {
  return query(Remote{34}, x, y, z);
}

ret_status_t IMU::getRawMagnetometerData(int16_t* x, int16_t* y, int16_t* z) {
  return query(Remote{35}, x, y, z);
}

ret_status_t IMU::getLinearAccelerometerData(float* x, float* y, float* z, uint8_t* status) {
  // Row 36 carries three values and a status byte; this getter, like those for ids 37, 38 and 41,
  // scales by kCenti.
  return scaledQuery(Remote{36}, kCenti, x, y, z, status);
}

ret_status_t IMU::getAccelerometerData(float* x, float* y, float* z, uint8_t* status) {
  return scaledQuery(Remote{37}, kCenti, x, y, z, status);
}

ret_status_t IMU::getGyroData(float* x, float* y, float* z, uint8_t* status) {
  return scaledQuery(Remote{38}, kCenti, x, y, z, status);
}

ret_status_t IMU::getUncalibratedGyroData(float* x, float* y, float* z) {
  // Rows 39 and 40 carry three values with no status, scaled by kMilli.
  return scaledQuery(Remote{39}, kMilli, x, y, z);
}

ret_status_t IMU::getUncalibratedGyroBiasData(float* x, float* y, float* z) {
  return scaledQuery(Remote{40}, kMilli, x, y, z);
}

ret_status_t IMU::getMagnetometerData(float* x, float* y, float* z, uint8_t* status) {
  return scaledQuery(Remote{41}, kCenti, x, y, z, status);
}

ret_status_t IMU::getEulerAngles(float* first, float* second, float* third) {
  // Unlike the other three-value queries, the Euler angles are scaled by kCenti.
  return scaledQuery(Remote{42}, kCenti, first, second, third);
}

// The reply carries a fourth value, a byte, that this query leaves unread.
ret_status_t IMU::getGravityData(float* x, float* y, float* z) {
  return scaledQuery(Remote{43}, kMilli, x, y, z);
}

// Sensor reports

namespace {

// One sensor report of command 63: its code in byte 0, and the frame length
// the device expects when the report is switched on or off (3 for some, the
// whole 8 for others; disableRotationVector is the odd one out).
struct SensorReport {
  uint8_t code;
  uint8_t enable_dlc;
  uint8_t disable_dlc;
};

constexpr SensorReport kRotationVector{1, 3, 3};
constexpr SensorReport kRawAccelerometer{2, 3, 8};
constexpr SensorReport kRawGyro{3, 3, 8};
constexpr SensorReport kRawMagnetometer{4, 3, 8};
// Codes 5 to 8 send a full eight-byte frame both when switched on and when switched off.
constexpr SensorReport kLinearAccelerometer{5, 8, 8};
constexpr SensorReport kAccelerometer{6, 8, 8};
constexpr SensorReport kGyro{7, 8, 8};
constexpr SensorReport kMagnetometer{8, 8, 8};
constexpr SensorReport kUncalibratedGyro{9, 3, 8};
constexpr SensorReport kGravity{10, 3, 8};

}  // namespace

// The interval goes into bits 8-23 unchecked; switching off sends 0 there.
template <typename Report>
ret_status_t IMU::switchReport(const Report& report, bool enable, uint16_t interval) {
  // For example, enableRawGyro sends a length of 3 and disableRawGyro a length of 8.
  const uint8_t dlc = enable ? report.enable_dlc : report.disable_dlc;
  // enableRawAccelerometer(50) sends code 2 in byte 0 and 50 in bits 8-23 of a three-byte frame.
  return command(Data{kSensorReportCommand, dlc}, U8{0, report.code}, U16{8, interval});
}

ret_status_t IMU::enableRotationVector(uint16_t interval) {
  return switchReport(kRotationVector, true, interval);
}

ret_status_t IMU::disableRotationVector() { return switchReport(kRotationVector, false, 0); }

ret_status_t IMU::enableRawAccelerometer(uint16_t interval) {
  return switchReport(kRawAccelerometer, true, interval);
}

ret_status_t IMU::disableRawAccelerometer() { return switchReport(kRawAccelerometer, false, 0); }

ret_status_t IMU::enableRawGyro(uint16_t interval) {
  return switchReport(kRawGyro, true, interval);
}

ret_status_t IMU::disableRawGyro() { return switchReport(kRawGyro, false, 0); }

ret_status_t IMU::enableRawMagnetometer(uint16_t interval) {
  return switchReport(kRawMagnetometer, true, interval);
}

ret_status_t IMU::disableRawMagnetometer() { return switchReport(kRawMagnetometer, false, 0); }

ret_status_t IMU::enableLinearAccelerometer(uint16_t interval) {
  return switchReport(kLinearAccelerometer, true, interval);
}

ret_status_t IMU::disableLinearAccelerometer() {
  return switchReport(kLinearAccelerometer, false, 0);
}

ret_status_t IMU::enableAccelerometer(uint16_t interval) {
  return switchReport(kAccelerometer, true, interval);
}

ret_status_t IMU::disableAccelerometer() { return switchReport(kAccelerometer, false, 0); }

ret_status_t IMU::enableGyro(uint16_t interval) { return switchReport(kGyro, true, interval); }

ret_status_t IMU::disableGyro() { return switchReport(kGyro, false, 0); }

ret_status_t IMU::enableMagnetometer(uint16_t interval) {
  return switchReport(kMagnetometer, true, interval);
}

ret_status_t IMU::disableMagnetometer() { return switchReport(kMagnetometer, false, 0); }

ret_status_t IMU::enableUncalibratedGyro(uint16_t interval) {
  return switchReport(kUncalibratedGyro, true, interval);
}

ret_status_t IMU::disableUncalibratedGyro() { return switchReport(kUncalibratedGyro, false, 0); }

ret_status_t IMU::enableGravity(uint16_t interval) {
  return switchReport(kGravity, true, interval);
}

ret_status_t IMU::disableGravity() { return switchReport(kGravity, false, 0); }
