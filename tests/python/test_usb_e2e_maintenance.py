"""Calibration and configuration through the module, a real serial port and
the simulated adapter: the five maintenance methods of Driver and Palric, with
what they print captured at the file-descriptor level.

Runs only inside scripts/in_test_namespace.sh (root). The calibration with real
time (about twenty seconds) runs on one interpreter only.
"""
import json
import math
import os
import re
import time
import unittest

import libquarlo_transport_python as quarlo

from usb_world import (AdapterProcess, add_usb_tty, captured_stdout, in_test_namespace, wait_for,
                       wait_until_up)

_full_tag = os.environ.get("QUARLO_USB_E2E_FULL")
_this_tag = os.path.basename(os.path.normpath(os.environ.get("QUARLO_MODULE_DIR", "")))
full_only = unittest.skipUnless(_full_tag is None or _full_tag == _this_tag,
                                "full end-to-end suite runs on one interpreter")

DRIVE_NODE = 30
ENCODER_NODE = 31
INCOMPATIBLE = ("Incompatible encoder has been configured. "
                "Please use either MA702, MA732 or MA600\n")
UNREADABLE = "The encoder configuration could not be read from the drive. Nothing written.\n"

# The drive's answers to the export's 19 queries (payload hex by command id).
DRIVE_CONFIGURATION = {
    59: "90d00300" + "00" * 4,    # 250000 bit/s
    12: "00004041" "00004042",    # trip levels 12.0, 48.0
    14: "00006040" "01000000",    # brake resistor 3.5, enabled
    16: "000090c0" + "00" * 4,    # regen trip -4.5
    18: "0e4a010000c84100",       # 14 pole pairs, kv 330, 25.0 A
    85: "0000003f" "0000803e",    # phase 0.5, 0.25
    22: "0900400000010000",       # motor encoder 9, 16384, index
    26: "04f9ffffff000000",       # output encoder 4, -7, no index
    24: "00001041" + "00" * 4,    # gear ratio 9.0
    20: "0000c03f" "00002041",    # calibration 1.5 V, 10.0 A
    40: "00401c466b0d6401",       # thermistor 10000.0, beta 3435, 100, enabled
    46: "05" + "00" * 7,          # index search and closed loop
    28: "0000c841" + "00" * 4,    # position gain 25.0
    30: "0000003f" "0000803e",    # velocity gains 0.5, 0.25
    33: "0000c03f" "00007a43",    # current gains 1.5, 250.0
    32: "0080bb44" + "00" * 4,    # bandwidth 1500.0
    3: "03010002" + "00" * 4,     # hardware 3-1.0-2
    4: "01020f00" + "00" * 4,     # firmware 1.2.15
    5: "6162636465666768",        # commit "abcdefg" (seven characters)
}

SETTER_ORDER = [11, 13, 15, 17, 21, 25, 23, 19, 38, 45, 27, 29, 31, 58]


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


def frames(lines):
    """(command id, is data frame, payload bytes) of the host's frame lines."""
    out = []
    for line in lines:
        if line[:1] in ("T", "R"):
            dlc = int(line[9], 16)
            out.append((int(line[1:9], 16) & 0x7F, line[0] == "T",
                        bytes.fromhex(line[10:10 + 2 * dlc])))
    return out


class MaintenanceWorld(unittest.TestCase):
    def setUp(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)

    def open_bus(self, *nodes):
        port = add_usb_tty("ttyUSB0", self.adapter.slave)
        self.bus = quarlo.USBInterface()
        self.addCleanup(self.bus.closeInterface)
        self.assertEqual(self.bus.initInterface(port), 1)
        self.assertTrue(wait_for(lambda: all(n in self.bus.getConnectedDevices() for n in nodes)))
        self.assertTrue(wait_until_up(self.adapter))


