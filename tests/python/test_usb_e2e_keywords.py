"""Arguments given by the names that help() shows reach the same places of the
frame as the same arguments given in order: a drive behind the simulated
adapter records both frames.

Runs only inside scripts/in_test_namespace.sh (root); elsewhere it is skipped.
"""
import unittest

import libquarlo_transport_python as quarlo

from sim_drive import DRIVE_NODE, DRIVE_REPLIES, DRIVE_TYPE
from usb_world import (MASTER_HEARTBEAT_LINE, AdapterProcess, add_usb_tty, in_test_namespace,
                       wait_for)


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


class KeywordFramesTest(unittest.TestCase):
    def setUp(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)
        self.adapter.add_node(DRIVE_NODE, DRIVE_TYPE, replies=DRIVE_REPLIES)
        self.bus = quarlo.USBInterface()
        self.addCleanup(self.bus.closeInterface)
        self.assertEqual(self.bus.initInterface(add_usb_tty("ttyUSB0", self.adapter.slave)), 1)
        self.driver = quarlo.Driver(DRIVE_NODE, self.bus)
        self.addCleanup(self.__dict__.pop, "driver")
        self.assertTrue(wait_for(lambda: DRIVE_NODE in self.bus.getConnectedDevices()))
        self.assertTrue(wait_for(lambda: self.adapter.texts(heartbeats=True).count(
            MASTER_HEARTBEAT_LINE) >= 2))

    def frame_of(self, name, *positional, **keywords):
        """(result, the one frame the drive received) of one call."""
        self.adapter.call("clear")
        result = getattr(self.driver, name)(*positional, **keywords)
        self.assertTrue(wait_for(lambda: len(self.adapter.node_lines(DRIVE_NODE)) == 1))
        return result, self.adapter.node_lines(DRIVE_NODE)

    def test_keywords_in_another_order_send_the_positional_frame(self):
        # Distinct values, so that two names swapped in a registration show in the frame.
        calls = [
            ("setTorqueRampControl", (1.0, 0.5, -3.7), dict(a3=-3.7, ramp=0.5, torque=1.0)),
            ("setVelocityControllerGains", (1.5, 2.5), dict(integrator_gain=2.5, gain=1.5)),
            ("setMotorParameters", (7, 100, 20.0),
             dict(current_limit=20.0, kv_rating=100, pole_pairs=7)),
            ("setMAxxxSPIRegister", (True, 14, 0xAB),
             dict(value=0xAB, register=14, outputEncoder=True)),
            ("getMAxxxSPIRegister", (True, 14), dict(register=14, outputEncoder=True)),
        ]
        for name, positional, keywords in calls:
            with self.subTest(name):
                self.assertEqual(self.frame_of(name, **keywords), self.frame_of(name, *positional))


if __name__ == "__main__":
    unittest.main()
