"""Python cost of one Actuator or Driver query that fails fast (interface not up).

Run with the module's folder on the path, for example:
    PYTHONPATH=build/modules/3.12 python3.12 bench/python_query_cost.py
"""
import timeit

import libquarlo_transport_python as quarlo


def main():
    bus = quarlo.CANInterface()  # never opened: the query returns before any frame
    actuator = quarlo.Actuator(1, bus)
    driver = quarlo.Driver(2, bus)
    cases = {
        "getMotorPosition": actuator.getMotorPosition,
        "getDebugErrorCode": actuator.getDebugErrorCode,
        "setVelocityControl": lambda: actuator.setVelocityControl(1.0),
        "Driver.getCANBaudRate": driver.getCANBaudRate,
        "Driver.getHallEncoderStateCounts": driver.getHallEncoderStateCounts,
        "Driver.getMAxxxSPIRegister": lambda: driver.getMAxxxSPIRegister(True, 14),
    }
    for name, call in cases.items():
        calls = 200000
        best = min(timeit.repeat(call, number=calls, repeat=5)) / calls
        print("%-34s %7.3f us per call" % (name, best * 1e6))


if __name__ == "__main__":
    main()
