// Opening a USB serial port checks its description for either word of the
// family: a port of the adapter, or of a device of the family, qualifies.
// Needs root for the private mount namespace with a fake USB tree.

#include <gtest/gtest.h>

#include <string>

#include "support/fake_sysfs.h"
#include "support/pty_pair.h"
#include "transport/no_compatible_device_exception.h"
#include "usb_adapter/usb_interface.h"

namespace {

TEST(AdapterPortCheck, EitherWordInTheDescriptionQualifiesThePort) {
  QUARLO_RUN_IN_TEST_NAMESPACE();
  const struct {
    const char* manufacturer;
    const char* product;
    bool accepted;
  } cases[] = {
      {"Wendrel", "USB-CAN", true},   // the adapter's word alone
      {"Acme", "Quarlo Link", true},  // the family's word alone
      {"Wendrel", "Quarlo USB-CAN", true}, {"Acme", "Serial", false},
      {"wendrel", "quarlo", false},  // the words are matched case-sensitively
  };
  int port = 0;
  for (const auto& c : cases) {
    const std::string name = "ttyUSB" + std::to_string(port++);
    quarlo_test::PtyPair pty;
    quarlo_test::addUsbTty({name, pty.slavePath(), "0483", "5740", c.manufacturer, c.product, "1"});
    USBInterface bus;
    const std::string description = std::string(c.manufacturer) + " " + c.product;
    if (c.accepted) {
      EXPECT_TRUE(bus.initInterface("/dev/" + name)) << description;
    } else {
      EXPECT_THROW(bus.initInterface("/dev/" + name), NoCompatibleDeviceException) << description;
    }
    bus.closeInterface();
  }
}

// A refused port is released at once, so the same object then opens the
// adapter's port instead of refusing it as "already open".
TEST(AdapterPortCheck, RefusedPortIsReleasedSoTheNextOpenWorks) {
  QUARLO_RUN_IN_TEST_NAMESPACE();
  quarlo_test::PtyPair other;
  quarlo_test::PtyPair adapter;
  quarlo_test::addUsbTty({"ttyUSB0", other.slavePath(), "0403", "6001", "Acme", "Serial", "1"});
  quarlo_test::addUsbTty(
      {"ttyUSB1", adapter.slavePath(), "0483", "5740", "Wendrel", "Quarlo USB-CAN", "2"});
  USBInterface bus;
  EXPECT_THROW(bus.initInterface("/dev/ttyUSB0"), NoCompatibleDeviceException);
  EXPECT_TRUE(bus.initInterface("/dev/ttyUSB1"));
  bus.closeInterface();
}

}  // namespace
