"""The Driver class as Python sees it: methods, tuple shapes, argument checks, lifetimes."""
import gc
import subprocess
import sys
import time
import unittest
import weakref

import libquarlo_transport_python as quarlo

S = quarlo.ret_status_t
R = quarlo.CANBaudRate
E = quarlo.driver_error_t

# Every method in registration order. The maintenance members (firmware
# update, configuration, calibration) come with their own parts; they must
# sit where this list puts them once they are there.
METHODS = [
    "getHardwareVersion", "getFirmwareVersion", "getFirmwareCommit", "emergencyStop",
    "setCurrentPositionAs", "setDeviceToIdle", "setDeviceToActive", "setDCBusTripLevels",
    "getDCBusTripLevels", "enableBrakeResistor", "disableBrakeResistor",
    "getBrakeResistorState", "setRegenCurrentTripLevel", "getRegenCurrentTripLevel",
    "setMotorParameters", "getMotorParameters", "setMotorCalibrationParameters",
    "getMotorCalibrationParameters", "configureMotorEncoder", "getMotorEncoderConfiguration",
    "setGearBoxParameters", "getGearBoxParameters", "configureOutputEncoder",
    "disableOutputEncoder", "getOutputEncoderConfiguration", "setMotorThermistorParameters",
    "enableMotorThermalLimit", "disableMotorThermalLimit", "getMotorThermistorConfiguration",
    "setMotorTorqueLimit", "getMotorTorqueLimit", "setMotorType", "getMotorType",
    "setCurrentPositionToZero", "setPositionControllerGain", "getPositionControllerGain",
    "setVelocityControllerGains", "getVelocityControllerGains", "setCurrentControllerBandwidth",
    "getCurrentControllerBandwidth", "getCurrentControllerGains", "setMotorEncoderBandwidth",
    "getMotorEncoderBandwidth", "getZeroPosition", "setMotorPhaseParameters", "setNodeId",
    "getNodeId", "setStartupConfigs", "getStartupConfigs", "runEncoderIndexSearch",
    "runEncoderMatching", "runCalibrationSequence", "runEncoderCalibration",
    "getOutputPosition", "getOutputVelocity", "getOutputAcceleration", "getOutputTorque",
    "getMotorPosition", "getMotorVelocity", "getMotorAcceleration", "getMotorTorque",
    "getMotorTemperature", "getDriverTemperature", "getMotorPhaseCurrents",
    "getDCCalibPhaseCurrents", "getBusVoltage", "getBusCurrent", "getIdqCurrents",
    "getBrakeCurrent", "setCurrentFilter", "getCurrentFilter", "setEncoderDataFilter",
    "getEncoderDataFilter", "setMAxxxBCTValue", "getMAxxxBCTValue", "setMAxxxTrimmingSettings",
    "getMAxxxTrimmingSettings", "setMAxxxFilterWindow", "getMAxxxFilterWindow",
    "getControllerState", "getMotorState", "getMotorEncoderState", "getOutputEncoderState",
    "getTrajectoryDoneStatus", "getMotorPhaseParameters", "getMotorEncoderRawData",
    "getOutputEncoderRawData", "getCANCommunicationStatus", "getControllerMode",
    "getHallEncoderState", "getHallEncoderStateCounts", "getDriverFault", "getErrorCode",
    "getDebugErrorCode", "setPositionControl", "setVelocityControl", "setTorqueControl",
    "setPositionControlWithFeedForward", "setVelocityControlWithFeedForward",
    "setTrapezoidalTrajectoryControl", "setScurveTrajectoryControl", "setVelocityRampControl",
    "setTorqueRampControl", "setSensorlessVelocityControl", "setOpenLoopPositionControl",
    "setOpenLoopVelocityControl", "clearDriverErrors", "rebootDriver", "saveConfigurations",
    "eraseConfigurations", "enterDFUMode", "isConnected", "flash", "setCANBaudRate",
    "getCANBaudRate", "importConfiguration", "exportConfiguration",
    "runMAxxxOffAxisCalibration", "clearMAxxxOffAxisCalibration", "setMAxxxSPIRegister",
    "getMAxxxSPIRegister",
]
MAINTENANCE = {"flash", "importConfiguration", "exportConfiguration",
               "runMAxxxOffAxisCalibration", "clearMAxxxOffAxisCalibration"}

