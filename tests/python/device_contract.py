"""The Python face of every device method, one row per method: what a call
with given arguments must put on the bus, and what the method must return
when the device answers with a given reply.

The rows are written from the devices' command tables (frame identifier,
kind, length and payload bit fields; reply bit fields and how they become
the tuple), independently of the module's code, so that each Python name is
pinned to its own frame and each tuple element to its own reply field.
Arguments and reply values are distinct and not zero within a row, and the
reply bits that no field covers are ones, so a field read at the wrong place
or width shows. A method with flags is called once per flag pattern, so that
every flag is seen both set and clear and no two flags can be swapped
unnoticed.

The maintenance members (firmware update, calibration, configuration export
and import) have tests of their own and no row here.
"""
import math
import struct
from collections import namedtuple

import libquarlo_transport_python as quarlo

OK = quarlo.ret_status_t.RETURN_OK
Rate = quarlo.CANBaudRate
Error = quarlo.driver_error_t

MAINTENANCE = {"flash", "runMAxxxOffAxisCalibration", "clearMAxxxOffAxisCalibration",
               "exportConfiguration", "importConfiguration"}

DATA, REMOTE = False, True

# One frame the host must send: command id, remote-request flag, DLC and the DLC payload bytes.
Frame = namedtuple("Frame", "command remote dlc payload")
# One call: its Python arguments, the frames it sends in order, the device's
# replies (command id -> payload, or a list of payloads served one per
# request) and what the call returns.
Case = namedtuple("Case", "args frames replies result")
Row = namedtuple("Row", "name cases")


# Values and bit fields -------------------------------------------------------
def single(x):
    """x rounded to single precision, as a float output reaches Python."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f(start, x):
    """A float field: its IEEE-754 single-precision bits."""
    return (start, 32, struct.unpack("<I", struct.pack("<f", x))[0])


def u(start, length, value):
    """An integer field; a negative value goes out as its two's complement."""
    return (start, length, value)


def bit(position, value):
    return (position, 1, int(value))


def trunc(x):
    """int16 of trunc(x): the float argument truncated toward zero."""
    return math.trunc(single(x))


def scaled(x, scale):
    """scaledN(x, scale): x / scale divided in single precision, then truncated."""
    return math.trunc(single(single(x) / single(scale)))


def times(raw, scale):
    """A reported 16-bit value times its scale, multiplied in single precision."""
    return single(single(raw) * single(scale))


def _word(fields):
    value = covered = 0
    for start, length, field in fields:
        mask = (1 << length) - 1
        value |= (field & mask) << start
        covered |= mask << start
    return value, covered


def request(dlc, *fields):
    """Request payload: the fields, every other bit zero."""
    value, _ = _word(fields)
    return value.to_bytes(8, "little")[:dlc]


def reply(*fields):
    """Reply payload: the fields, every other bit one."""
    value, covered = _word(fields)
    return (value | (~covered & (1 << 64) - 1)).to_bytes(8, "little")


def flag_patterns(count):
    """Each flag set alone (a single flag: set, then clear)."""
    if count == 1:
        return [(True,), (False,)]
    return [tuple(i == j for j in range(count)) for i in range(count)]


# Rows -----------------------------------------------------------------------
def command(name, args, command_id, remote, dlc, *fields):
    """A command: one frame, no reply, RETURN_OK."""
    return Row(name, [Case(args, [Frame(command_id, remote, dlc, request(dlc, *fields))], {}, OK)])


def query(name, command_id, reply_fields, outputs, args=(), remote=REMOTE, dlc=8, request_fields=()):
    """A query: one request (a remote frame of length 8 unless given), one reply."""
    frame = Frame(command_id, remote, dlc, request(dlc, *request_fields))
    return Row(name, [Case(args, [frame], {command_id: reply(*reply_fields)}, (OK,) + outputs)])


def each(rows):
    """One row of several calls of the same method."""
    rows = list(rows)
    assert len({row.name for row in rows}) == 1
    return Row(rows[0].name, [case for row in rows for case in row.cases])


