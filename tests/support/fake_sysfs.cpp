/*
 * Runs a gtest body inside a private mount namespace and builds fake serial ports there. Outside
 * the namespace, runCurrentTestInNamespace starts this same executable again through the runner
 * script, filtered to the current test, and turns the child's exit status and output into a skip
 * or a failure. Inside, it checks for the tmpfs world and empties it. The add* helpers then create
 * /dev symlinks and sysfs directories, links and descriptor files, each inside attempt, so a
 * refused step fails the test instead of throwing.
 */
#include "support/fake_sysfs.h"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

extern char** environ;

namespace quarlo_test {
namespace {

namespace fs = std::filesystem;

// Exit status of the runner child that is read as a skip; the child's output then becomes the skip
// reason.
constexpr int kRunnerSkipped = 77;
const fs::path kSysTty = "/sys/class/tty";
// The USB device directories sit in a hidden entry of the tty class directory, so clearing that
// directory removes them too.
const fs::path kUsbDevices = "/sys/class/tty/.usb";

std::string runnerPath() {
  // The environment variable wins; otherwise the path is built from this file's location, and
  // lexically_normal collapses tests/support/../../scripts to scripts.
  if (const char* configured = std::getenv("QUARLO_NAMESPACE_RUNNER")) return configured;
  // This file is tests/support/fake_sysfs.cpp; the build passes its absolute path.
  return (fs::path(__FILE__).parent_path() / "../../scripts/in_test_namespace.sh")
      .lexically_normal()
      .string();
}

// The child must not write this program's XML report over ours, nor run only a shard of one
// test; everything else of the environment is passed on.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("GTEST_OUTPUT=", 0) == 0 || text.rfind("GTEST_SHARD_", 0) == 0) continue;
    entries.push_back(text);
  }
  return entries;
}

// The pointers point into texts and are valid only while texts lives unchanged; the trailing
// nullptr ends the array, as posix_spawn needs for argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

struct ChildResult {
  int status = -1;
  std::string output;
};