F, I, B = 0.0, 0, False
# Query -> (Python arguments, the outputs after the status at their initial values).
QUERIES = {
    "getHardwareVersion": ((), (I, I, I, I)), "getFirmwareVersion": ((), (I, I, I)),
    "getFirmwareCommit": ((), ("",)), "getDCBusTripLevels": ((), (F, F)),
    "getBrakeResistorState": ((), (B, F, B, B)), "getRegenCurrentTripLevel": ((), (F,)),
    "getMotorParameters": ((), (I, I, F)), "getMotorCalibrationParameters": ((), (F, F)),
    "getMotorEncoderConfiguration": ((), (I, I, B)), "getGearBoxParameters": ((), (F,)),
    "getOutputEncoderConfiguration": ((), (I, I, B)),
    "getMotorThermistorConfiguration": ((), (B, F, I, I, I)),
    "getMotorTorqueLimit": ((), (F,)), "getMotorType": ((), (I,)),
    "getPositionControllerGain": ((), (F,)), "getVelocityControllerGains": ((), (F, F)),
    "getCurrentControllerBandwidth": ((), (F,)), "getCurrentControllerGains": ((), (F, F)),
    "getMotorEncoderBandwidth": ((), (F,)), "getZeroPosition": ((), (F,)),
    "getNodeId": ((), (I,)), "getStartupConfigs": ((), (B, B, B)),
    "getOutputPosition": ((), (F,)), "getOutputVelocity": ((), (F,)),
    "getOutputAcceleration": ((), (F,)), "getOutputTorque": ((), (F,)),
    "getMotorPosition": ((), (F,)), "getMotorVelocity": ((), (F,)),
    "getMotorAcceleration": ((), (F,)), "getMotorTorque": ((), (F,)),
    "getMotorTemperature": ((), (F,)), "getDriverTemperature": ((), (F,)),
    "getMotorPhaseCurrents": ((), (F, F, F)), "getDCCalibPhaseCurrents": ((), (F, F, F)),
    "getBusVoltage": ((), (F,)), "getBusCurrent": ((), (F,)), "getIdqCurrents": ((), (F, F)),
    "getBrakeCurrent": ((), (F,)), "getCurrentFilter": ((), (F,)),
    "getEncoderDataFilter": ((), (F,)), "getMAxxxBCTValue": ((True,), (I, B)),
    "getMAxxxTrimmingSettings": ((False,), (B, B, B)), "getMAxxxFilterWindow": ((True,), (I, B)),
    "getControllerState": ((), (I,)), "getMotorState": ((), (B, B)),
    "getMotorEncoderState": ((), (B, B, B)), "getOutputEncoderState": ((), (B, B)),
    "getTrajectoryDoneStatus": ((), (B,)), "getMotorPhaseParameters": ((), (F, F)),
    "getMotorEncoderRawData": ((), (I,)), "getOutputEncoderRawData": ((), (I,)),
    "getCANCommunicationStatus": ((), (B, B)), "getControllerMode": ((), (I,)),
    "getHallEncoderState": ((), (I,)), "getHallEncoderStateCounts": ((), (I,) * 8),
    "getDriverFault": ((), (I,)), "getErrorCode": ((), (E.NONE,)),
    "getDebugErrorCode": ((), (I,) * 6), "getCANBaudRate": ((), (R.BAUDRATE_10K,)),
    "getMAxxxSPIRegister": ((True, 255), (I, B)),
}

