#pragma once

// The adapter's ASCII line protocol as pure functions over bytes: no port, no
// state, so the encoder and parser can be tested and fuzzed on their own.
// Every line ends with a carriage return; the host never sends a line feed.

#include <array>
#include <cstddef>
#include <cstdint>

#include "transport/can_frame.h"
#include "transport/enums.h"

namespace line_codec {

// The adapter and the host both work with lines of at most 30 bytes; the
// longest frame line (extended, eight data bytes) is 27.
constexpr size_t kMaxLineLength = 30;
constexpr char kEndOfLine = '\r';

// One outgoing line in a fixed buffer, so sending allocates nothing.
struct Line {
  std::array<char, kMaxLineLength> bytes{};
  size_t size = 0;
};

// The frame as the adapter expects it: kind letter, 3 or 8 identifier digits,
// DLC digit, two digits per data byte, carriage return. A DLC above 8 has no
// line (the result is empty): the adapter cannot carry it.
Line encodeFrame(const CANFrame& frame);

// Adapter commands, each sent as one write.
Line setBaudRateCommand(CANBaudRate rate);
Line getBaudRateCommand();
Line getFirmwareVersionCommand();
Line getHardwareVersionCommand();
Line enterDFUModeCommand();
// 'Z' with 0 saves, 1 erases the configuration, 2 reboots the adapter.
Line configurationCommand(char action);

enum class LineKind {
  kNothing,          // empty, too short or malformed: neither frame nor reply
  kFrame,            // a CAN frame, in `frame`
  kBadDlc,           // a frame line whose DLC digit is above 8
  kBaudRate,         // 'G': `baud_rate`
  kHardwareVersion,  // 'H': `version`
  kFirmwareVersion,  // 'V': `version` and `commit`
  kDFUMode,          // 'd'
};

struct ParsedLine {
  LineKind kind = LineKind::kNothing;
  CANFrame frame;
  uint8_t baud_rate = 0;
  std::array<uint8_t, 3> version{};
  std::array<char, 8> commit{};
};

// Reads one received line of `size` bytes (its carriage return, if any,
// included). Only bytes before the first carriage return are looked at, and
// a line shorter than its kind needs yields kNothing, so nothing is read past
// what arrived. A frame line with a character that is not a hex digit where
// a digit belongs, or an identifier wider than 29 bits, yields kNothing too.
// Version digits are taken as the adapter's firmware writes them, with no
// range check: a letter in a version position gives a number above 9.
ParsedLine parseLine(const char* data, size_t size);

}  // namespace line_codec
