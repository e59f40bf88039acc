// Fake serial-port world for tests of the port lister and of opening a USB adapter by name:
// runs a test inside the private mount namespace of scripts/in_test_namespace.sh and lays out
// /dev and /sys/class/tty entries there.
//
//   TEST(ListPorts, FindsAdapter) {
//     QUARLO_RUN_IN_TEST_NAMESPACE();  // needs root; skips cleanly otherwise
//     quarlo_test::PtyPair pty;
//     quarlo_test::addUsbTty({"ttyUSB0", pty.slavePath(), "0483", "5740", "Wendrel",
//                             "Quarlo USB-CAN", "2051A0"});
//     ... serial::list_ports() now lists /dev/ttyUSB0, and opening it opens the pty slave.
//   }
//
// Every test starts from an empty /sys/class/tty and a /dev without serial ports: each one runs
// in a namespace of its own, which vanishes when the test ends.
#pragma once

#include <optional>
#include <string>

namespace quarlo_test {

enum class NamespaceRun {
  kInside,       // this process is in the namespace: the test body runs here
  kDoneOutside,  // the test ran in a child process inside the namespace; results were reported
  kUnavailable,  // no namespace here (not root, no unshare, mounts refused)
};

// Outside the namespace, runs only the current test of this program again through
// scripts/in_test_namespace.sh (path from QUARLO_NAMESPACE_RUNNER, else found from this
// source file's location) and turns the child's failures into failures of this test.
NamespaceRun runCurrentTestInNamespace(std::string* reason);

#define QUARLO_RUN_IN_TEST_NAMESPACE()                                                           \
  do {                                                                                           \
    std::string quarlo_namespace_reason;                                                         \
    switch (::quarlo_test::runCurrentTestInNamespace(&quarlo_namespace_reason)) {                \
      case ::quarlo_test::NamespaceRun::kInside:                                                 \
        break;                                                                                   \
      case ::quarlo_test::NamespaceRun::kDoneOutside:                                            \
        return;                                                                                  \
      case ::quarlo_test::NamespaceRun::kUnavailable:                                            \
        GTEST_SKIP() << "needs root and a private mount namespace: " << quarlo_namespace_reason; \
    }                                                                                            \
  } while (0)

// A USB serial port: /dev/<name> links to target; the USB device carries the descriptor files
// that are set (an absent optional leaves the file out). A ttyUSB* port sits below its USB
// interface, a ttyACM* port is the interface itself, as the kernel lays them out.
struct FakeUsbTty {
  std::string name;    // "ttyUSB0", "ttyACM0"
  std::string target;  // what opening /dev/<name> opens, e.g. PtyPair::slavePath(); "" for none
  std::optional<std::string> vendor_id;  // "0483", as sysfs writes it
  std::optional<std::string> product_id;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial_number;
};

// Each of these fails the current test (ADD_FAILURE) when the file system refuses.
void addUsbTty(const FakeUsbTty& tty);
// An on-board terminal: /dev/<name> and a sysfs device directory, with an "id" file when given.
void addPlainTty(const std::string& name, const std::optional<std::string>& id_line);
// A port whose sysfs device link points nowhere.
void addUnresolvedTty(const std::string& name);
// /dev/<name> as a link to target, with no sysfs entry at all.
void addDevEntry(const std::string& name, const std::string& target = "/dev/null");

}  // namespace quarlo_test
