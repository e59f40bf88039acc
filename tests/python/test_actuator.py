"""The Actuator class as Python sees it: methods, tuple shapes, argument checks, lifetimes."""
import gc
import unittest
import weakref

import libquarlo_transport_python as quarlo

S = quarlo.ret_status_t

# Every method in registration order.
METHODS = [
    "getHardwareVersion", "getFirmwareVersion", "getFirmwareCommit", "emergencyStop",
    "setDeviceToIdle", "setDeviceToActive", "setDCBusTripLevels", "getDCBusTripLevels",
    "setRegenCurrentTripLevel", "getRegenCurrentTripLevel", "enableMotorThermalLimit",
    "disableMotorThermalLimit", "getMotorThermistorConfiguration", "setCurrentPostionToZero",
    "setPositionControllerGain", "getPositionControllerGain", "setVelocityControllerGains",
    "getVelocityControllerGains", "setCurrentControllerBandwidth",
    "getCurrentControllerBandwidth", "getCurrentControllerGains", "setMotorEncoderBandwidth",
    "getMotorEncoderBandwidth", "getZeroPosition", "setNodeId", "getNodeId",
    "runCalibrationSequence", "setCurrentFilter", "getCurrentFilter", "setEncoderDataFilter",
    "getEncoderDataFilter", "getOutputPosition", "getOutputVelocity", "getOutputAcceleration",
    "getOutputTorque", "getMotorPosition", "getMotorVelocity", "getMotorAcceleration",
    "getMotorTorque", "getMotorTemperature", "getDriverTemperature", "getMotorPhaseCurrents",
    "getDCCalibPhaseCurrents", "getBusVoltage", "getBusCurrent", "getIdqCurrents",
    "getControllerState", "getMotorState", "getMotorEncoderState", "getOutputEncoderState",
    "getTrajectoryDoneStatus", "getMotorPhaseParameters", "getMotorEncoderRawData",
    "getOutputEncoderRawData", "getCANCommunicationStatus", "getControllerMode",
    "getDriverFault", "getErrorCode", "getDebugErrorCode", "setPositionControl",
    "setVelocityControl", "setTorqueControl", "setPositionControlWithFeedForward",
    "setVelocityControlWithFeedForward", "setTrapezoidalTrajectoryControl",
    "setScurveTrajectoryControl", "setVelocityRampControl", "clearActuatorErrors",
    "rebootActuator", "saveConfigurations", "eraseConfigurations", "isConnected", "flash",
]

F, I, B = 0.0, 0, False
# Query -> the outputs after the status, at their initial values.
QUERIES = {
    "getHardwareVersion": (I, I, I, I), "getFirmwareVersion": (I, I, I),
    "getFirmwareCommit": ("",), "getDCBusTripLevels": (F, F), "getRegenCurrentTripLevel": (F,),
    "getMotorThermistorConfiguration": (B, I, I, I, I), "getPositionControllerGain": (F,),
    "getVelocityControllerGains": (F, F), "getCurrentControllerBandwidth": (F,),
    "getCurrentControllerGains": (F, F), "getMotorEncoderBandwidth": (F,),
    "getZeroPosition": (F,), "getNodeId": (I,), "getCurrentFilter": (F,),
    "getEncoderDataFilter": (F,), "getOutputPosition": (F,), "getOutputVelocity": (F,),
    "getOutputAcceleration": (F,), "getOutputTorque": (F,), "getMotorPosition": (F,),
    "getMotorVelocity": (F,), "getMotorAcceleration": (F,), "getMotorTorque": (F,),
    "getMotorTemperature": (F,), "getDriverTemperature": (F,),
    "getMotorPhaseCurrents": (F, F, F), "getDCCalibPhaseCurrents": (F, F, F),
    "getBusVoltage": (F,), "getBusCurrent": (F,), "getIdqCurrents": (F, F),
    "getControllerState": (I,), "getMotorState": (B, B), "getMotorEncoderState": (B, B),
    "getOutputEncoderState": (B,), "getTrajectoryDoneStatus": (B,),
    "getMotorPhaseParameters": (F, F), "getMotorEncoderRawData": (I,),
    "getOutputEncoderRawData": (I,), "getCANCommunicationStatus": (B, B),
    "getControllerMode": (I,), "getDriverFault": (I,), "getErrorCode": (I,),
    "getDebugErrorCode": (I, I, I, I, I, I),
}

# Setter -> arguments of the right types.
SETTERS = {
    "emergencyStop": (), "setDeviceToIdle": (), "setDeviceToActive": (),
    "setDCBusTripLevels": (1.0, 2.0), "setRegenCurrentTripLevel": (1.0,),
    "enableMotorThermalLimit": (300,), "disableMotorThermalLimit": (),
    "setCurrentPostionToZero": (), "setPositionControllerGain": (1.0,),
    "setVelocityControllerGains": (1.0, 2.0), "setCurrentControllerBandwidth": (1.0,),
    "setMotorEncoderBandwidth": (1.0,), "setNodeId": (4294967295,),
    "runCalibrationSequence": (), "setCurrentFilter": (1,), "setEncoderDataFilter": (1.0,),
    "setPositionControl": (1.0, -1.5), "setVelocityControl": (2.5,), "setTorqueControl": (1.0, 0.0),
    "setPositionControlWithFeedForward": (0.0, 100.0, -0.5),
    "setVelocityControlWithFeedForward": (1.0, 2.0),
    "setTrapezoidalTrajectoryControl": (1.0, 2.0, 2.55, 30.0),
    "setScurveTrajectoryControl": (1.0, 2.0, 2.55, 30.0), "setVelocityRampControl": (2.5, 0.0),
    "clearActuatorErrors": (), "rebootActuator": (), "saveConfigurations": (),
    "eraseConfigurations": (),
}