# Setter -> arguments of the right types, at the edges of their ranges.
SETTERS = {
    "emergencyStop": (), "setCurrentPositionAs": (1.0,), "setDeviceToIdle": (),
    "setDeviceToActive": (), "setDCBusTripLevels": (1.0, 2.0), "enableBrakeResistor": (10.0,),
    "disableBrakeResistor": (), "setRegenCurrentTripLevel": (1.0,),
    "setMotorParameters": (255, 65535, 20.0), "setMotorCalibrationParameters": (1.0, 2),
    "configureMotorEncoder": (0, -2 ** 31, True), "setGearBoxParameters": (6.0,),
    "configureOutputEncoder": (255, 2 ** 31 - 1, False), "disableOutputEncoder": (),
    "setMotorThermistorParameters": (10000.0, 3950), "enableMotorThermalLimit": (300,),
    "disableMotorThermalLimit": (), "setMotorTorqueLimit": (1.0,), "setMotorType": (3,),
    "setCurrentPositionToZero": (), "setPositionControllerGain": (1.0,),
    "setVelocityControllerGains": (1.0, 2.0), "setCurrentControllerBandwidth": (1.0,),
    "setMotorEncoderBandwidth": (1.0,), "setMotorPhaseParameters": (0.1, 0.2),
    "setNodeId": (4294967295,), "setStartupConfigs": (True, False, True),
    "runEncoderIndexSearch": (), "runEncoderMatching": (), "runCalibrationSequence": (),
    "runEncoderCalibration": (), "setCurrentFilter": (1.0,), "setEncoderDataFilter": (1.0,),
    "setMAxxxBCTValue": (True, 255), "setMAxxxTrimmingSettings": (False, True, False),
    "setMAxxxFilterWindow": (True, 0), "setPositionControl": (1.0, -1.5),
    "setVelocityControl": (2.5,), "setTorqueControl": (1.0, 0.0),
    "setPositionControlWithFeedForward": (0.0, 100.0, -0.5),
    "setVelocityControlWithFeedForward": (1.0, 2.0),
    "setTrapezoidalTrajectoryControl": (1.0, 2.0, 2.55, 30.0),
    "setScurveTrajectoryControl": (1.0, 2.0, 2.55, 30.0), "setVelocityRampControl": (2.5, 0.0),
    "setTorqueRampControl": (1.0, 0.5, -3.7), "setSensorlessVelocityControl": (100.0, 2.9, 1.25),
    "setOpenLoopPositionControl": (-32768, 32767, 3, 5.55),
    "setOpenLoopVelocityControl": (1, -2, 12.34), "clearDriverErrors": (), "rebootDriver": (),
    "saveConfigurations": (), "eraseConfigurations": (), "enterDFUMode": (),
    "setCANBaudRate": (R.BAUDRATE_500K,), "setMAxxxSPIRegister": (True, 14, 0xAB),
}


