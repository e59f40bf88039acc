"""An actuator on a SocketCAN bus, played through python-can's socketcan backend: a peer
that shares no code with the module.

    python3 actuator_peer.py CHANNEL NODE

Sends the node's heartbeat every 100 ms, answers remote requests for the commands in REPLIES
and prints every other frame it receives, as candump -L writes frames ("000002E2#00002040..."),
one per line. Prints "ready" first, once the bus is open; ends when its standard input closes.
"""
import sys
import threading

import can

DEVICE_TYPE = 3
HEARTBEAT = 1
MASTER_HEARTBEAT_ID = 0x02000001

# Reply payloads by command id.
REPLIES = {
    64: bytes.fromhex("00002040" "00000000"),  # motor position 2.5
    68: bytes.fromhex("00000e42" "00002442"),  # motor temperature 35.5, driver temperature 41.0
}


def frame_id(node, command):
    return (DEVICE_TYPE << 26) | (node << 7) | command


def candump_text(message):
    digits = "%08X" % message.arbitration_id if message.is_extended_id else "%03X" % (
        message.arbitration_id)
    if message.is_remote_frame:
        return digits + "#R" + ("%X" % message.dlc if message.dlc else "")
    return digits + "#" + bytes(message.data).hex().upper()


def main():
    channel, node = sys.argv[1], int(sys.argv[2])
    bus = can.Bus(interface="socketcan", channel=channel)
    stop = threading.Event()

    def beat():
        heartbeat = can.Message(arbitration_id=frame_id(node, HEARTBEAT), is_extended_id=True,
                                data=bytes(8))
        while not stop.is_set():
            bus.send(heartbeat)
            stop.wait(0.1)

    def serve():
        while not stop.is_set():
            message = bus.recv(timeout=0.1)
            if message is None or message.arbitration_id == MASTER_HEARTBEAT_ID:
                continue
            command = message.arbitration_id & 0x7F
            addressed = (message.arbitration_id >> 7) & 0x3FFFF == node
            if addressed and message.is_remote_frame and command in REPLIES:
                bus.send(can.Message(arbitration_id=frame_id(node, command), is_extended_id=True,
                                     data=REPLIES[command]))
            else:
                print(candump_text(message), flush=True)

    workers = [threading.Thread(target=beat), threading.Thread(target=serve)]
    for worker in workers:
        worker.start()
    print("ready", flush=True)
    sys.stdin.read()
    stop.set()
    for worker in workers:
        worker.join()
    bus.shutdown()


if __name__ == "__main__":
    main()
