"""What the Python tests on a real CAN stack share: the bus, and the python-can actuator peer
run as a process of its own (a module query holds the interpreter lock while it waits, so a
peer thread in the test's interpreter could not answer)."""
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUS = "vcan0"


def have_bus():
    """scripts/real_kernel.sh brings the bus up before the tests start."""
    return os.path.exists("/sys/class/net/" + BUS)


class ActuatorPeer:
    """tests/realkernel/actuator_peer.py on the bus, with the frames it printed."""

    def __init__(self, node):
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "actuator_peer.py"),
                                         BUS, str(node)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, universal_newlines=True)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the python-can peer did not start")
        self._frames = []
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self._changed:
                self._frames.append(line.strip())
                self._changed.notify_all()

    def wait_for_frame(self, text, timeout=10.0):
        with self._changed:
            return self._changed.wait_for(lambda: text in self._frames, timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if hasattr(self, "_reader"):
            self._reader.join()
        self.process.stdout.close()


def wait_for(condition, timeout=10.0, interval=0.005):
    """Polls condition until it is true or timeout seconds have passed; returns its last value.

    The limit only ends a wait that fails: it is generous, for a loaded machine."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)
