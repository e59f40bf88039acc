// The firmware update against the simulated bootloader: the whole exchange,
// a fault at every step, the refusals before anything is sent, and the way
// out by exception.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>

#include "flash_fixture.h"
#include "maintenance/flash_file.h"

namespace flash_test {
namespace {

using namespace hex_records;
using Step = SimulatedBootloader::Step;
using Fault = SimulatedBootloader::Fault;

// 20 bytes at 0x10000 (frames of 8, 8 and 4) and 8 bytes at 0x20000 (one
// full frame, no partial one), written out of address order in the file.
const std::vector<uint8_t> kFirst = counting(20, 0x30);
const std::vector<uint8_t> kSecond = counting(8, 0x80);
const std::vector<std::string> kTwoBlockRecords = {
    linear(0x0002), data(0x0000, kSecond), linear(0x0001), data(0x0000, kFirst), kEndOfFile};
const std::string kTwoBlocks = lines(kTwoBlockRecords);

struct Expected {
  uint32_t id;
  std::vector<uint8_t> data;
};

std::vector<Expected> exchangeFrames(bool with_entry) {
  std::vector<Expected> frames;
  if (with_entry) frames.push_back({0x80000000u | (kNode << 7) | 127u, {}});
  frames.push_back({0x79, {}});
  frames.push_back({0x03, {0x03}});
  for (uint8_t sector = 0; sector < 10; ++sector) {
    frames.push_back({0x43, {0x00}});
    frames.push_back({0x43, {sector}});
  }
  frames.push_back({0x31, {0x00, 0x01, 0x00, 0x00, 19}});
  frames.push_back({0x04, std::vector<uint8_t>(kFirst.begin(), kFirst.begin() + 8)});
  frames.push_back({0x04, std::vector<uint8_t>(kFirst.begin() + 8, kFirst.begin() + 16)});
  frames.push_back({0x04, std::vector<uint8_t>(kFirst.begin() + 16, kFirst.end())});
  frames.push_back({0x31, {0x00, 0x02, 0x00, 0x00, 7}});
  frames.push_back({0x04, kSecond});
  frames.push_back({0x21, {0x00, 0x01, 0x00, 0x00}});
  return frames;
}

void expectFrames(const std::vector<CANFrame>& sent, const std::vector<Expected>& expected) {
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].id, expected[i].id) << "frame " << i;
    const std::vector<uint8_t> payload(sent[i].data, sent[i].data + sent[i].dlc);
    EXPECT_EQ(payload, expected[i].data) << "frame " << i;
  }
}

std::map<uint32_t, uint8_t> memoryOf(const std::string& text) {
  std::map<uint32_t, uint8_t> memory;
  for (const auto& block : readText(text)) {
    for (size_t i = 0; i < block.second.size(); ++i) {
      memory[block.first + static_cast<uint32_t>(i)] = block.second[i];
    }
  }
  return memory;
}

struct DeviceTiming {
  const char* name;
  int second_ack_delay_ms;
  int erase_ms;
  bool repeats;
};

void PrintTo(const DeviceTiming& t, std::ostream* out) { *out << t.name; }

class FullExchange : public FlashOnBus, public testing::WithParamInterface<DeviceTiming> {};

