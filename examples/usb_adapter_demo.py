"""Opens a Wendrel USB-to-CAN adapter, lists the nodes heard on the bus and
reads a few values from an actuator and from a motor drive.

    python usb_adapter_demo.py [PORT [ACTUATOR_NODE [DRIVE_NODE]]]

PORT is the adapter's serial device, such as /dev/ttyUSB0; without it the
first port whose description names the adapter is used. ACTUATOR_NODE is the
node id of the actuator to read, DRIVE_NODE that of the drive; without them
the lowest node heard is read as the actuator and the next one as the drive.
"""
import sys
import time

import libquarlo_transport_python as quarlo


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


def show_readings(title, readings):
    print(title)
    for name, query, text in readings:
        result = query()
        status, values = result[0], result[1:]
        shown = text(values) if status == quarlo.ret_status_t.RETURN_OK else status.name
        print("  %-18s %s" % (name, shown))


def show_actuator(bus, node):
    actuator = quarlo.Actuator(node, bus)
    show_readings("Actuator %d:" % node, [
        ("hardware version", actuator.getHardwareVersion, lambda v: ".".join(map(str, v))),
        ("motor position", actuator.getMotorPosition, lambda v: "%.3f" % v[0]),
        ("bus voltage", actuator.getBusVoltage, lambda v: "%.2f V" % v[0]),
        ("motor temperature", actuator.getMotorTemperature, lambda v: "%.1f" % v[0]),
    ])


def bit_rate_text(values):
    rate = values[0]
    return rate.name if int(rate) >= 0 else "not a listed rate"


def show_drive(bus, node):
    driver = quarlo.Driver(node, bus)
    show_readings("Drive %d:" % node, [
        ("bus voltage", driver.getBusVoltage, lambda v: "%.2f V" % v[0]),
        ("CAN bit rate", driver.getCANBaudRate, bit_rate_text),
    ])


def main(argv):
    port = argv[1] if len(argv) > 1 else find_port()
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
        show_adapter(bus)
        time.sleep(0.5)  # nodes announce themselves with heartbeats
        nodes = bus.getConnectedDevices()
        print("Nodes heard (node id: device type code): %s" % nodes)
        heard = sorted(nodes)
        actuator_node = int(argv[2]) if len(argv) > 2 else (heard[0] if heard else None)
        others = [n for n in heard if n != actuator_node]
        drive_node = int(argv[3]) if len(argv) > 3 else (others[0] if others else None)
        if actuator_node is None:
            print("No node to read")
        else:
            show_actuator(bus, actuator_node)
        if drive_node is not None:
            show_drive(bus, drive_node)
    finally:
        bus.closeInterface()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