def float_query(name, command_id, value):
    return query(name, command_id, [f(0, value)], (value,))


# Actuator and drive -----------------------------------------------------------
def _motor_rows():
    """The commands the actuator and the drive share, with the same frames."""
    debug = [0x8877665544332211 + k * 0x0101010101010101 for k in range(1, 7)]
    position_commands = [
        command("setTrapezoidalTrajectoryControl", (-6.5, 1234.9, 2.55, 30.0), 102, DATA, 8,
                f(0, -6.5), u(32, 16, trunc(1234.9)), u(48, 8, scaled(2.55, 0.1)),
                u(56, 8, scaled(30.0, 0.1))),
        command("setScurveTrajectoryControl", (8.75, -4321.2, 9.9, -1.7), 103, DATA, 8,
                f(0, 8.75), u(32, 16, trunc(-4321.2)), u(48, 8, scaled(9.9, 0.1)),
                u(56, 8, scaled(-1.7, 0.1))),
    ]
    return position_commands + [
        # Versions and identity
        query("getHardwareVersion", 3, [u(0, 8, 0x1A), u(8, 8, 0x2B), u(16, 8, 0x3C), u(24, 8, 0x4D)],
              (0x1A, 0x2B, 0x3C, 0x4D)),
        query("getFirmwareVersion", 4, [u(0, 8, 0x12), u(8, 8, 0x34), u(16, 16, 0xBEEF)],
              (0x12, 0x34, 0xBEEF)),
        # Seven bytes, a NUL among them kept; the eighth byte dropped.
        query("getFirmwareCommit", 5, [u(8 * i, 8, b) for i, b in enumerate(b"c0\0m1t!x")],
              ("c0\0m1t!",)),
        command("setNodeId", (0x4D3C2B1A,), 9, DATA, 5, u(0, 32, 0x4D3C2B1A)),
        query("getNodeId", 10, [u(0, 32, 0x5E6F7182)], (0x5E6F7182,)),
        # Device state, errors and stop
        command("setDeviceToIdle", (), 7, DATA, 0),
        command("setDeviceToActive", (), 8, DATA, 0),
        command("emergencyStop", (), 126, REMOTE, 8),
        query("getControllerState", 80, [u(0, 8, 0x9C)], (0x9C,)),
        query("getControllerMode", 89, [u(0, 16, 0xA1B2)], (0xA1B2,)),
        each(query("getMotorState", 81, [bit(0, a), bit(1, b)], (a, b)) for a, b in flag_patterns(2)),
        each(query("getCANCommunicationStatus", 88, [bit(0, a), bit(1, b)], (a, b))
             for a, b in flag_patterns(2)),
        query("getDriverFault", 95, [u(0, 32, 0xC3D4E5F6)], (0xC3D4E5F6,)),
        # Six data requests with index 1 to 6 in byte 0, one uint64 reply each.
        Row("getDebugErrorCode", [Case(
            (), [Frame(110, DATA, 8, request(8, u(0, 8, k))) for k in range(1, 7)],
            {110: [reply(u(0, 64, value)) for value in debug]}, (OK,) + tuple(debug))]),
        # Limits and protection
        command("setDCBusTripLevels", (10.5, 52.25), 11, DATA, 8, f(0, 10.5), f(32, 52.25)),
        query("getDCBusTripLevels", 12, [f(0, 11.5), f(32, 48.75)], (11.5, 48.75)),
        command("setRegenCurrentTripLevel", (7.125,), 15, DATA, 4, f(0, 7.125)),
        float_query("getRegenCurrentTripLevel", 16, 6.375),
        command("enableMotorThermalLimit", (0x1234,), 39, DATA, 5, u(0, 16, 0x1234), bit(16, 1)),
        command("disableMotorThermalLimit", (), 39, DATA, 5),
        # Controller gains and filters
        command("setPositionControllerGain", (21.5,), 27, DATA, 4, f(0, 21.5)),
        float_query("getPositionControllerGain", 28, 22.75),
        command("setVelocityControllerGains", (0.375, 3.5), 29, DATA, 8, f(0, 0.375), f(32, 3.5)),
        query("getVelocityControllerGains", 30, [f(0, 0.625), f(32, 4.5)], (0.625, 4.5)),
        command("setCurrentControllerBandwidth", (1250.5,), 31, DATA, 8, f(0, 1250.5)),
        float_query("getCurrentControllerBandwidth", 32, 1500.25),
        query("getCurrentControllerGains", 33, [f(0, 0.0625), f(32, 312.5)], (0.0625, 312.5)),
        command("setCurrentFilter", (0.8125,), 41, DATA, 4, f(0, 0.8125)),
        float_query("getCurrentFilter", 42, 0.9375),
        command("setEncoderDataFilter", (0.4375,), 43, DATA, 4, f(0, 0.4375)),
        float_query("getEncoderDataFilter", 44, 0.5625),
        # Encoders, zero position and calibration
        command("setMotorEncoderBandwidth", (875.5,), 34, DATA, 8, f(0, 875.5)),
        float_query("getMotorEncoderBandwidth", 35, 950.75),
        float_query("getZeroPosition", 37, -17.25),
        command("runCalibrationSequence", (), 56, DATA, 0),
        query("getMotorPhaseParameters", 85, [f(0, 0.046875), f(32, 0.000244140625)],
              (0.046875, 0.000244140625)),
        # Two currents received, the first computed so that the three sum to zero.
        query("getDCCalibPhaseCurrents", 73, [f(0, 1.5), f(32, -0.25)], (-1.25, 1.5, -0.25)),
        query("getMotorEncoderRawData", 86, [u(0, 32, -123456789)], (-123456789,)),
        query("getOutputEncoderRawData", 87, [u(0, 32, -987654)], (-987654,)),
        # Measurements
        float_query("getOutputPosition", 60, 60.125),
        float_query("getOutputVelocity", 61, -61.25),
        float_query("getOutputAcceleration", 62, 62.375),
        float_query("getOutputTorque", 63, -63.5),
        float_query("getMotorPosition", 64, 64.625),
        float_query("getMotorVelocity", 65, -65.75),
        float_query("getMotorAcceleration", 66, 66.875),
        float_query("getMotorTorque", 67, -67.0625),
        # One reply layout of two floats for two queries each: one takes each half.
        query("getMotorTemperature", 68, [f(0, 35.5), f(32, 41.25)], (35.5,)),
        query("getDriverTemperature", 68, [f(0, 36.5), f(32, 42.25)], (42.25,)),
        query("getBusVoltage", 70, [f(0, 24.5), f(32, 1.75)], (24.5,)),
        query("getBusCurrent", 70, [f(0, 23.5), f(32, 2.75)], (2.75,)),
        query("getMotorPhaseCurrents", 69, [f(0, -3.5), f(32, 1.25)], (2.25, -3.5, 1.25)),
        query("getIdqCurrents", 71, [f(0, 0.75), f(32, -9.5)], (0.75, -9.5)),
        # Control modes and trajectories
        command("setPositionControl", (12.5, -3.75), 97, DATA, 8, f(0, 12.5), u(32, 16, trunc(-3.75))),
        command("setVelocityControl", (33.25,), 98, DATA, 8, f(0, 33.25)),
        command("setVelocityRampControl", (-44.5, 5.5), 98, DATA, 8, f(0, -44.5), f(32, 5.5)),
        command("setTorqueControl", (1.125, 2.875), 99, DATA, 8, f(0, 1.125), f(32, 2.875)),
        command("setPositionControlWithFeedForward", (-2.5, 77.7, -0.5), 100, DATA, 8,
                f(0, -2.5), u(32, 16, trunc(77.7)), u(48, 16, scaled(-0.5, 0.01))),
        command("setVelocityControlWithFeedForward", (15.25, -0.875), 101, DATA, 8,
                f(0, 15.25), f(32, -0.875)),
        each(query("getTrajectoryDoneStatus", 84, [bit(0, done)], (done,))
             for (done,) in flag_patterns(1)),
        # Stored configuration
        command("saveConfigurations", (), 114, DATA, 0),
        command("eraseConfigurations", (), 115, DATA, 0),
        Row("isConnected", [Case((), [], {}, True)]),
    ]


