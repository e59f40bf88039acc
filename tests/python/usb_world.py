"""The test world of the USB adapter: a simulated adapter in a process of its
own, fake USB serial ports laid out by the namespace runner, and capture of
what the module prints on standard output."""
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RUNNER = os.path.join(ROOT, "scripts", "in_test_namespace.sh")
SIM_ADAPTER = os.path.join(HERE, "sim_adapter.py")

MASTER_HEARTBEAT_LINE = "R02000001100"

# A simulated actuator: reply payloads (hex) by command id.
ACTUATOR_NODE = 5
ACTUATOR_TYPE = 3
ACTUATOR_REPLIES = {
    3: "01020304" + "00" * 4,   # hardware version 1.2.3.4
    64: "00002040" + "00" * 4,  # motor position 2.5
    68: "00000e42" "00002442",  # motor temperature 35.5, driver temperature 41.0
    70: "0000c041" "0000803f",  # bus voltage 24.0, bus current 1.0
}


def in_test_namespace():
    """True inside scripts/in_test_namespace.sh, where /dev and /sys/class/tty are ours."""
    return os.environ.get("QUARLO_TEST_NAMESPACE") == "1"


def add_usb_tty(name, target, manufacturer="Wendrel", product="Quarlo USB-CAN",
                serial_number="2051A0", vid="0483", pid="5740"):
    """Makes /dev/NAME open TARGET and describes it as a USB serial device."""
    args = [RUNNER, "--add-usb-tty", name, target, vid, pid, manufacturer, product]
    if serial_number is not None:
        args.append(serial_number)
    subprocess.run(args, check=True)
    return "/dev/" + name


class AdapterProcess:
    """Client of tests/python/sim_adapter.py, which serves a pseudo-terminal.

    The adapter runs in its own interpreter: a module query holds the caller's
    interpreter lock while it waits, so an adapter thread here could not answer.
    """

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, SIM_ADAPTER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, universal_newlines=True)
        self.slave = json.loads(self.process.stdout.readline())["slave"]

    def call(self, op, **arguments):
        arguments["op"] = op
        self.process.stdin.write(json.dumps(arguments) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        if not reply["ok"]:
            raise RuntimeError("simulated adapter: " + reply["error"])
        return reply["result"]

    def add_node(self, node_id, device_type=0, replies=None, delay_ms=0, silent=False,
                 behaviour=None):
        """replies maps a command id to the reply payload as hex text, or to a
        list of them served one per request in turn; behaviour names a node of
        sim_behaviours.py that computes replies when asked.
        update_node(silent=True) stops its heartbeats and replies, mute=True its
        replies only."""
        node = {"node_id": node_id, "device_type": device_type, "replies": replies or {},
                "delay_ms": delay_ms, "silent": silent}
        if behaviour is not None:
            node["behaviour"] = behaviour
        self.call("add_node", node=node)

    def update_node(self, node_id, **changes):
        self.call("update_node", node_id=node_id, changes=changes)

    def set_adapter_replies(self, **replies):
        """Answer of the adapter per request letter; None leaves it unanswered."""
        self.call("adapter_replies", replies=replies)

    def lines(self, since=0.0):
        """(monotonic time, line) of every line the host sent, without carriage returns."""
        return [tuple(entry) for entry in self.call("lines", since=since)]

    def texts(self, since=0.0, heartbeats=False):
        return [line for _, line in self.lines(since)
                if heartbeats or line != MASTER_HEARTBEAT_LINE]

    def node_lines(self, node_id):
        return self.call("node_lines", node_id=node_id)

    def last_heartbeat(self, node_id):
        """Monotonic time (this machine's clock) just before the node's latest heartbeat went out."""
        return self.call("last_heartbeat", node_id=node_id)

    def settle(self, bus):
        """True once the host has read every line sent so far, late replies
        included: the adapter sends them, then a heartbeat of a new node,
        which the host hears only after all that came before it."""
        marker = self.call("settle")
        return wait_for(lambda: marker in bus.getConnectedDevices())

    def now(self):
        return self.call("now")

    def send_raw(self, text):
        self.call("send_raw", data=text)

    def disappear(self):
        self.call("disappear")

    def unplug_after(self, node_id, command, count):
        """The adapter disappears right after the host's count-th frame of
        `command` to node_id."""
        self.call("unplug_after", node_id=node_id, command=command, count=count)

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(json.dumps({"op": "quit"}) + "\n")
                self.process.stdin.close()
                self.process.wait(timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


def wait_for(condition, timeout=10.0, interval=0.01):
    """Polls condition until it is true or timeout seconds have passed; returns its last value.

    The limit only ends a wait that fails: it is generous, for a loaded machine."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def wait_until_up(adapter):
    """True once the host's interface is up. Device commands refuse until a
    heartbeat write has succeeded, and its result is stored before the next
    heartbeat goes out: two on the wire mean up, however late the heartbeat
    thread started. (A node heard is no sign of it: the receive thread may
    hear one before the heartbeat thread has written anything.)"""
    return wait_for(lambda: adapter.texts(heartbeats=True).count(MASTER_HEARTBEAT_LINE) >= 2)


@contextlib.contextmanager
def captured_stdout():
    """Captures file descriptor 1, where the module's C++ code prints.

    Yields a list that holds the captured text once the block has ended.
    """
    sys.stdout.flush()
    saved = os.dup(1)
    text = []
    with tempfile.TemporaryFile() as capture:
        os.dup2(capture.fileno(), 1)
        try:
            yield text
        finally:
            sys.stdout.flush()
            os.dup2(saved, 1)
            os.close(saved)
            capture.seek(0)
            text.append(capture.read().decode("utf-8", "replace"))
