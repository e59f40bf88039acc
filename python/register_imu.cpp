#include "devices/imu.h"
#include "python/device_factory.h"
#include "python/registrations.h"
#include "python/tuple_wrapper.h"

namespace py = pybind11;

void registerIMU(py::module_& module) {
  using I = IMU;
  py::class_<I>(module, "IMU",
                "An inertial measurement unit: IMU(node_id, interface), or IMU(interface) for the "
                "one node sending heartbeats. Queries return (ret_status_t, values...).")
      // The device keeps its interface object alive: it unregisters through it when freed.
      .def(py::init(&makeOnNode<I>), py::keep_alive<1, 3>())
      .def(py::init(&makeFromHeartbeat<I>), py::keep_alive<1, 2>())
      .def("enterDFUMode", &I::enterDFUMode)
      .def("rebootOsvard", &I::rebootOsvard)
      .def("startCalibration", &I::startCalibration)
      .def("getCalibrationStatus", tupleQuery<&I::getCalibrationStatus>())
      .def("stopCalibration", &I::stopCalibration)
      .def("saveCalibration", &I::saveCalibration)
      .def("clearDCD", &I::clearDCD)
      .def("tareYaw", &I::tareYaw)
      .def("tareAll", &I::tareAll)
      .def("clearTare", &I::clearTare)
      .def("setOrientation", &I::setOrientation)
      .def("getHardwareVersion", tupleQuery<&I::getHardwareVersion>())
      .def("getFirmwareVersion", tupleQuery<&I::getFirmwareVersion>())
      .def("getFirmwareCommit", tupleQuery<&I::getFirmwareCommit>())
      .def("getRotationVectorData", tupleQuery<&I::getRotationVectorData>())
      .def("getRotationVectorAccuracy", tupleQuery<&I::getRotationVectorAccuracy>())
      .def("getRawAccelerometerData", tupleQuery<&I::getRawAccelerometerData>())
      .def("getRawGyroData", tupleQuery<&I::getRawGyroData>())
      .def("getRawMagnetometerData", tupleQuery<&I::getRawMagnetometerData>())
      .def("getLinearAccelerometerData", tupleQuery<&I::getLinearAccelerometerData>())
      .def("getAccelerometerData", tupleQuery<&I::getAccelerometerData>())
      .def("getGyroData", tupleQuery<&I::getGyroData>())
      .def("getMagnetometerData", tupleQuery<&I::getMagnetometerData>())
      .def("getUncalibratedGyroData", tupleQuery<&I::getUncalibratedGyroData>())
      .def("getUncalibratedGyroBiasData", tupleQuery<&I::getUncalibratedGyroBiasData>())
      .def("getEulerAngles", tupleQuery<&I::getEulerAngles>())
      .def("getGravityData", tupleQuery<&I::getGravityData>())
      .def("enableRotationVector", &I::enableRotationVector,
           "Switches on the rotation vector reports: (interval).")
      .def("disableRotationVector", &I::disableRotationVector,
           "Switches off the rotation vector reports.")
      .def("enableRawAccelerometer", &I::enableRawAccelerometer,
           "Switches on the raw accelerometer reports: (interval).")
      .def("disableRawAccelerometer", &I::disableRawAccelerometer,
           "Switches off the raw accelerometer reports.")
      .def("enableRawGyro", &I::enableRawGyro, "Switches on the raw gyro reports: (interval).")
      .def("disableRawGyro", &I::disableRawGyro, "Switches off the raw gyro reports.")
      .def("enableRawMagnetometer", &I::enableRawMagnetometer,
           "Switches on the raw magnetometer reports: (interval).")
      .def("disableRawMagnetometer", &I::disableRawMagnetometer,
           "Switches off the raw magnetometer reports.")
      .def("enableLinearAccelerometer", &I::enableLinearAccelerometer,
           "Switches on the linear accelerometer reports: (interval).")
      .def("disableLinearAccelerometer", &I::disableLinearAccelerometer,
           "Switches off the linear accelerometer reports.")
      .def("enableAccelerometer", &I::enableAccelerometer,
           "Switches on the accelerometer reports: (interval).")
      .def("disableAccelerometer", &I::disableAccelerometer,
           "Switches off the accelerometer reports.")
      .def("enableGyro", &I::enableGyro, "Switches on the gyro reports: (interval).")
      .def("disableGyro", &I::disableGyro, "Switches off the gyro reports.")
      .def("enableMagnetometer", &I::enableMagnetometer,
           "Switches on the magnetometer reports: (interval).")
      .def("disableMagnetometer", &I::disableMagnetometer, "Switches off the magnetometer reports.")
      .def("enableUncalibratedGyro", &I::enableUncalibratedGyro,
           "Switches on the uncalibrated gyro reports: (interval).")
      .def("disableUncalibratedGyro", &I::disableUncalibratedGyro,
           "Switches off the uncalibrated gyro reports.")
      .def("enableGravity", &I::enableGravity, "Switches on the gravity reports: (interval).")
      .def("disableGravity", &I::disableGravity, "Switches off the gravity reports.")
      .def("saveConfigurations", &I::saveConfigurations)
      .def("eraseConfigurations", &I::eraseConfigurations)
      .def("setNodeId", &I::setNodeId)
      .def("getNodeId", tupleQuery<&I::getNodeId>());
}
