"""The IMU and Palric classes as Python sees them: methods, tuple shapes, argument checks,
construction from an interface alone, lifetimes."""
import gc
import unittest
import weakref

import libquarlo_transport_python as quarlo

S = quarlo.ret_status_t
F, I, B = 0.0, 0, False
RATE = quarlo.CANBaudRate.BAUDRATE_10K

IMU_METHODS = [
    "enterDFUMode", "rebootOsvard", "startCalibration", "getCalibrationStatus",
    "stopCalibration", "saveCalibration", "clearDCD", "tareYaw", "tareAll", "clearTare",
    "setOrientation", "getHardwareVersion", "getFirmwareVersion", "getFirmwareCommit",
    "getRotationVectorData", "getRotationVectorAccuracy", "getRawAccelerometerData",
    "getRawGyroData", "getRawMagnetometerData", "getLinearAccelerometerData",
    "getAccelerometerData", "getGyroData", "getMagnetometerData", "getUncalibratedGyroData",
    "getUncalibratedGyroBiasData", "getEulerAngles", "getGravityData", "enableRotationVector",
    "disableRotationVector", "enableRawAccelerometer", "disableRawAccelerometer",
    "enableRawGyro", "disableRawGyro", "enableRawMagnetometer", "disableRawMagnetometer",
    "enableLinearAccelerometer", "disableLinearAccelerometer", "enableAccelerometer",
    "disableAccelerometer", "enableGyro", "disableGyro", "enableMagnetometer",
    "disableMagnetometer", "enableUncalibratedGyro", "disableUncalibratedGyro", "enableGravity",
    "disableGravity", "saveConfigurations", "eraseConfigurations", "setNodeId", "getNodeId",
]

IMU_QUERIES = {
    "getCalibrationStatus": (B,), "getHardwareVersion": (I, I, I, I),
    "getFirmwareVersion": (I, I, I), "getFirmwareCommit": ("",),
    "getRotationVectorData": (F, F, F, F), "getRotationVectorAccuracy": (F, I),
    "getRawAccelerometerData": (I, I, I), "getRawGyroData": (I, I, I),
    "getRawMagnetometerData": (I, I, I), "getLinearAccelerometerData": (F, F, F, I),
    "getAccelerometerData": (F, F, F, I), "getGyroData": (F, F, F, I),
    "getMagnetometerData": (F, F, F, I), "getUncalibratedGyroData": (F, F, F),
    "getUncalibratedGyroBiasData": (F, F, F), "getEulerAngles": (F, F, F),
    "getGravityData": (F, F, F), "getNodeId": (I,),
}

IMU_SETTERS = {
    "enterDFUMode": (), "rebootOsvard": (), "startCalibration": (True, False, True, False),
    "stopCalibration": (), "saveCalibration": (), "clearDCD": (), "tareYaw": (), "tareAll": (),
    "clearTare": (), "setOrientation": (1.0, 0.5, -1, float("nan")),
    "saveConfigurations": (), "eraseConfigurations": (), "setNodeId": (2 ** 32 - 1,),
}
for _report in ("RotationVector", "RawAccelerometer", "RawGyro", "RawMagnetometer",
                "LinearAccelerometer", "Accelerometer", "Gyro", "Magnetometer",
                "UncalibratedGyro", "Gravity"):
    IMU_SETTERS["enable" + _report] = (65535,)
    IMU_SETTERS["disable" + _report] = ()

PALRIC_METHODS = [
    "getHardwareVersion", "getFirmwareVersion", "getFirmwareCommit", "setNodeId", "getNodeId",
    "configureEncoder", "getEncoderConfiguration", "setCurrentPositionToZero", "getZeroPosition",
    "setEncoderDirection", "getEncoderDirection", "setFilterWindowLength",
    "getFilterWindowLength", "setMAxxxSPIRegister", "getMAxxxSPIRegister", "setScalingFactor",
    "getScalingFactor", "getEncoderCount", "getEncoderRawData", "getAbsoluteAngle",
    "getMultiturnAngle", "getRawVelocity", "getScaledVelocity", "getFilteredVelocity",
    "getScaledFilteredVelocity", "getRawAcceleration", "getScaledAcceleration",
    "getFilteredAcceleration", "getScaledFilteredAcceleration", "setLinearCount",
    "getErrorCode", "clearEncoderErrors", "rebootPalric", "saveConfigurations",
    "eraseConfigurations", "setCANBaudRate", "getCANBaudRate", "enterDFUMode",
    "runMAxxxOffAxisCalibration",
]

