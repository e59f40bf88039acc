"""Nodes of the simulated adapter whose replies are computed when asked.

An angle sensor behind a drive's encoder or inside an encoder device: the shaft
turns at a known speed, the sensor reports the true angle (speed times the real
clock) plus a known harmonic error, less the compensation its harmonic
registers hold; register writes from the host land in its register file.
"""
import math
import struct
import threading
import time

# Harmonic order -> (sine, cosine) amplitude in degrees, of the true angle.
TYPICAL_ERROR = {1: (1.5, 0.0), 2: (0.0, 0.8), 4: (0.3, 0.0), 8: (0.0, 0.1)}


class AngleSensor:
    def __init__(self, speed, wrap, error=None):
        self.speed = speed
        self.wrap = wrap
        self.error = {int(k): v for k, v in (error or TYPICAL_ERROR).items()}
        self.registers = [0] * 256
        self.lock = threading.Lock()

    def error_at(self, degrees):
        radians = math.radians(degrees)
        return sum(s * math.sin(k * radians) + c * math.cos(k * radians)
                   for k, (s, c) in self.error.items())

    def compensation_at(self, degrees):
        position = (degrees % 360.0) / 11.25
        below = int(position) % 32
        fraction = position - math.floor(position)

        def table(k):
            value = self.registers[32 + k]
            return (value - 256 if value >= 128 else value) * 360.0 / 4096.0
        return table(below) * (1.0 - fraction) + table((below + 1) % 32) * fraction

    def angle(self):
        true = self.speed * time.time()
        with self.lock:
            reported = true + self.error_at(true) + self.compensation_at(true)
        return reported % 360.0 if self.wrap else reported

    def write(self, register, value):
        with self.lock:
            self.registers[register] = value


def _float(value):
    return struct.pack("<f", value) + bytes(4)


class DriveSensor:
    """A drive whose output encoder (type `encoder_type`) reads an AngleSensor."""

    def __init__(self, speed, encoder_type, error=None):
        self.encoder_type = encoder_type
        self.sensor = AngleSensor(speed, False, error)

    def reply(self, command, remote, payload):
        if command == 26:
            return bytes([self.encoder_type]) + bytes(7)
        if command == 60:
            return _float(self.sensor.angle())
        if command == 47 and not remote and len(payload) == 3:
            word = int.from_bytes(payload, "little")
            if word & 1:
                self.sensor.write((word >> 1) & 0xFF, (word >> 9) & 0xFF)
        return None


class EncoderSensor:
    """An encoder device reporting its sensor's angle modulo 360."""

    def __init__(self, speed, error=None):
        self.sensor = AngleSensor(speed, True, error)

    def reply(self, command, remote, payload):
        if command == 50:
            return _float(self.sensor.angle())
        if command == 19 and not remote and len(payload) == 2:
            self.sensor.write(payload[0], payload[1])
        return None


KINDS = {"drive_sensor": DriveSensor, "encoder_sensor": EncoderSensor}


def make(spec):
    """A behaviour from its JSON description: {"kind": ..., other constructor arguments}."""
    arguments = dict(spec)
    return KINDS[arguments.pop("kind")](**arguments)
