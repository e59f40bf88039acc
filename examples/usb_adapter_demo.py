"""Opens a Wendrel USB-to-CAN adapter, lists the nodes heard on the bus and
reads a few values from an actuator, and one reading each from an inertial
unit and an encoder when their node ids are given.

    python usb_adapter_demo.py [PORT [NODE]] [--imu NODE] [--encoder NODE]

PORT is the adapter's serial device, such as /dev/ttyUSB0; without it the
first port whose description names the adapter is used. NODE is the node id of
the actuator to read; without it the lowest node heard is read.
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


def show_actuator(bus, node):
    actuator = quarlo.Actuator(node, bus)
    readings = [
        ("hardware version", actuator.getHardwareVersion, lambda v: ".".join(map(str, v))),
        ("motor position", actuator.getMotorPosition, lambda v: "%.3f" % v[0]),
        ("bus voltage", actuator.getBusVoltage, lambda v: "%.2f V" % v[0]),
        ("motor temperature", actuator.getMotorTemperature, lambda v: "%.1f" % v[0]),
    ]
    print("Actuator %d:" % node)
    for name, query, text in readings:
        result = query()
        status, values = result[0], result[1:]
        shown = text(values) if status == quarlo.ret_status_t.RETURN_OK else status.name
        print("  %-18s %s" % (name, shown))
    del actuator  # before the bus, whose registry it leaves on destruction


def show_sensor(bus, title, device_class, node, name, query, text):
    device = device_class(node, bus)
    result = query(device)
    status, values = result[0], result[1:]
    shown = text(values) if status == quarlo.ret_status_t.RETURN_OK else status.name
    print("%s %d:" % (title, node))
    print("  %-18s %s" % (name, shown))
    del device  # before the bus, whose registry it leaves on destruction


def show_sensors(bus, imu_node, encoder_node):
    if imu_node is not None:
        show_sensor(bus, "Inertial unit", quarlo.IMU, imu_node, "Euler angles",
                    lambda imu: imu.getEulerAngles(), lambda v: "%.2f %.2f %.2f" % v)
    if encoder_node is not None:
        show_sensor(bus, "Encoder", quarlo.Palric, encoder_node, "absolute angle",
                    lambda encoder: encoder.getAbsoluteAngle(), lambda v: "%.2f deg" % v[0])


def take_option(argv, name):
    """The int after `name` in argv, removing both; None when absent."""
    if name not in argv:
        return None
    index = argv.index(name)
    value = int(argv[index + 1])
    del argv[index:index + 2]
    return value


def main(argv):
    argv = list(argv)
    imu_node = take_option(argv, "--imu")
    encoder_node = take_option(argv, "--encoder")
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
        node = int(argv[2]) if len(argv) > 2 else min(nodes, default=None)
        if node is None:
            print("No node to read")
        elif not hasattr(quarlo, "Actuator"):
            print("This module build has no Actuator class")
        else:
            show_actuator(bus, node)
        show_sensors(bus, imu_node, encoder_node)
    finally:
        bus.closeInterface()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
