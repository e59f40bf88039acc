"""Runs a program against the simulated adapter: lays out /dev/ttyUSB0 as a
Wendrel adapter with an actuator, a drive, an inertial unit and an encoder
behind it, then runs the program with that port and the node id of each device
(--actuator, --drive, --imu, --encoder) as its arguments. Used by
scripts/demo.sh inside scripts/in_test_namespace.sh.

    python demo_world.py PROGRAM [ARGS...]
"""
import subprocess
import sys

from sim_drive import DRIVE_NODE, DRIVE_REPLIES, DRIVE_TYPE
from sim_sensors import ENCODER_NODE, IMU_NODE, add_sensor_nodes
from usb_world import ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, AdapterProcess, add_usb_tty


def main(argv):
    adapter = AdapterProcess()
    try:
        adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        adapter.add_node(DRIVE_NODE, DRIVE_TYPE, replies=DRIVE_REPLIES)
        add_sensor_nodes(adapter)
        port = add_usb_tty("ttyUSB0", adapter.slave)
        nodes = ["--actuator", str(ACTUATOR_NODE), "--drive", str(DRIVE_NODE),
                 "--imu", str(IMU_NODE), "--encoder", str(ENCODER_NODE)]
        return subprocess.call([sys.executable] + argv[1:2] + [port] + nodes + argv[2:])
    finally:
        adapter.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
