"""Firmware updates end to end: the module, a pseudo-terminal opened as
/dev/ttyUSB0, the simulated adapter and a simulated bootloader behind it,
with the update's real pauses (seconds each, so only on the full interpreter).

Runs only inside scripts/in_test_namespace.sh, as test_usb_e2e.py does.
"""
import os
import tempfile
import time
import unittest

import libquarlo_transport_python as quarlo

from test_usb_e2e import FULL
from usb_world import (ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, MASTER_HEARTBEAT_LINE,
                       AdapterProcess, add_usb_tty, in_test_namespace, wait_for, wait_until_up)

S = quarlo.ret_status_t
DRIVE_NODE = 9
# The update's fixed pauses with the bootloader start: 2 s, 2 s, 1 s, 2 s and 10 x 1 ms.
PAUSES_WITH_ENTRY = 7.01


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")
    if not FULL:
        raise unittest.SkipTest("firmware updates take seconds: full interpreter only")


def record(record_type, address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, record_type]) + bytes(data)
    return ":%s%02X" % (body.hex().upper(), -sum(body) & 0xFF)


def hex_file(blocks):
    """An Intel HEX file (CRLF, as objcopy writes) of {address: bytes}, 16 bytes a record."""
    lines, upper = [], None
    for start, data in sorted(blocks.items()):
        for offset in range(0, len(data), 16):
            address = start + offset
            if address >> 16 != upper:
                upper = address >> 16
                lines.append(record(4, 0, [upper >> 8, upper & 0xFF]))
            lines.append(record(0, address & 0xFFFF, data[offset:offset + 16]))
    lines.append(":00000001FF")
    handle, path = tempfile.mkstemp(suffix=".hex")
    with os.fdopen(handle, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")
    return path


IMAGE = {0x08000000: bytes((i * 7 + 1) & 0xFF for i in range(40)),
         0x08000100: bytes((i * 3 + 5) & 0xFF for i in range(13))}


class FlashOverAdapterTest(unittest.TestCase):
    def setUp(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)
        self.adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        self.adapter.add_node(DRIVE_NODE, 1)
        self.port = add_usb_tty("ttyUSB0", self.adapter.slave)
        self.bus = quarlo.USBInterface()
        self.addCleanup(self.bus.closeInterface)
        self.assertEqual(self.bus.initInterface(self.port), 1)
        self.assertTrue(wait_for(lambda: ACTUATOR_NODE in self.bus.getConnectedDevices()))
        self.assertTrue(wait_until_up(self.adapter))  # the update checks it first
        self.path = hex_file(IMAGE)
        self.addCleanup(os.remove, self.path)

    def add_bootloader(self, **settings):
        self.adapter.call("add_bootloader", bootloader=dict(settings, node_id=ACTUATOR_NODE))

    def bootloader(self):
        state = self.adapter.call("bootloader_state", node_id=ACTUATOR_NODE)
        state["memory"] = {int(k): v for k, v in state["memory"].items()}
        return state

    def expect_rate_lines(self, since, expected):
        """The adapter's bit-rate commands since then (the last one may still be on its way)."""
        lines = lambda: [line for line in self.adapter.texts(since) if line.startswith("S")]
        wait_for(lambda: lines() == expected)
        self.assertEqual(lines(), expected)

    def expect_bus_usable(self, since):
        """Master heartbeats again, and a query answered."""
        self.assertTrue(wait_for(lambda: MASTER_HEARTBEAT_LINE in
                                 [l for _, l in self.adapter.lines(since)]))
        self.assertTrue(wait_for(lambda: ACTUATOR_NODE in self.bus.getConnectedDevices()))
        actuator = quarlo.Actuator(ACTUATOR_NODE, self.bus)
        self.assertEqual(actuator.getMotorPosition(), (S.RETURN_OK, 2.5))

    def test_actuator_update_with_real_pauses_and_back_to_back_acknowledges(self):
        self.add_bootloader(second_ack_delay_ms=0)
        actuator = quarlo.Actuator(ACTUATOR_NODE, self.bus)
        since = self.adapter.now()
        start = time.monotonic()
        status = actuator.flash(self.path, False)
        elapsed = time.monotonic() - start
        self.assertIs(type(status), S)
        self.assertEqual(status, S.RETURN_OK)
        self.assertGreaterEqual(elapsed, PAUSES_WITH_ENTRY)
        self.assertLess(elapsed, PAUSES_WITH_ENTRY + 20)

        state = self.bootloader()
        expected = {base + i: b for base, data in IMAGE.items() for i, b in enumerate(data)}
        self.assertEqual(state["memory"], expected)
        self.assertEqual(state["erased"], list(range(10)))
        self.assertEqual(state["go"], [0x08000000])
        # 125 kbit/s for the synchronisation, 500 kbit/s from the speed acknowledge on.
        self.expect_rate_lines(since, ["S4", "S6", "S6"])
        self.assertEqual(state["rates"][:2], ["4", "4"])
        self.assertEqual(set(state["rates"][2:]), {"6"})
        del actuator
        self.expect_bus_usable(since)

    def test_unconfirmed_write_sends_no_go_and_a_second_update_succeeds(self):
        self.add_bootloader(in_bootloader=True, second_ack_delay_ms=30,
                            faults={"write_done:0": "nack"})
        drive = quarlo.Driver(DRIVE_NODE, self.bus)
        since = self.adapter.now()
        status = drive.flash(self.path, True)
        self.assertIs(type(status), S)
        self.assertEqual(status, S.RETURN_ERROR)
        state = self.bootloader()
        self.assertEqual(state["go"], [])  # no partly written image started
        self.assertTrue(state["in_bootloader"])
        self.expect_rate_lines(since, ["S4", "S6", "S6"])
        self.expect_bus_usable(since)

        # A new call starts again from the synchronisation at 125 kbit/s: a bootloader
        # back at its start-up rate (after a reset) takes the whole update.
        self.adapter.call("enter_bootloader", node_id=ACTUATOR_NODE)
        self.assertEqual(drive.flash(self.path, True), S.RETURN_OK)
        state = self.bootloader()
        expected = {base + i: b for base, data in IMAGE.items() for i, b in enumerate(data)}
        self.assertEqual(state["memory"], expected)
        self.assertEqual(state["go"], [0x08000000])
        self.assertFalse(state["in_bootloader"])

    def test_path_with_a_nul_byte_is_refused_before_anything_is_sent(self):
        # The part before the NUL names a good image, which this bootloader would take.
        self.add_bootloader(in_bootloader=True)
        drive = quarlo.Driver(DRIVE_NODE, self.bus)
        since = self.adapter.now()
        self.assertEqual(drive.flash(self.path + "\0x", True), S.RETURN_ERROR)
        # Answered only once the adapter has read every line written before it.
        self.assertEqual(self.bus.getHardwareVersion()[0], quarlo.ret_interface_t.RETURN_SUCCESS)
        self.assertEqual(self.adapter.texts(since), ["H"])


if __name__ == "__main__":
    unittest.main()
