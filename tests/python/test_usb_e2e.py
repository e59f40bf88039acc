"""The module through a real serial port: a pseudo-terminal that /dev/ttyUSB0
opens, described as a Wendrel adapter by a fake sysfs tree, with the simulated
adapter and its nodes on the other side.

Runs only inside scripts/in_test_namespace.sh (root), which scripts/test.sh
uses; elsewhere the whole file is skipped. Every test runs on the interpreter
named by QUARLO_USB_E2E_FULL (all of them when it is unset); the others run
the smoke tests only, since the timing tests take seconds each.
"""
import gc
import os
import time
import unittest

import libquarlo_transport_python as quarlo

from usb_world import (ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, MASTER_HEARTBEAT_LINE,
                       AdapterProcess, add_usb_tty, captured_stdout, in_test_namespace, wait_for,
                       wait_until_up)

_full_tag = os.environ.get("QUARLO_USB_E2E_FULL")
_this_tag = os.path.basename(os.path.normpath(os.environ.get("QUARLO_MODULE_DIR", "")))
FULL = _full_tag is None or _full_tag == _this_tag
full_only = unittest.skipUnless(FULL, "full end-to-end suite runs on one interpreter")

OK = quarlo.ret_status_t.RETURN_OK
SUCCESS = quarlo.ret_interface_t.RETURN_SUCCESS
FAILURE = quarlo.ret_interface_t.RETURN_FAILURE

OTHER_NODE = 9


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


class AdapterWorld(unittest.TestCase):
    """One simulated adapter with an actuator and one other node, opened as /dev/ttyUSB0."""

    def setUp(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)
        self.adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        self.adapter.add_node(OTHER_NODE, 1)
        self.port = add_usb_tty("ttyUSB0", self.adapter.slave)
        self.bus = quarlo.USBInterface()
        self.addCleanup(self.bus.closeInterface)
        self.assertEqual(self.bus.initInterface(self.port), 1)
        self.assertTrue(wait_until_up(self.adapter))

    def wait_for_nodes(self, *nodes):
        return wait_for(lambda: all(n in self.bus.getConnectedDevices() for n in nodes))


class OpenAndHeartbeatTest(AdapterWorld):
    def test_nodes_are_heard(self):
        self.assertTrue(self.wait_for_nodes(ACTUATOR_NODE, OTHER_NODE))
        self.assertEqual(self.bus.getConnectedDevices(), {ACTUATOR_NODE: ACTUATOR_TYPE,
                                                          OTHER_NODE: 1})

    @full_only
    def test_master_heartbeat_every_200_ms(self):
        start = self.adapter.now()
        beats = lambda: [t for t, line in self.adapter.lines(since=start)
                         if line == MASTER_HEARTBEAT_LINE]
        self.assertTrue(wait_for(lambda: len(beats()) >= 8))
        # The adapter sees each beat when it gets to read it, which a busy
        # machine delays by any amount: single gaps say little about the host's
        # pauses, but the span of seven of them holds that delay only twice.
        first, last = beats()[0], beats()[7]
        self.assertAlmostEqual((last - first) / 7, 0.2, delta=0.04)

    @full_only
    def test_silent_node_drops_out_and_returns(self):
        self.assertTrue(self.wait_for_nodes(OTHER_NODE))
        self.adapter.update_node(OTHER_NODE, silent=True)
        self.assertTrue(wait_for(lambda: OTHER_NODE not in self.bus.getConnectedDevices(),
                                 interval=0.005))
        # From the node's last heartbeat as the adapter sent it: the host hears
        # it later, never earlier, so the one-second limit is a floor here.
        dropped_after = time.monotonic() - self.adapter.last_heartbeat(OTHER_NODE)
        self.assertGreaterEqual(dropped_after, 1.0)
        self.assertLess(dropped_after, 2.0)
        self.assertIn(ACTUATOR_NODE, self.bus.getConnectedDevices())
        self.adapter.update_node(OTHER_NODE, silent=False)
        self.assertTrue(self.wait_for_nodes(OTHER_NODE))


