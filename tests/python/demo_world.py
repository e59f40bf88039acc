"""Runs a program against the simulated adapter: lays out /dev/ttyUSB0 as a
Wendrel adapter with an actuator, an inertial unit and an encoder behind it,
then runs the program with that port as its argument and the sensors' node ids
as --imu and --encoder. Used by scripts/demo.sh inside scripts/in_test_namespace.sh.

    python demo_world.py PROGRAM [ARGS...]
"""
import subprocess
import sys

from sim_sensors import ENCODER_NODE, IMU_NODE, add_sensor_nodes
from usb_world import ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, AdapterProcess, add_usb_tty


def main(argv):
    adapter = AdapterProcess()
    try:
        adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        add_sensor_nodes(adapter)
        port = add_usb_tty("ttyUSB0", adapter.slave)
        return subprocess.call([sys.executable] + argv[1:2] + [port] + argv[2:]
                               + ["--imu", str(IMU_NODE), "--encoder", str(ENCODER_NODE)])
    finally:
        adapter.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
