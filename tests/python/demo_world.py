"""Runs a program against the simulated adapter: lays out /dev/ttyUSB0 as a
Wendrel adapter with an actuator and a drive behind it, then runs the program
with that port and the two node ids as its arguments. Used by scripts/demo.sh inside scripts/in_test_namespace.sh.

    python demo_world.py PROGRAM [ARGS...]
"""
import subprocess
import sys

from sim_drive import DRIVE_NODE, DRIVE_REPLIES, DRIVE_TYPE
from usb_world import ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, AdapterProcess, add_usb_tty


def main(argv):
    adapter = AdapterProcess()
    try:
        adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        adapter.add_node(DRIVE_NODE, DRIVE_TYPE, replies=DRIVE_REPLIES)
        port = add_usb_tty("ttyUSB0", adapter.slave)
        nodes = [str(ACTUATOR_NODE), str(DRIVE_NODE)]
        return subprocess.call([sys.executable] + argv[1:2] + [port] + nodes + argv[2:])
    finally:
        adapter.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