PALRIC_QUERIES = {
    "getHardwareVersion": (I, I, I, I), "getFirmwareVersion": (I, I, I),
    "getFirmwareCommit": ("",), "getNodeId": (I,), "getEncoderConfiguration": (I, I),
    "getZeroPosition": (F,), "getEncoderDirection": (I,), "getFilterWindowLength": (I,),
    "getScalingFactor": (F,), "getEncoderCount": (I,), "getEncoderRawData": (I,),
    "getAbsoluteAngle": (F,), "getMultiturnAngle": (F,), "getRawVelocity": (F,),
    "getScaledVelocity": (F,), "getFilteredVelocity": (F,), "getScaledFilteredVelocity": (F,),
    "getRawAcceleration": (F,), "getScaledAcceleration": (F,), "getFilteredAcceleration": (F,),
    "getScaledFilteredAcceleration": (F,), "getErrorCode": (I,), "getCANBaudRate": (RATE,),
}

PALRIC_SETTERS = {
    "setNodeId": (7,), "configureEncoder": (255, -2 ** 31), "setCurrentPositionToZero": (),
    "setEncoderDirection": (1,), "setFilterWindowLength": (2 ** 32 - 1,),
    "setMAxxxSPIRegister": (2, 0), "setScalingFactor": (90.0,), "setLinearCount": (4096,),
    "clearEncoderErrors": (), "rebootPalric": (), "saveConfigurations": (),
    "eraseConfigurations": (), "setCANBaudRate": (quarlo.CANBaudRate.BAUDRATE_1M,),
    "enterDFUMode": (),
}


class SensorClassChecks:
    """Checks shared by both sensor classes; a subclass names the class and its tables."""
    cls = None
    methods = queries = setters = None
    argument_queries = ()  # queries that take Python arguments, tested on their own
    maintenance = ()  # routines tested end to end in test_usb_e2e_maintenance
    tuple_queries = 0
    failure_text = ""

    def setUp(self):
        self.bus = quarlo.CANInterface()  # never opened: every command fails fast
        self.device = self.cls(7, self.bus)

    def test_methods_in_registration_order(self):
        names = [n for n in vars(self.cls) if not n.startswith("_")]
        self.assertEqual(names, self.methods)
        queries = list(self.queries) + list(self.argument_queries)
        self.assertEqual(len(queries), self.tuple_queries)
        self.assertEqual(sorted(queries + list(self.setters) + list(self.maintenance)),
                         sorted(self.methods))
        self.assertFalse(hasattr(self.cls, "isConnected"))
        self.assertEqual([b.__name__ for b in self.cls.__bases__], ["pybind11_object"])

    def test_query_tuples_on_an_interface_that_is_not_up(self):
        for name, outputs in self.queries.items():
            with self.subTest(name):
                result = getattr(self.device, name)()
                self.assertIsInstance(result, tuple)
                self.assertIsInstance(result[0], S)
                self.assertEqual(result, (S.RETURN_INTERFACE_NOT_UP,) + outputs)
                self.assertEqual([type(v) for v in result[1:]], [type(v) for v in outputs])

    def test_setters_return_status(self):
        for name, arguments in self.setters.items():
            with self.subTest(name):
                result = getattr(self.device, name)(*arguments)
                self.assertIs(type(result), S)
                self.assertEqual(result, S.RETURN_INTERFACE_NOT_UP)

    def test_constructor_arguments(self):
        for arguments in ((-1, self.bus), (2 ** 32, self.bus), (1.0, self.bus), (1, "can0"),
                          (1, None), (None,), ("can0",), ()):
            with self.subTest(arguments):
                with self.assertRaises(TypeError):
                    self.cls(*arguments)
        with self.assertRaises(TypeError):
            self.cls(node_id=1, interface=self.bus)
        self.cls(2 ** 32 - 1, self.bus)

    def test_from_interface_alone_without_heartbeat(self):
        with self.assertRaises(RuntimeError) as caught:
            self.cls(self.bus)
        self.assertEqual(str(caught.exception), self.failure_text)
        self.assertTrue(self.bus.isDevice())

    def test_device_keeps_its_interface_alive(self):
        bus = quarlo.CANInterface()
        device = self.cls(3, bus)
        bus_ref = weakref.ref(bus)
        del bus
        gc.collect()
        self.assertIsNotNone(bus_ref())
        self.assertEqual(device.getNodeId(), (S.RETURN_INTERFACE_NOT_UP, 0))
        del device
        gc.collect()
        self.assertIsNone(bus_ref())


