"""Opens a Wendrel USB-to-CAN adapter, lists the nodes heard on the bus and
reads a few values from each device named on the command line.

    python usb_adapter_demo.py [PORT] [--actuator NODE] [--drive NODE]
                               [--imu NODE] [--encoder NODE]

PORT is the adapter's serial device, such as /dev/ttyUSB0; without it the
first port whose description names the adapter is used. Each option names the
node id of a device of that class; without any of them the lowest node heard
is read as an actuator.
"""
import sys
import time

import libquarlo_transport_python as quarlo

from open_bus import wait_until_ready

# A node on the bus beats at least once a second, or the host forgets it: one
# second and a margin hears every node that is there.
LISTEN_SECONDS = 1.2


def find_port():
    ports = quarlo.getValidWendrelInterfaces() or quarlo.getValidUSBInterfaces()
    return ports[0] if ports else None


def show_adapter(bus):
    status, rate = bus.getCANBaudRate()
    if status == quarlo.ret_interface_t.RETURN_SUCCESS:
        print("Adapter CAN bit rate: %s" % rate.name)
    status, major, minor, patch, commit = bus.getFirmwareVersion()
    if status == quarlo.ret_interface_t.RETURN_SUCCESS:
        print("Adapter firmware: %d.%d.%d (%s)" % (major, minor, patch, commit))
    status, first, second, third = bus.getHardwareVersion()
    if status == quarlo.ret_interface_t.RETURN_SUCCESS:
        print("Adapter hardware: %d.%d.%d" % (first, second, third))


def bit_rate_text(values):
    rate = values[0]
    return rate.name if int(rate) >= 0 else "not a listed rate"


# Per device class: its title, its Python class and the readings shown, each
# a name, the query (a method name) and how its values are printed.
DEVICES = {
    "--actuator": ("Actuator", quarlo.Actuator, [
        ("hardware version", "getHardwareVersion", lambda v: ".".join(map(str, v))),
        ("motor position", "getMotorPosition", lambda v: "%.3f" % v[0]),
        ("bus voltage", "getBusVoltage", lambda v: "%.2f V" % v[0]),
        ("motor temperature", "getMotorTemperature", lambda v: "%.1f" % v[0]),
    ]),
    "--drive": ("Drive", quarlo.Driver, [
        ("bus voltage", "getBusVoltage", lambda v: "%.2f V" % v[0]),
        ("CAN bit rate", "getCANBaudRate", bit_rate_text),
    ]),
    "--imu": ("Inertial unit", quarlo.IMU, [
        ("Euler angles", "getEulerAngles", lambda v: "%.2f %.2f %.2f" % v),
    ]),
    "--encoder": ("Encoder", quarlo.Palric, [
        ("absolute angle", "getAbsoluteAngle", lambda v: "%.2f deg" % v[0]),
    ]),
}


def show_device(device, option, node):
    title, _, readings = DEVICES[option]
    print("%s %d:" % (title, node))
    for name, query, text in readings:
        result = getattr(device, query)()
        status, values = result[0], result[1:]
        shown = text(values) if status == quarlo.ret_status_t.RETURN_OK else status.name
        print("  %-18s %s" % (name, shown))


def show_bus(bus, chosen):
    if not chosen:
        time.sleep(LISTEN_SECONDS)  # nodes announce themselves with heartbeats
        nodes = bus.getConnectedDevices()
        chosen = [("--actuator", min(nodes))] if nodes else []
    # The devices are asked once the bus is up and their nodes heard; the
    # objects go with this function, before the bus whose registry they leave.
    devices = [(DEVICES[option][1](node, bus), option, node) for option, node in chosen]
    for device, _, node in devices:
        problem = wait_until_ready(device, node)
        if problem:
            print(problem)
    show_adapter(bus)
    print("Nodes heard (node id: device type code): %s" % bus.getConnectedDevices())
    for device, option, node in devices:
        show_device(device, option, node)


def parse(argv):
    """(port, [(option, node id)]) from the command line."""
    port, chosen = None, []
    arguments = iter(argv[1:])
    for argument in arguments:
        if argument in DEVICES:
            chosen.append((argument, int(next(arguments))))
        else:
            port = argument
    return port or find_port(), chosen


def main(argv):
    port, chosen = parse(argv)
    if port is None:
        print("No Wendrel adapter found; give its serial device, e.g. /dev/ttyUSB0")
        return 1
    bus = quarlo.USBInterface()
    try:
        bus.initInterface(port)
    except RuntimeError as error:
        print("Cannot open %s: %s" % (port, error))
        return 1
    try:
        print("Opened %s" % port)
        show_bus(bus, chosen)
    finally:
        bus.closeInterface()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
