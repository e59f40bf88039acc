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

    def test_enumeration_values_in_order(self):
        driver_errors = [
            "NONE", "DC_BUS_UNDER_VOLTAGE", "DC_BUS_OVER_VOLTAGE", "DC_BUS_OVER_REGEN_CURRENT",
            "RESERVED_4", "INVALID_STATE", "ESTOP_REQUESTED", "PHASE_RESISTANCE_OUT_OF_RANGE",
            "PHASE_INDUCTANCE_OUT_OF_RANGE", "DRV_FAULT", "FOC_ERROR", "RESERVED_11",
            "CURRENT_LIMIT_VIOLATION", "MOTOR_THERMISTOR_OVER_TEMP", "FET_THERMISTOR_OVER_TEMP",
            "RESERVED_15", "UNKNOWN_PHASE_ESTIMATE", "UNBALANCED_PHASES", "RESERVED_18",
            "UNSTABLE_CONTROLLER_GAIN", "SPINOUT_DETECTED", "CPR_POLEPAIRS_MISMATCH",
            "MOTOR_ENCODER_NO_RESPONSE", "OUTPUT_ENCODER_NO_RESPONSE", "OUTPUT_ENCODER_CPR_ERROR",
            "UNSUPPORTED_ENCODER_MODE", "INDEX_NOT_FOUND_YET", "ABS_SPI_TIMEOUT",
            "ABS_SPI_COM_FAIL", "ABS_SPI_NOT_READY", "HALL_ILLEGAL_STATE"]
        driver_errors += ["RESERVED_%d" % n for n in range(31, 41)]
        tables = {
            "ret_status_t": list(enumerate([
                "RETURN_OK", "RETURN_ERROR", "RETURN_TIMEOUT", "RETURN_INVALID_ID",
                "RETURN_DEVICE_NOT_CONNECTED", "RETURN_INTERFACE_NOT_UP",
                "RETURN_WRONG_ARGUMENT"])),
            "ret_interface_t": [(0, "RETURN_FAILURE"), (1, "RETURN_SUCCESS")],
            "CANBaudRate": list(enumerate([
                "BAUDRATE_10K", "BAUDRATE_20K", "BAUDRATE_50K", "BAUDRATE_100K", "BAUDRATE_125K",
                "BAUDRATE_250K", "BAUDRATE_500K", "BAUDRATE_750K", "BAUDRATE_1M"])),
            "driver_error_t": list(enumerate(driver_errors)) + [(255, "UNKNOWN_ERROR")],
        }
        for enum_name, expected in tables.items():
            members = getattr(quarlo, enum_name).__members__.items()
            self.assertEqual([(int(v), n) for n, v in members], expected, enum_name)
        # Status values are unsigned 32-bit; only the bit rate is signed.
        self.assertEqual(int(quarlo.ret_status_t(0xFFFFFFFF)), 0xFFFFFFFF)
        with self.assertRaises(TypeError):
            quarlo.ret_status_t(-1)

    def test_help_names_what_the_values_mean(self):
        for cls in (quarlo.Interface, quarlo.CANInterface, quarlo.USBInterface, quarlo.Actuator,
                    quarlo.Driver, quarlo.IMU, quarlo.Palric):
            self.assertTrue(cls.__doc__, cls.__name__)
        helps = [
            (quarlo.Driver.runMAxxxOffAxisCalibration, "degrees per second"),
            (quarlo.Palric.getAbsoluteAngle, "degrees"),
            (quarlo.Driver.getMotorParameters, "(status, pole pairs, kv rating, current limit)"),
            (quarlo.Actuator.getDCBusTripLevels, "under-voltage trip level, over-voltage"),
            (quarlo.Interface.getConnectedDevices, "{node id: device type code}"),
        ]
        for method, words in helps:
            self.assertIn(words, method.__doc__, method.__name__)

    def test_registration_order(self):
        self.assertIsNone(quarlo.__doc__)
        order = ["__version__", "getValidUSBInterfaces", "getValidWendrelInterfaces",
                 "ret_status_t", "ret_interface_t", "CANBaudRate", "Interface", "CANInterface",
                 "USBInterface", "Actuator", "driver_error_t", "Driver", "IMU", "Palric"]
        registered = [name for name in vars(quarlo) if name in order]
        self.assertEqual(registered, [name for name in order if name in registered])
        self.assertEqual([name for name in vars(quarlo.Interface) if not name.startswith("_")],
                         ["setAsDevice", "isDevice", "closeInterface", "getConnectedDevices",
                          "initInterface"])
        self.assertEqual([name for name in vars(quarlo.CANInterface) if not name.startswith("_")],
                         [])
        self.assertEqual([name for name in vars(quarlo.USBInterface) if not name.startswith("_")],
                         ["setCANBaudRate", "getCANBaudRate", "getFirmwareVersion",
                          "getHardwareVersion", "enterDFUMode", "saveConfiguration",
                          "eraseConfiguration", "rebootWendrel"])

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
