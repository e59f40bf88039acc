"""A simulated inertial unit and encoder for the simulated adapter: reply
payloads (hex) by command id, as tests/python/sim_adapter.py takes its nodes.
The device type codes are the simulation's own choice."""

IMU_NODE = 20
IMU_TYPE = 4
IMU_REPLIES = {
    3: "01000203" + "00" * 4,            # hardware version 1.0.2.3
    4: "02010a00" + "00" * 4,            # firmware version 2.1.10
    5: "6f737661726431",                 # commit "osvard1"
    10: "14000000" + "00" * 4,           # node id 20
    32: "e8030000" "18fcf401",           # rotation vector 1.0, 0.0, -1.0, 0.5
    34: "0100feff" "0080" + "00" * 2,    # raw gyro 1, -2, -32768
    38: "fa0006ff" "dc050300",           # gyro 2.5, -2.5, 15.0, accuracy 3
    39: "fa0006ff" "dc050300",           # uncalibrated gyro 0.25, -0.25, 1500 x 0.001
    42: "50460000" "b0b90000",           # Euler angles 180.0, 0.0, -180.0
    43: "52260000" "aed90500",           # gravity 9.81, 0.0, -9.81 (and a byte left unread)
    44: "01" + "00" * 7,                 # calibrated
    45: "f40102" + "00" * 5,             # rotation vector accuracy 0.5, status 2
}

ENCODER_NODE = 21
ENCODER_TYPE = 5
ENCODER_REPLIES = {
    3: "04030201" + "00" * 4,            # hardware version 4.3.2.1
    5: "3132333435363738",               # commit "12345678", all eight bytes
    12: "0900100000" + "00" * 3,         # configuration code 9, parameter 4096
    20: "01fe" + "00" * 6,               # register value 1, flag (bit 8) false
    48: "fbffffff" + "00" * 4,           # count -5
    50: "0000b442" + "00" * 4,           # absolute angle 90.0
    91: "20a10700" + "00" * 4,           # 500000 bit/s
    96: "2c010000" + "00" * 4,           # error code 300
}


def add_sensor_nodes(adapter):
    """Puts both sensors behind a tests/python/usb_world.py AdapterProcess."""
    adapter.add_node(IMU_NODE, IMU_TYPE, replies=IMU_REPLIES)
    adapter.add_node(ENCODER_NODE, ENCODER_TYPE, replies=ENCODER_REPLIES)