class AdapterQueryTest(AdapterWorld):
    def test_queries_return_the_adapter_answers(self):
        self.assertEqual(self.bus.getCANBaudRate(), (SUCCESS, quarlo.CANBaudRate.BAUDRATE_500K))
        version = self.bus.getFirmwareVersion()
        self.assertEqual(version, (SUCCESS, 1, 4, 2, "a1b2c3d4"))
        self.assertIsInstance(version[0], quarlo.ret_interface_t)
        self.assertEqual(self.bus.getHardwareVersion(), (SUCCESS, 2, 1, 7))
        self.assertEqual(self.adapter.texts(), ["G", "V", "H"])

    @full_only
    def test_unanswered_query_times_out_after_one_second(self):
        self.adapter.set_adapter_replies(G=None)
        with captured_stdout() as printed:
            start = time.monotonic()
            result = self.bus.getCANBaudRate()
            waited = time.monotonic() - start
        self.assertEqual(result, (FAILURE, quarlo.CANBaudRate.BAUDRATE_10K))
        self.assertGreaterEqual(waited, 1.0)
        self.assertLess(waited, 2.5)
        self.assertEqual(printed[0], "API Timeout Error. Make sure your Wendrel is updated to "
                                     "the latest firmware.\n")

    @full_only
    def test_commands_send_exact_lines(self):
        cases = [
            (lambda: self.bus.setCANBaudRate(quarlo.CANBaudRate.BAUDRATE_1M), ["C", "S8", "O"]),
            (lambda: self.bus.setCANBaudRate(quarlo.CANBaudRate.BAUDRATE_10K), ["C", "S0", "O"]),
            (self.bus.enterDFUMode, ["C", "d"]),
            (self.bus.saveConfiguration, ["C", "Z0", "O"]),
            (self.bus.eraseConfiguration, ["C", "Z1", "O"]),
            (self.bus.rebootWendrel, ["C", "Z2", "O"]),
        ]
        for command, lines in cases:
            start = self.adapter.now()
            self.assertEqual(command(), SUCCESS)
            self.assertEqual(wait_for(lambda: self.adapter.texts(since=start)), lines)
        with self.assertRaises(TypeError):
            self.bus.setCANBaudRate(5)


@full_only
class BadLineTest(AdapterWorld):
    def test_garbage_lower_case_and_dlc_9(self):
        self.assertTrue(self.wait_for_nodes(ACTUATOR_NODE))
        # Heartbeats of node 26 (0x1A, lower-case digits) and node 27 (DLC 9),
        # between lines that are no frame at all.
        self.adapter.send_raw("\r#!\r\xff\xfeT12\rt1239\rT04000d01800000000000000ff\r"
                              "T04000d8190000000000000000\rG\rV1.2\r")
        self.assertTrue(self.wait_for_nodes(26))
        self.assertNotIn(27, self.bus.getConnectedDevices())
        self.assertEqual(self.bus.getHardwareVersion(), (SUCCESS, 2, 1, 7))


@full_only
class AdapterGoneTest(AdapterWorld):
    def test_adapter_unplugged_while_open(self):
        self.assertTrue(self.wait_for_nodes(ACTUATOR_NODE))
        self.adapter.disappear()
        # Whether or not the receive thread has met the closed port yet.
        with captured_stdout():
            self.assertEqual(self.bus.getCANBaudRate()[0], FAILURE)
        start = time.monotonic()
        self.assertEqual(self.bus.closeInterface(), 1)
        # Bounded by the one-second read time-out; the margin is for a loaded machine.
        self.assertLess(time.monotonic() - start, 5.0)
        self.assertEqual(self.bus.getConnectedDevices(), {})


