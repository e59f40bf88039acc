"""A simulated Wendrel USB-to-CAN adapter on the master side of a pseudo-terminal.

Run as a program it creates the pseudo-terminal, prints the slave path on its
first output line and then serves JSON requests, one per line on standard
input, each answered by one JSON line. It runs in a process of its own because
a module query holds the interpreter lock while it waits for its reply: an
adapter thread in the caller's interpreter could never answer it.

Nodes are data (identifier, heartbeat payload, reply table, delay, silence), so
a new kind of device is a new table, not new code. A node whose replies depend
on time or on what it was sent names a behaviour of sim_behaviours.py instead.
"""
import json
import os
import select
import sys
import threading
import time
import tty

import sim_behaviours

HEARTBEAT_PERIOD = 0.1
# Node ids of the heartbeats that mark a point in the host's input (see "settle").
MARKER_NODES = 0x3FF00
HEARTBEAT_COMMAND = 1
EXTENDED_FLAG = 1 << 31
REMOTE_FLAG = 1 << 30


def frame_id(node_id, command_id, device_type=0, remote=False):
    """Identifier of a frame a node sends: extended, the node's type, never from master."""
    return (EXTENDED_FLAG | (REMOTE_FLAG if remote else 0) | ((device_type & 0x7) << 26)
            | ((node_id & 0x3FFFF) << 7) | (command_id & 0x7F))


def frame_line(can_id, payload):
    """A frame as the adapter writes it to the host."""
    extended = bool(can_id & EXTENDED_FLAG)
    kind = ("R" if can_id & REMOTE_FLAG else "T") if extended else (
        "r" if can_id & REMOTE_FLAG else "t")
    ident = "%08X" % (can_id & 0x1FFFFFFF) if extended else "%03X" % (can_id & 0xFFF)
    return "%s%s%d%s\r" % (kind, ident, len(payload), payload.hex().upper())


def parse_frame_line(line):
    """(id, payload) of a host frame line, or None when it is not one."""
    if not line or line[0] not in "tTrR":
        return None
    digits = 8 if line[0] in "TR" else 3
    try:
        ident = int(line[1:1 + digits], 16)
        dlc = int(line[1 + digits], 16)
        payload = bytes.fromhex(line[2 + digits:2 + digits + 2 * dlc])
    except (ValueError, IndexError):
        return None
    if len(payload) != dlc:
        return None
    flags = (EXTENDED_FLAG if line[0] in "TR" else 0) | (REMOTE_FLAG if line[0] in "rR" else 0)
    return flags | ident, payload


def _reply_table(replies):
    """Reply payloads from JSON: command id -> hex text, or a list of hex texts."""
    return {int(k): bytes.fromhex(v) if isinstance(v, str) else [bytes.fromhex(p) for p in v]
            for k, v in (replies or {}).items()}


class Node:
    def __init__(self, node_id, device_type=0, heartbeat="00" * 8, replies=None, delay_ms=0,
                 silent=False, mute=False, behaviour=None):
        self.node_id = node_id
        self.device_type = device_type
        self.heartbeat = bytes.fromhex(heartbeat)
        # command id -> payload bytes of the reply frame, or a list of them
        # served one per request in turn (a query that sends several requests
        # under one command id), the last one repeating
        self.replies = _reply_table(replies)
        self.delay_ms = delay_ms
        self.silent = silent  # neither heartbeats nor replies
        self.mute = mute  # heartbeats only: the node stays heard but answers nothing
        self.last_heartbeat = None  # monotonic time just before the latest one was sent
        self.received = []
        self.behaviour = sim_behaviours.make(behaviour) if behaviour else None

    def reply_to(self, can_id, payload):
        """The reply payload to a host frame, or None for no reply."""
        command = can_id & 0x7F
        if self.behaviour is not None:
            answer = self.behaviour.reply(command, bool(can_id & REMOTE_FLAG), payload)
            if answer is not None:
                return answer
        answer = self.replies.get(command)
        if isinstance(answer, list):
            return answer.pop(0) if len(answer) > 1 else answer[0]
        return answer

    def update(self, changes):
        for key, value in changes.items():
            if key == "replies":
                self.replies.update(_reply_table(value))
            elif key == "heartbeat":
                self.heartbeat = bytes.fromhex(value)
            else:
                setattr(self, key, value)


