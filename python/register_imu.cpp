/*
 * Exposes the IMU device to Python as a class whose methods keep the device's own names. Two
 * constructors build the device through makeOnNode or makeFromHeartbeat, and each ties the Python
 * interface object's lifetime to the new device. Commands are bound directly, so Python receives
 * their status value as is. Queries go through tupleQuery, which turns the device's pointer
 * out-parameters into locals and returns them in a tuple headed by the status. Shared docstrings
 * come from the docs:: constants, and the rest are written inline.
 */
#include "devices/imu.h"
#include "python/device_factory.h"
#include "python/method_docs.h"
#include "python/positional_class.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"

namespace py = pybind11;

// Called by defineModule after registerInterfaces in the header's order, so the Interface class
// that the constructors take is already registered. It also runs after registerStatusEnums, so the
// status types that commands and queries return are already known to pybind11.
void registerIMU(py::module_& module) {
  using I = IMU;
  using py::arg;
  using py::doc;
  // Each .def returns the class object, so the whole registration is one chained expression. In
  // keep_alive<Nurse, Patient>, index 1 is the new object and the arguments count from 2. The
  // interface is therefore index 3 in IMU(node_id, interface) and index 2 in IMU(interface); any
  // other index would keep node_id alive instead of the interface. Each query takes only self
  // here, because every query's parameters are outputs. getRotationVectorData, for example, fills
  // four value-initialised locals and returns (status, c1, c2, c3, c4), even when the status is
  // not RETURN_OK.
  PositionalClass<I>(
      module, "IMU",
      "An inertial measurement unit: IMU(node_id, interface), or IMU(interface) for the "
      "one node sending heartbeats. Queries return (ret_status_t, values...) after "
      "waiting up to 200 ms for the reply, the values meaningful only with RETURN_OK; "
      "commands return a ret_status_t.")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeOnNode<I>), py::keep_alive<1, 3>(), arg("node_id"), arg("interface"),
           docs::kOnNodeDoc)
      .def(py::init(&makeFromHeartbeat<I>), py::keep_alive<1, 2>(), arg("interface"),
           docs::kFromHeartbeatDoc)
      .def("enterDFUMode", &I::enterDFUMode, docs::kEnterDFUModeDoc)
      .def("rebootOsvard", &I::rebootOsvard, doc("Reboots the inertial unit."))
      .def("startCalibration", &I::startCalibration, arg("a1"), arg("a2"), arg("a3"), arg("a4"),
           doc("Starts the calibration; the four flags go out as bits 0 to 3, for the unit to "
               "interpret."))
      .def("getCalibrationStatus", tupleQuery<&I::getCalibrationStatus>(),
           doc("(status, calibration flag) as the unit sends it."))
      .def("stopCalibration", &I::stopCalibration, doc("Stops the calibration."))
      .def("saveCalibration", &I::saveCalibration, doc("Makes the unit save its calibration."))
      .def("clearDCD", &I::clearDCD, doc("Clears the unit's DCD calibration data."))
      .def("tareYaw", &I::tareYaw, doc("Tares the yaw."))
      .def("tareAll", &I::tareAll, doc("Tares all axes."))
      .def("clearTare", &I::clearTare, doc("Clears the tare."))
      .def("setOrientation", &I::setOrientation, arg("a1"), arg("a2"), arg("a3"), arg("a4"),
           doc("Sets the orientation from four values, each in steps of 0.001 (16-bit: -32.768 to "
               "32.767, more wraps)."))
      .def("getHardwareVersion", tupleQuery<&I::getHardwareVersion>(), docs::kGetHardwareVersionDoc)
      .def("getFirmwareVersion", tupleQuery<&I::getFirmwareVersion>(), docs::kGetFirmwareVersionDoc)
      .def("getFirmwareCommit", tupleQuery<&I::getFirmwareCommit>(),
           docs::kGetSensorFirmwareCommitDoc)
      .def("getRotationVectorData", tupleQuery<&I::getRotationVectorData>(),
           doc("(status, component 1, component 2, component 3, component 4) of the rotation "
               "vector, each the unit's value x 0.001."))
      .def("getRotationVectorAccuracy", tupleQuery<&I::getRotationVectorAccuracy>(),
           doc("(status, accuracy, byte): the rotation vector accuracy (the unit's value x 0.001) "
               "and the byte sent with it."))
      .def("getRawAccelerometerData", tupleQuery<&I::getRawAccelerometerData>(),
           doc("(status, x, y, z) of the raw accelerometer, 16-bit values as the unit sends them."))
      .def("getRawGyroData", tupleQuery<&I::getRawGyroData>(),
           doc("(status, x, y, z) of the raw gyro, 16-bit values as the unit sends them."))
      .def("getRawMagnetometerData", tupleQuery<&I::getRawMagnetometerData>(),
           doc("(status, x, y, z) of the raw magnetometer, 16-bit values as the unit sends them."))
      .def("getLinearAccelerometerData", tupleQuery<&I::getLinearAccelerometerData>(),
           doc("(status, x, y, z, byte) of the linear accelerometer, each the unit's value x 0.01, "
               "and the byte sent with them."))
      .def("getAccelerometerData", tupleQuery<&I::getAccelerometerData>(),
           doc("(status, x, y, z, byte) of the accelerometer, each the unit's value x 0.01, and "
               "the byte sent with them."))
      .def("getGyroData", tupleQuery<&I::getGyroData>(),
           doc("(status, x, y, z, byte) of the gyro, each the unit's value x 0.01, and the byte "
               "sent with them."))
      .def("getMagnetometerData", tupleQuery<&I::getMagnetometerData>(),
           doc("(status, x, y, z, byte) of the magnetometer, each the unit's value x 0.01, and the "
               "byte sent with them."))
      .def("getUncalibratedGyroData", tupleQuery<&I::getUncalibratedGyroData>(),
           doc("(status, x, y, z) of the uncalibrated gyro, each the unit's value x 0.001."))
      .def("getUncalibratedGyroBiasData", tupleQuery<&I::getUncalibratedGyroBiasData>(),
           doc("(status, x, y, z) of the uncalibrated gyro's bias, each the unit's value x 0.001."))
      .def("getEulerAngles", tupleQuery<&I::getEulerAngles>(),
           doc("(status, angle 1, angle 2, angle 3): the Euler angles, each the unit's value x "
               "0.01."))
      .def("getGravityData", tupleQuery<&I::getGravityData>(),
           doc("(status, x, y, z) of gravity, each the unit's value x 0.001."))
      .def("enableRotationVector", &I::enableRotationVector, arg("interval"),
           doc("Switches on the rotation vector reports at the given interval (0 to 65535)."))
      .def("disableRotationVector", &I::disableRotationVector,
           doc("Switches off the rotation vector reports."))
      .def("enableRawAccelerometer", &I::enableRawAccelerometer, arg("interval"),
           doc("Switches on the raw accelerometer reports at the given interval (0 to 65535)."))
      .def("disableRawAccelerometer", &I::disableRawAccelerometer,
           doc("Switches off the raw accelerometer reports."))
      .def("enableRawGyro", &I::enableRawGyro, arg("interval"),
           doc("Switches on the raw gyro reports at the given interval (0 to 65535)."))
      .def("disableRawGyro", &I::disableRawGyro, doc("Switches off the raw gyro reports."))
      .def("enableRawMagnetometer", &I::enableRawMagnetometer, arg("interval"),
           doc("Switches on the raw magnetometer reports at the given interval (0 to 65535)."))
      .def("disableRawMagnetometer", &I::disableRawMagnetometer,
           doc("Switches off the raw magnetometer reports."))
      .def("enableLinearAccelerometer", &I::enableLinearAccelerometer, arg("interval"),
           doc("Switches on the linear accelerometer reports at the given interval (0 to 65535)."))
      .def("disableLinearAccelerometer", &I::disableLinearAccelerometer,
           doc("Switches off the linear accelerometer reports."))
      .def("enableAccelerometer", &I::enableAccelerometer, arg("interval"),
           doc("Switches on the accelerometer reports at the given interval (0 to 65535)."))
      .def("disableAccelerometer", &I::disableAccelerometer,
           doc("Switches off the accelerometer reports."))
      .def("enableGyro", &I::enableGyro, arg("interval"),
           doc("Switches on the gyro reports at the given interval (0 to 65535)."))
      .def("disableGyro", &I::disableGyro, doc("Switches off the gyro reports."))
      .def("enableMagnetometer", &I::enableMagnetometer, arg("interval"),
           doc("Switches on the magnetometer reports at the given interval (0 to 65535)."))
      .def("disableMagnetometer", &I::disableMagnetometer,
           doc("Switches off the magnetometer reports."))
      .def("enableUncalibratedGyro", &I::enableUncalibratedGyro, arg("interval"),
           doc("Switches on the uncalibrated gyro reports at the given interval (0 to 65535)."))
      .def("disableUncalibratedGyro", &I::disableUncalibratedGyro,
           doc("Switches off the uncalibrated gyro reports."))
      .def("enableGravity", &I::enableGravity, arg("interval"),
           doc("Switches on the gravity reports at the given interval (0 to 65535)."))
      .def("disableGravity", &I::disableGravity, doc("Switches off the gravity reports."))
      .def("saveConfigurations", &I::saveConfigurations, docs::kSaveConfigurationsDoc)
      .def("eraseConfigurations", &I::eraseConfigurations, docs::kEraseConfigurationsDoc)
      .def("setNodeId", &I::setNodeId, arg("new_node_id"), docs::kSetNodeIdDoc)
      .def("getNodeId", tupleQuery<&I::getNodeId>(), docs::kGetNodeIdDoc);
}
