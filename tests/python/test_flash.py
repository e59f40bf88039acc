"""flash on both device classes as Python sees it: arguments, and a
ret_status_t for every outcome that needs no bootloader on the other end."""
import os
import tempfile
import unittest

import libquarlo_transport_python as quarlo

S = quarlo.ret_status_t


class FlashTest(unittest.TestCase):
    def setUp(self):
        self.bus = quarlo.CANInterface()  # never opened
        self.devices = [quarlo.Actuator(7, self.bus), quarlo.Driver(8, self.bus)]
        handle, self.partial = tempfile.mkstemp(suffix=".hex")
        with os.fdopen(handle, "w") as out:
            out.write(":0400000001020304F2\n\n:0400100001020304E2\n:00000001FF\n")
        self.addCleanup(os.remove, self.partial)

    def check(self, path, skip_entry, expected):
        for device in self.devices:
            with self.subTest(type(device).__name__):
                result = device.flash(path, skip_entry)
                self.assertIs(type(result), S)
                self.assertEqual(result, expected)

    def test_checks_come_first_without_skip_entry(self):
        self.check("/nonexistent/firmware.hex", False, S.RETURN_INTERFACE_NOT_UP)

    def test_missing_file_is_an_error_with_skip_entry(self):
        self.check("/nonexistent/firmware.hex", True, S.RETURN_ERROR)

    def test_file_that_stops_early_is_refused(self):
        self.check(self.partial, True, S.RETURN_ERROR)

    def test_argument_types(self):
        for device in self.devices:
            for arguments in [(), ("a.hex",), (1, True), ("a.hex", True, 3)]:
                with self.subTest(type(device).__name__, arguments=arguments):
                    with self.assertRaises(TypeError):
                        device.flash(*arguments)


if __name__ == "__main__":
    unittest.main()
