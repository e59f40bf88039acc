#pragma once

#include "devices/actuator.h"
#include "devices/motor_record.h"

// The actuator's private record: the request/reply state and the last heartbeat.
class Actuator::ActuatorImpl : public MotorRecord {};
