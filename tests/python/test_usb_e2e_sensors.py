"""The inertial unit and the encoder through a real serial port: the simulated
adapter with both sensors behind it, opened as /dev/ttyUSB0.

Runs only inside scripts/in_test_namespace.sh (root); elsewhere the whole file
is skipped. Like test_usb_e2e, the slower cases run on one interpreter only.
"""
import os
import struct
import unittest

import libquarlo_transport_python as quarlo

from sim_sensors import ENCODER_NODE, ENCODER_TYPE, IMU_NODE, IMU_TYPE, add_sensor_nodes
from usb_world import AdapterProcess, add_usb_tty, in_test_namespace, wait_for, wait_until_up

_full_tag = os.environ.get("QUARLO_USB_E2E_FULL")
_this_tag = os.path.basename(os.path.normpath(os.environ.get("QUARLO_MODULE_DIR", "")))
full_only = unittest.skipUnless(_full_tag is None or _full_tag == _this_tag,
                                "full end-to-end suite runs on one interpreter")

S = quarlo.ret_status_t
OK = S.RETURN_OK


def single(value):
    """value rounded to single precision, as Python reads a float output."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def scaled(raw, scale):
    """The device value times its scale, multiplied in single precision."""
    return single(single(raw) * single(scale))


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


class SensorWorld(unittest.TestCase):
    """The adapter with the sensors of sim_sensors; `device` is built by the subclass."""

    def open_bus(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)
        add_sensor_nodes(self.adapter)
        port = add_usb_tty("ttyUSB0", self.adapter.slave)
        self.bus = quarlo.USBInterface()
        self.addCleanup(self.bus.closeInterface)
        self.assertEqual(self.bus.initInterface(port), 1)

    def wait_until_up(self, *nodes):
        self.assertTrue(wait_for(lambda: all(n in self.bus.getConnectedDevices() for n in nodes)))
        self.assertTrue(wait_until_up(self.adapter))

    def sent_lines(self, node, count):
        """The first `count` lines the host sent to a node, once that many have arrived."""
        wait_for(lambda: len(self.adapter.node_lines(node)) >= count)
        return self.adapter.node_lines(node)


class IMUOverAdapterTest(SensorWorld):
    def setUp(self):
        self.open_bus()
        self.imu = quarlo.IMU(IMU_NODE, self.bus)
        self.addCleanup(self.__dict__.pop, "imu")
        self.wait_until_up(IMU_NODE)

    def test_queries(self):
        self.assertEqual(self.bus.getConnectedDevices()[IMU_NODE], IMU_TYPE)
        cases = [
            ("getHardwareVersion", (1, 0, 2, 3)),
            ("getFirmwareVersion", (2, 1, 10)),
            ("getFirmwareCommit", ("osvard1",)),
            ("getNodeId", (IMU_NODE,)),
            ("getCalibrationStatus", (True,)),
            ("getRotationVectorData", (1.0, 0.0, -1.0, 0.5)),
            ("getRotationVectorAccuracy", (0.5, 2)),
            ("getRawGyroData", (1, -2, -32768)),
            ("getGyroData", (2.5, -2.5, 15.0, 3)),
            ("getUncalibratedGyroData", (0.25, -0.25, 1.5000001192092896)),
            ("getEulerAngles", (scaled(18000, 0.01), 0.0, scaled(-18000, 0.01))),
            ("getGravityData", (scaled(9810, 0.001), 0.0, scaled(-9810, 0.001))),
        ]
        for name, outputs in cases:
            with self.subTest(name):
                self.assertEqual(getattr(self.imu, name)(), (OK,) + outputs)

    def test_exact_lines(self):
        self.assertEqual(self.imu.enableRotationVector(100), OK)
        self.assertEqual(self.imu.disableGyro(), OK)
        self.assertEqual(self.imu.setOrientation(1.0, 0.5, -1.0, 0.0), OK)
        self.assertEqual(self.imu.rebootOsvard(), OK)
        self.assertEqual(self.imu.getRotationVectorData()[0], OK)
        self.assertEqual(self.imu.getRawGyroData()[0], OK)
        # Node 20 (0xA00 in the identifier), command in the low seven bits.
        expected = ["T00000A3F3016400", "T00000A3F80700000000000000",
                    "T00000A408E703F30119FC0000", "R00000A710", "T00000A208" + "00" * 8,
                    "R00000A228" + "00" * 8]
        self.assertEqual(self.sent_lines(IMU_NODE, len(expected)), expected)

    def test_commit_that_is_not_utf8(self):
        self.adapter.update_node(IMU_NODE, replies={"5": "61ff62" + "00" * 5})
        with self.assertRaises(UnicodeDecodeError):
            self.imu.getFirmwareCommit()
        self.assertEqual(self.imu.getNodeId(), (OK, IMU_NODE))

    @full_only
    def test_silent_unit_times_out_with_zeros(self):
        self.adapter.update_node(IMU_NODE, delay_ms=400)
        self.assertEqual(self.imu.getGyroData(), (S.RETURN_TIMEOUT, 0.0, 0.0, 0.0, 0))
        self.assertEqual(self.imu.getRawGyroData(), (S.RETURN_TIMEOUT, 0, 0, 0))


class EncoderOverAdapterTest(SensorWorld):
    def setUp(self):
        self.open_bus()
        self.encoder = quarlo.Palric(ENCODER_NODE, self.bus)
        self.addCleanup(self.__dict__.pop, "encoder")
        self.wait_until_up(ENCODER_NODE)

    def test_queries(self):
        self.assertEqual(self.bus.getConnectedDevices()[ENCODER_NODE], ENCODER_TYPE)
        self.assertEqual(self.encoder.getHardwareVersion(), (OK, 4, 3, 2, 1))
        self.assertEqual(self.encoder.getFirmwareCommit(), (OK, "12345678"))
        self.assertEqual(self.encoder.getEncoderConfiguration(), (OK, 9, 4096))
        self.assertEqual(self.encoder.getMAxxxSPIRegister(3), (OK, 1, False))
        self.assertEqual(self.encoder.getEncoderCount(), (OK, -5))
        self.assertEqual(self.encoder.getAbsoluteAngle(), (OK, 90.0))
        self.assertEqual(self.encoder.getErrorCode(), (OK, 300))
        rate = self.encoder.getCANBaudRate()
        self.assertEqual(rate, (OK, quarlo.CANBaudRate.BAUDRATE_500K))
        self.assertIsInstance(rate[1], quarlo.CANBaudRate)

    def test_exact_lines(self):
        self.assertEqual(self.encoder.setCANBaudRate(quarlo.CANBaudRate.BAUDRATE_1M), OK)
        self.assertEqual(self.encoder.setCANBaudRate(quarlo.CANBaudRate(9)),
                         S.RETURN_WRONG_ARGUMENT)
        self.assertEqual(self.encoder.configureEncoder(4, -1), OK)
        self.assertEqual(self.encoder.setCurrentPositionToZero(), OK)
        self.assertEqual(self.encoder.getMAxxxSPIRegister(3)[0], OK)
        # Node 21 (0xA80 in the identifier).
        expected = ["T00000ADA440420F00", "T00000A8B504FFFFFFFF", "R00000A8D0",
                    "T00000A94103"]
        self.assertEqual(self.sent_lines(ENCODER_NODE, len(expected)), expected)

    @full_only
    def test_unanswered_bit_rate_reads_minus_one(self):
        self.adapter.update_node(ENCODER_NODE, delay_ms=400)
        status, rate = self.encoder.getCANBaudRate()
        self.assertEqual(status, S.RETURN_TIMEOUT)
        self.assertEqual(int(rate), -1)


@full_only
class SensorFromHeartbeatTest(unittest.TestCase):
    """Built from the interface alone, a sensor takes the id of the node heard."""

    def test_encoder_alone_on_the_bus(self):
        adapter = AdapterProcess()
        self.addCleanup(adapter.close)
        adapter.add_node(ENCODER_NODE, ENCODER_TYPE, replies={"50": "0000b442"})
        bus = quarlo.USBInterface()
        self.addCleanup(bus.closeInterface)
        self.assertEqual(bus.initInterface(add_usb_tty("ttyUSB0", adapter.slave)), 1)
        self.assertTrue(wait_for(lambda: ENCODER_NODE in bus.getConnectedDevices()))
        encoder = quarlo.Palric(bus)
        self.assertTrue(bus.isDevice())
        self.assertTrue(wait_for(lambda: encoder.getAbsoluteAngle() == (OK, 90.0)))
        del encoder


if __name__ == "__main__":
    unittest.main()
