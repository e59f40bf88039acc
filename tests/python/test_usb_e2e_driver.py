"""A motor drive behind the simulated Wendrel adapter, reached through
/dev/ttyUSB0 as a user would: one query of each reply layout, the exact lines
of a register read and of the drive's bit-rate command, a silent drive, and
the drive found from the interface alone.

Runs only inside scripts/in_test_namespace.sh (root); elsewhere it is skipped.
"""
import gc
import os
import subprocess
import sys
import unittest
import weakref

import libquarlo_transport_python as quarlo

from sim_drive import DRIVE_NODE, DRIVE_REPLIES, DRIVE_TYPE, drive_results
from test_usb_e2e import AdapterWorld, full_only
from usb_world import (HERE, ROOT, AdapterProcess, add_usb_tty, in_test_namespace, wait_for,
                       wait_until_up)

S = quarlo.ret_status_t


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


class DriveOverAdapterTest(AdapterWorld):
    """The adapter world of the actuator tests, with a drive added."""

    def setUp(self):
        super().setUp()
        self.adapter.add_node(DRIVE_NODE, DRIVE_TYPE, replies=DRIVE_REPLIES)
        self.driver = quarlo.Driver(DRIVE_NODE, self.bus)
        self.addCleanup(self.__dict__.pop, "driver")
        self.assertTrue(self.wait_for_nodes(DRIVE_NODE))

    def test_one_query_of_each_reply_layout(self):
        self.assertEqual(self.bus.getConnectedDevices()[DRIVE_NODE], DRIVE_TYPE)
        for name, (arguments, outputs) in drive_results(quarlo).items():
            with self.subTest(name):
                self.assertEqual(getattr(self.driver, name)(*arguments), (S.RETURN_OK,) + outputs)

    def test_register_read_and_bit_rate_lines(self):
        self.adapter.call("clear")
        self.assertEqual(self.driver.getMAxxxBCTValue(True), (S.RETURN_OK, 0xAB, True))
        self.assertEqual(self.driver.setMAxxxSPIRegister(True, 14, 0xAB), S.RETURN_OK)
        self.assertEqual(self.driver.setCANBaudRate(quarlo.CANBaudRate.BAUDRATE_500K), S.RETURN_OK)
        self.assertEqual(self.driver.disableBrakeResistor(), S.RETURN_OK)
        # Node 12 is 0x600 in the identifier; a register read is a data frame of two bytes.
        expected = ["T000006302" "0500", "T0000062F3" "1D5601", "T0000063A4" "20A10700",
                    "T0000060D5" "0000000000"]
        self.assertTrue(wait_for(lambda: self.adapter.node_lines(DRIVE_NODE) == expected),
                        self.adapter.node_lines(DRIVE_NODE))

    @full_only
    def test_silent_drive(self):
        # Heard but answering nothing, as in the second before a silent node is
        # dropped (a second that a busy machine can use up before the queries).
        self.adapter.update_node(DRIVE_NODE, mute=True)
        self.assertEqual(self.driver.getCANBaudRate(), (S.RETURN_TIMEOUT, -1))
        self.assertEqual(int(self.driver.getCANBaudRate()[1]), -1)
        self.assertEqual(self.driver.getHallEncoderStateCounts(), (S.RETURN_TIMEOUT,) + (0,) * 8)
        self.adapter.update_node(DRIVE_NODE, silent=True)
        self.assertTrue(wait_for(lambda: DRIVE_NODE not in self.bus.getConnectedDevices()))
        self.assertEqual(self.driver.getCANBaudRate(),
                         (S.RETURN_DEVICE_NOT_CONNECTED, quarlo.CANBaudRate.BAUDRATE_10K))
        self.assertEqual(self.driver.getErrorCode(),
                         (S.RETURN_DEVICE_NOT_CONNECTED, quarlo.driver_error_t.NONE))


class DriveAloneTest(unittest.TestCase):
    """A bus whose only node is the drive, so that the drive is the one heartbeat sender."""

    def setUp(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)
        self.adapter.add_node(DRIVE_NODE, DRIVE_TYPE, replies=DRIVE_REPLIES)
        self.port = add_usb_tty("ttyUSB0", self.adapter.slave)

    def open_and_find(self):
        """A drive found from an interface that only the drive holds on to."""
        bus = quarlo.USBInterface()
        self.assertEqual(bus.initInterface(self.port), 1)
        # Heard once, so the receive thread runs and the drive beats while the
        # constructor listens for it.
        self.assertTrue(wait_for(lambda: DRIVE_NODE in bus.getConnectedDevices()))
        driver = quarlo.Driver(bus)
        self.assertIs(bus.isDevice(), True)
        return weakref.ref(bus), driver

    def test_driver_from_the_interface_alone(self):
        bus_ref, driver = self.open_and_find()
        gc.collect()
        self.assertIsNotNone(bus_ref())
        self.assertTrue(wait_until_up(self.adapter))
        self.assertEqual(driver.getBusVoltage(), (S.RETURN_OK, 24.0))
        self.assertEqual(self.adapter.node_lines(DRIVE_NODE), ["R000006468" + "00" * 8])
        del driver
        gc.collect()
        self.assertIsNone(bus_ref())


@full_only
class DemoTest(unittest.TestCase):
    def test_demo_lists_the_nodes_and_reads_the_drive(self):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(p for p in (env.get("QUARLO_MODULE_DIR"), HERE) if p)
        printed = subprocess.run(
            [sys.executable, os.path.join(HERE, "demo_world.py"),
             os.path.join(ROOT, "examples", "usb_adapter_demo.py")],
            env=env, stdout=subprocess.PIPE, universal_newlines=True, timeout=60, check=True).stdout
        self.assertIn("Nodes heard (node id: device type code): {5: 3, 12: 2, 20: 4, 21: 5}\n", printed)
        self.assertIn("Drive 12:\n"
                      "  bus voltage        24.00 V\n"
                      "  CAN bit rate       BAUDRATE_500K\n", printed)


if __name__ == "__main__":
    unittest.main()
