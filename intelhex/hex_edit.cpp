// Edits of the stored bytes.

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "intelhex/hex_data.h"

namespace intelhex {

// Writing the fill value erases the byte, so get() still returns it and is_set() becomes false.
// Otherwise the byte either overwrites its holder, extends the block that ends just before it, or
// starts a one-byte block; blocks that come to touch stay separate until compact().
void hex_data::set(uint32_t addr, uint8_t value) {
  if (value == fill_value) {
    erase(addr);
    return;
  }
  auto next = blocks.upper_bound(addr);
  if (next != blocks.begin()) {
    auto holder = std::prev(next);
    const uint64_t end = block_end(*holder);
    if (addr < end) {
      holder->second[addr - holder->first] = value;
      return;
    }
    if (addr == end) {
      holder->second.push_back(value);
      return;
    }
  }
  blocks.emplace_hint(next, addr, std::vector<uint8_t>{value});
}

uint8_t& hex_data::operator[](uint32_t addr) {
  auto holder = find_block(addr);
  if (holder == blocks.end()) throw std::out_of_range("intelhex: address holds no byte");
  return holder->second[addr - holder->first];
}

void hex_data::erase(uint32_t addr) { erase(addr, addr); }

void hex_data::erase(uint32_t lo, uint32_t hi) {
  if (hi < lo) std::swap(lo, hi);
  auto it = blocks.upper_bound(lo);
  // Step back when the previous block reaches past lo, so a block that starts below the range but
  // overlaps it is cut too.
  if (it != blocks.begin() && block_end(*std::prev(it)) > lo) --it;
  while (it != blocks.end() && it->first <= hi) {
    const uint32_t start = it->first;
    const uint64_t end = block_end(*it);
    std::vector<uint8_t> bytes = std::move(it->second);
    it = blocks.erase(it);
    // Both ends are inclusive. A 16-byte block at 0x100 with erase(0x104, 0x107) leaves 4 bytes at
    // 0x100 and 8 bytes at 0x108.
    if (start < lo) {
      blocks.emplace(start, std::vector<uint8_t>(bytes.begin(), bytes.begin() + (lo - start)));
    }
    if (end > uint64_t{hi} + 1) {
      blocks.emplace(hi + 1, std::vector<uint8_t>(bytes.begin() + (hi + 1 - start), bytes.end()));
    }
  }
}

// After a merge, `current` stays put, so a chain of touching blocks becomes one block. That block
// may exceed 255 bytes.
void hex_data::compact() {
  if (blocks.empty()) return;
  auto current = blocks.begin();
  for (auto next = std::next(current); next != blocks.end();) {
    if (block_end(*current) == next->first) {
      current->second.insert(current->second.end(), next->second.begin(), next->second.end());
      next = blocks.erase(next);
    } else {
      current = next++;
    }
  }
}

// Splits only. A 40-byte block at 0x1000 with limit 16 becomes blocks at 0x1000 and 0x1010 of 16
// bytes each, and one at 0x1020 of 8 bytes.
void hex_data::tidy(size_t limit) {
  if (limit == 0) return;
  block_map split;
  for (auto& block : blocks) {
    const std::vector<uint8_t>& bytes = block.second;
    if (bytes.size() <= limit) {
      split.emplace_hint(split.end(), block.first, std::move(block.second));
      continue;
    }
    for (size_t offset = 0; offset < bytes.size(); offset += limit) {
      const size_t count = std::min(limit, bytes.size() - offset);
      const auto first = bytes.begin() + static_cast<ptrdiff_t>(offset);
      split.emplace_hint(split.end(), block.first + static_cast<uint32_t>(offset),
                         std::vector<uint8_t>(first, first + static_cast<ptrdiff_t>(count)));
    }
  }
  blocks = std::move(split);
}

void hex_data::clear() {
  fill_value = 0;
  linear_record_seen = false;
  blocks.clear();
  end_of_file_read = false;
}

}  // namespace intelhex