// The second acknowledges of speed, erase and write come at once (back to
// back with the first, the case that used to be lost) or after a delay. With
// repeats, every reply that ends a step comes twice: a repeat left over from
// one step must never answer the next step's frame, or the host runs ahead of
// the device (on to the next sector while the device still erases).
TEST_P(FullExchange, WritesTheImageAndLeavesFlashMode) {
  const DeviceTiming& timing = GetParam();
  bootloader.setSecondAckDelay(milliseconds(timing.second_ack_delay_ms));
  bootloader.setEraseDuration(milliseconds(timing.erase_ms));
  if (timing.repeats) bootloader.repeatReplies();
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path()), RETURN_OK);

  EXPECT_EQ(bootloader.framesWhileBusy(), 0);
  expectFrames(bus.written(), exchangeFrames(true));
  EXPECT_EQ(bootloader.memory(), memoryOf(kTwoBlocks));
  EXPECT_EQ(bootloader.erasedSectors(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(bootloader.goAddresses(), std::vector<uint32_t>{0x10000});
  EXPECT_EQ(bus.rates(), (std::vector<CANBaudRate>{BAUDRATE_125K, BAUDRATE_500K, BAUDRATE_500K}));
  EXPECT_FALSE(inFlashMode());
  std::vector<milliseconds> expected_pauses{milliseconds(2000), milliseconds(2000),
                                            milliseconds(1000), milliseconds(2000)};
  expected_pauses.insert(expected_pauses.end(), 10, milliseconds(1));
  EXPECT_EQ(pauses, expected_pauses);
}

INSTANTIATE_TEST_SUITE_P(Timings, FullExchange,
                         testing::Values(DeviceTiming{"back_to_back", 0, 0, false},
                                         DeviceTiming{"second_ack_after_2ms", 2, 0, false},
                                         DeviceTiming{"second_ack_after_30ms", 30, 0, false},
                                         DeviceTiming{"repeated_replies_slow_erase", 0, 200, true}),
                         [](const testing::TestParamInfo<DeviceTiming>& info) {
                           return std::string(info.param.name);
                         });

// The end-of-file record ends the image whatever the line ends: what follows
// it is never written.
class EndOfFileRecord : public FlashOnBus, public testing::WithParamInterface<const char*> {};

TEST_P(EndOfFileRecord, EndsTheImage) {
  std::vector<std::string> records = kTwoBlockRecords;
  records.push_back(data(0x0100, counting(4, 0xE0)));
  const TempFile file("after_end.hex", lines(records, GetParam()));
  EXPECT_EQ(flash(file.path()), RETURN_OK);
  expectFrames(bus.written(), exchangeFrames(true));
  EXPECT_EQ(bootloader.memory(), memoryOf(kTwoBlocks));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, EndOfFileRecord, testing::Values("\n", "\r\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == '\r' ? "crlf" : "lf");
                         });

// The drive runs the same procedure over its own record and connection check.
using FlashDriveOnBus = FlashOnBusOf<Driver>;

TEST_F(FlashDriveOnBus, WritesTheImageAndLeavesFlashMode) {
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path()), RETURN_OK);
  expectFrames(bus.written(), exchangeFrames(true));
  EXPECT_EQ(bootloader.memory(), memoryOf(kTwoBlocks));
  EXPECT_FALSE(inFlashMode());
}

