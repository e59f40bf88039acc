"""A simulated motor drive for the simulated adapter: its node id, device type
code and reply table (payload hex by command id), one reply of each layout the
drive's queries decode, and what the module makes of each."""

DRIVE_NODE = 12
DRIVE_TYPE = 2

DRIVE_REPLIES = {
    5: b"c0ffee1!".hex(),                # firmware commit
    14: "00002041" "01000000",           # brake resistor 10.0, enabled
    18: "07" "6400" "0000a041" "00",     # 7 pole pairs, kv 100, current limit 20.0
    22: "09" "00400000" "01" "0000",     # encoder type 9, resolution 16384, index
    40: "00401c46" "6e0f" "64" "01",     # thermistor 10000.0, beta 3950, 100, enabled
    48: "ab01" + "00" * 6,               # register value 0xAB, flag set
    59: "20a10700" + "00" * 4,           # 500000 bit/s
    70: "0000c041" "0000803f",           # bus voltage 24.0, bus current 1.0
    75: "0100020003000400",              # Hall counts 1 to 4
    76: "0500060007000800",              # Hall counts 5 to 8
    82: "05" + "00" * 7,                 # motor encoder flags
    96: "1e000000" + "00" * 4,           # error 30, a Hall sensor fault
}


def drive_results(quarlo):
    """Query name -> (Python arguments, the tuple after the status) for DRIVE_REPLIES."""
    return {
        "getFirmwareCommit": ((), ("c0ffee1",)),
        "getBrakeResistorState": ((), (True, 10.0, False, False)),
        "getMotorParameters": ((), (7, 100, 20.0)),
        "getMotorEncoderConfiguration": ((), (9, 16384, True)),
        "getMotorThermistorConfiguration": ((), (True, 10000.0, 3950, 100, 90)),
        "getMAxxxSPIRegister": ((True, 14), (0xAB, True)),
        "getMAxxxTrimmingSettings": ((False,), (True, True, True)),
        "getCANBaudRate": ((), (quarlo.CANBaudRate.BAUDRATE_500K,)),
        "getBusVoltage": ((), (24.0,)),
        "getBusCurrent": ((), (1.0,)),
        "getHallEncoderStateCounts": ((), (1, 2, 3, 4, 5, 6, 7, 8)),
        "getMotorEncoderState": ((), (True, False, True)),
        "getErrorCode": ((), (quarlo.driver_error_t.HALL_ILLEGAL_STATE,)),
    }