def actuator_rows():
    return _motor_rows() + [
        command("clearActuatorErrors", (), 111, DATA, 0),
        command("rebootActuator", (), 113, DATA, 0),
        command("setCurrentPostionToZero", (), 36, DATA, 8),
        # The device's code as received, with no mapping.
        query("getErrorCode", 96, [u(0, 32, 0xC0FFEE)], (0xC0FFEE,)),
        # The enable flag at bit 48 comes first, then the fields in reply order.
        each(query("getMotorThermistorConfiguration", 40,
                   [u(0, 16, 0x1357), u(16, 16, 0x2468), u(32, 8, 0x9A), u(40, 8, 0xBC),
                    bit(48, enabled)], (enabled, 0x1357, 0x2468, 0x9A, 0xBC))
             for (enabled,) in flag_patterns(1)),
        each(query("getMotorEncoderState", 82, [bit(0, a), bit(1, b)], (a, b))
             for a, b in flag_patterns(2)),
        # Bit 0 is dropped; the output is bit 1.
        each(query("getOutputEncoderState", 83, [bit(0, not ready), bit(1, ready)], (ready,))
             for (ready,) in flag_patterns(1)),
    ]


def _register_rows(name, register, value):
    """The drive's write and read of one MAxxx register, through either encoder."""
    return [
        each(command("set" + name, (selector, value), 47, DATA, 3,
                     bit(0, selector), u(1, 8, register), u(9, 8, value))
             for (selector,) in flag_patterns(1)),
        each(query("get" + name, 48, [u(0, 8, value ^ 0xFF), bit(8, flag)], (value ^ 0xFF, flag),
                   args=(selector,), remote=DATA, dlc=2,
                   request_fields=(bit(0, selector), u(1, 8, register)))
             for selector, flag in ((True, False), (False, True))),
    ]