TEST_F(FlashDriveOnBus, ChecksTheDrivesConnection) {
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(device.flash(file.path(), false), RETURN_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(bus.written().empty());
}

TEST_F(FlashOnBus, LogsEveryStepInOrder) {
  const TempFile file("nine_and_eight.hex", lines({data(0x0100, counting(9, 1)),
                                                   data(0x0200, counting(8, 1)), kEndOfFile}));
  ASSERT_EQ(flash(file.path()), RETURN_OK);
  std::vector<std::string> expected = {"[FLASH] Loading firmware file",
                                       "[FLASH] Loading done",
                                       "Entering DFU Mode",
                                       "Changing Baud rate to 125K",
                                       "Sending standard ID",
                                       "[FLASH] Initialisation Successfull",
                                       "[FLASH] Change Speed command successfull.",
                                       "[FLASH] ACK received at new speed.",
                                       "Erasing"};
  for (int s = 0; s < 10; ++s) {
    const std::string sector = "[FLASH] Erasing sector " + std::to_string(s);
    expected.insert(expected.end(),
                    {sector, sector, sector + " message successful.", sector + " successful."});
  }
  expected.insert(
      expected.end(),
      {"[FLASH] Address:100", "[FLASH] Data Size:9", "[FLASH] Memory address:100 is OK.",
       "[FLASH] [in loop] Flashing at this memory address successfull.", "",
       "[FLASH] [outside loop] Flashing at this memory address "
       "successfull.",
       "[FLASH] Writing to memory address successfull.", "[FLASH] Address:200",
       "[FLASH] Data Size:8", "[FLASH] Memory address:200 is OK.",
       "[FLASH] [in loop] Flashing at this memory address successfull.", "",
       "[FLASH] Writing to memory address successfull.", "[FLASH] Memory write error count:0",
       "[FLASH] Go command successfull."});
  EXPECT_EQ(flashLog(), expected);
  // The acknowledge that came at 125 kbit/s and the one at 500 kbit/s.
  std::vector<std::pair<CANFrame, CANBaudRate>> received;
  for (const auto& frame : bootloader.received()) {
    if (frame.first.id != can_id::kMasterHeartbeatId) received.push_back(frame);
  }
  ASSERT_GE(received.size(), 4u);
  EXPECT_EQ(received[0].second, BAUDRATE_500K);  // bootloader start, the application's rate
  EXPECT_EQ(received[1].second, BAUDRATE_125K);  // synchronisation
  EXPECT_EQ(received[2].second, BAUDRATE_125K);  // speed
  EXPECT_EQ(received[3].second, BAUDRATE_500K);  // first erase
}

struct FaultCase {
  const char* name;
  Step step;
  int occurrence;
  Fault fault;
  ret_status_t status;
  std::string failure_line;
  size_t frames_sent;  // after the bootloader start command
};

// Frames of the two-block exchange: sync 1, speed 1, erase 20, block one 4, block two 2, go 1.
std::vector<FaultCase> faultCases() {
  return {
      {"sync_nack", Step::kSync, 0, Fault::kNack, RETURN_ERROR,
       "[FLASH] Initialise failed after DFU.1", 1},
      {"sync_silent", Step::kSync, 0, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] Initialise failed after DFU.2", 1},
      {"sync_nack_identifier", Step::kSync, 0, Fault::kNackId, RETURN_TIMEOUT,
       "[FLASH] Initialise failed after DFU.2", 1},
      {"sync_garbage", Step::kSync, 0, Fault::kGarbage, RETURN_ERROR,
       "[FLASH] Initialise failed after DFU.1", 1},
      {"speed_nack", Step::kSpeed, 0, Fault::kNack, RETURN_ERROR,
       "[FLASH] Change Speed command failed.", 2},
      {"speed_silent", Step::kSpeed, 0, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] Change Speed command failed.", 2},
      {"new_speed_nack", Step::kSpeedAtNewRate, 0, Fault::kNack, RETURN_ERROR,
       "[FLASH] ACK receive at new speed failed.1:31", 2},
      {"new_speed_silent", Step::kSpeedAtNewRate, 0, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] ACK receive at new speed failed.2:0", 2},
      {"erase_count_nack", Step::kEraseCount, 3, Fault::kNack, RETURN_ERROR,
       "[FLASH] Erasing for sector 3 failed.", 9},
      {"erase_count_silent", Step::kEraseCount, 3, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] Erasing for sector 3 failed.", 9},
      {"erase_sector_nack", Step::kEraseSector, 3, Fault::kNack, RETURN_ERROR,
       "[FLASH] Erasing sector 3 message failed.", 10},
      {"erase_sector_silent", Step::kEraseSector, 3, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] Erasing sector 3 message failed.", 10},
      {"erase_done_nack", Step::kEraseDone, 9, Fault::kNack, RETURN_ERROR,
       "[FLASH] Erasing sector 9 failed.", 22},
      {"erase_done_silent", Step::kEraseDone, 9, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] Erasing sector 9 failed.", 22},
      {"write_command_nack", Step::kWriteCommand, 1, Fault::kNack, RETURN_ERROR,
       "[FLASH] Memory address:20000 is not OK. 1", 27},
      {"write_command_silent", Step::kWriteCommand, 0, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] Memory address:10000 is not OK. 2", 23},
      {"full_frame_nack", Step::kDataFrame, 1, Fault::kNack, RETURN_ERROR,
       "[FLASH] [in loop] Flashing at this memory address failed.1", 25},
      {"full_frame_silent", Step::kDataFrame, 0, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] [in loop] Flashing at this memory address failed.2", 24},
      {"partial_frame_nack", Step::kDataFrame, 2, Fault::kNack, RETURN_ERROR,
       "[FLASH] [outside loop] Flashing at this memory address failed.1", 26},
      {"partial_frame_silent", Step::kDataFrame, 2, Fault::kSilent, RETURN_TIMEOUT,
       "[FLASH] [outside loop] Flashing at this memory address failed.2", 26},
      // A write the device did not confirm: counted, the next block still
      // goes out, go does not, and the update is not reported as a success.
      {"write_done_nack", Step::kWriteDone, 0, Fault::kNack, RETURN_ERROR,
       "[FLASH] Writing to memory address failed.1:31", 28},
      {"write_done_silent", Step::kWriteDone, 0, Fault::kSilent, RETURN_ERROR,
       "[FLASH] Writing to memory address failed.2:0", 28},
      {"go_nack", Step::kGo, 0, Fault::kNack, RETURN_ERROR, "[FLASH] Go command failed.", 29},
      {"go_silent", Step::kGo, 0, Fault::kSilent, RETURN_TIMEOUT, "[FLASH] Go command failed.", 29},
  };
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultAtStep : public FlashOnBus, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultAtStep, EndsWithItsStatusOutOfFlashModeAt500K) {
  const FaultCase& c = GetParam();
  bootloader.failAt(c.step, c.fault, c.occurrence);
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path()), c.status);
  EXPECT_TRUE(log.contains(c.failure_line)) << c.failure_line;
  EXPECT_EQ(bus.written().size(), c.frames_sent + 1);
  ASSERT_FALSE(bus.rates().empty());
  EXPECT_EQ(bus.rates().back(), BAUDRATE_500K);
  EXPECT_FALSE(inFlashMode());
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultAtStep, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// Go after an unconfirmed write would start a partly written image. Without
// it the device stays in its bootloader, and a new call with skipEntry starts
// again from the synchronisation at 125 kbit/s: a bootloader still at the
// 500 kbit/s it was switched to does not hear it, one back at its start-up
// rate (after a reset) takes the whole update.
TEST_F(FlashOnBus, NoGoAfterAnUnconfirmedWriteAndSkipEntryStartsAgainAt125K) {
  bootloader.failAt(Step::kWriteDone, Fault::kNack, 0);
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path()), RETURN_ERROR);
  EXPECT_TRUE(log.contains("[FLASH] Memory write error count:1"));
  EXPECT_TRUE(
      log.contains("[FLASH] Firmware update failed: 1 memory writes not confirmed. Go command "
                   "not sent; the device stays in its bootloader; a new call with skipEntry "
                   "starts again from the synchronisation at 125 kbit/s."));
  EXPECT_TRUE(bootloader.goAddresses().empty());
  EXPECT_TRUE(bootloader.inBootloader());
  EXPECT_EQ(bus.written().back().id, 0x04u);  // the second block's data, and nothing after it

  EXPECT_EQ(flash(file.path(), true), RETURN_TIMEOUT);
  EXPECT_TRUE(log.contains("[FLASH] Initialise failed after DFU.2"));
  expectFrames(bus.written(), {{0x79, {}}});
  const auto received = bootloader.received();
  const auto sync = std::find_if(received.rbegin(), received.rend(), [](const auto& frame) {
    return frame.first.id != can_id::kMasterHeartbeatId;
  });
  ASSERT_NE(sync, received.rend());
  EXPECT_EQ(sync->second, BAUDRATE_125K);

  bootloader.enterBootloader();  // waiting for a synchronisation at its start-up rate
  EXPECT_EQ(flash(file.path(), true), RETURN_OK);
  EXPECT_EQ(bootloader.memory(), memoryOf(kTwoBlocks));
  EXPECT_EQ(bootloader.goAddresses(), std::vector<uint32_t>{0x10000});
  EXPECT_FALSE(bootloader.inBootloader());
  EXPECT_FALSE(inFlashMode());
}

