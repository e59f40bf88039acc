#pragma once

// An Intel HEX firmware image in memory: a sorted set of address blocks,
// read from and written back to Intel HEX text. Stands alone.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace intelhex {

class hex_data {
 public:
  using block_map = std::map<uint32_t, std::vector<uint8_t>>;
  using iterator = block_map::iterator;
  using const_iterator = block_map::const_iterator;

  hex_data() = default;
  explicit hex_data(const std::string& path);

  iterator begin() { return blocks.begin(); }
  iterator end() { return blocks.end(); }
  const_iterator begin() const { return blocks.begin(); }
  const_iterator end() const { return blocks.end(); }

  void load(const std::string& path);
  void read(std::istream& in);
  void write(const char* path);
  void write(std::ostream& out);

  size_t size() const;
  size_t size_below_addr(uint32_t addr) const;
  size_t size_in_range(uint32_t lo, uint32_t hi) const;
  uint32_t max_addr_below(uint32_t addr) const;
  // 0 for an empty image.
  uint32_t min_address() const;
  uint32_t max_address() const;
  bool is_set(uint32_t addr) const;
  uint8_t get(uint32_t addr) const;
  void set(uint32_t addr, uint8_t value);
  // Throws std::out_of_range for an address that holds no byte.
  uint8_t& operator[](uint32_t addr);
  void erase(uint32_t addr);
  void erase(uint32_t lo, uint32_t hi);
  void compact();
  // A limit of 0 leaves the image as it is.
  void tidy(size_t limit);
  void clear();
  uint8_t fill() const { return fill_value; }

  // True when the last read ended at an end-of-file record. Every tool that
  // writes Intel HEX ends with one, so an image read without it may hold only
  // part of its file (cut short, a bad line, lines split by carriage returns
  // alone), although no operation reports it as an error. False before any
  // read and after clear().
  bool complete() const { return end_of_file_read; }

 private:
  // The block holding addr, or end().
  const_iterator find_block(uint32_t addr) const;
  iterator find_block(uint32_t addr);
  void place(uint32_t addr, const uint8_t* data, size_t count);
  enum class record_outcome { go_on, end_of_file, stop };
  // One record line without its colon.
  record_outcome read_record(std::string& line, uint32_t& base);

  uint8_t fill_value = 0;
  bool linear_record_seen = false;
  block_map blocks;
  bool end_of_file_read = false;
};

uint8_t hex2binary(std::vector<uint8_t>& out, std::string& text);
bool compare(hex_data& a, hex_data& b, uint8_t mask, uint32_t lo, uint32_t hi);

// One past the last address of a block, in 64 bits: a block may end at 2^32.
inline uint64_t block_end(const hex_data::block_map::value_type& block) {
  return uint64_t{block.first} + block.second.size();
}

}  // namespace intelhex