def driver_rows():
    maxxx_bct, maxxx_trimming, maxxx_filter_window = 2, 3, 14
    hall = [0x1101, 0x2202, 0x3303, 0x4404, 0x5505, 0x6606, 0x7707, 0x8808]
    encoder = [(0x5A, -765432, True), (0x6B, 876543, False)]
    rows = _motor_rows() + [
        command("clearDriverErrors", (), 111, DATA, 0),
        command("rebootDriver", (), 113, DATA, 0),
        command("setCurrentPositionToZero", (), 36, DATA, 8),
        command("enterDFUMode", (), 127, DATA, 0),
        # Codes up to 40 and 255 are driver_error_t values; any other is UNKNOWN_ERROR.
        each([query("getErrorCode", 96, [u(0, 32, 23)], (Error.OUTPUT_ENCODER_NO_RESPONSE,)),
              query("getErrorCode", 96, [u(0, 32, 0x1234)], (Error.UNKNOWN_ERROR,))]),
        # enabled, reference resistance, beta, upper limit, and the lower limit
        # computed as upper limit - 10 modulo 256.
        each([query("getMotorThermistorConfiguration", 40,
                    [f(0, 4321.5), u(32, 16, 0x0F6E), u(48, 8, 0x07), bit(56, True)],
                    (True, 4321.5, 0x0F6E, 0x07, 253)),
              query("getMotorThermistorConfiguration", 40,
                    [f(0, 1234.25), u(32, 16, 0x1A2B), u(48, 8, 0x64), bit(56, False)],
                    (False, 1234.25, 0x1A2B, 0x64, 0x5A))]),
        each(query("getMotorEncoderState", 82, [bit(0, a), bit(1, b), bit(2, c)], (a, b, c))
             for a, b, c in flag_patterns(3)),
        each(query("getOutputEncoderState", 83, [bit(0, a), bit(1, b)], (a, b))
             for a, b in flag_patterns(2)),
        # Motor, gearbox, thermistor and start-up configuration
        command("setMotorParameters", (0x1D, 0x2E3F, 6.5), 17, DATA, 8,
                u(0, 8, 0x1D), u(8, 16, 0x2E3F), f(24, 6.5)),
        query("getMotorParameters", 18, [u(0, 8, 0x2C), u(8, 16, 0x3D4E), f(24, 7.25)],
              (0x2C, 0x3D4E, 7.25)),
        command("setMotorCalibrationParameters", (2.25, 9.5), 19, DATA, 8, f(0, 2.25), f(32, 9.5)),
        query("getMotorCalibrationParameters", 20, [f(0, 3.25), f(32, 8.5)], (3.25, 8.5)),
        command("setGearBoxParameters", (6.25,), 23, DATA, 8, f(0, 6.25)),
        float_query("getGearBoxParameters", 24, 9.125),
        command("setMotorThermistorParameters", (10500.5, 0x0E42), 38, DATA, 8,
                f(0, 10500.5), u(32, 16, 0x0E42)),
        each(command("setStartupConfigs", (a, b, c), 45, DATA, 1, bit(0, a), bit(1, b), bit(2, c))
             for a, b, c in flag_patterns(3)),
        each(query("getStartupConfigs", 46, [bit(0, a), bit(1, b), bit(2, c)], (a, b, c))
             for a, b, c in flag_patterns(3)),
        command("setMotorPhaseParameters", (0.09375, 0.0001220703125), 49, DATA, 8,
                f(0, 0.09375), f(32, 0.0001220703125)),
        command("setMotorTorqueLimit", (4.75,), 50, DATA, 4, f(0, 4.75)),
        float_query("getMotorTorqueLimit", 51, 5.875),
        command("setMotorType", (0xA7,), 52, DATA, 1, u(0, 8, 0xA7)),
        query("getMotorType", 53, [u(0, 8, 0xB8)], (0xB8,)),
        command("setCurrentPositionAs", (-123.5,), 6, DATA, 4, f(0, -123.5)),
        # Brake resistor: enabled, resistance and two flags, from bits 32, 0-31, 33, 34.
        command("enableBrakeResistor", (10.25,), 13, DATA, 8, f(0, 10.25), bit(32, 1)),
        command("disableBrakeResistor", (), 13, DATA, 5),
        each(query("getBrakeResistorState", 14, [f(0, 12.5), bit(32, a), bit(33, b), bit(34, c)],
                   (a, 12.5, b, c))
             for a, b, c in flag_patterns(3)),
        query("getBrakeCurrent", 72, [f(0, 1.5), f(32, 2.5)], (1.5,)),
        # Encoders
        each(command("configureMotorEncoder", config, 21, DATA, 8,
                     u(0, 8, config[0]), u(8, 32, config[1]), bit(40, config[2]))
             for config in encoder),
        each(query("getMotorEncoderConfiguration", 22,
                   [u(0, 8, t + 1), u(8, 32, r * 3), bit(40, i)], (t + 1, r * 3, i))
             for t, r, i in encoder),
        each(command("configureOutputEncoder", config, 25, DATA, 8,
                     u(0, 8, config[0]), u(8, 32, config[1]), bit(40, config[2]), bit(41, 1))
             for config in encoder),
        command("disableOutputEncoder", (), 25, DATA, 8),
        each(query("getOutputEncoderConfiguration", 26,
                   [u(0, 8, t + 2), u(8, 32, r * 5), bit(40, i)], (t + 2, r * 5, i))
             for t, r, i in encoder),
        command("runEncoderIndexSearch", (), 54, DATA, 0),
        command("runEncoderMatching", (), 55, DATA, 0),
        command("runEncoderCalibration", (), 57, DATA, 0),
        query("getHallEncoderState", 74, [u(0, 8, 0x3F)], (0x3F,)),
        # Two requests; the reply to 75 fills outputs 1 to 4, the reply to 76 outputs 5 to 8.
        Row("getHallEncoderStateCounts", [Case(
            (), [Frame(75, REMOTE, 8, bytes(8)), Frame(76, REMOTE, 8, bytes(8))],
            {75: reply(*(u(16 * i, 16, c) for i, c in enumerate(hall[:4]))),
             76: reply(*(u(16 * i, 16, c) for i, c in enumerate(hall[4:])))},
            (OK,) + tuple(hall))]),
        # MAxxx registers: selector bit 0, register bits 1-8, value bits 9-16.
        each(command("setMAxxxSPIRegister", (selector, 0x5B, 0xC4), 47, DATA, 3,
                     bit(0, selector), u(1, 8, 0x5B), u(9, 8, 0xC4))
             for (selector,) in flag_patterns(1)),
        each(query("getMAxxxSPIRegister", 48, [u(0, 8, 0x9E), bit(8, flag)], (0x9E, flag),
                   args=(selector, 0x6D), remote=DATA, dlc=2,
                   request_fields=(bit(0, selector), u(1, 8, 0x6D)))
             for selector, flag in ((True, False), (False, True))),
        # The trimming register holds 2 x bit 1 + bit 0.
        each(command("setMAxxxTrimmingSettings", (selector, bit0, bit1), 47, DATA, 3,
                     bit(0, selector), u(1, 8, maxxx_trimming), u(9, 8, 2 * bit1 + bit0))
             for selector, bit0, bit1 in flag_patterns(3)),
        each(query("getMAxxxTrimmingSettings", 48, [u(0, 8, 0xFC | bit1 << 1 | bit0), bit(8, flag)],
                   (bit0, bit1, flag), args=(selector,), remote=DATA, dlc=2,
                   request_fields=(bit(0, selector), u(1, 8, maxxx_trimming)))
             for (bit0, bit1, flag), selector in zip(flag_patterns(3), (True, False, True))),
        # Control
        command("setTorqueRampControl", (7.25, 1.25, -321.9), 104, DATA, 8,
                f(0, 7.25), u(32, 16, scaled(1.25, 0.001)), u(48, 16, trunc(-321.9))),
        command("setSensorlessVelocityControl", (250.5, -77.7, 12.3), 105, DATA, 8,
                f(0, 250.5), u(32, 16, trunc(-77.7)), u(48, 16, scaled(12.3, 0.1))),
        command("setOpenLoopPositionControl", (1111, -2222, 3333, 44.4), 106, DATA, 8,
                u(0, 16, 1111), u(16, 16, -2222), u(32, 16, 3333), u(48, 16, scaled(44.4, 0.1))),
        command("setOpenLoopVelocityControl", (-555, 666, -7.7), 107, DATA, 8,
                u(0, 16, -555), u(16, 16, 666), u(32, 16, scaled(-7.7, 0.1))),
        # The device's bit rate in bit/s.
        command("setCANBaudRate", (Rate.BAUDRATE_250K,), 58, DATA, 4, u(0, 32, 250000)),
        each([query("getCANBaudRate", 59, [u(0, 32, 750000)], (Rate.BAUDRATE_750K,)),
              query("getCANBaudRate", 59, [u(0, 32, 300000)], (Rate(-1),))]),
    ]
    rows += _register_rows("MAxxxBCTValue", maxxx_bct, 0x3A)
    rows += _register_rows("MAxxxFilterWindow", maxxx_filter_window, 0x4B)
    return rows


