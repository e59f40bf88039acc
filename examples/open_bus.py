"""Opens the bus that an example names on its command line: a SocketCAN network
interface by its name (can0) or a Wendrel USB-to-CAN adapter by its serial
device (/dev/ttyUSB0), and waits until a device on it can be asked something.
"""
import time

import libquarlo_transport_python as quarlo

# Long enough for a loaded machine: a node on the bus beats at least once a
# second (the host forgets it otherwise), and the host's own first heartbeat
# goes out as soon as its thread runs.
READY_TIMEOUT = 3.0

_NOT_YET = (quarlo.ret_status_t.RETURN_INTERFACE_NOT_UP,
            quarlo.ret_status_t.RETURN_DEVICE_NOT_CONNECTED)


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


def wait_until_ready(device, node, timeout=READY_TIMEOUT):
    """None once the device can be asked something, else why not, for the user.

    Right after initInterface two things are still missing, for a moment that
    grows with the machine's load: the node's heartbeat has not been heard yet,
    and the bus counts as up only once the host's own first heartbeat has been
    written. Until both have happened every command to the device returns
    RETURN_INTERFACE_NOT_UP or RETURN_DEVICE_NOT_CONNECTED without reaching the
    bus, so the hardware version query that every device answers is asked
    until it gets out; what it answers does not matter here.
    """
    deadline = time.monotonic() + timeout
    while True:
        status = device.getHardwareVersion()[0]
        if status not in _NOT_YET:
            return None
        if time.monotonic() > deadline:
            if status == quarlo.ret_status_t.RETURN_DEVICE_NOT_CONNECTED:
                return "Node %d is not on the bus" % node
            return "The bus is open but no frame could be sent on it"
        time.sleep(0.02)
