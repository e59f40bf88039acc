"""Calibrates an off-axis magnetic angle sensor (MA600, MA702 or MA732): the
sensor of a motor drive's output encoder, of its motor encoder, or of an
encoder device.

    python offaxis_calibration.py BUS NODE SPEED [--motor-encoder | --encoder-device]

BUS is a SocketCAN interface such as can0 or the adapter's serial device such
as /dev/ttyUSB0; NODE is the device's node id. Without an option the sensor of
the drive's output encoder is calibrated.

The calibration does not move anything. Before you start it, set the measured
shaft turning at a steady SPEED in degrees per second (negative when it turns
backwards), by another motor or a fixture, and keep it turning at that speed
until "Done." is printed. The routine compares the angles it reads with the
ones that speed predicts, sets the sensor's BCT register from the error and,
on an MA600, writes a compensation table and has the sensor store it. It takes
some twenty seconds on an MA600, less on an MA702 or MA732.
"""
import sys

import libquarlo_transport_python as quarlo

from open_bus import open_bus, wait_until_ready


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    name, node, speed = argv[1], int(argv[2]), float(argv[3])
    bus = open_bus(name)
    try:
        encoder_device = "--encoder-device" in argv
        device = quarlo.Palric(node, bus) if encoder_device else quarlo.Driver(node, bus)
        problem = wait_until_ready(device, node)
        if problem:
            print(problem)
            return 1
        print("Keep the shaft turning at %g deg/s until \"Done.\" is printed" % speed, flush=True)
        if encoder_device:
            device.runMAxxxOffAxisCalibration(speed)
        else:
            device.runMAxxxOffAxisCalibration("--motor-encoder" not in argv, speed)
        # The routine reports its steps and figures itself.
        del device  # before the bus, whose registry it leaves on destruction
        return 0
    finally:
        bus.closeInterface()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