@full_only
class PortCheckTest(unittest.TestCase):
    def test_port_filters(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        target = os.ttyname(slave)
        add_usb_tty("ttyUSB0", target)
        add_usb_tty("ttyUSB1", target, manufacturer="Acme", product="Serial", serial_number=None)
        add_usb_tty("ttyUSB2", target, manufacturer="Quarlo", product="Drive Link")
        self.assertEqual(quarlo.getValidUSBInterfaces(), ["/dev/ttyUSB0", "/dev/ttyUSB2"])
        self.assertEqual(quarlo.getValidWendrelInterfaces(), ["/dev/ttyUSB0"])

    def test_port_of_another_device_is_refused_and_released(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        port = add_usb_tty("ttyUSB1", os.ttyname(slave), manufacturer="Acme", product="Serial")
        bus = quarlo.USBInterface()
        with captured_stdout() as printed:
            with self.assertRaises(RuntimeError) as refused:
                bus.initInterface(port)
        self.assertEqual(str(refused.exception), "No Compatible Quarlo Device found at the interface")
        self.assertEqual(printed[0], "No Compatible Quarlo Device found \n")
        # The refused port was closed again, so the same object opens the adapter's next.
        adapter = AdapterProcess()
        self.addCleanup(adapter.close)
        self.assertEqual(bus.initInterface(add_usb_tty("ttyUSB0", adapter.slave)), 1)
        self.assertEqual(bus.closeInterface(), 1)

    def test_port_name_with_a_nul_byte_is_refused_as_a_missing_port(self):
        adapter = AdapterProcess()
        self.addCleanup(adapter.close)
        port = add_usb_tty("ttyUSB0", adapter.slave)
        bus = quarlo.USBInterface()
        with captured_stdout():
            with self.assertRaises(RuntimeError) as missing:
                bus.initInterface("/dev/ttyUSB7")
            with self.assertRaises(RuntimeError) as refused:
                bus.initInterface(port + "\0x")
        self.assertEqual(str(refused.exception), str(missing.exception))


@unittest.skipUnless(hasattr(quarlo, "Actuator"), "the module has no Actuator yet")
class ActuatorOverAdapterTest(AdapterWorld):
    def setUp(self):
        super().setUp()
        self.actuator = quarlo.Actuator(ACTUATOR_NODE, self.bus)
        self.addCleanup(self.__dict__.pop, "actuator")
        self.assertTrue(self.wait_for_nodes(ACTUATOR_NODE))

    def test_queries_and_commands_with_exact_lines(self):
        self.assertEqual(self.actuator.getMotorPosition(), (OK, 2.5))
        self.assertEqual(self.actuator.getHardwareVersion(), (OK, 1, 2, 3, 4))
        self.assertEqual(self.actuator.getBusVoltage(), (OK, 24.0))
        self.assertEqual(self.actuator.setVelocityControl(2.5), OK)
        # Node 5, command in the low seven bits; queries are remote requests of length 8.
        expected = ["R000002C08" + "00" * 8, "R00000283" "8" + "00" * 8, "R000002C68" + "00" * 8,
                    "T000002E28" "0000204000000000"]
        self.assertEqual(wait_for(lambda: self.adapter.node_lines(ACTUATOR_NODE) == expected),
                         True, self.adapter.node_lines(ACTUATOR_NODE))

    def test_node_id_beyond_18_bits_is_never_heard(self):
        # The identifier carries 18 bits of node id: 2**18 + 5 is no alias of node 5.
        wide = quarlo.Actuator(ACTUATOR_NODE + 2 ** 18, self.bus)
        self.assertFalse(wide.isConnected())
        self.assertEqual(wide.getMotorPosition(),
                         (quarlo.ret_status_t.RETURN_DEVICE_NOT_CONNECTED, 0.0))
        self.assertEqual(wide.setVelocityControl(2.5),
                         quarlo.ret_status_t.RETURN_DEVICE_NOT_CONNECTED)
        self.assertEqual(self.actuator.getMotorPosition(), (OK, 2.5))
        self.assertEqual(self.adapter.node_lines(ACTUATOR_NODE), ["R000002C08" + "00" * 8])

    @full_only
    def test_late_or_missing_reply_times_out(self):
        self.adapter.update_node(ACTUATOR_NODE, delay_ms=400)
        status, _ = self.actuator.getMotorPosition()
        self.assertEqual(status, quarlo.ret_status_t.RETURN_TIMEOUT)
        self.adapter.update_node(ACTUATOR_NODE, delay_ms=0, replies={"64": "0000a0c0" + "00" * 4})
        self.assertTrue(self.adapter.settle(self.bus))  # the late reply of the first query went by
        self.assertEqual(self.actuator.getMotorPosition(), (OK, -5.0))

    def test_throw_away_object_of_the_node_hands_it_back(self):
        # A throw-away object of the node (a helper function, a notebook
        # cell) takes the node while it lives and gives it back when freed.
        self.assertEqual(quarlo.Actuator(ACTUATOR_NODE, self.bus).getMotorPosition(), (OK, 2.5))
        gc.collect()
        self.assertTrue(self.actuator.isConnected())
        self.assertEqual(self.actuator.getMotorPosition(), (OK, 2.5))

    def test_object_built_again_for_the_node_stays_heard(self):
        # A re-run `actuator = Actuator(5, bus)` builds the new object, then
        # frees the old one, whose release must leave the new one registered.
        self.actuator = quarlo.Actuator(ACTUATOR_NODE, self.bus)
        gc.collect()
        self.assertTrue(self.actuator.isConnected())
        self.assertEqual(self.actuator.getMotorPosition(), (OK, 2.5))


if __name__ == "__main__":
    unittest.main()