# Inertial unit and encoder -------------------------------------------------------
def _sensor_rows(commit_bytes, commit_text):
    """The commands the inertial unit and the encoder share."""
    return [
        query("getHardwareVersion", 3, [u(0, 8, 0x51), u(8, 8, 0x62), u(16, 8, 0x73), u(24, 8, 0x84)],
              (0x51, 0x62, 0x73, 0x84)),
        query("getFirmwareVersion", 4, [u(0, 8, 0x95), u(8, 8, 0xA6), u(16, 16, 0xB7C8)],
              (0x95, 0xA6, 0xB7C8)),
        # The text runs to the first NUL byte, at most all eight bytes.
        query("getFirmwareCommit", 5, [u(8 * i, 8, b) for i, b in enumerate(commit_bytes)],
              (commit_text,)),
        command("setNodeId", (0x1F2E3D4C,), 9, DATA, 4, u(0, 32, 0x1F2E3D4C)),
        query("getNodeId", 10, [u(0, 32, 0x6A5B4C3D)], (0x6A5B4C3D,)),
        command("saveConfigurations", (), 114, DATA, 0),
        command("eraseConfigurations", (), 115, DATA, 0),
        command("enterDFUMode", (), 127, DATA, 0),
    ]


# Sensor reports: code, enabling and disabling method, their DLCs.
IMU_REPORTS = [
    (1, "RotationVector", 3, 3),
    (2, "RawAccelerometer", 3, 8),
    (3, "RawGyro", 3, 8),
    (4, "RawMagnetometer", 3, 8),
    (5, "LinearAccelerometer", 8, 8),
    (6, "Accelerometer", 8, 8),
    (7, "Gyro", 8, 8),
    (8, "Magnetometer", 8, 8),
    (9, "UncalibratedGyro", 3, 8),
    (10, "Gravity", 3, 8),
]


