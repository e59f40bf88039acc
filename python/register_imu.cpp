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
      .def("enableRotationVector", &I::enableRotationVector)
      .def("disableRotationVector", &I::disableRotationVector)
      .def("enableRawAccelerometer", &I::enableRawAccelerometer)
      .def("disableRawAccelerometer", &I::disableRawAccelerometer)
      .def("enableRawGyro", &I::enableRawGyro)
      .def("disableRawGyro", &I::disableRawGyro)
      .def("enableRawMagnetometer", &I::enableRawMagnetometer)
      .def("disableRawMagnetometer", &I::disableRawMagnetometer)
      .def("enableLinearAccelerometer", &I::enableLinearAccelerometer)
      .def("disableLinearAccelerometer", &I::disableLinearAccelerometer)
      .def("enableAccelerometer", &I::enableAccelerometer)
      .def("disableAccelerometer", &I::disableAccelerometer)
      .def("enableGyro", &I::enableGyro)
      .def("disableGyro", &I::disableGyro)
      .def("enableMagnetometer", &I::enableMagnetometer)
      .def("disableMagnetometer", &I::disableMagnetometer)
      .def("enableUncalibratedGyro", &I::enableUncalibratedGyro)
      .def("disableUncalibratedGyro", &I::disableUncalibratedGyro)
      .def("enableGravity", &I::enableGravity)
      .def("disableGravity", &I::disableGravity)
      .def("saveConfigurations", &I::saveConfigurations)
      .def("eraseConfigurations", &I::eraseConfigurations)
      .def("setNodeId", &I::setNodeId)
      .def("getNodeId", tupleQuery<&I::getNodeId>());
}
