"""The module on a real SocketCAN stack, as a Python program uses it, with an actuator played
by python-can on the same bus. Runs only through scripts/real_kernel.sh (run_in_guest.sh)."""
import gc
import os
import unittest

import libquarlo_transport_python as quarlo

from peer_world import BUS, ActuatorPeer, have_bus, wait_for

NODE = 5
OK = quarlo.ret_status_t.RETURN_OK


def setUpModule():
    if not have_bus():
        raise unittest.SkipTest("no %s here: run through scripts/real_kernel.sh" % BUS)


class ActuatorOverSocketCANTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A Python start takes about a second under emulation: one peer serves every test.
        cls.peer = ActuatorPeer(NODE)
        cls.addClassCleanup(cls.peer.close)

    def setUp(self):
        self.bus = quarlo.CANInterface()
        self.assertEqual(self.bus.initInterface(BUS), 1)
        self.addCleanup(self.bus.closeInterface)
        self.assertTrue(wait_for(lambda: NODE in self.bus.getConnectedDevices()))
        self.actuator = quarlo.Actuator(NODE, self.bus)

    def test_peer_is_registered_with_its_device_type(self):
        self.assertEqual(self.bus.getConnectedDevices(), {NODE: 3})
        self.assertTrue(self.actuator.isConnected())

    def test_queries_are_answered_by_the_peer(self):
        self.assertEqual(self.actuator.getMotorPosition(), (OK, 2.5))
        self.assertEqual(self.actuator.getMotorTemperature(), (OK, 35.5))
        self.assertEqual(self.actuator.getDriverTemperature(), (OK, 41.0))

    def test_command_frame_reaches_the_peer_exactly(self):
        self.assertEqual(self.actuator.setVelocityControl(2.5), OK)
        self.assertTrue(self.peer.wait_for_frame("000002E2#0000204000000000"))


def open_sockets():
    """The sockets this process holds. Only those: a runtime may hold another
    descriptor for a moment while threads run, and the interface opens one
    socket and nothing else."""
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}").startswith("socket:"):
                count += 1
        except OSError:  # closed since the listing (the listing's own among them)
            pass
    return count


class SocketLifetimeTest(unittest.TestCase):
    def test_close_and_destruction_release_the_socket(self):
        before = open_sockets()
        bus = quarlo.CANInterface()
        self.assertEqual(bus.initInterface(BUS), 1)
        self.assertEqual(open_sockets(), before + 1)
        self.assertEqual(bus.closeInterface(), 1)
        self.assertEqual(open_sockets(), before)
        self.assertEqual(bus.initInterface(BUS), 1)
        del bus  # still open
        gc.collect()
        self.assertEqual(open_sockets(), before)


if __name__ == "__main__":
    unittest.main()