class ActuatorTest(unittest.TestCase):
    def setUp(self):
        self.bus = quarlo.CANInterface()  # never opened: every command fails fast
        self.actuator = quarlo.Actuator(7, self.bus)

    def test_methods_in_registration_order(self):
        names = [n for n in vars(quarlo.Actuator) if not n.startswith("_")]
        self.assertEqual(names, METHODS)
        self.assertEqual(sorted(list(QUERIES) + list(SETTERS) + ["isConnected", "flash"]),
                         sorted(METHODS))
        self.assertTrue(hasattr(quarlo.Actuator, "setCurrentPostionToZero"))
        self.assertFalse(hasattr(quarlo.Actuator, "setCurrentPositionToZero"))
        self.assertEqual([b.__name__ for b in quarlo.Actuator.__bases__], ["pybind11_object"])

    def test_query_tuples_on_an_interface_that_is_not_up(self):
        for name, outputs in QUERIES.items():
            with self.subTest(name):
                result = getattr(self.actuator, name)()
                self.assertIsInstance(result, tuple)
                self.assertIsInstance(result[0], S)
                self.assertEqual(result, (S.RETURN_INTERFACE_NOT_UP,) + outputs)
                self.assertEqual([type(v) for v in result[1:]], [type(v) for v in outputs])

    def test_named_shapes(self):
        self.assertEqual(self.actuator.getMotorPosition(), (S.RETURN_INTERFACE_NOT_UP, 0.0))
        self.assertEqual(len(self.actuator.getDebugErrorCode()), 7)
        commit = self.actuator.getFirmwareCommit()
        self.assertEqual(len(commit), 2)
        self.assertIsInstance(commit[1], str)

    def test_setters_return_status(self):
        for name, arguments in SETTERS.items():
            with self.subTest(name):
                result = getattr(self.actuator, name)(*arguments)
                self.assertIs(type(result), S)
                self.assertEqual(result, S.RETURN_INTERFACE_NOT_UP)
        self.assertIs(self.actuator.isConnected(), False)

    def test_bad_arguments_raise_type_error(self):
        calls = [
            lambda: quarlo.Actuator(-1, self.bus),
            lambda: quarlo.Actuator(2 ** 32, self.bus),
            lambda: quarlo.Actuator(1.0, self.bus),
            lambda: quarlo.Actuator(1),
            lambda: quarlo.Actuator(1, "can0"),
            lambda: self.actuator.setNodeId(-1),
            lambda: self.actuator.setNodeId(2 ** 32),
            lambda: self.actuator.enableMotorThermalLimit(65536),
            lambda: self.actuator.setVelocityControl("fast"),
            lambda: self.actuator.setVelocityControl(),
            lambda: self.actuator.getMotorPosition(1),
        ]
        for index, call in enumerate(calls):
            with self.subTest(index):
                with self.assertRaises(TypeError):
                    call()
        quarlo.Actuator(2 ** 32 - 1, self.bus)

    def test_keyword_arguments_are_refused(self):
        # Even by the names that help() shows: every argument is positional-only.
        for keyword in ("velocity", "v", "self"):
            with self.subTest(keyword):
                with self.assertRaises(TypeError):
                    self.actuator.setVelocityControl(**{keyword: 1.0})
        with self.assertRaises(TypeError):
            quarlo.Actuator(node_id=1, interface=self.bus)
        self.assertEqual(self.actuator.setVelocityControl(1.0),
                         quarlo.ret_status_t.RETURN_INTERFACE_NOT_UP)

    def test_none_as_interface_is_a_type_error(self):
        with self.assertRaises(TypeError):
            quarlo.Actuator(1, None)

    def test_device_keeps_its_interface_alive(self):
        bus = quarlo.CANInterface()
        actuator = quarlo.Actuator(3, bus)
        bus_ref = weakref.ref(bus)
        del bus
        gc.collect()
        self.assertIsNotNone(bus_ref())
        self.assertEqual(actuator.getMotorPosition(), (S.RETURN_INTERFACE_NOT_UP, 0.0))
        del actuator
        gc.collect()
        self.assertIsNone(bus_ref())

    def test_newer_object_of_the_same_node_and_out_of_order_release(self):
        first = quarlo.Actuator(9, self.bus)
        second = quarlo.Actuator(9, self.bus)
        del first
        gc.collect()
        self.assertEqual(second.getZeroPosition(), (S.RETURN_INTERFACE_NOT_UP, 0.0))


if __name__ == "__main__":
    unittest.main()