class DriverTest(unittest.TestCase):
    def setUp(self):
        self.bus = quarlo.CANInterface()  # never opened: every command fails fast
        self.driver = quarlo.Driver(7, self.bus)

    def test_methods_in_registration_order(self):
        names = [n for n in vars(quarlo.Driver) if not n.startswith("_")]
        self.assertEqual(names, [n for n in METHODS if n in names])
        self.assertEqual(set(METHODS) - set(names), MAINTENANCE - set(names))
        self.assertEqual(sorted(list(QUERIES) + list(SETTERS) + ["isConnected"] + list(MAINTENANCE)),
                         sorted(METHODS))
        self.assertEqual(len(QUERIES), 60)
        self.assertFalse(hasattr(quarlo.Driver, "setCurrentPostionToZero"))
        self.assertEqual([b.__name__ for b in quarlo.Driver.__bases__], ["pybind11_object"])

    def test_query_tuples_on_an_interface_that_is_not_up(self):
        for name, (arguments, outputs) in QUERIES.items():
            with self.subTest(name):
                result = getattr(self.driver, name)(*arguments)
                self.assertIsInstance(result, tuple)
                self.assertIs(type(result[0]), S)
                self.assertEqual(result, (S.RETURN_INTERFACE_NOT_UP,) + outputs)
                self.assertEqual([type(v) for v in result[1:]], [type(v) for v in outputs])

    def test_named_shapes(self):
        self.assertEqual(len(self.driver.getHallEncoderStateCounts()), 9)
        self.assertIs(type(self.driver.getCANBaudRate()[1]), R)
        self.assertIs(type(self.driver.getErrorCode()[1]), E)

    def test_setters_return_status(self):
        for name, arguments in SETTERS.items():
            with self.subTest(name):
                result = getattr(self.driver, name)(*arguments)
                self.assertIs(type(result), S)
                self.assertEqual(result, S.RETURN_INTERFACE_NOT_UP)
        self.assertIs(self.driver.isConnected(), False)

    def test_bad_arguments_raise_type_error(self):
        d = self.driver
        calls = [
            lambda: quarlo.Driver(-1, self.bus),
            lambda: quarlo.Driver(2 ** 32, self.bus),
            lambda: quarlo.Driver(1, "can0"),
            lambda: quarlo.Driver("can0"),
            lambda: quarlo.Driver(),
            lambda: d.setCANBaudRate(5),
            lambda: d.setCANBaudRate(-1),
            lambda: d.setCANBaudRate(E.NONE),
            lambda: d.getMAxxxSPIRegister(True, 256),
            lambda: d.getMAxxxSPIRegister(True, -1),
            lambda: d.getMAxxxSPIRegister(True),
            lambda: d.setMAxxxSPIRegister(True, 14, 256),
            lambda: d.setMAxxxSPIRegister(True, 256, 0),
            lambda: d.setMAxxxBCTValue(True, -1),
            lambda: d.getMAxxxBCTValue(),
            lambda: d.setMotorParameters(256, 1, 1.0),
            lambda: d.setMotorParameters(1, 65536, 1.0),
            lambda: d.configureMotorEncoder(1, 2 ** 31, True),
            lambda: d.configureOutputEncoder(1, -2 ** 31 - 1, True),
            lambda: d.setOpenLoopPositionControl(32768, 0, 0, 1.0),
            lambda: d.setOpenLoopVelocityControl(0, -32769, 1.0),
            lambda: d.setOpenLoopVelocityControl(0.5, 0, 1.0),
            lambda: d.setMotorType(256),
            lambda: d.setTorqueRampControl("x", 1.0, 1.0),
            lambda: d.getMotorPosition(1),
        ]
        for index, call in enumerate(calls):
            with self.subTest(index):
                with self.assertRaises(TypeError):
                    call()

    def test_keyword_arguments_are_refused(self):
        # Even by the names that help() shows: every argument is positional-only.
        refused = [
            lambda: self.driver.setCANBaudRate(rate=R.BAUDRATE_1M),
            lambda: self.driver.setDCBusTripLevels(10.0, over_voltage=52.0),
            lambda: self.driver.setDCBusTripLevels(over_voltage=52.0, under_voltage=10.0),
            lambda: quarlo.Driver(interface=self.bus),
            lambda: quarlo.Driver(2, interface=self.bus),
        ]
        for index, call in enumerate(refused):
            with self.subTest(index):
                with self.assertRaises(TypeError):
                    call()
        self.assertEqual(self.driver.setDCBusTripLevels(10.0, 52.0), S.RETURN_INTERFACE_NOT_UP)

    def test_none_as_interface_is_a_type_error(self):
        with self.assertRaises(TypeError):
            quarlo.Driver(1, None)
        with self.assertRaises(TypeError):
            quarlo.Driver(None)

    def test_constructor_by_interface_without_heartbeat(self):
        bus = quarlo.CANInterface()
        started = time.monotonic()
        with self.assertRaises(RuntimeError) as caught:
            quarlo.Driver(bus)
        self.assertEqual(str(caught.exception), "[FATAL ERROR] Driver object is not created")
        self.assertGreaterEqual(time.monotonic() - started, 0.4)
        self.assertIs(bus.isDevice(), True)

    def test_deeply_nested_configuration_is_refused(self):
        # In a child interpreter: a stack overflow would kill this one.
        probe = (
            "import libquarlo_transport_python as quarlo\n"
            "driver = quarlo.Driver(7, quarlo.CANInterface())\n"
            "text = '{\"x\": ' + '[' * 100000 + ']' * 100000 + ', \"Grelka Vorn\": {}}'\n"
            "try:\n"
            "    driver.importConfiguration(text)\n"
            "except RuntimeError as error:\n"
            "    print(error)\n")
        child = subprocess.run([sys.executable, "-c", probe], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
        self.assertEqual((child.returncode, child.stdout, child.stderr),
                         (0, "Failed to parse configuration file: invalid JSON format\n", ""))

    def test_device_keeps_its_interface_alive(self):
        bus = quarlo.CANInterface()
        driver = quarlo.Driver(3, bus)
        bus_ref = weakref.ref(bus)
        del bus
        gc.collect()
        self.assertIsNotNone(bus_ref())
        self.assertEqual(driver.getCANBaudRate(), (S.RETURN_INTERFACE_NOT_UP, R.BAUDRATE_10K))
        del driver
        gc.collect()
        self.assertIsNone(bus_ref())


if __name__ == "__main__":
    unittest.main()