class DriverConfiguration(MaintenanceWorld):
    def setUp(self):
        super().setUp()
        self.adapter.add_node(DRIVE_NODE, replies={str(k): v for k, v in
                                                   DRIVE_CONFIGURATION.items()})
        self.open_bus(DRIVE_NODE)
        self.driver = quarlo.Driver(DRIVE_NODE, self.bus)

    def test_export_then_import(self):
        with captured_stdout() as printed:
            text = self.driver.exportConfiguration()
        self.assertEqual(printed, [""])
        members = json.loads(text)["Grelka Vorn"]
        self.assertEqual(len(members), 37)
        self.assertEqual(members["can_baud_rate"], 5)
        self.assertEqual(members["fw_commit"], "abcdefg")
        self.assertEqual(members["hw_version"], "3-1.0-2")
        self.assertEqual(members["motor_temperature_lower_limit"], 90)
        self.assertEqual(members["output_encoder_resolution_parameter"], -7)
        self.assertEqual(text, json.dumps(json.loads(text), indent=4, sort_keys=True,
                                          ensure_ascii=False))

        since = self.adapter.now()
        with captured_stdout() as printed:
            started = time.monotonic()
            self.assertEqual(self.driver.importConfiguration(text), 1)
            took = time.monotonic() - started
        self.assertEqual(printed, [text + "\n"])
        sent = [line for _, line in self.adapter.lines(since) if line[:1] == "T"]
        self.assertEqual([f[0] for f in frames(sent)], SETTER_ORDER)
        # The host pauses 50 ms after each setter. Timed here, where the pauses
        # are made: the adapter reads the lines whenever it gets to run, so its
        # gaps between two of them can be anything on a busy machine.
        self.assertGreaterEqual(took, 0.05 * len(SETTER_ORDER))

    def test_import_refusals(self):
        # The JSON library's reader would stop at a NUL and read the document before it.
        for text in ("{not json", '{"Grelka Vorn": {"gear_ratio": 2}}\0[[['):
            with captured_stdout() as printed:
                with self.assertRaises(RuntimeError) as raised:
                    self.driver.importConfiguration(text)
            self.assertEqual(str(raised.exception),
                             "Failed to parse configuration file: invalid JSON format")
            self.assertEqual(printed, [""])
        with captured_stdout() as printed:
            self.assertEqual(self.driver.importConfiguration('{"other": {}}'), 0)
        self.assertIn('The configuration has no "Grelka Vorn" object. Nothing applied.\n',
                      printed[0])
        with captured_stdout(), self.assertRaises(RuntimeError):
            self.driver.importConfiguration('{"Grelka Vorn": {"gear_ratio": "fast"}}')
        self.assertEqual([f for f in frames(self.adapter.node_lines(DRIVE_NODE)) if f[1]], [])

    def test_export_of_a_silent_drive(self):
        self.adapter.update_node(DRIVE_NODE, silent=True)
        self.assertEqual(self.driver.exportConfiguration(), "")