class IMUTest(SensorClassChecks, unittest.TestCase):
    cls = quarlo.IMU
    methods, queries, setters = IMU_METHODS, IMU_QUERIES, IMU_SETTERS
    tuple_queries = 18
    failure_text = "[FATAL ERROR] Osvard object is not created"

    def test_bad_arguments_raise_type_error(self):
        calls = [
            lambda: self.device.enableGyro(65536),
            lambda: self.device.enableGyro(-1),
            lambda: self.device.enableGyro(1.5),
            lambda: self.device.disableGyro(1),
            lambda: self.device.startCalibration(True, False, True),
            lambda: self.device.setOrientation(1.0, 2.0, 3.0),
            lambda: self.device.setOrientation("1", 2.0, 3.0, 4.0),
            lambda: self.device.getGyroData(1),
            lambda: self.device.setNodeId(2 ** 32),
        ]
        for index, call in enumerate(calls):
            with self.subTest(index):
                with self.assertRaises(TypeError):
                    call()


class PalricTest(SensorClassChecks, unittest.TestCase):
    cls = quarlo.Palric
    methods, queries, setters = PALRIC_METHODS, PALRIC_QUERIES, PALRIC_SETTERS
    argument_queries = ("getMAxxxSPIRegister",)
    maintenance = ("runMAxxxOffAxisCalibration",)
    tuple_queries = 24
    failure_text = "[FATAL ERROR] Palric object is not created"

    def test_register_query_takes_the_register_number(self):
        self.assertEqual(self.device.getMAxxxSPIRegister(5), (S.RETURN_INTERFACE_NOT_UP, 0, False))
        for bad in ((256,), (-1,), (), (True, 5), ("5",)):
            with self.subTest(bad):
                with self.assertRaises(TypeError):
                    self.device.getMAxxxSPIRegister(*bad)

    def test_bad_arguments_raise_type_error(self):
        calls = [
            lambda: self.device.setCANBaudRate(8),
            lambda: self.device.setCANBaudRate(quarlo.ret_status_t.RETURN_OK),
            lambda: self.device.configureEncoder(256, 0),
            lambda: self.device.configureEncoder(1, 2 ** 31),
            lambda: self.device.setMAxxxSPIRegister(1, 256),
            lambda: self.device.setEncoderDirection(-1),
            lambda: self.device.setScalingFactor("2"),
            lambda: self.device.getCANBaudRate(quarlo.CANBaudRate.BAUDRATE_1M),
        ]
        for index, call in enumerate(calls):
            with self.subTest(index):
                with self.assertRaises(TypeError):
                    call()

    def test_bit_rate_checked_after_the_interface(self):
        unlisted = quarlo.CANBaudRate(9)
        self.assertEqual(self.device.setCANBaudRate(unlisted), S.RETURN_INTERFACE_NOT_UP)


if __name__ == "__main__":
    unittest.main()