def _imu_reading(name, command_id, scale, raw, accuracy=None, remote=REMOTE):
    """A sensor query: signed 16-bit fields times scale (None: as received), then a byte."""
    fields = [u(16 * i, 16, r) for i, r in enumerate(raw)]
    values = tuple(r if scale is None else times(r, scale) for r in raw)
    if accuracy is not None:
        fields.append(u(16 * len(raw), 8, accuracy))
        values += (accuracy,)
    return query(name, command_id, fields, values, remote=remote)


def imu_rows():
    rows = _sensor_rows(b"osv4rd-8", "osv4rd-8") + [
        command("rebootOsvard", (), 113, REMOTE, 0),
        each(command("startCalibration", flags, 79, DATA, 1, *(bit(i, v) for i, v in enumerate(flags)))
             for flags in flag_patterns(4)),
        each(query("getCalibrationStatus", 44, [bit(0, calibrated)], (calibrated,))
             for (calibrated,) in flag_patterns(1)),
        command("stopCalibration", (), 80, DATA, 0),
        command("saveCalibration", (), 81, DATA, 0),
        command("clearDCD", (), 82, DATA, 0),
        command("tareYaw", (), 95, DATA, 0),
        command("tareAll", (), 96, DATA, 0),
        command("clearTare", (), 97, DATA, 0),
        # Each argument divided by 0.001 in single precision: 0.25 goes out as 249.
        command("setOrientation", (0.707, 0.25, -1.0, 0.1), 64, DATA, 8,
                u(0, 16, scaled(0.707, 0.001)), u(16, 16, scaled(0.25, 0.001)),
                u(32, 16, scaled(-1.0, 0.001)), u(48, 16, scaled(0.1, 0.001))),
        # The two data-frame queries send eight zero bytes.
        _imu_reading("getRotationVectorData", 32, 0.001, (1000, -250, 3500, -4750), remote=DATA),
        query("getRotationVectorAccuracy", 45, [u(0, 16, -1500), u(16, 8, 0xC9)],
              (times(-1500, 0.001), 0xC9), remote=DATA),
        _imu_reading("getRawAccelerometerData", 33, None, (-101, 202, -30303)),
        _imu_reading("getRawGyroData", 34, None, (404, -505, 32606)),
        _imu_reading("getRawMagnetometerData", 35, None, (-707, 808, -909)),
        _imu_reading("getLinearAccelerometerData", 36, 0.01, (150, -275, 981), 0xD1),
        _imu_reading("getAccelerometerData", 37, 0.01, (-325, 450, -1962), 0xD2),
        _imu_reading("getGyroData", 38, 0.01, (250, -250, 1500), 0xD3),
        _imu_reading("getMagnetometerData", 41, 0.01, (-4125, 3350, 575), 0xD4),
        _imu_reading("getUncalibratedGyroData", 39, 0.001, (250, -250, 1500)),
        _imu_reading("getUncalibratedGyroBiasData", 40, 0.001, (-125, 375, -625)),
        _imu_reading("getEulerAngles", 42, 0.01, (18000, -4500, 9025)),
        # Reply 43 carries a fourth byte that the gravity query leaves.
        query("getGravityData", 43, [u(0, 16, 9810), u(16, 16, -981), u(32, 16, 98), u(48, 8, 0xE5)],
              (times(9810, 0.001), times(-981, 0.001), times(98, 0.001))),
    ]
    for code, report, enable_dlc, disable_dlc in IMU_REPORTS:
        interval = 0x1100 * code + 0x2D
        rows.append(command("enable" + report, (interval,), 63, DATA, enable_dlc,
                            u(0, 8, code), u(8, 16, interval)))
        rows.append(command("disable" + report, (), 63, DATA, disable_dlc, u(0, 8, code)))
    return rows


