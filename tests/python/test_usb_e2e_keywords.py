"""Arguments go by position only: a call that names them, even by the names
that help() shows, raises TypeError and sends nothing, so a name swapped in a
registration can never carry a value to the wrong place of the frame. A drive
behind the simulated adapter records what reaches it.

Runs only inside scripts/in_test_namespace.sh (root); elsewhere it is skipped.
"""
import unittest

import libquarlo_transport_python as quarlo

from sim_drive import DRIVE_NODE, DRIVE_REPLIES, DRIVE_TYPE
from usb_world import (MASTER_HEARTBEAT_LINE, AdapterProcess, add_usb_tty, in_test_namespace,
                       wait_for)

# (method, positional values, the refused keywords): the keywords carry other
# values than the positional call, so a frame of the refused call would show.
CALLS = [
    ("setDCBusTripLevels", (10.0, 52.0), dict(over_voltage=48.0, under_voltage=12.0)),
    ("setTorqueRampControl", (1.0, 0.5, -3.7), dict(a3=-2.0, ramp=0.25, torque=2.0)),
    ("setVelocityControllerGains", (1.5, 2.5), dict(integrator_gain=3.5, gain=0.5)),
    ("setMotorParameters", (7, 100, 20.0), dict(current_limit=10.0, kv_rating=200, pole_pairs=3)),
    ("setMAxxxSPIRegister", (True, 14, 0xAB), dict(value=0xCD, register=3, outputEncoder=False)),
    ("getMAxxxSPIRegister", (True, 14), dict(register=3, outputEncoder=False)),
]


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


class KeywordRefusalTest(unittest.TestCase):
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

    def received(self):
        return self.adapter.node_lines(DRIVE_NODE)

    def test_keywords_raise_and_send_nothing(self):
        for name, positional, keywords in CALLS:
            method = getattr(self.driver, name)
            with self.subTest(name):
                self.adapter.call("clear")
                method(*positional)
                self.assertTrue(wait_for(lambda: len(self.received()) == 1))
                frame = self.received()
                self.adapter.call("clear")
                with self.assertRaises(TypeError):
                    method(**keywords)
                method(*positional)
                # The drive receives frames in the order sent: one of a refused
                # call would have come before this one.
                self.assertTrue(wait_for(lambda: frame[0] in self.received()))
                self.assertEqual(self.received(), frame)


if __name__ == "__main__":
    unittest.main()