class DriverCalibration(MaintenanceWorld):
    def drive(self, encoder_type):
        self.adapter.add_node(DRIVE_NODE, behaviour={"kind": "drive_sensor", "speed": 90.0,
                                                     "encoder_type": encoder_type})
        self.open_bus(DRIVE_NODE)
        return quarlo.Driver(DRIVE_NODE, self.bus)

    def call(self, driver, method, *args):
        """What the method printed, and the (register, value) writes the drive received."""
        with captured_stdout() as printed:
            self.assertEqual(getattr(driver, method)(*args), 1)
        writes = [(f[2][0] >> 1 | (f[2][1] & 1) << 7, f[2][1] >> 1 | (f[2][2] & 1) << 7)
                  for f in frames(self.adapter.node_lines(DRIVE_NODE)) if f[0] == 47]
        return printed[0], writes

    def calibrate(self, encoder_type, method, *args):
        return self.call(self.drive(encoder_type), method, *args)

    def test_incompatible_encoder(self):
        printed, writes = self.calibrate(0, "runMAxxxOffAxisCalibration", True, 90.0)
        self.assertEqual(printed, INCOMPATIBLE)
        self.assertEqual(writes, [])

    def test_clear_of_an_ma7xx(self):
        printed, writes = self.calibrate(4, "clearMAxxxOffAxisCalibration", True)
        self.assertEqual(printed, "Done.\n")
        self.assertEqual(writes, [(2, 0), (3, 0)])


    def test_speed_no_shaft_turns_at(self):
        driver = self.drive(9)
        for speed, shown in ((math.nan, "nan"), (math.inf, "inf"), (0.0, "0")):
            printed, _ = self.call(driver, "runMAxxxOffAxisCalibration", True, speed)
            self.assertEqual(printed, "Calibration speed %s deg/s refused: it must be finite "
                             "and not 0. Nothing written.\n" % shown)
        # Not even the encoder configuration was asked for.
        self.assertEqual(frames(self.adapter.node_lines(DRIVE_NODE)), [])

    def test_unreadable_encoder_configuration(self):
        driver = self.drive(9)
        self.adapter.update_node(DRIVE_NODE, silent=True)
        for method, args in (("runMAxxxOffAxisCalibration", (True, 90.0)),
                             ("clearMAxxxOffAxisCalibration", (False,))):
            printed, writes = self.call(driver, method, *args)
            self.assertEqual(printed, UNREADABLE)
            self.assertEqual(writes, [])

    def test_clear_on_a_bus_unplugged_midway(self):
        driver = self.drive(9)
        self.adapter.unplug_after(DRIVE_NODE, 47, 10)
        printed, writes = self.call(driver, "clearMAxxxOffAxisCalibration", True)
        self.assertEqual(writes, [(2, 0), (3, 0)] + [(r, 0) for r in range(32, 40)])
        # The host may hand a write or two to the closing port before it fails.
        stopped = re.fullmatch(r"Sensor register (\d+) could not be written\. "
                               r"Clearing stopped\.\n", printed)
        self.assertIsNotNone(stopped, printed)
        self.assertIn(int(stopped.group(1)), list(range(40, 64)) + [234])


class PalricCalibration(MaintenanceWorld):
    # Large enough to stand out of the timing noise of a real serial round trip.
    ERROR = {1: (5.0, 0.0), 2: (0.0, 2.0), 4: (0.5, 0.0), 8: (0.0, 0.2)}

    @full_only
    def test_calibration_in_real_time(self):
        self.adapter.add_node(ENCODER_NODE, behaviour={
            "kind": "encoder_sensor", "speed": 360.0,
            "error": {str(k): v for k, v in self.ERROR.items()}})
        self.open_bus(ENCODER_NODE)
        encoder = quarlo.Palric(ENCODER_NODE, self.bus)
        with captured_stdout() as printed:
            self.assertEqual(encoder.runMAxxxOffAxisCalibration(360.0), 1)
        lines = printed[0].splitlines()
        self.assertEqual([line.split(":")[0] for line in lines], [
            "Got sample points", "Current error is", "Current error after BCT optimisation is",
            "Current error after BCT optimisation and Harmonic Compensation is",
            "Saving configuration to MA600 IC.", "Done."])

        def figures(line):
            error, deviation = line.split("is:")[1].split(" SD:")
            return float(error), float(deviation)
        before, after = figures(lines[2]), figures(lines[3])
        self.assertGreater(before[1], 2.0)
        self.assertLess(after[1], before[1] / 3, printed[0])

        writes = [(f[2][0], f[2][1]) for f in frames(self.adapter.node_lines(ENCODER_NODE))
                  if f[0] == 19 and f[1]]
        self.assertEqual([r for r, _ in writes], [2] + list(range(32, 64)) + [3, 2]
                         + list(range(32, 64)) + [234, 234])
        self.assertEqual(writes[-2:], [(234, 0), (234, 1)])
        # The table is the negated error at the grid angles, in units of 360/4096 degrees.
        for k, (_, value) in enumerate(writes[35:67]):
            degrees = math.radians(k * 11.25)
            error = sum(s * math.sin(h * degrees) + c * math.cos(h * degrees)
                        for h, (s, c) in self.ERROR.items())
            signed = value - 256 if value >= 128 else value
            self.assertAlmostEqual(signed, -error * 4096 / 360, delta=8, msg=k)


if __name__ == "__main__":
    unittest.main()
