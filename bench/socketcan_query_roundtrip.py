"""Round trip of one actuator query over a real SocketCAN bus: the module's
Actuator.getMotorPosition() side by side with the same remote request and reply through
python-can's socketcan backend, against one python-can actuator peer, in the same run.

Under emulation (scripts/real_kernel.sh) the absolute figures mean little; the ratio is the
result. Run in the guest with the module and tests/realkernel on the path, for example:
    scripts/real_kernel.sh tests/realkernel/run_in_guest.sh --bench
"""
import sys
import time

import can
import libquarlo_transport_python as quarlo

from actuator_peer import frame_id
from peer_world import BUS, ActuatorPeer, wait_for

NODE = 5
POSITION = 64
ROUNDS = 3
CALLS = int(sys.argv[1]) if len(sys.argv) > 1 else 300


def per_call(call):
    """Best time of one call over ROUNDS rounds of CALLS calls, in seconds."""
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(CALLS):
            call()
        best = min(best, (time.perf_counter() - start) / CALLS)
    return best


def module_round_trip():
    bus = quarlo.CANInterface()
    if bus.initInterface(BUS) != 1 or not wait_for(lambda: NODE in bus.getConnectedDevices()):
        raise RuntimeError("the module does not hear the peer on " + BUS)
    actuator = quarlo.Actuator(NODE, bus)

    def query():
        status, _ = actuator.getMotorPosition()
        if status != quarlo.ret_status_t.RETURN_OK:
            raise RuntimeError("query failed: %s" % status)

    try:
        return per_call(query)
    finally:
        del actuator
        bus.closeInterface()


def python_can_round_trip():
    bus = can.Bus(interface="socketcan", channel=BUS)
    request_id = (NODE << 7) | POSITION  # from the host: device type 0, no master flag
    reply_id = frame_id(NODE, POSITION)
    request = can.Message(arbitration_id=request_id, is_extended_id=True, is_remote_frame=True,
                          dlc=8)

    def query():
        bus.send(request)
        while True:
            reply = bus.recv(timeout=0.2)
            if reply is None:
                raise RuntimeError("no reply through python-can")
            if reply.arbitration_id == reply_id:
                return

    try:
        return per_call(query)
    finally:
        bus.shutdown()


def main():
    peer = ActuatorPeer(NODE)
    try:
        module = module_round_trip()
        reference = python_can_round_trip()
    finally:
        peer.close()
    print("%-36s %9.1f us per query" % ("module Actuator.getMotorPosition", module * 1e6))
    print("%-36s %9.1f us per query" % ("python-can request and reply", reference * 1e6))
    print("ratio module / python-can: %.2f" % (module / reference))


if __name__ == "__main__":
    main()
