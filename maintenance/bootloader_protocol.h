#pragma once

// Identifiers and bytes of the device bootloader on CAN. Its frames are
// standard frames: the id word holds the 11-bit identifier alone.

#include <cstdint>

namespace bootloader {

constexpr uint32_t BOOTLOADER_ACK = 0x79;
constexpr uint32_t BOOTLOADER_NACK = 0x1F;
constexpr uint32_t BOOTLOADER_SPEED = 0x03;
constexpr uint8_t BOOTLOADER_SPEED_500K = 3;
constexpr uint32_t BOOTLOADER_ERASE = 0x43;
constexpr uint32_t BOOTLOADER_WRITE_MEMORY = 0x31;
constexpr uint32_t BOOTLOADER_DATA = 0x04;
constexpr uint32_t BOOTLOADER_GO = 0x21;
constexpr int FLASH_SECTOR_COUNT = 10;

// The device command that makes the application start its bootloader.
constexpr uint8_t kEnterBootloaderCommand = 127;
// An erase command announcing that one sector number follows.
constexpr uint8_t kOneSectorFollows = 0x00;

}  // namespace bootloader
