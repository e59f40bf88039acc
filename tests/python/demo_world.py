"""Runs a program against the simulated adapter: lays out /dev/ttyUSB0 as a
Wendrel adapter with one actuator behind it, then runs the program with that
port as its argument. Used by scripts/demo.sh inside scripts/in_test_namespace.sh.

    python demo_world.py PROGRAM [ARGS...]
"""
import subprocess
import sys

from usb_world import ACTUATOR_NODE, ACTUATOR_REPLIES, ACTUATOR_TYPE, AdapterProcess, add_usb_tty


def main(argv):
    adapter = AdapterProcess()
    try:
        adapter.add_node(ACTUATOR_NODE, ACTUATOR_TYPE, replies=ACTUATOR_REPLIES)
        port = add_usb_tty("ttyUSB0", adapter.slave)
        return subprocess.call([sys.executable] + argv[1:2] + [port] + argv[2:])
    finally:
        adapter.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
