#pragma once

#include "devices/driver.h"
#include "devices/motor_record.h"

// The drive's private record: the request/reply state and the last heartbeat.
class Driver::DriverImpl : public MotorRecord {};
