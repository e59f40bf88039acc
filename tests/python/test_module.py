"""The module as Python sees it: entry point, version, enumerations, interface classes."""
import os
import subprocess
import sys
import unittest

import libquarlo_transport_python as quarlo

from quarlo_test_env import module_builds, this_interpreter_version


class ModuleTest(unittest.TestCase):
    def test_version(self):
        self.assertEqual(quarlo.__version__, "0.1.10-beta")

    def test_enumerations(self):
        self.assertEqual(quarlo.ret_status_t.RETURN_TIMEOUT, 2)
        self.assertEqual(int(quarlo.ret_status_t.RETURN_WRONG_ARGUMENT), 6)
        self.assertEqual(int(quarlo.ret_interface_t.RETURN_SUCCESS), 1)
        self.assertEqual(int(quarlo.CANBaudRate.BAUDRATE_1M), 8)
        self.assertEqual(int(quarlo.driver_error_t.UNKNOWN_ERROR), 255)
        self.assertEqual(int(quarlo.driver_error_t.RESERVED_40), 40)
        self.assertEqual(len(quarlo.driver_error_t.__members__), 42)
        self.assertEqual(list(quarlo.ret_status_t.__members__)[0], "RETURN_OK")
        self.assertFalse(hasattr(quarlo, "RETURN_OK"))
        self.assertFalse(hasattr(quarlo, "BAUDRATE_1M"))
        with self.assertRaises(TypeError):
            quarlo.ret_status_t.RETURN_OK + 1

    def test_baud_rate_carries_unlisted_value(self):
        unlisted = quarlo.CANBaudRate(-1)
        self.assertEqual(int(unlisted), -1)
        self.assertIsInstance(unlisted, quarlo.CANBaudRate)

    def test_interface_is_abstract(self):
        with self.assertRaises(TypeError):
            quarlo.Interface()

    def test_can_interface_on_a_kernel_without_can(self):
        bus = quarlo.CANInterface()
        self.assertIsInstance(bus, quarlo.Interface)
        self.assertEqual(bus.getConnectedDevices(), {})
        self.assertEqual(bus.initInterface("can0"), 0)
        self.assertEqual(bus.initInterface("x" * 40), 0)
        self.assertFalse(bus.isDevice())
        self.assertEqual(bus.closeInterface(), 1)
        self.assertEqual(bus.closeInterface(), 1)
        self.assertFalse(hasattr(bus, "setCANBaudRate"))

    def test_wrong_argument_types(self):
        bus = quarlo.CANInterface()
        for bad in (5, None, 1.5):
            with self.assertRaises(TypeError):
                bus.initInterface(bad)
        with self.assertRaises(TypeError):
            bus.initInterface(name="can0")
        with self.assertRaises(TypeError):
            bus.closeInterface(1)
        with self.assertRaises(TypeError):
            quarlo.CANInterface("can0")


class VersionCheckTest(unittest.TestCase):
    def test_other_builds_refuse_this_interpreter(self):
        mine = this_interpreter_version()
        others = [(tag, path) for tag, (_, path) in module_builds().items()
                  if not tag.endswith(mine) and tag.split("-")[-1] != mine]
        if not others:
            self.skipTest("only one CPython version built")
        tag, path = others[0]
        code = (
            # Lazy binding, so that a build's symbols from a newer CPython
            # don't stop the load before the entry point can refuse it.
            "import importlib.util, os, sys\n"
            "sys.setdlopenflags(os.RTLD_LAZY)\n"
            "spec = importlib.util.spec_from_file_location('libquarlo_transport_python', %r)\n"
            "try:\n"
            "    importlib.util.module_from_spec(spec)\n"
            "except ImportError as e:\n"
            "    print(e)\n"
            "    sys.exit(0)\n"
            "sys.exit(1)\n" % path)
        result = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE,
                                universal_newlines=True, env=dict(os.environ, PYTHONPATH=""))
        self.assertEqual(result.returncode, 0, "the %s build loaded into %s" % (tag, mine))
        built_for = tag.split("-")[-1]
        self.assertEqual(
            result.stdout.strip(),
            "Python version mismatch: module was compiled for Python %s, but the interpreter "
            "version is incompatible: %s." % (built_for, sys.version))


if __name__ == "__main__":
    unittest.main()