class SimulatedAdapter:
    def __init__(self):
        self.master, self.slave = os.openpty()
        # Raw from the start, so lines sent before the host opens the port are
        # neither echoed nor have their carriage returns turned into line feeds.
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.slave_path = os.ttyname(self.slave)
        self.lock = threading.Lock()
        self.write_lock = threading.Lock()
        self.nodes = {}
        self.lines = []  # (time, line) from the host, without carriage returns
        self.adapter_replies = {"G": "G6", "V": "V1.4.2-a1b2c3d4", "H": "H2.1.7", "d": "d"}
        # Extensions: frame_hooks see every host frame line (under the lock)
        # and return (delay_ms, id, payload) replies; request_hooks serve ops.
        self.frame_hooks = []
        self.request_hooks = {}
        self.delayed = []  # timers of replies still to be sent
        self.next_marker = MARKER_NODES
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self._read_loop, daemon=True),
                        threading.Thread(target=self._heartbeat_loop, daemon=True)]
        for thread in self.threads:
            thread.start()

    # Traffic to the host ------------------------------------------------
    def send_raw(self, data):
        with self.write_lock:
            if self.master < 0:
                return
            try:
                os.write(self.master, data)
            except (BlockingIOError, OSError):
                pass  # a full queue or no host: the line is lost, as on the wire

    def send_frame(self, can_id, payload):
        self.send_raw(frame_line(can_id, payload).encode("ascii"))

    def disappear(self):
        """The adapter is unplugged: the master side closes for good."""
        self.stop.set()
        with self.write_lock:
            if self.master >= 0:
                os.close(self.master)
                self.master = -1

    def _unplug_hook(self, node_id, command, count):
        """A frame hook that unplugs the adapter right after the host's
        count-th frame of `command` to node_id."""
        seen = [0]

        def hook(can_id, payload):
            if (can_id >> 7) & 0x3FFFF == node_id and can_id & 0x7F == command:
                seen[0] += 1
                if seen[0] == count:
                    self.disappear()
            return []
        return hook

    # Threads ----------------------------------------------------------
    def _heartbeat_loop(self):
        next_beat = time.monotonic()
        while not self.stop.is_set():
            with self.lock:
                beating = [n for n in self.nodes.values() if not n.silent]
                sent_at = time.monotonic()
                for n in beating:
                    n.last_heartbeat = sent_at
                beats = [(frame_id(n.node_id, HEARTBEAT_COMMAND, n.device_type), n.heartbeat)
                         for n in beating]
            for can_id, payload in beats:
                self.send_frame(can_id, payload)
            next_beat += HEARTBEAT_PERIOD
            self.stop.wait(max(0.0, next_beat - time.monotonic()))

    def _read_loop(self):
        pending = b""
        while not self.stop.is_set():
            try:
                ready, _, _ = select.select([self.master], [], [], 0.05)
            except (OSError, ValueError):
                return
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except BlockingIOError:
                continue
            except OSError:
                time.sleep(0.05)  # no host has the slave open yet
                continue
            pending += chunk
            while b"\r" in pending:
                line, pending = pending.split(b"\r", 1)
                self._handle(line.decode("latin-1"))

    def _handle(self, line):
        answer = None
        replies = []
        with self.lock:
            self.lines.append((time.monotonic(), line))
            if line in self.adapter_replies:
                answer = self.adapter_replies[line]
            elif len(line) == 2 and line[0] == "S":
                self.adapter_replies["G"] = "G" + line[1]  # the adapter keeps the rate it was given
            parsed = parse_frame_line(line)
            if parsed is not None:
                can_id, payload = parsed
                node = self.nodes.get((can_id >> 7) & 0x3FFFF)
                command = can_id & 0x7F
                if node is not None:
                    node.received.append(line)
                    reply = None if node.silent or node.mute else node.reply_to(can_id, payload)
                    if reply is not None:
                        replies.append((node.delay_ms, frame_id(node.node_id, command,
                                                                node.device_type), reply))
                for hook in self.frame_hooks:
                    replies.extend(hook(*parsed))
        if answer:
            self.send_raw((answer + "\r").encode("latin-1"))
        for delay_ms, can_id, payload in replies:
            if delay_ms:
                timer = threading.Timer(delay_ms / 1000.0, self.send_frame, (can_id, payload))
                with self.lock:  # started before "settle" can see it, which joins it
                    self.delayed = [t for t in self.delayed if t.is_alive()]
                    timer.start()
                    self.delayed.append(timer)
            else:
                self.send_frame(can_id, payload)

    def settle(self):
        """Sends every delayed reply still due, then the first heartbeat of a
        new node, and returns that node's id: once the host has heard it, it
        has read everything sent before, late replies included."""
        with self.lock:
            delayed, self.delayed = self.delayed, []
            marker, self.next_marker = self.next_marker, self.next_marker + 1
        for timer in delayed:
            timer.join()
        self.send_frame(frame_id(marker, HEARTBEAT_COMMAND), bytes(8))
        return marker

    # Requests from the controlling test ---------------------------------
    def request(self, message):
        op = message["op"]
        if op == "add_node":
            node = Node(**message["node"])
            with self.lock:
                self.nodes[node.node_id] = node
        elif op == "update_node":
            with self.lock:
                self.nodes[message["node_id"]].update(message["changes"])
        elif op == "adapter_replies":
            with self.lock:
                self.adapter_replies.update(message["replies"])
                for key in [k for k, v in self.adapter_replies.items() if v is None]:
                    del self.adapter_replies[key]
        elif op == "lines":
            since = message.get("since", 0.0)
            with self.lock:
                return [[t, line] for t, line in self.lines if t >= since]
        elif op == "node_lines":
            with self.lock:
                return list(self.nodes[message["node_id"]].received)
        elif op == "last_heartbeat":
            with self.lock:
                return self.nodes[message["node_id"]].last_heartbeat
        elif op == "settle":
            return self.settle()
        elif op == "clear":
            with self.lock:
                self.lines = []
                for node in self.nodes.values():
                    node.received = []
        elif op == "send_raw":
            self.send_raw(message["data"].encode("latin-1"))
        elif op == "now":
            return time.monotonic()
        elif op == "disappear":
            self.disappear()
        elif op == "unplug_after":
            self.frame_hooks.append(self._unplug_hook(message["node_id"], message["command"],
                                                      message["count"]))
        elif op in self.request_hooks:
            return self.request_hooks[op](message)
        else:
            raise ValueError("unknown request %r" % op)
        return None


def serve():
    adapter = SimulatedAdapter()
    import sim_bootloader  # beside this file
    sim_bootloader.install(adapter)
    print(json.dumps({"slave": adapter.slave_path}), flush=True)
    for text in sys.stdin:
        message = json.loads(text)
        if message["op"] == "quit":
            break
        try:
            reply = {"ok": True, "result": adapter.request(message)}
        except Exception as error:  # reported to the test, which fails with it
            reply = {"ok": False, "error": repr(error)}
        print(json.dumps(reply), flush=True)
    adapter.disappear()


if __name__ == "__main__":
    serve()