def palric_rows():
    floats = [("getAbsoluteAngle", 50, 271.25), ("getMultiturnAngle", 51, -1031.5),
              ("getRawVelocity", 52, 52.5), ("getScaledVelocity", 53, -53.25),
              ("getFilteredVelocity", 54, 54.125), ("getScaledFilteredVelocity", 55, -55.375),
              ("getRawAcceleration", 56, 56.75), ("getScaledAcceleration", 57, -57.625),
              ("getFilteredAcceleration", 58, 58.875), ("getScaledFilteredAcceleration", 59, -59.5)]
    return _sensor_rows(b"pal\0ric!", "pal") + [float_query(*row) for row in floats] + [
        command("configureEncoder", (0x7C, -2023456), 11, DATA, 5, u(0, 8, 0x7C), u(8, 32, -2023456)),
        query("getEncoderConfiguration", 12, [u(0, 8, 0x8D), u(8, 32, 3034567)], (0x8D, 3034567)),
        command("setCurrentPositionToZero", (), 13, REMOTE, 0),
        float_query("getZeroPosition", 14, 14.25),
        command("setEncoderDirection", (0x9E,), 15, DATA, 1, u(0, 8, 0x9E)),
        query("getEncoderDirection", 16, [u(0, 8, 0xAF)], (0xAF,)),
        command("setFilterWindowLength", (0x01020304,), 17, DATA, 4, u(0, 32, 0x01020304)),
        query("getFilterWindowLength", 18, [u(0, 32, 0x05060708)], (0x05060708,)),
        command("setMAxxxSPIRegister", (0x21, 0x43), 19, DATA, 2, u(0, 8, 0x21), u(8, 8, 0x43)),
        each(query("getMAxxxSPIRegister", 20, [u(0, 8, 0x65), bit(8, flag)], (0x65, flag),
                   args=(0x87,), remote=DATA, dlc=1, request_fields=(u(0, 8, 0x87),))
             for (flag,) in flag_patterns(1)),
        command("setScalingFactor", (0.3125,), 21, DATA, 4, f(0, 0.3125)),
        float_query("getScalingFactor", 22, 0.6875),
        query("getEncoderCount", 48, [u(0, 32, -48484848)], (-48484848,)),
        query("getEncoderRawData", 49, [u(0, 32, 0xF9E8D7C6)], (0xF9E8D7C6,)),
        command("setLinearCount", (0x0A0B0C0D,), 80, DATA, 4, u(0, 32, 0x0A0B0C0D)),
        command("setCANBaudRate", (Rate.BAUDRATE_125K,), 90, DATA, 4, u(0, 32, 125000)),
        each([query("getCANBaudRate", 91, [u(0, 32, 20000)], (Rate.BAUDRATE_20K,)),
              query("getCANBaudRate", 91, [u(0, 32, 800000)], (Rate(-1),))]),
        query("getErrorCode", 96, [u(0, 32, 0x12C0FFEE)], (0x12C0FFEE,)),
        command("clearEncoderErrors", (), 111, REMOTE, 0),
        command("rebootPalric", (), 113, REMOTE, 0),
    ]


def rows_by_class():
    return {quarlo.Actuator: actuator_rows(), quarlo.Driver: driver_rows(),
            quarlo.IMU: imu_rows(), quarlo.Palric: palric_rows()}


def device_methods(cls):
    """Every Python method of a device class, the maintenance ones aside."""
    return {name for name in dir(cls) if not name.startswith("_")} - MAINTENANCE
