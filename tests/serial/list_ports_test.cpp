/*
 * Checks the Linux port lister in two layers: first the path, text and file helpers on their own,
 * then list_ports() inside a private test namespace. In that namespace the fake-sysfs helpers
 * build the /dev entries and sysfs descriptions, so each test sees only the devices it adds. The
 * last test ties listing to opening: the listed name is handed to Serial, and bytes travel both
 * ways over a pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/serial.h"
#include "serial/src/impl/list_ports/list_ports_linux.h"
#include "support/fake_sysfs.h"
#include "support/pty_pair.h"

namespace serial {

// Field-by-field equality lets EXPECT_EQ compare whole port lists; a port matches only when all
// three text fields match.
bool operator==(const PortInfo& a, const PortInfo& b) {
  return a.port == b.port && a.friendly_name == b.friendly_name &&
         a.hardware_info == b.hardware_info;
}

// Lets gtest print a mismatching PortInfo as its three fields instead of raw bytes.
void PrintTo(const PortInfo& info, std::ostream* out) {
  *out << "{" << info.port << " | " << info.friendly_name << " | " << info.hardware_info << "}";
}

namespace {

using quarlo_test::FakeUsbTty;

TEST(ListPortsPathsTest, BaseNameAndParentDirectory) {
  struct Case {
    const char* path;
    const char* base;
    const char* parent;
  };
  // A trailing slash gives an empty base name and a parent that only drops the slash. A name with
  // no slash is its own parent, and the empty path gives empty text for both.
  const Case cases[] = {
      {"/dev/ttyUSB0", "ttyUSB0", "/dev"},
      {"/ttyS0", "ttyS0", "/"},
      {"ttyACM0", "ttyACM0", "ttyACM0"},
      {"/sys/devices/usb1/", "", "/sys/devices/usb1"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(baseName(c.path), c.base) << c.path;
    EXPECT_EQ(parentDirectory(c.path), c.parent) << c.path;
  }
}

TEST(ListPortsPathsTest, FormatTextGrowsPastItsFirstBuffer) {
  EXPECT_EQ(formatText("%s:%d", "ttyUSB", 0), "ttyUSB:0");
  // A thousand characters exceed any small first buffer, so formatText must size the output and
  // retry rather than truncate.
  const std::string long_text(1000, 'q');
  EXPECT_EQ(formatText("<%s>", long_text.c_str()), "<" + long_text + ">");
  EXPECT_EQ(formatText("%s", ""), "");
}

// Absent paths give empty strings or false, not exceptions; an empty or unmatched pattern list
// gives no entries.
TEST(ListPortsPathsTest, MissingFilesGiveEmptyTextNotErrors) {
  EXPECT_EQ(readFirstLine("/nonexistent/quarlo/id"), "");
  EXPECT_EQ(resolvePath("/nonexistent/quarlo/device"), "");
  EXPECT_FALSE(pathExists("/nonexistent/quarlo"));
  EXPECT_TRUE(globPatterns({}).empty());
  EXPECT_TRUE(globPatterns({"/nonexistent/quarlo*"}).empty());
}

TEST(ListPortsNamespaceTest, NoSerialDevicesGiveAnEmptyList) {
  QUARLO_RUN_IN_TEST_NAMESPACE();
  // The namespace starts with no devices, so the list must be empty, not an error.
  EXPECT_TRUE(list_ports().empty());
}

TEST(ListPortsNamespaceTest, ListsPatternByPatternWithSysfsDescriptions) {
  QUARLO_RUN_IN_TEST_NAMESPACE();
  // Added out of order: the list order comes from the patterns, then glob's sorting.
  quarlo_test::addDevEntry("rfcomm0");
  quarlo_test::addUsbTty(FakeUsbTty{"ttyUSB1", "/dev/null", "0483", "5740", "Wendrel",
                                    "Quarlo USB-CAN", std::nullopt});
  quarlo_test::addUsbTty(
      FakeUsbTty{"ttyUSB0", "/dev/null", "0483", "5740", "Wendrel", "Quarlo USB-CAN", "2051A0"});
  quarlo_test::addPlainTty("ttyS2", std::nullopt);
  quarlo_test::addPlainTty("ttyS10", std::string("PNP0501"));
  quarlo_test::addUsbTty(FakeUsbTty{"ttyACM0", "/dev/null", "1d50", "606f", "Acme", "Probe", "77"});
  quarlo_test::addUsbTty(
      FakeUsbTty{"ttyUSB2", "/dev/null", "10c4", "ea60", std::nullopt, std::nullopt, std::nullopt});
  // A tty whose sysfs link does not resolve and an entry with no sysfs at all both fall back to
  // the base name and "n/a".
  quarlo_test::addUnresolvedTty("ttyUSB3");
  quarlo_test::addDevEntry("ttyUSB4");  // no sysfs entry at all
  quarlo_test::addDevEntry("tty.usbserial");
  quarlo_test::addDevEntry("cu.usbserial");

  // Order follows the patterns first and glob's lexical sort within each, which is why ttyS10
  // precedes ttyS2.
  const std::vector<PortInfo> expected = {
      {"/dev/ttyACM0", "Acme Probe 77", "USB VID:PID=1d50:606f SNR=77"},
      {"/dev/ttyS10", "ttyS10", "PNP0501"},
      {"/dev/ttyS2", "ttyS2", "n/a"},
      {"/dev/ttyUSB0", "Wendrel Quarlo USB-CAN 2051A0", "USB VID:PID=0483:5740 SNR=2051A0"},
      // Without a serial number both texts keep the blank that would precede it.
      {"/dev/ttyUSB1", "Wendrel Quarlo USB-CAN ", "USB VID:PID=0483:5740 "},
      // No descriptor strings: the base name stands in, the ids are still read.
      {"/dev/ttyUSB2", "ttyUSB2", "USB VID:PID=10c4:ea60 "},
      {"/dev/ttyUSB3", "ttyUSB3", "n/a"},
      {"/dev/ttyUSB4", "ttyUSB4", "n/a"},
      {"/dev/tty.usbserial", "tty.usbserial", "n/a"},
      {"/dev/cu.usbserial", "cu.usbserial", "n/a"},
      {"/dev/rfcomm0", "rfcomm0", "n/a"},
  };
  EXPECT_EQ(list_ports(), expected);
}

// What the USB adapter does: find the port by its description, then open it by that name.
TEST(ListPortsNamespaceTest, ListedAdapterOpensTheDeviceBehindIt) {
  QUARLO_RUN_IN_TEST_NAMESPACE();
  quarlo_test::PtyPair adapter;
  quarlo_test::addUsbTty(FakeUsbTty{"ttyUSB0", adapter.slavePath(), "0483", "5740", "Wendrel",
                                    "Quarlo USB-CAN", "2051A0"});
  const std::vector<PortInfo> ports = list_ports();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_NE(ports[0].friendly_name.find("Wendrel"), std::string::npos);

  // These are the adapter's rate and one-second limit; the listed port name alone must lead Serial
  // to the pseudo-terminal's slave.
  Serial port(ports[0].port, 115200, Timeout::fromMilliseconds(1000));
  EXPECT_EQ(port.write(std::string("V\r")), 2u);
  EXPECT_EQ(adapter.receive(2), "V\r");
  // A reply written on the master side reaches readline, which stops at the carriage return.
  ASSERT_TRUE(adapter.send("d\r"));
  std::string line;
  EXPECT_EQ(port.readline(line, 30, "\r"), 2u);
  EXPECT_EQ(line, "d\r");
}

}  // namespace
}  // namespace serial
