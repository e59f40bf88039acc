// The firmware update: entry into the bootloader, synchronisation, change of
// speed, sector erase, memory writes and the go command, each step answered
// by an acknowledge frame.

#include "maintenance/firmware_update.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "devices/frame_fields.h"
#include "devices/motor_record.h"
#include "devices/scope_guard.h"
#include "intelhex/hex_data.h"
#include "maintenance/bootloader_protocol.h"
#include "maintenance/flash_file.h"
#include "transport/interface.h"
#include "transport/log_line.h"

namespace firmware_update {

// Blocks the calling thread for the whole pause.
void sleepFor(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

namespace {

using namespace bootloader;
using std::chrono::milliseconds;

// These pauses go through the Sleeper passed to run. With entry, an update waits at least
// 2000+2000+1000+2000 = 7000 ms, plus 1 ms per erased sector.
constexpr milliseconds kAfterEntry{2000};
constexpr milliseconds kAfterSlowSpeed{2000};
constexpr milliseconds kBeforeSyncWait{1000};
constexpr milliseconds kAfterNewSpeed{2000};
constexpr milliseconds kAfterSector{1};
// A CAN data frame carries at most eight bytes, so writeBlock splits each block into frames of
// this size.
constexpr size_t kDataFrameBytes = 8;
// Far beyond any firmware of these devices (a few hundred KiB): a larger file
// is a wrong path, and reading it would take seconds and hundreds of MiB.
constexpr std::uintmax_t kLargestFlashFile = 32 << 20;

// The log line of a file refused before anything is sent; none for one read.
const char* refusalOf(FlashFile::Outcome outcome) {
  // kLoaded is the only outcome with no text; returning nullptr there lets run use this call as
  // its condition.
  switch (outcome) {
    case FlashFile::Outcome::kInvalidPath:
      return "[FLASH] Invalid Flash File path: it holds a NUL byte. Please check path/file.";
    case FlashFile::Outcome::kNotRegular:
      return "[FLASH] Flash File is not a regular file. Please check path/file.";
    case FlashFile::Outcome::kTooLarge:
      return "[FLASH] Flash File too large. Please check path/file.";
    case FlashFile::Outcome::kLoaded:
      break;
  }
  return nullptr;
}

// dlc is set to the list's length, so an empty list gives the zero-length synchronisation frame.
// The longest list used here has five bytes.
CANFrame bootloaderFrame(uint32_t id, std::initializer_list<uint8_t> data) {
  CANFrame frame;
  frame.id = id;
  frame.dlc = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), frame.data);
  return frame;
}

// Most significant byte first, so 0x08004000 gives 08 00 40 00.
std::vector<uint8_t> bigEndian(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Lower-case hexadecimal with no prefix, so 0x8004000 prints as 8004000.
std::string hexText(uint32_t value) {
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

// status is RETURN_ERROR also when a reply arrived with a byte other than the acknowledge. byte is
// the reply's low byte, which report logs for Detail::kStatusAndByte.
struct Reply {
  ret_status_t status;
  uint8_t byte;
};

// What a failure message carries after its text.
enum class Detail { kNone, kStatus, kStatusAndByte };

// One update in progress: firmware-update mode from construction to the
// end of the scope, however the scope is left.
class Session {
 public:
  // Early replies are cleared and flash mode is set. The destructor clears the mode and the early
  // replies again, so none left over from the update remain in the record.
  Session(MotorRecord& record, Interface& interface, const Sleeper& sleep)
      : record_(record), interface_(interface), sleep_(sleep), log_(record.log_stream) {
    record_.clearEarlyReplies();
    record_.flash_mode = true;
  }

  // The bit rate goes back to 500K only if run switched it. The is_flashing flag, which run set
  // with its exchange, is released here on every exit.
  ~Session() {
    if (speed_changed_) {
      // Never let an access path's exception out of a destructor.
      try {
        interface_.setCANBaudRate(BAUDRATE_500K);
      } catch (const std::exception& e) {
        LogLine(log_) << "[FLASH] Bit rate not restored: " << e.what();
      } catch (...) {
        LogLine(log_) << "[FLASH] Bit rate not restored";
      }
    }
    interface_.is_flashing = false;
    record_.flash_mode = false;
    record_.clearEarlyReplies();
  }
  // A copy's destructor would restore the bit rate and clear the flags a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ret_status_t run(const intelhex::hex_data& image, bool skipEntry, int32_t node_id);

 private:
  Reply await(uint32_t reply_id, const CANFrame* frame, milliseconds pause = milliseconds(0));
  ret_status_t report(const Reply& reply, const std::string& success, const std::string& failure,
                      Detail detail);
  ret_status_t synchronise();
  ret_status_t changeSpeed();
  ret_status_t eraseSector(int sector);
  ret_status_t writeBlock(uint32_t start, const std::vector<uint8_t>& bytes, int& write_errors);
  ret_status_t go(uint32_t start);

  MotorRecord& record_;
  Interface& interface_;
  const Sleeper& sleep_;
  std::ostream* log_;
  // Set before the switch to 125K, so the destructor tries to restore 500K even if setCANBaudRate
  // throws.
  bool speed_changed_ = false;
};

Reply Session::await(uint32_t reply_id, const CANFrame* frame, milliseconds pause) {
  const int32_t awaited = static_cast<int32_t>(reply_id);
  unsigned int value = 0;
  bool answered = false;
  // The wait is opened before the frame goes out and closed by ScopeExit on every path, including
  // a throw from send. answered tells endBootloaderRequest whether any reply came.
  record_.beginBootloaderRequest(awaited, frame != nullptr);
  ScopeExit end_request([this, &answered] { record_.endBootloaderRequest(answered); });
  if (frame != nullptr) {
    CANFrame sent = *frame;
    interface_.send(&sent);  // a frame that did not go out shows as this step's time-out
  }
  // Only synchronise passes a pause, its 1000 ms, which falls between sending and waiting.
  if (pause.count() > 0) sleep_(pause);
  ret_status_t status = record_.waitForReply<unsigned int>(awaited, &value);
  answered = status == RETURN_OK;
  // Only the low byte of the reply counts. A reply with any byte other than BOOTLOADER_ACK becomes
  // RETURN_ERROR, though answered stays true.
  const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  if (status == RETURN_OK && byte != BOOTLOADER_ACK) status = RETURN_ERROR;
  return Reply{status, byte};
}

// On failure the status follows the text directly, and with kStatusAndByte it is followed by a
// colon and the byte. The unary plus prints the byte as a number, not as a character.
ret_status_t Session::report(const Reply& reply, const std::string& success,
                             const std::string& failure, Detail detail) {
  if (reply.status == RETURN_OK) {
    LogLine(log_) << success;
    return RETURN_OK;
  }
  LogLine line(log_);
  line << failure;
  if (detail != Detail::kNone) line << reply.status;
  if (detail == Detail::kStatusAndByte) line << ":" << +reply.byte;
  return reply.status;
}

ret_status_t Session::run(const intelhex::hex_data& image, bool skipEntry, int32_t node_id) {
  if (!skipEntry) {
    LogLine(log_) << "Entering DFU Mode";
    // The entry command goes to the running firmware's node at the current bit rate, and no answer
    // is awaited. The 2000 ms pause follows whether or not the send worked.
    CANFrame entry = requestFrame(node_id, kEnterBootloaderCommand, false, 0);
    interface_.send(&entry);
    sleep_(kAfterEntry);
  }
  LogLine(log_) << "Changing Baud rate to 125K";
  speed_changed_ = true;
  interface_.setCANBaudRate(BAUDRATE_125K);
  sleep_(kAfterSlowSpeed);

  // The speed change is tried only after a good synchronisation. Either failure returns at once,
  // and the destructor switches the interface back to 500K.
  ret_status_t status = synchronise();
  if (status == RETURN_OK) status = changeSpeed();
  if (status != RETURN_OK) return status;
  LogLine(log_) << "Erasing";
  // Every sector from 0 to FLASH_SECTOR_COUNT-1 is erased whatever the image covers, and the first
  // failure ends the update.
  for (int sector = 0; sector < FLASH_SECTOR_COUNT; ++sector) {
    status = eraseSector(sector);
    if (status != RETURN_OK) return status;
  }
  int write_errors = 0;
  // A failed write command or data frame ends the update. A final write the device did not confirm
  // only raises write_errors.
  for (const auto& block : image) {
    status = writeBlock(block.first, block.second, write_errors);
    if (status != RETURN_OK) return status;
  }
  LogLine(log_) << "[FLASH] Memory write error count:" << write_errors;
  if (write_errors > 0) {
    // Go would start a partly written image. A new call begins with the
    // synchronisation at 125 kbit/s, which a bootloader still at 500 kbit/s
    // does not hear: whether it succeeds is the bootloader's affair.
    LogLine(log_) << "[FLASH] Firmware update failed: " << write_errors
                  << " memory writes not confirmed. Go command not sent; the device stays in "
                     "its bootloader; a new call with skipEntry starts again from the "
                     "synchronisation at 125 kbit/s.";
    return RETURN_ERROR;
  }
  // image.begin() is valid because run refuses an empty image; Go starts at the first block's
  // address.
  return go(image.begin()->first);
}

ret_status_t Session::synchronise() {
  LogLine(log_) << "Sending standard ID";
  // The frame's ID is the acknowledge value and it has no data. Its reply is awaited on the same
  // ID after the 1000 ms pause.
  const CANFrame sync = bootloaderFrame(BOOTLOADER_ACK, {});
  return report(await(BOOTLOADER_ACK, &sync, kBeforeSyncWait), "[FLASH] Initialisation Successfull",
                "[FLASH] Initialise failed after DFU.", Detail::kStatus);
}

ret_status_t Session::changeSpeed() {
  // The request is acknowledged at 125K. The host then switches to 500K and waits, sending
  // nothing, for a second acknowledge at the new speed.
  const CANFrame speed = bootloaderFrame(BOOTLOADER_SPEED, {BOOTLOADER_SPEED_500K});
  ret_status_t status =
      report(await(BOOTLOADER_SPEED, &speed), "[FLASH] Change Speed command successfull.",
             "[FLASH] Change Speed command failed.", Detail::kNone);
  if (status != RETURN_OK) return status;
  interface_.setCANBaudRate(BAUDRATE_500K);
  status = report(await(BOOTLOADER_SPEED, nullptr), "[FLASH] ACK received at new speed.",
                  "[FLASH] ACK receive at new speed failed.", Detail::kStatusAndByte);
  if (status != RETURN_OK) return status;
  sleep_(kAfterNewSpeed);
  return RETURN_OK;
}

// Each sector takes three acknowledges: after the count frame, after the sector number, and when
// the erase completes.
ret_status_t Session::eraseSector(int sector) {
  const std::string name = "[FLASH] Erasing sector " + std::to_string(sector);
  LogLine(log_) << name;
  const CANFrame count = bootloaderFrame(BOOTLOADER_ERASE, {kOneSectorFollows});
  ret_status_t status =
      report(await(BOOTLOADER_ERASE, &count), name,
             "[FLASH] Erasing for sector " + std::to_string(sector) + " failed.", Detail::kNone);
  if (status != RETURN_OK) return status;
  const CANFrame which = bootloaderFrame(BOOTLOADER_ERASE, {static_cast<uint8_t>(sector)});
  status = report(await(BOOTLOADER_ERASE, &which), name + " message successful.",
                  name + " message failed.", Detail::kNone);
  if (status != RETURN_OK) return status;
  status = report(await(BOOTLOADER_ERASE, nullptr), name + " successful.", name + " failed.",
                  Detail::kNone);
  if (status != RETURN_OK) return status;
  sleep_(kAfterSector);
  return RETURN_OK;
}

ret_status_t Session::writeBlock(uint32_t start, const std::vector<uint8_t>& bytes,
                                 int& write_errors) {
  LogLine(log_) << "[FLASH] Address:" << hexText(start);
  LogLine(log_) << "[FLASH] Data Size:" << bytes.size();
  const std::string address = "[FLASH] Memory address:" + hexText(start);
  const std::vector<uint8_t> at = bigEndian(start);
  const CANFrame command =
      bootloaderFrame(BOOTLOADER_WRITE_MEMORY,
                      {at[0], at[1], at[2], at[3], static_cast<uint8_t>(bytes.size() - 1)});
  ret_status_t status = report(await(BOOTLOADER_WRITE_MEMORY, &command), address + " is OK.",
                               address + " is not OK. ", Detail::kStatus);
  if (status != RETURN_OK) return status;

  CANFrame data = bootloaderFrame(BOOTLOADER_DATA, {});
  // Each frame is acknowledged on its own, so 20 bytes go out as frames of 8, 8 and 4 with three
  // waits.
  for (size_t offset = 0; offset < bytes.size(); offset += kDataFrameBytes) {
    const size_t count = std::min(kDataFrameBytes, bytes.size() - offset);
    data = bootloaderFrame(BOOTLOADER_DATA, {});
    data.dlc = static_cast<uint8_t>(count);
    std::copy(bytes.begin() + static_cast<ptrdiff_t>(offset),
              bytes.begin() + static_cast<ptrdiff_t>(offset + count), data.data);
    const bool full = count == kDataFrameBytes;
    // This empty line comes before a short last frame, or after the loop when the size is a
    // multiple of eight, so each block gets exactly one.
    if (!full) LogLine{log_};  // the full frames are done
    const std::string where = full ? "[FLASH] [in loop]" : "[FLASH] [outside loop]";
    status = report(await(BOOTLOADER_WRITE_MEMORY, &data),
                    where + " Flashing at this memory address successfull.",
                    where + " Flashing at this memory address failed.", Detail::kStatus);
    if (status != RETURN_OK) return status;
  }
  if (bytes.size() % kDataFrameBytes == 0) LogLine{log_};

  // A write the device did not confirm is counted, and the next block still goes out.
  if (report(await(BOOTLOADER_WRITE_MEMORY, nullptr),
             "[FLASH] Writing to memory address successfull.",
             "[FLASH] Writing to memory address failed.", Detail::kStatusAndByte) != RETURN_OK) {
    ++write_errors;
  }
  return RETURN_OK;
}

// Go carries the start address as four big-endian bytes.
ret_status_t Session::go(uint32_t start) {
  const std::vector<uint8_t> at = bigEndian(start);
  const CANFrame go = bootloaderFrame(BOOTLOADER_GO, {at[0], at[1], at[2], at[3]});
  return report(await(BOOTLOADER_GO, &go), "[FLASH] Go command successfull.",
                "[FLASH] Go command failed.", Detail::kNone);
}

}  // namespace

ret_status_t run(const FlashTarget& target, const std::string& path, bool skipEntry,
                 const Sleeper& sleep) {
  // A record is always required, but the interface state and the connection are checked only when
  // the entry command is sent.
  MotorRecord* record = target.record;
  if (record == nullptr) return RETURN_ERROR;
  if (!skipEntry) {
    if (target.interface == nullptr || !target.interface->isInterfaceUp()) {
      return RETURN_INTERFACE_NOT_UP;
    }
    if (!target.is_connected()) return RETURN_DEVICE_NOT_CONNECTED;
  }
  // With skipEntry there is no check, but still nothing to send through.
  if (target.interface == nullptr) return RETURN_INTERFACE_NOT_UP;
  std::ostream* log = record->log_stream;

  LogLine(log) << "[FLASH] Loading firmware file";
  // The cap is 32 << 20 = 33554432 bytes.
  const FlashFile file = loadFlashFile(path, kLargestFlashFile);
  if (const char* refusal = refusalOf(file.outcome)) {
    LogLine(log) << refusal;
    return RETURN_ERROR;
  }
  const intelhex::hex_data& image = file.image;
  LogLine(log) << "[FLASH] Loading done";
  if (image.size() == 0) {
    LogLine(log) << "[FLASH] Invalid Flash File. Please check path/file.";
    return RETURN_ERROR;
  }
  if (!image.complete()) {
    // Writing the part that was read would leave a device with half a firmware.
    LogLine(log)
        << "[FLASH] Flash File ends before its end-of-file record. Please check path/file.";
    return RETURN_ERROR;
  }
  // exchange sets the flag and returns its old value, so of two updates on one interface only the
  // first goes on. From here the Session's destructor clears the flag; every return above leaves
  // it untouched.
  if (target.interface->is_flashing.exchange(true)) {
    LogLine(log) << "[FLASH] Another firmware update is running on this interface.";
    return RETURN_ERROR;
  }
  // The Session lives for this call only, and its destructor runs whether session.run returns or
  // throws.
  Session session(*record, *target.interface, sleep);
  return session.run(image, skipEntry, target.node_id);
}

}  // namespace firmware_update
