/*
 * Tests line_codec's translation between CANFrame values and the adapter's text lines in both
 * directions. The encoding tests compare encodeFrame and the command builders against exact byte
 * strings. The parsing tests run lines through parseLine and check the LineKind it reports; for
 * frames they also check the id, the dlc and all eight data bytes. A round-trip test encodes
 * frames of every flag combination and DLC, then parses them back unchanged.
 */
#include "usb_adapter/line_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using line_codec::LineKind;
using line_codec::ParsedLine;

namespace {

// Only the first size bytes of the buffer belong to the line, so bytes beyond it never enter a
// comparison.
std::string text(const line_codec::Line& line) { return std::string(line.bytes.data(), line.size); }

// The string's full size is passed, so a case with text after the carriage return still hands that
// text to parseLine.
ParsedLine parse(const std::string& line) {
  return line_codec::parseLine(line.data(), line.size());
}

// dlc is taken from the list length and the bytes are copied in order, so every case keeps its
// list to at most eight bytes, the size of data.
CANFrame makeFrame(uint32_t id, std::vector<uint8_t> data) {
  CANFrame frame;
  frame.id = id;
  frame.dlc = static_cast<uint8_t>(data.size());
  for (size_t i = 0; i < data.size(); ++i) frame.data[i] = data[i];
  return frame;
}

struct EncodeCase {
  const char* name;
  CANFrame frame;
  std::string line;
};

// A line is a kind letter ('t' or 'T' for data, 'r' or 'R' for remote), then three hex digits for
// a standard id or eight for an extended one, the DLC digit, two digits per data byte and a
// carriage return. For example, standard id 0x1ABCD keeps only 0xBCD, giving "tBCD1FF\r". The
// master heartbeat 0xC2000001 carries the extended and remote flags and the identifier 0x02000001,
// giving "R02000001100\r".
TEST(LineCodecEncode, FramesBecomeExactLines) {
  const EncodeCase cases[] = {
      {"standard data", makeFrame(0x123, {0x11, 0x22}), "t12321122\r"},
      {"standard keeps low 12 bits", makeFrame(0x1ABCD, {0xFF}), "tBCD1FF\r"},
      {"standard remote carries its data", makeFrame(can_id::kRemoteFlag | 0x7FF, {0, 0}),
       "r7FF20000\r"},
      {"master heartbeat", makeFrame(can_id::kMasterHeartbeatId, {0}), "R02000001100\r"},
      {"extended remote, no data", makeFrame(can_id::kExtendedFlag | can_id::kRemoteFlag, {}),
       "R000000000\r"},
      {"extended drops the error flag",
       makeFrame(can_id::kExtendedFlag | can_id::kErrorFlag | 0x1FFFFFFF, {0xA5}),
       "T1FFFFFFF1A5\r"},
      {"longest line", makeFrame(can_id::kExtendedFlag | 0x0ABCDEF0, {1, 2, 3, 4, 5, 6, 7, 0xFE}),
       "T0ABCDEF0801020304050607FE\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(line_codec::encodeFrame(c.frame)), c.line) << c.name;
}

// A DLC above eight yields a Line of size zero rather than a cut-down line.
TEST(LineCodecEncode, DlcAboveEightHasNoLine) {
  CANFrame frame = makeFrame(can_id::kExtendedFlag | 1, {});
  frame.dlc = 9;
  EXPECT_EQ(line_codec::encodeFrame(frame).size, 0u);
}

// Setting the rate closes the channel with C, sends S followed by the rate's digit, and reopens
// with O. BAUDRATE_1M maps to digit 8 and BAUDRATE_10K to digit 0.
TEST(LineCodecEncode, AdapterCommands) {
  EXPECT_EQ(text(line_codec::setBaudRateCommand(BAUDRATE_1M)), "C\rS8\rO\r");
  EXPECT_EQ(text(line_codec::setBaudRateCommand(BAUDRATE_10K)), "C\rS0\rO\r");
  EXPECT_EQ(text(line_codec::getBaudRateCommand()), "G\r");
  EXPECT_EQ(text(line_codec::getFirmwareVersionCommand()), "V\r");
  EXPECT_EQ(text(line_codec::getHardwareVersionCommand()), "H\r");
  EXPECT_EQ(text(line_codec::enterDFUModeCommand()), "C\rd\r");
  EXPECT_EQ(text(line_codec::configurationCommand('1')), "C\rZ1\rO\r");
}

// Only enum values 0 to 8 have a command. Anything outside that range, including both int32
// extremes, yields size zero.
TEST(LineCodecEncode, RatesOutsideTheNineHaveNoCommand) {
  for (int32_t rate : {-1, 9, 99, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(line_codec::setBaudRateCommand(static_cast<CANBaudRate>(rate)).size, 0u) << rate;
  }
}

struct FrameCase {
  const char* line;
  uint32_t id;
  std::vector<uint8_t> data;
};

// Hex digits of either case are accepted. A line without a carriage return is parsed up to its
// end.
TEST(LineCodecParse, FrameLines) {
  const FrameCase cases[] = {
      {"t12321122\r", 0x123, {0x11, 0x22}},
      {"r7FF2abCD\r", can_id::kRemoteFlag | 0x7FF, {0xAB, 0xCD}},
      {"T1abcdef02a5ff\r", can_id::kExtendedFlag | 0x1ABCDEF0, {0xA5, 0xFF}},
      {"T1ABCDEF02A5FF\r", can_id::kExtendedFlag | 0x1ABCDEF0, {0xA5, 0xFF}},
      {"R02000001100\r", can_id::kMasterHeartbeatId, {0}},
      {"T000000000\r", can_id::kExtendedFlag, {}},
      // An unknown kind letter is read as a standard data frame.
      {"x1231AB\r", 0x123, {0xAB}},
      // No carriage return: the 30-byte piece of a longer line is parsed as it stands.
      {"T0000000181122334455667788",
       can_id::kExtendedFlag | 1,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      // Bytes after the carriage return belong to no line.
      {"t1231AB\rT", 0x123, {0xAB}},
      // The widest extended identifier.
      {"T1FFFFFFF0\r", can_id::kExtendedFlag | 0x1FFFFFFF, {}},
  };
  for (const auto& c : cases) {
    const ParsedLine parsed = parse(c.line);
    ASSERT_EQ(parsed.kind, LineKind::kFrame) << c.line;
    EXPECT_EQ(parsed.frame.id, c.id) << c.line;
    ASSERT_EQ(parsed.frame.dlc, c.data.size()) << c.line;
    // All eight bytes are compared, so any byte past dlc must stay zero after parsing.
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(parsed.frame.data[i], i < c.data.size() ? c.data[i] : 0) << c.line << " byte " << i;
    }
  }
}

// Four flag sets times DLC 0 to 8 give 36 frames. Extended ids use 0x15A5A5A5, which fits in 29
// bits, and standard ones use 0x5A5, which fits in 11. Data bytes 0x9F + 31*i wrap modulo 256; for
// i = 2 that is 0xDD. The memcmp over the whole array also checks that unused bytes stay zero.
TEST(LineCodecParse, EncodedFramesReadBackUnchanged) {
  for (uint32_t flags : {0u, can_id::kRemoteFlag, can_id::kExtendedFlag,
                         can_id::kExtendedFlag | can_id::kRemoteFlag}) {
    for (uint8_t dlc = 0; dlc <= 8; ++dlc) {
      CANFrame frame;
      frame.id = flags | (flags & can_id::kExtendedFlag ? 0x15A5A5A5u : 0x5A5u);
      frame.dlc = dlc;
      for (uint8_t i = 0; i < dlc; ++i) frame.data[i] = static_cast<uint8_t>(0x9F + 31 * i);
      const auto line = line_codec::encodeFrame(frame);
      const ParsedLine parsed = line_codec::parseLine(line.bytes.data(), line.size);
      ASSERT_EQ(parsed.kind, LineKind::kFrame);
      EXPECT_EQ(parsed.frame.id, frame.id);
      EXPECT_EQ(parsed.frame.dlc, frame.dlc);
      EXPECT_EQ(0, std::memcmp(parsed.frame.data, frame.data, sizeof(frame.data)));
    }
  }
}

// Cut-short lines and lines with non-hex characters give kNothing. A DLC digit above eight after a
// whole identifier gives kBadDlc even when no data follows, so that check comes before the
// data-length check. "T2000000000" fails because 0x20000000 exceeds 0x1FFFFFFF.
TEST(LineCodecParse, LinesThatYieldNoFrame) {
  const struct {
    const char* line;
    LineKind kind;
  } cases[] = {
      {"", LineKind::kNothing},
      {"\r", LineKind::kNothing},
      {"t12\r", LineKind::kNothing},          // identifier cut short
      {"t123\r", LineKind::kNothing},         // no DLC digit
      {"t1232112\r", LineKind::kNothing},     // one data digit missing
      {"T1234567\r", LineKind::kNothing},     // extended identifier cut short
      {"T1234567828\r", LineKind::kNothing},  // DLC 8, one data digit
      {"R0200000110\r", LineKind::kNothing},  // DLC 1, one data digit
      {"t1239\r", LineKind::kBadDlc},         // DLC 9
      {"T12345678F\r", LineKind::kBadDlc},    // DLC 15
      {"t123A\r", LineKind::kBadDlc},         // DLC 10
      // Noise, not digits: no frame, wherever the stray character sits.
      {"T0C0002C08ZZ!!@@##00000000\r", LineKind::kNothing},  // a corrupted reply
      {"t123/\r", LineKind::kNothing},                       // just below '0'
      {"t:231AB\r", LineKind::kNothing},                     // just above '9'
      {"t1@31AB\r", LineKind::kNothing},                     // just below 'A'
      {"t12G1AB\r", LineKind::kNothing},                     // just above 'F'
      {"t1231`B\r", LineKind::kNothing},                     // just below 'a'
      {"t1231Ag\r", LineKind::kNothing},                     // just above 'f'
      {"t123\xff"
       "00\r",
       LineKind::kNothing},                   // a byte above 0x7F
      {"T2000000000\r", LineKind::kNothing},  // identifier wider than 29 bits
      {"TFFFFFFFF0\r", LineKind::kNothing},
      {"G\r", LineKind::kNothing},               // reply digit missing
      {"H1.2.\r", LineKind::kNothing},           // 'H' needs six characters
      {"V1.2.3-1234567\r", LineKind::kNothing},  // 'V' needs fifteen
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.line).kind, c.kind) << '"' << c.line << '"';
}

TEST(LineCodecParse, AdapterReplies) {
  // 'G' followed by one digit gives kBaudRate, holding that digit's value.
  ParsedLine baud = parse("G6\r");
  EXPECT_EQ(baud.kind, LineKind::kBaudRate);
  EXPECT_EQ(baud.baud_rate, 6);

  // Version digits are read at fixed positions, so text after them, such as "xyz", is ignored.
  ParsedLine hardware = parse("H2.1.7xyz\r");
  EXPECT_EQ(hardware.kind, LineKind::kHardwareVersion);
  EXPECT_EQ(hardware.version, (std::array<uint8_t, 3>{2, 1, 7}));

  // The commit is the text after the dash that follows the third digit.
  ParsedLine firmware = parse("V1.4.2-a1b2c3d4\r");
  EXPECT_EQ(firmware.kind, LineKind::kFirmwareVersion);
  EXPECT_EQ(firmware.version, (std::array<uint8_t, 3>{1, 4, 2}));
  EXPECT_EQ(std::string(firmware.commit.data(), firmware.commit.size()), "a1b2c3d4");

  // No range check: a letter in a version position is its code minus '0'.
  EXPECT_EQ(parse("H1.A.3\r").version[1], 'A' - '0');
  // Any line starting with 'd' counts as the DFU notice, whatever follows it.
  EXPECT_EQ(parse("d\r").kind, LineKind::kDFUMode);
  EXPECT_EQ(parse("dfu anything\r").kind, LineKind::kDFUMode);
}

}  // namespace
