"""Replaces the firmware of an actuator or a motor drive with an Intel HEX file.

    python firmware_update.py BUS NODE FIRMWARE.hex [--drive] [--in-bootloader]

BUS is a SocketCAN interface such as can0 or the adapter's serial device such
as /dev/ttyUSB0; NODE is the device's node id. Without --drive the device is an
actuator. --in-bootloader says the device already runs its bootloader (it then
sends no heartbeat), so the command that starts the bootloader is left out.

The update blocks for several seconds and changes the bus bit rate while it
runs (the bootloader talks at its own rate): keep other programs off the bus.
"""
import sys

import libquarlo_transport_python as quarlo

from open_bus import open_bus, wait_until_ready


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    name, node, path = argv[1], int(argv[2]), argv[3]
    in_bootloader = "--in-bootloader" in argv
    device_class = quarlo.Driver if "--drive" in argv else quarlo.Actuator
    bus = open_bus(name)
    try:
        device = device_class(node, bus)
        # A device in its bootloader sends no heartbeat and answers no query.
        problem = None if in_bootloader else wait_until_ready(device, node)
        if problem:
            print(problem)
            return 1
        print("Updating %s %d from %s ..." % (device_class.__name__, node, path), flush=True)
        status = device.flash(path, in_bootloader)
        print("Firmware update: %s" % status.name)
        del device  # before the bus, whose registry it leaves on destruction
        return 0 if status == quarlo.ret_status_t.RETURN_OK else 1
    finally:
        bus.closeInterface()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
