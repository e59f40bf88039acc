#pragma once

#include <boost/variant/variant.hpp>
#include <string>

// One decoded reply field. The alternatives keep this order: code that looks
// at which() depends on it.
using motor_reply_value_t = boost::variant<short, int, long, float, bool, unsigned char,
                                           unsigned short, unsigned int, unsigned long>;
using sensor_reply_value_t =
    boost::variant<short, int, long, float, bool, unsigned char, unsigned short, unsigned int,
                   unsigned long, std::string>;
