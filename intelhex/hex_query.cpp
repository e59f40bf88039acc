// Questions about the stored bytes, and comparison of two images.

#include <algorithm>
#include <iterator>

#include "intelhex/hex_data.h"

namespace intelhex {

// Only the last block starting at or before addr can hold it, and it does so only when addr falls
// before that block's end.
hex_data::const_iterator hex_data::find_block(uint32_t addr) const {
  auto next = blocks.upper_bound(addr);
  if (next == blocks.begin()) return blocks.end();
  auto holder = std::prev(next);
  return addr < block_end(*holder) ? holder : blocks.end();
}

hex_data::iterator hex_data::find_block(uint32_t addr) {
  auto next = blocks.upper_bound(addr);
  if (next == blocks.begin()) return blocks.end();
  auto holder = std::prev(next);
  return addr < block_end(*holder) ? holder : blocks.end();
}

size_t hex_data::size() const {
  size_t total = 0;
  for (const auto& block : blocks) total += block.second.size();
  return total;
}

// Counts the bytes stored at addresses below addr, clipping a block that straddles it. With 8-byte
// blocks at 0x10 and 0x20, addr 0x24 gives 8 + 4 = 12.
size_t hex_data::size_below_addr(uint32_t addr) const {
  size_t total = 0;
  for (auto it = blocks.begin(); it != blocks.end() && it->first < addr; ++it) {
    total += static_cast<size_t>(std::min<uint64_t>(block_end(*it), addr) - it->first);
  }
  return total;
}

// Bytes held in the half-open range [lo, hi).
size_t hex_data::size_in_range(uint32_t lo, uint32_t hi) const {
  if (hi <= lo) return 0;
  return size_below_addr(hi) - size_below_addr(lo);
}

// Returns addr itself when a block holds it. Otherwise it returns the last address of the nearest
// block below. It returns 0 when no block starts at or below addr.
uint32_t hex_data::max_addr_below(uint32_t addr) const {
  auto next = blocks.upper_bound(addr);
  if (next == blocks.begin()) return 0;
  const auto& holder = *std::prev(next);
  return static_cast<uint32_t>(std::min<uint64_t>(addr, block_end(holder) - 1));
}

uint32_t hex_data::min_address() const { return blocks.empty() ? 0 : blocks.begin()->first; }

uint32_t hex_data::max_address() const {
  // The end is taken in 64 bits, so a block reaching 2^32 gives 0xFFFFFFFF.
  return blocks.empty() ? 0 : static_cast<uint32_t>(block_end(*blocks.rbegin()) - 1);
}

bool hex_data::is_set(uint32_t addr) const { return find_block(addr) != blocks.end(); }

uint8_t hex_data::get(uint32_t addr) const {
  auto holder = find_block(addr);
  if (holder == blocks.end()) return fill_value;
  return holder->second[addr - holder->first];
}

// Walks only a's bytes within [lo, hi], inclusive. Each is compared under mask against b.get(),
// which yields b's fill value where b holds nothing. Bytes present only in b are never examined.
bool compare(hex_data& a, hex_data& b, uint8_t mask, uint32_t lo, uint32_t hi) {
  for (const auto& block : a) {
    const uint64_t start = std::max<uint64_t>(block.first, lo);
    const uint64_t end = std::min<uint64_t>(block_end(block), uint64_t{hi} + 1);
    for (uint64_t addr = start; addr < end; ++addr) {
      const uint8_t mine = block.second[static_cast<size_t>(addr - block.first)];
      if (((mine ^ b.get(static_cast<uint32_t>(addr))) & mask) != 0) return false;
    }
  }
  return true;
}

}  // namespace intelhex
