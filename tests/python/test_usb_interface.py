"""USBInterface and the port filters as Python sees them, without a namespace:
the class shape, the failure paths of opening, and commands on a closed port."""
import os
import time
import unittest

import libquarlo_transport_python as quarlo

from usb_world import captured_stdout

FAILURE = quarlo.ret_interface_t.RETURN_FAILURE


class USBInterfaceBindingTest(unittest.TestCase):
    def test_class_and_port_filters(self):
        bus = quarlo.USBInterface()
        self.assertIsInstance(bus, quarlo.Interface)
        self.assertEqual(bus.getConnectedDevices(), {})
        self.assertFalse(hasattr(quarlo.CANInterface, "setCANBaudRate"))
        for name in ("getValidUSBInterfaces", "getValidWendrelInterfaces"):
            ports = getattr(quarlo, name)()
            self.assertIsInstance(ports, list)
            self.assertTrue(all(isinstance(p, str) for p in ports))

    def test_closed_port_fails_at_once(self):
        bus = quarlo.USBInterface()
        start = time.monotonic()
        self.assertEqual(bus.getCANBaudRate(), (FAILURE, quarlo.CANBaudRate.BAUDRATE_10K))
        self.assertEqual(bus.getFirmwareVersion(), (FAILURE, 0, 0, 0, ""))
        self.assertEqual(bus.getHardwareVersion(), (FAILURE, 0, 0, 0))
        for command in (bus.enterDFUMode, bus.saveConfiguration, bus.eraseConfiguration,
                        bus.rebootWendrel):
            self.assertEqual(command(), FAILURE)
        self.assertEqual(bus.setCANBaudRate(quarlo.CANBaudRate.BAUDRATE_1M), FAILURE)
        self.assertLess(time.monotonic() - start, 0.9)  # no reply was awaited
        self.assertEqual(bus.closeInterface(), 1)

    def test_missing_port(self):
        bus = quarlo.USBInterface()
        with captured_stdout() as printed:
            with self.assertRaises(RuntimeError) as raised:
                bus.initInterface("/dev/quarlo-no-such-port")
        self.assertTrue(str(raised.exception).startswith("IO Exception (2): No such file or directory"),
                        str(raised.exception))
        self.assertEqual(printed[0].splitlines(),
                         ["USB Communication Error. Please check if the selected interface "
                          "/dev/quarlo-no-such-port is okay.", str(raised.exception)])
        with captured_stdout():
            with self.assertRaisesRegex(ValueError, "^Empty port is invalid.$"):
                bus.initInterface("")

    def test_port_missing_from_the_list_is_refused_and_released(self):
        # A bare pseudo-terminal is no listed serial port, so it has no description.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        bus = quarlo.USBInterface()
        with captured_stdout():
            # The refused port is closed again: the second open is refused
            # afresh, not as "Serial port already open".
            for _ in range(2):
                with self.assertRaisesRegex(RuntimeError, "^No Compatible Quarlo Device found at "
                                                          "the interface$"):
                    bus.initInterface(os.ttyname(slave))
        bus.closeInterface()


if __name__ == "__main__":
    unittest.main()
