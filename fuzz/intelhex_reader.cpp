// Feeds arbitrary text to the Intel HEX reader. Whatever it makes of it must
// be a sound image: blocks of 1 to 255 bytes that neither overlap nor run
// past the top of the address space, and that the writer's text reads back
// to exactly, ending cleanly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "intelhex/hex_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  intelhex::hex_data image;
  image.read(in);

  uint64_t previous_end = 0;
  size_t total = 0;
  for (const auto& block : image) {
    if (block.second.empty() || block.second.size() > 255) std::abort();
    if (block.first < previous_end) std::abort();
    previous_end = intelhex::block_end(block);
    if (previous_end > (uint64_t{1} << 32)) std::abort();
    total += block.second.size();
  }
  if (total != image.size()) std::abort();

  std::ostringstream out;
  image.write(out);
  std::istringstream again_in(out.str());
  intelhex::hex_data again;
  again.read(again_in);
  if (!again.ended_cleanly()) std::abort();
  auto a = image.begin();
  auto b = again.begin();
  for (; a != image.end() && b != again.end(); ++a, ++b) {
    if (a->first != b->first || a->second != b->second) std::abort();
  }
  if (a != image.end() || b != again.end()) std::abort();
  return 0;
}