// Spawns argv[0] by path, with no PATH search, and sends its stdout and stderr into one pipe. It
// reads the pipe to end of file, then reaps the child. It returns false with *error only when the
// pipe or the spawn fails; the child's exit status is left to the caller.
bool runChild(std::vector<std::string> argv, ChildResult* result, std::string* error) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets both output streams on the pipe's write end; closing both original pipe
  // descriptors then leaves it only those two copies.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> argv_pointers = pointers(argv);
  std::vector<char*> env_pointers = pointers(env);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv_pointers[0], &actions, nullptr, argv_pointers.data(),
                                  env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    *error = std::string("posix_spawn: ") + std::strerror(spawned);
    return false;
  }
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result->output.append(chunk.data(), static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  while (waitpid(pid, &result->status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

void writeLine(const fs::path& file, const std::optional<std::string>& line) {
  // An absent optional creates no file at all, which is how a test leaves a descriptor out.
  if (!line) return;
  std::ofstream out(file);
  out << *line << '\n';
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

// Runs one file-system step; a refusal fails the test with the step's own message.
template <typename Step>
void attempt(Step step) {
  try {
    step();
  } catch (const fs::filesystem_error& error) {
    ADD_FAILURE() << error.what();
  }
}

// The runner's world: /sys/class/tty on a tmpfs instead of sysfs, the real /dev kept aside.
bool inFakeWorld() {
  struct statfs info {};
  return statfs(kSysTty.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC &&
         fs::is_directory("/dev/.host");
}

bool isSerialPortName(const std::string& name) {
  // fnmatch globs pick the serial-style names to remove, such as ttyUSB0 or rfcomm1; other /dev
  // entries like null are kept.
  for (const char* pattern : {"ttyACM*", "ttyS*", "ttyUSB*", "tty.*", "cu.*", "rfcomm*"}) {
    if (fnmatch(pattern, name.c_str(), 0) == 0) return true;
  }
  return false;
}

// Several tests may run in one namespace (a whole program under the runner); each starts from
// no serial ports at all.
void clearFakeWorld() {
  attempt([] {
    for (const fs::directory_entry& entry : fs::directory_iterator(kSysTty)) {
      fs::remove_all(entry.path());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev")) {
      if (isSerialPortName(entry.path().filename().string())) fs::remove(entry.path());
    }
  });
}

}  // namespace

// The process counts as inside only when QUARLO_TEST_NAMESPACE is exactly "1"; it must then be in
// the fake world, which is cleared before the body runs. Outside, root and an executable runner
// are both required before anything is spawned.
NamespaceRun runCurrentTestInNamespace(std::string* reason) {
  const char* inside = std::getenv("QUARLO_TEST_NAMESPACE");
  if (inside != nullptr && std::strcmp(inside, "1") == 0) {
    if (!inFakeWorld()) {
      *reason = "QUARLO_TEST_NAMESPACE is set but /sys/class/tty is not the runner's tmpfs";
      return NamespaceRun::kUnavailable;
    }
    clearFakeWorld();
    return NamespaceRun::kInside;
  }
  if (geteuid() != 0) {
    *reason = "not running as root";
    return NamespaceRun::kUnavailable;
  }
  const std::string runner = runnerPath();
  if (access(runner.c_str(), X_OK) != 0) {
    *reason = "runner not found at " + runner;
    return NamespaceRun::kUnavailable;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // For suite ListPorts and test FindsAdapter this gives --gtest_filter=ListPorts.FindsAdapter.
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  ChildResult child;
  std::string error;
  if (!runChild({runner, self, filter, "--gtest_color=no"}, &child, &error)) {
    ADD_FAILURE() << error;
    // A spawn failure is already recorded as a test failure, so the caller must return instead of
    // running the body outside.
    return NamespaceRun::kDoneOutside;
  }
  const bool exited = WIFEXITED(child.status);
  const int code = exited ? WEXITSTATUS(child.status) : -1;
  if (exited && code == kRunnerSkipped) {
    *reason = child.output;
    return NamespaceRun::kUnavailable;
  }
  // Exit 0 with a SKIPPED marker means the child skipped itself, and that becomes a skip here too.
  if (exited && code == 0 && child.output.find("[  SKIPPED ]") != std::string::npos) {
    *reason = "skipped inside the namespace:\n" + child.output;
    return NamespaceRun::kUnavailable;
  }
  // Anything short of a normal exit 0 whose output reports exactly one passed test fails this
  // test; the message shows the raw wait status and the child's output.
  if (!exited || code != 0 || child.output.find("[  PASSED  ] 1 test") == std::string::npos) {
    ADD_FAILURE() << "inside the test namespace (status " << child.status << "):\n" << child.output;
  }
  return NamespaceRun::kDoneOutside;
}

void addDevEntry(const std::string& name, const std::string& target) {
  attempt([&] { fs::create_symlink(target, fs::path("/dev") / name); });
}

void addUsbTty(const FakeUsbTty& tty) {
  attempt([&] {
    const fs::path usb_device = kUsbDevices / tty.name;
    // ttyUSB0 gets .usb/ttyUSB0/ttyUSB0:1.0/ttyUSB0 as its port directory, while ttyACM0 uses
    // .usb/ttyACM0/ttyACM0:1.0 itself.
    const fs::path interface = usb_device / (tty.name + ":1.0");
    const bool acm = tty.name.rfind("ttyACM", 0) == 0;
    const fs::path port_dir = acm ? interface : interface / tty.name;
    fs::create_directories(port_dir);
    fs::create_directories(kSysTty / tty.name);
    // The device link is absolute, so resolving it lands below the USB device directory that holds
    // the descriptor files written next.
    fs::create_symlink(port_dir, kSysTty / tty.name / "device");
    writeLine(usb_device / "idVendor", tty.vendor_id);
    writeLine(usb_device / "idProduct", tty.product_id);
    writeLine(usb_device / "manufacturer", tty.manufacturer);
    writeLine(usb_device / "product", tty.product);
    writeLine(usb_device / "serial", tty.serial_number);
  });
  // An empty target makes no /dev entry, leaving only the sysfs side.
  if (!tty.target.empty()) addDevEntry(tty.name, tty.target);
}

void addPlainTty(const std::string& name, const std::optional<std::string>& id_line) {
  attempt([&] {
    const fs::path device = kSysTty / name / "device";
    fs::create_directories(device);
    writeLine(device / "id", id_line);
  });
  addDevEntry(name);
}

void addUnresolvedTty(const std::string& name) {
  attempt([&] {
    fs::create_directories(kSysTty / name);
    // The target under .usb/gone is not created here, so the device link dangles.
    fs::create_symlink(kUsbDevices / "gone" / name, kSysTty / name / "device");
  });
  addDevEntry(name);
}

}  // namespace quarlo_test