TEST_F(FlashOnBus, SkipEntrySendsNoStartCommandAndChecksNothing) {
  bootloader.enterBootloader();
  const TempFile file("two_blocks.hex", kTwoBlocks);
  ASSERT_FALSE(device.isConnected());  // never heard
  EXPECT_EQ(flash(file.path(), true), RETURN_OK);
  expectFrames(bus.written(), exchangeFrames(false));
  EXPECT_EQ(bootloader.memory(), memoryOf(kTwoBlocks));
  EXPECT_EQ(pauses.front(), milliseconds(2000));
  EXPECT_EQ(pauses.size(), 13u);  // no pause after a start command
}

TEST_F(FlashOnBus, SkipEntryOnAClosedInterfaceGoesOnToTheSynchronisation) {
  bus.closeInterface();
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path(), true), RETURN_TIMEOUT);
  EXPECT_TRUE(log.contains("Sending standard ID"));
  EXPECT_FALSE(log.contains("Entering DFU Mode"));
  EXPECT_FALSE(inFlashMode());
}

TEST_F(FlashOnBus, ChecksBeforeAnythingIsSent) {
  const TempFile file("two_blocks.hex", kTwoBlocks);
  bus.clearWritten();
  EXPECT_EQ(firmware_update::run(firmware_update::flashTargetOf(device), file.path(), false),
            RETURN_DEVICE_NOT_CONNECTED);
  bus.closeInterface();
  EXPECT_EQ(device.flash(file.path(), false), RETURN_INTERFACE_NOT_UP);
  firmware_update::FlashTarget no_record = firmware_update::flashTargetOf(device);
  no_record.record = nullptr;
  EXPECT_EQ(firmware_update::run(no_record, file.path(), true), RETURN_ERROR);
  EXPECT_TRUE(bus.written().empty());
  EXPECT_TRUE(bus.rates().empty());
}

