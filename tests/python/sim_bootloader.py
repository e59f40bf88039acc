"""A device bootloader behind the simulated adapter, for end-to-end firmware updates.

It answers the host's bootloader frames (standard identifiers) with
acknowledges whose data byte 0 is 0x79, sends the second acknowledge of the
speed, erase and write steps after a chosen delay (none by default: the two
lines then reach the host back to back), keeps the bytes written as a memory
map, and can NACK or stay silent at a chosen step. An acknowledged go starts
the application: the bootloader no longer answers. A frame that reaches the
adapter while it runs at another bit rate than the bootloader's is lost, as
on a real bus. Steps are named as in tests/support/simulated_bootloader.h.
"""

ACK, NACK = 0x79, 0x1F
SPEED, ERASE, WRITE_MEMORY, DATA, GO = 0x03, 0x43, 0x31, 0x04, 0x21
EXTENDED_FLAG = 1 << 31
ENTER_BOOTLOADER_COMMAND = 127
# Adapter rate letters (S4, S6) of 125 and 500 kbit/s.
RATE_125K, RATE_500K = "4", "6"


class Bootloader:
    def __init__(self, adapter, node_id, second_ack_delay_ms=0, in_bootloader=False,
                 faults=None):
        self.adapter = adapter
        self.node_id = node_id
        self.second_ack_delay_ms = second_ack_delay_ms
        self.in_bootloader = in_bootloader
        self.rate = RATE_125K if in_bootloader else RATE_500K
        # "step" or "step:occurrence" -> "nack" or "silent"
        self.faults = dict(faults or {})
        self.occurrences = {}
        self.erase_count_seen = False
        self.write_address = 0
        self.write_remaining = 0
        self.memory = {}
        self.erased = []
        self.go = []
        self.rates = []  # adapter rate at each bootloader frame taken

    def _adapter_rate(self):
        return self.adapter.adapter_replies.get("G", "G6")[1:]

    def _answer(self, step, reply_id, second=False):
        """(replies, acknowledged) of one step."""
        occurrence = self.occurrences.get(step, 0)
        self.occurrences[step] = occurrence + 1
        fault = self.faults.get("%s:%d" % (step, occurrence), self.faults.get(step))
        if fault == "silent":
            return [], False
        byte = NACK if fault == "nack" else ACK
        delay = self.second_ack_delay_ms if second else 0
        return [(delay, reply_id, bytes([byte]))], fault is None

    def on_frame(self, can_id, payload):
        """Host frame -> replies; runs under the adapter's lock."""
        if self._adapter_rate() != self.rate:
            return []
        if not self.in_bootloader:
            entry = EXTENDED_FLAG | ((self.node_id & 0x3FFFF) << 7) | ENTER_BOOTLOADER_COMMAND
            if can_id == entry and not payload:
                self.in_bootloader = True
                self.rate = RATE_125K
            return []
        self.rates.append(self.rate)
        replies = []
        if can_id == ACK:
            replies, _ = self._answer("sync", ACK)
        elif can_id == SPEED:
            replies, ok = self._answer("speed", SPEED)
            if ok:
                self.rate = RATE_500K
                replies += self._answer("speed_at_new_rate", SPEED, True)[0]
        elif can_id == ERASE:
            if not self.erase_count_seen:
                self.erase_count_seen = payload == b"\x00"
                replies, _ = self._answer("erase_count", ERASE)
            else:
                self.erase_count_seen = False
                replies, ok = self._answer("erase_sector", ERASE)
                if ok:
                    self.erased.append(payload[0])
                    replies += self._answer("erase_done", ERASE, True)[0]
        elif can_id == WRITE_MEMORY and len(payload) == 5:
            self.write_address = int.from_bytes(payload[:4], "big")
            self.write_remaining = payload[4] + 1
            replies, _ = self._answer("write_command", WRITE_MEMORY)
        elif can_id == DATA:
            replies, ok = self._answer("data_frame", WRITE_MEMORY)
            if ok:
                for byte in payload[:self.write_remaining]:
                    self.memory[self.write_address] = byte
                    self.write_address += 1
                self.write_remaining -= min(len(payload), self.write_remaining)
                if self.write_remaining == 0:
                    replies += self._answer("write_done", WRITE_MEMORY, True)[0]
        elif can_id == GO and len(payload) == 4:
            self.go.append(int.from_bytes(payload, "big"))
            replies, ok = self._answer("go", GO)
            if ok:
                self.in_bootloader = False
                self.rate = RATE_500K
        return replies

    def enter_bootloader(self):
        """Waiting for a synchronisation at the bootloader's start-up rate."""
        self.in_bootloader = True
        self.rate = RATE_125K

    def state(self):
        return {"in_bootloader": self.in_bootloader, "erased": self.erased, "go": self.go,
                "rates": self.rates,
                "memory": {str(address): value for address, value in self.memory.items()}}


def install(adapter):
    """Adds the ops add_bootloader, enter_bootloader and bootloader_state to a
    SimulatedAdapter."""
    bootloaders = {}

    def add(message):
        settings = dict(message["bootloader"])
        with adapter.lock:
            bootloader = Bootloader(adapter, **settings)
            bootloaders[bootloader.node_id] = bootloader
            adapter.frame_hooks.append(bootloader.on_frame)

    def enter(message):
        with adapter.lock:
            bootloaders[message["node_id"]].enter_bootloader()

    def state(message):
        with adapter.lock:
            return bootloaders[message["node_id"]].state()

    adapter.request_hooks["add_bootloader"] = add
    adapter.request_hooks["enter_bootloader"] = enter
    adapter.request_hooks["bootloader_state"] = state
