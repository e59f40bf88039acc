"""Opens the bus that an example names on its command line: a SocketCAN network
interface by its name (can0) or a Wendrel USB-to-CAN adapter by its serial
device (/dev/ttyUSB0).
"""
import time

import libquarlo_transport_python as quarlo


def open_bus(name):
    """An open interface, or SystemExit with the reason when it cannot be opened."""
    bus = quarlo.USBInterface() if name.startswith("/dev/") else quarlo.CANInterface()
    try:
        opened = bus.initInterface(name)
    except RuntimeError as error:  # the serial port itself refused
        raise SystemExit("Cannot open %s: %s" % (name, error))
    if not opened:
        raise SystemExit("Cannot open %s" % name)
    return bus


def wait_for_node(bus, node, timeout=2.0):
    """True once the node's heartbeat has been heard: until then every command
    to it returns RETURN_DEVICE_NOT_CONNECTED."""
    deadline = time.monotonic() + timeout
    while node not in bus.getConnectedDevices():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True