struct BadFile {
  const char* name;
  std::string content;  // no file at all when empty and `missing`
  bool missing;
  std::string line;
};

std::vector<BadFile> badFiles() {
  const std::string invalid = "[FLASH] Invalid Flash File. Please check path/file.";
  const std::string partial =
      "[FLASH] Flash File ends before its end-of-file record. Please check path/file.";
  // 1024 bytes in 64 records and the end-of-file record: 65 lines.
  std::vector<std::string> image;
  for (uint16_t i = 0; i < 64; ++i)
    image.push_back(data(static_cast<uint16_t>(i * 16), counting(16, static_cast<uint8_t>(i))));
  image.push_back(kEndOfFile);
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
  return {
      {"missing", "", true, invalid},
      {"empty", "", false, invalid},
      {"binary_garbage", garbage, false, invalid},
      {"first_line_bad", lines({":0400000001020304FF", data(0, counting(4, 1)), kEndOfFile}), false,
       invalid},
      {"stops_at_bad_checksum",
       lines({data(0, counting(16, 1)), ":0410000001020304FF", data(0x20, counting(4, 1)),
              kEndOfFile}),
       false, partial},
      {"stops_at_blank_line", lines({data(0, counting(16, 1)), "", data(0x20, counting(4, 1))}),
       false, partial},
      {"cut_at_a_line_end", lines(std::vector<std::string>(image.begin(), image.begin() + 40)),
       false, partial},
      {"count_smaller_than_data",
       lines({data(0, counting(16, 1)), ":02010000A0A1A2A377", kEndOfFile}), false, partial},
      {"records_on_one_line",
       data(0, counting(16, 1)) + data(0x10, counting(4, 1)) + kEndOfFile + "\n", false, invalid},
      {"carriage_returns_alone",
       lines({data(0, counting(16, 1)), data(0x10, counting(4, 1)), kEndOfFile}, "\r"), false,
       invalid},
  };
}

void PrintTo(const BadFile& c, std::ostream* out) { *out << c.name; }

class RefusedFile : public FlashOnBus, public testing::WithParamInterface<BadFile> {};

TEST_P(RefusedFile, ErrorWithoutAFrameOrAModeChange) {
  const BadFile& c = GetParam();
  const TempFile file(std::string(c.name) + ".hex", c.content);
  const std::string path = c.missing ? file.path() + ".missing" : file.path();
  EXPECT_EQ(flash(path), RETURN_ERROR);
  EXPECT_TRUE(log.contains(c.line));
  EXPECT_TRUE(bus.written().empty());
  EXPECT_TRUE(bus.rates().empty());
  EXPECT_FALSE(inFlashMode());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, testing::ValuesIn(badFiles()),
                         [](const testing::TestParamInfo<BadFile>& info) {
                           return std::string(info.param.name);
                         });

