"""The programs in examples/, each run as a user would run it, against the
simulated adapter opened as /dev/ttyUSB0, so that none of them can rot.

Runs only inside scripts/in_test_namespace.sh (root). The firmware update and
the calibration take seconds of real time, so they run on one interpreter only.
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from test_usb_e2e import full_only
from test_usb_e2e_flash import IMAGE, hex_file
from test_usb_e2e_maintenance import DRIVE_CONFIGURATION, SETTER_ORDER, frames
from usb_world import (ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, ROOT, AdapterProcess,
                       add_usb_tty, in_test_namespace)

EXAMPLES = os.path.join(ROOT, "examples")
DRIVE_NODE = 30


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


class ExampleWorld(unittest.TestCase):
    def setUp(self):
        self.adapter = AdapterProcess()
        self.addCleanup(self.adapter.close)
        self.port = None

    def run_example(self, name, *arguments, expect_status=0):
        """What the example printed; the port goes first, as a user gives it."""
        if self.port is None:
            self.port = add_usb_tty("ttyUSB0", self.adapter.slave)
        env = dict(os.environ)
        env["PYTHONPATH"] = os.environ.get("QUARLO_MODULE_DIR", "")
        # -u: the example's own lines and the module's keep their order in the pipe.
        done = subprocess.run([sys.executable, "-u", os.path.join(EXAMPLES, name), self.port]
                              + [str(a) for a in arguments], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
        self.assertEqual(done.returncode, expect_status, done.stdout)
        return done.stdout

    def temporary_path(self, suffix):
        handle, path = tempfile.mkstemp(suffix=suffix)
        os.close(handle)
        self.addCleanup(os.remove, path)
        return path


class ConfigurationRoundTripTest(ExampleWorld):
    def test_saves_the_drive_configuration_and_applies_it_back(self):
        self.adapter.add_node(DRIVE_NODE, replies={str(k): v for k, v in
                                                   DRIVE_CONFIGURATION.items()})
        path = self.temporary_path(".json")
        printed = self.run_example("configuration_roundtrip.py", DRIVE_NODE, path)
        self.assertIn("Saved 37 settings of drive 30 to %s (firmware 1.2.15)\n" % path, printed)
        self.assertIn("Applied %s to drive 30: done\n" % path, printed)
        with open(path) as saved:
            settings = json.load(saved)["Grelka Vorn"]
        self.assertEqual(settings["hw_version"], "3-1.0-2")
        self.assertEqual(settings["gear_ratio"], 9.0)
        written = [f[0] for f in frames(self.adapter.node_lines(DRIVE_NODE)) if f[1]]
        self.assertEqual(written, SETTER_ORDER)

    def test_silent_drive_saves_nothing(self):
        self.adapter.add_node(DRIVE_NODE, replies={"59": DRIVE_CONFIGURATION[59]})
        path = self.temporary_path(".json")
        printed = self.run_example("configuration_roundtrip.py", DRIVE_NODE, path,
                                   expect_status=1)
        self.assertIn("Drive 30 did not answer every query; nothing saved\n", printed)
        self.assertEqual(os.path.getsize(path), 0)

    def test_missing_node_and_port(self):
        printed = self.run_example("configuration_roundtrip.py", DRIVE_NODE, "unused.json",
                                   expect_status=1)
        self.assertIn("Node 30 is not on the bus\n", printed)
        self.port = "/dev/ttyUSB7"
        printed = self.run_example("configuration_roundtrip.py", DRIVE_NODE, "unused.json",
                                   expect_status=1)
        self.assertIn("Cannot open /dev/ttyUSB7", printed)


@full_only
class FirmwareUpdateTest(ExampleWorld):
    def test_updates_an_actuator(self):
        self.adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        self.adapter.call("add_bootloader", bootloader={"node_id": ACTUATOR_NODE})
        path = hex_file(IMAGE)
        self.addCleanup(os.remove, path)
        printed = self.run_example("firmware_update.py", ACTUATOR_NODE, path)
        self.assertIn("Updating Actuator 5 from %s ...\nFirmware update: RETURN_OK\n" % path,
                      printed)
        memory = self.adapter.call("bootloader_state", node_id=ACTUATOR_NODE)["memory"]
        self.assertEqual(len(memory), sum(len(data) for data in IMAGE.values()))

    def test_drive_already_in_its_bootloader_refusing_a_write(self):
        self.adapter.call("add_bootloader", bootloader={
            "node_id": DRIVE_NODE, "in_bootloader": True, "faults": {"write_done:0": "nack"}})
        path = hex_file(IMAGE)
        self.addCleanup(os.remove, path)
        printed = self.run_example("firmware_update.py", DRIVE_NODE, path, "--drive",
                                   "--in-bootloader", expect_status=1)
        self.assertIn("Updating Driver 30 from %s ...\nFirmware update: RETURN_ERROR\n" % path,
                      printed)


@full_only
class CalibrationTest(ExampleWorld):
    def test_calibrates_the_ma600_of_a_drive_output_encoder(self):
        self.adapter.add_node(DRIVE_NODE, behaviour={"kind": "drive_sensor", "speed": 360.0,
                                                     "encoder_type": 9})
        printed = self.run_example("offaxis_calibration.py", DRIVE_NODE, 360)
        lines = printed.splitlines()
        self.assertEqual([line.split(":")[0] for line in lines], [
            'Keep the shaft turning at 360 deg/s until "Done." is printed',
            "Got sample points", "Current error is", "Current error after BCT optimisation is",
            "Current error after BCT optimisation and Harmonic Compensation is",
            "Saving configuration to MA600 IC.", "Done."])
        # The sensor stored its configuration: register 234 written 0, then 1.
        stores = [f[2] for f in frames(self.adapter.node_lines(DRIVE_NODE)) if f[0] == 47 and f[1]]
        self.assertEqual(stores[-2:], [bytes([0xD5, 0x01, 0]), bytes([0xD5, 0x03, 0])])


if __name__ == "__main__":
    unittest.main()
