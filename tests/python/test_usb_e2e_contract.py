"""Every method of Actuator, Driver, IMU and Palric, called once through the
module over the simulated adapter (tests/python/device_contract.py holds the
rows): the exact frame each call puts on the wire, and each element of the
tuple each query makes of a reply. One world, every device on it.

Runs only inside scripts/in_test_namespace.sh (root); elsewhere it is
skipped. The calls run on the interpreter named by QUARLO_USB_E2E_FULL, as
the other end-to-end suites do; the check that every method has a row runs
on every interpreter.
"""
import unittest

import libquarlo_transport_python as quarlo

from device_contract import device_methods, rows_by_class
from sim_drive import DRIVE_TYPE
from sim_sensors import ENCODER_TYPE, IMU_TYPE
from test_usb_e2e import full_only
from usb_world import (ACTUATOR_TYPE, MASTER_HEARTBEAT_LINE, AdapterProcess, add_usb_tty,
                       in_test_namespace, wait_for)

TIMEOUT = quarlo.ret_status_t.RETURN_TIMEOUT
NOT_CONNECTED = quarlo.ret_status_t.RETURN_DEVICE_NOT_CONNECTED

# Node ids with distinct, non-zero bits across the 18-bit field, none equal to a command id.
NODES = {
    quarlo.Actuator: (0x2A5C3, ACTUATOR_TYPE),
    quarlo.Driver: (0x1B4D2, DRIVE_TYPE),
    quarlo.IMU: (0x3C6E1, IMU_TYPE),
    quarlo.Palric: (0x0D7F4, ENCODER_TYPE),
}


def setUpModule():
    if not in_test_namespace():
        raise unittest.SkipTest("needs the private mount namespace of scripts/in_test_namespace.sh")


def expected_frame(node, frame):
    """The fields of a device frame the host sends: extended, no error flag,
    device type 0, not from the master, the node and the command."""
    return {"kind": "remote" if frame.remote else "data", "extended": True, "device type": 0,
            "from master": False, "node": node, "command": frame.command, "dlc": frame.dlc,
            "payload": frame.payload.hex().upper()}


def sent_frame(line):
    """The same fields read back from an adapter line ('T' or 'R', eight identifier
    digits, the DLC digit, two digits per byte of the DLC)."""
    identifier = int(line[1:9], 16)
    return {"kind": "remote" if line[0] in "rR" else "data", "extended": line[0] in "TR",
            "device type": identifier >> 26 & 0x7, "from master": bool(identifier >> 25 & 1),
            "node": identifier >> 7 & 0x3FFFF, "command": identifier & 0x7F,
            "dlc": int(line[9], 16), "payload": line[10:]}


def typed(result):
    """Each element with its type: True is not 1, nor 2.0 the int 2."""
    values = result if isinstance(result, tuple) else (result,)
    return [(type(value).__name__, value) for value in values]


def reply_hex(payload):
    return [p.hex() for p in payload] if isinstance(payload, list) else payload.hex()


class ContractCoverageTest(unittest.TestCase):
    def test_every_device_method_has_one_row(self):
        for device_class, rows in rows_by_class().items():
            with self.subTest(device_class.__name__):
                names = [row.name for row in rows]
                self.assertEqual(len(names), len(set(names)))
                self.assertEqual(set(names), device_methods(device_class))


@full_only
class DeviceContractTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.adapter = AdapterProcess()
        cls.addClassCleanup(cls.adapter.close)
        for node, device_type in NODES.values():
            cls.adapter.add_node(node, device_type)
        cls.bus = quarlo.USBInterface()
        cls.addClassCleanup(cls.bus.closeInterface)
        if cls.bus.initInterface(add_usb_tty("ttyUSB0", cls.adapter.slave)) != 1:
            raise AssertionError("the simulated adapter did not open")
        cls.devices = {device_class: device_class(node, cls.bus)
                       for device_class, (node, _) in NODES.items()}
        cls.addClassCleanup(cls.devices.clear)
        heard = wait_for(lambda: all(node in cls.bus.getConnectedDevices()
                                     for node, _ in NODES.values()))
        # Two master heartbeats on the wire: the interface is up (see test_usb_e2e).
        up = wait_for(lambda: cls.adapter.texts(heartbeats=True).count(MASTER_HEARTBEAT_LINE) >= 2)
        if not (heard and up):
            raise AssertionError("nodes heard: %s, interface up: %s" % (heard, up))

    def check_rows(self, device_class):
        device = self.devices[device_class]
        node = NODES[device_class][0]
        for row in rows_by_class()[device_class]:
            for number, case in enumerate(row.cases):
                with self.subTest(row.name, call=number, args=case.args):
                    self.check_call(device, node, row.name, case)

    def check_call(self, device, node, name, case):
        # A busy machine can delay a reply past its 200 ms, or a heartbeat past
        # the registry's second: such a call is made again once the node is
        # heard. A method bound to the wrong command fails every time.
        for _ in range(3):
            result, lines = self.call(device, node, name, case)
            status = result[0] if isinstance(result, tuple) else result
            if status not in (TIMEOUT, NOT_CONNECTED, False):
                break
            wait_for(lambda: node in self.bus.getConnectedDevices())
        self.assertEqual(typed(result), typed(case.result))
        self.assertEqual([sent_frame(line) for line in lines],
                         [expected_frame(node, frame) for frame in case.frames], lines)

    def call(self, device, node, name, case):
        """Gives the node the case's replies and makes the call: (result, lines sent)."""
        if case.replies:
            self.adapter.update_node(node, replies={str(command): reply_hex(payload)
                                                    for command, payload in case.replies.items()})
        before = len(self.adapter.node_lines(node))
        result = getattr(device, name)(*case.args)
        wait_for(lambda: len(self.adapter.node_lines(node)) >= before + len(case.frames))
        return result, self.adapter.node_lines(node)[before:]

    def test_actuator(self):
        self.check_rows(quarlo.Actuator)

    def test_driver(self):
        self.check_rows(quarlo.Driver)

    def test_imu(self):
        self.check_rows(quarlo.IMU)

    def test_palric(self):
        self.check_rows(quarlo.Palric)


if __name__ == "__main__":
    unittest.main()