// The system reads a path up to its first NUL byte: the part before one may
// name a good firmware file, but the caller named another.
TEST_F(FlashOnBus, PathWithANulByteIsRefusedThoughThePartBeforeItIsAFile) {
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path() + std::string("\0.hex", 5)), RETURN_ERROR);
  EXPECT_EQ(flashLog(), (std::vector<std::string>{
                            "[FLASH] Loading firmware file",
                            "[FLASH] Invalid Flash File path: it holds a NUL byte. Please check "
                            "path/file.",
                        }));
  EXPECT_TRUE(bus.written().empty());
  EXPECT_TRUE(bus.rates().empty());
  EXPECT_FALSE(inFlashMode());
}

TEST_F(FlashOnBus, HugeFileIsRefusedWithoutReadingIt) {
  const TempFile file("huge.hex", lines({data(0, counting(16, 1)), kEndOfFile}));
  std::filesystem::resize_file(file.path(), 100u << 20);  // sparse: no time to write it
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(flash(file.path()), RETURN_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(log.contains("[FLASH] Flash File too large. Please check path/file."));
  EXPECT_TRUE(bus.written().empty());
}

// A FIFO in the test's folder. Opening one for reading waits for a writer,
// and reading it ends only when its last writer leaves: release() does both,
// so that an update stuck in the FIFO fails the test instead of hanging it.
class Fifo {
 public:
  explicit Fifo(bool with_writer) : path_(privateTempDir() + "/firmware.fifo") {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    // Never read: it only lets a writer open without waiting for a reader.
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (!with_writer) return;
    // A writer that keeps the FIFO open, as `yes :0100000000FF > fifo` does.
    writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    const std::string records = lines(std::vector<std::string>(64, data(0, {0xFF})));
    EXPECT_EQ(write(writer_, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  }
  ~Fifo() {
    release();
    close(reader_);
    if (watch_ >= 0) close(watch_);
    unlink(path_.c_str());
  }
  // From now on, tells whether anyone opens the FIFO.
  void watchOpens() {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(watch_, path_.c_str(), IN_OPEN), 0);
  }
  bool opened() {
    char events[4096];
    return read(watch_, events, sizeof(events)) > 0;
  }
  void release() {
    if (writer_ < 0) writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    close(writer_);
    writer_ = -1;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int reader_ = -1;
  int writer_ = -1;
  int watch_ = -1;
};

enum class PathKind { kDirectory, kEndlessDevice, kFifoWithoutWriter, kFifoWithWriter };

struct NotAFile {
  const char* name;
  PathKind kind;
};

void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.name; }

class RefusedPath : public FlashOnBus, public testing::WithParamInterface<NotAFile> {};

// Nothing is read from a path that is not a regular file, so none of them
// can keep the update waiting.
TEST_P(RefusedPath, ErrorWithoutReadingIt) {
  const PathKind kind = GetParam().kind;
  std::unique_ptr<Fifo> fifo;
  if (kind == PathKind::kFifoWithoutWriter || kind == PathKind::kFifoWithWriter) {
    fifo = std::make_unique<Fifo>(kind == PathKind::kFifoWithWriter);
    fifo->watchOpens();
  }
  const std::string path = fifo                           ? fifo->path()
                           : kind == PathKind::kDirectory ? testing::TempDir()
                                                          : std::string("/dev/zero");
  auto result = std::async(std::launch::async, [this, &path] { return flash(path); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the update is still reading " << path;
    if (fifo) fifo->release();
  }
  EXPECT_EQ(result.get(), RETURN_ERROR);
  // Not even opened: opening a device node can act on the device (a serial
  // port changes its modem lines).
  if (fifo) {
    EXPECT_FALSE(fifo->opened());
  }
  EXPECT_TRUE(log.contains("[FLASH] Flash File is not a regular file. Please check path/file."));
  EXPECT_TRUE(bus.written().empty());
  EXPECT_TRUE(bus.rates().empty());
  EXPECT_FALSE(inFlashMode());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPath,
    testing::Values(NotAFile{"directory", PathKind::kDirectory},
                    NotAFile{"endless_device", PathKind::kEndlessDevice},
                    NotAFile{"fifo_without_writer", PathKind::kFifoWithoutWriter},
                    NotAFile{"fifo_with_writer", PathKind::kFifoWithWriter}),
    [](const testing::TestParamInfo<NotAFile>& info) { return std::string(info.param.name); });

// The bound holds for the bytes read, not the size a file reports: files
// under /proc report 0, and a file may grow while it is read.
TEST(FlashFileBound, CountsTheBytesRead) {
  const TempFile file("sixteen.hex", lines({data(0, counting(16, 1)), kEndOfFile}));
  const std::uintmax_t size = std::filesystem::file_size(file.path());
  using Outcome = firmware_update::FlashFile::Outcome;
  EXPECT_EQ(firmware_update::loadFlashFile(file.path(), size).outcome, Outcome::kLoaded);
  EXPECT_EQ(firmware_update::loadFlashFile(file.path(), size - 1).outcome, Outcome::kTooLarge);
  const char* reports_zero = "/proc/self/maps";
  struct stat proc {};
  if (stat(reports_zero, &proc) != 0 || proc.st_size != 0) GTEST_SKIP() << "no /proc here";
  EXPECT_EQ(firmware_update::loadFlashFile(reports_zero, 16).outcome, Outcome::kTooLarge);
}

// A firmware of the size these devices run, as objcopy writes it: 16 bytes a
// record, an extended linear address record every 64 KiB.
TEST_F(FlashOnBus, WritesAnImageOfRealisticSize) {
  constexpr uint32_t kStart = 0x08000000;
  std::vector<uint8_t> firmware(300 * 1024);
  uint32_t state = 12345;
  for (uint8_t& byte : firmware) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  std::vector<std::string> records;
  for (size_t offset = 0; offset < firmware.size(); offset += 16) {
    const uint32_t address = kStart + static_cast<uint32_t>(offset);
    if (offset == 0 || (address & 0xFFFF) == 0) records.push_back(linear(address >> 16));
    records.push_back(
        data(static_cast<uint16_t>(address),
             std::vector<uint8_t>(firmware.begin() + static_cast<ptrdiff_t>(offset),
                                  firmware.begin() + static_cast<ptrdiff_t>(offset + 16))));
  }
  records.push_back(kEndOfFile);
  const TempFile file("firmware.hex", lines(records, "\r\n"));

  EXPECT_EQ(flash(file.path()), RETURN_OK);
  std::map<uint32_t, uint8_t> expected;
  for (size_t i = 0; i < firmware.size(); ++i)
    expected[kStart + static_cast<uint32_t>(i)] = firmware[i];
  EXPECT_EQ(bootloader.memory(), expected);
  EXPECT_EQ(bootloader.goAddresses(), std::vector<uint32_t>{kStart});
  EXPECT_TRUE(log.contains("[FLASH] Memory write error count:0"));
}

TEST_F(FlashOnBus, AnEscapingExceptionStillLeavesFlashMode) {
  bus.throw_on_rate_change = true;
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_THROW(flash(file.path()), std::runtime_error);
  EXPECT_FALSE(inFlashMode());
  // The way out tried to put the bus back at 500 kbit/s as well.
  EXPECT_EQ(bus.rates(), (std::vector<CANBaudRate>{BAUDRATE_125K, BAUDRATE_500K}));
  EXPECT_TRUE(log.contains("[FLASH] Bit rate not restored: bit rate change failed"));
}

TEST_F(FlashOnBus, OneUpdatePerInterface) {
  bus.is_flashing = true;  // another device's update is running
  const TempFile file("two_blocks.hex", kTwoBlocks);
  EXPECT_EQ(flash(file.path(), true), RETURN_ERROR);
  EXPECT_TRUE(log.contains("[FLASH] Another firmware update is running on this interface."));
  EXPECT_TRUE(bus.written().empty());
  EXPECT_TRUE(bus.is_flashing);  // left to its owner
  bus.is_flashing = false;
}

}  // namespace
}  // namespace flash_test
