// The reader and the writer against tools no one here wrote: objcopy,
// srec_cat and python3-intelhex. The reference map of a file is what
// `objcopy -I ihex -O binary` (or the tool reading our file back) makes of
// it: bytes from the lowest address on, gaps as zero. Test data has no zero
// byte, so a zero in the reference is a gap.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/hex_records.h"
#include "support/private_temp_dir.h"

namespace {

using namespace hex_records;

bool haveTool(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) % 255 + 1);
  return bytes;
}

// Every byte of the reference is the image's byte at min_address + offset, a
// zero being an address the image does not hold; nothing lies outside it.
void expectSameMap(const intelhex::hex_data& image, const std::vector<uint8_t>& reference,
                   uint32_t base) {
  ASSERT_GT(image.size(), 0u);
  EXPECT_EQ(image.min_address(), base);
  EXPECT_EQ(uint64_t{image.max_address()} - base + 1, reference.size());
  size_t mismatches = 0;
  for (size_t offset = 0; offset < reference.size(); ++offset) {
    const uint32_t addr = base + static_cast<uint32_t>(offset);
    const bool stored = reference[offset] != 0;
    if (image.is_set(addr) != stored || image.get(addr) != reference[offset]) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u);
}

class Peers : public testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("objcopy --version")) GTEST_SKIP() << "objcopy (binutils) is not installed";
  }
  void TearDown() override {
    for (const std::string& path : made_) std::remove(path.c_str());
  }
  std::string path(const std::string& name) {
    made_.push_back(privateTempDir() + "/peers_" + name);
    return made_.back();
  }
  // objcopy's view of an Intel HEX file, from its lowest address on.
  std::vector<uint8_t> objcopyMap(const std::string& hex) {
    const std::string bin = path("reference.bin");
    run("objcopy -I ihex -O binary " + hex + " " + bin);
    return readFile(bin);
  }
  void expectReadsLikeObjcopy(const std::string& hex, uint32_t base) {
    const intelhex::hex_data image(hex);
    EXPECT_TRUE(image.complete());
    expectSameMap(image, objcopyMap(hex), base);
  }

 private:
  std::vector<std::string> made_;
};

TEST_F(Peers, ReadsObjcopyOutputWithCrlfAndAStartRecord) {
  const std::string bin = path("a.bin");
  const std::string hex = path("objcopy.hex");
  writeFile(bin, pattern(70000, 3));  // crosses a 64 KiB boundary
  run("objcopy -I binary -O ihex --change-addresses=0x0800FF00 --set-start=0x08000123 " + bin +
      " " + hex);
  const std::vector<uint8_t> text = readFile(hex);
  ASSERT_NE(std::string(text.begin(), text.end()).find(":04000005"), std::string::npos);
  ASSERT_NE(std::string(text.begin(), text.end()).find("\r\n"), std::string::npos);
  expectReadsLikeObjcopy(hex, 0x0800FF00);
}

TEST_F(Peers, ReadsSrecCatOutput) {
  if (!haveTool("srec_cat -version")) GTEST_SKIP() << "srec_cat (srecord) is not installed";
  const std::string a = path("a.bin");
  const std::string b = path("b.bin");
  const std::string hex = path("srec.hex");
  writeFile(a, pattern(5000, 1));
  writeFile(b, pattern(333, 9));
  run("srec_cat " + a + " -binary -offset 0x08000000 " + b + " -binary -offset 0x08030010 -o " +
      hex + " -intel");
  expectReadsLikeObjcopy(hex, 0x08000000);
}

TEST_F(Peers, ReadsPythonIntelhexOutput) {
  if (!haveTool("/usr/bin/python3 -c 'import intelhex'")) GTEST_SKIP() << "python3-intelhex";
  const std::string hex = path("python.hex");
  run("/usr/bin/python3 -c \"import intelhex\nih = intelhex.IntelHex()\n"
      "for i in range(3000): ih[0x1000 + i] = (i * 7 + 3) % 255 + 1\n"
      "for i in range(40): ih[0x2F000 + i] = (i * 5) % 255 + 1\n"
      "ih.write_hex_file('" +
      hex + "')\"");
  expectReadsLikeObjcopy(hex, 0x1000);
}

// An image with a gap and a long block over a 64 KiB boundary.
intelhex::hex_data sampleImage() {
  intelhex::hex_data image;
  const std::vector<uint8_t> long_block = pattern(70000, 2);
  for (size_t i = 0; i < long_block.size(); ++i) {
    image.set(0x0800FFF0 + static_cast<uint32_t>(i), long_block[i]);
  }
  image.set(0x08040000, 0x55);
  return image;
}

std::vector<uint8_t> imageMap(const intelhex::hex_data& image) {
  std::vector<uint8_t> map(static_cast<size_t>(image.max_address() - image.min_address() + 1), 0);
  for (const auto& block : image) {
    std::copy(block.second.begin(), block.second.end(),
              map.begin() + static_cast<ptrdiff_t>(block.first - image.min_address()));
  }
  return map;
}

TEST_F(Peers, WrittenFilesReadBackAlikeEverywhere) {
  intelhex::hex_data image = sampleImage();
  const std::string hex = path("ours.hex");
  image.write(hex.c_str());
  const std::vector<uint8_t> expected = imageMap(image);
  EXPECT_EQ(objcopyMap(hex), expected);
  if (haveTool("srec_cat -version")) {
    const std::string bin = path("srec.bin");
    run("srec_cat " + hex + " -intel -offset -0x0800FFF0 -o " + bin + " -binary");
    EXPECT_EQ(readFile(bin), expected);
  }
  if (haveTool("/usr/bin/python3 -c 'import intelhex'")) {
    const std::string bin = path("python.bin");
    run("/usr/bin/python3 -c \"import intelhex\nih = intelhex.IntelHex('" + hex +
        "')\nih.padding = 0\nih.tobinfile('" + bin + "')\"");
    EXPECT_EQ(readFile(bin), expected);
  }
}

// Hostile files: our reader's verdict (complete, so flashable, or not) next
// to each peer's. Where the peers disagree among themselves, srec_cat is the
// strictest and ours follows it, with two differences of our own: a file of
// carriage returns alone, which objcopy and python3-intelhex read, is refused
// (the line ends are line feeds, so its records run together); and blanks
// after a record's digits, which every peer rejects, are allowed, as they
// always have been here (the record's bytes are exact).
enum class Verdict { kReads, kWarns, kRejects };

struct Hostile {
  const char* name;
  std::string text;
  bool complete;
  Verdict objcopy;
  Verdict srec_cat;
  Verdict python;
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }

std::vector<Hostile> hostileFiles() {
  const std::string first = data(0x0000, pattern(20, 1));
  const std::string second = data(0x0014, pattern(8, 5));
  const std::string after = data(0x0100, pattern(4, 9));
  const auto R = Verdict::kReads;
  const auto W = Verdict::kWarns;
  const auto X = Verdict::kRejects;
  return {
      {"crlf_data_after_end", lines({first, second, kEndOfFile, after}, "\r\n"), true, R, R, R},
      {"lf_data_after_end", lines({first, second, kEndOfFile, after}), true, R, R, R},
      {"cut_at_a_line_end", lines({first, second}), false, R, W, R},
      {"records_on_one_line", first + second + kEndOfFile + "\n", false, R, X, X},
      {"carriage_returns_alone", lines({first, second, kEndOfFile}, "\r"), false, R, X, R},
      // The checksum holds over every digit; the count says 2 bytes, the line carries 4.
      {"count_smaller_than_data", lines({first, ":02010000A0A1A2A377", kEndOfFile}), false, X, X,
       X},
      {"odd_digit", lines({first, second + "7", kEndOfFile}), false, X, X, X},
      {"blanks_after_the_digits", lines({first + " ", second + " ", kEndOfFile}), true, X, X, X},
  };
}

class HostileFile : public Peers, public testing::WithParamInterface<Hostile> {
 protected:
  // Exit status 0 and no complaint on stderr reads; a complaint alone warns.
  Verdict verdictOf(const std::string& command) {
    const std::string errors = path("errors.txt");
    const int status = std::system((command + " >/dev/null 2>" + errors).c_str());
    if (status != 0) return Verdict::kRejects;
    return readFile(errors).empty() ? Verdict::kReads : Verdict::kWarns;
  }
};

TEST_P(HostileFile, VerdictsOfOurReaderAndThePeers) {
  const Hostile& c = GetParam();
  const std::string hex = path(std::string(c.name) + ".hex");
  writeFile(hex, std::vector<uint8_t>(c.text.begin(), c.text.end()));
  const intelhex::hex_data image(hex);
  EXPECT_EQ(image.complete(), c.complete);
  if (c.complete && c.objcopy == Verdict::kReads) expectSameMap(image, objcopyMap(hex), 0);

  EXPECT_EQ(verdictOf("objcopy -I ihex -O binary " + hex + " " + path("objcopy.bin")), c.objcopy);
  if (haveTool("srec_cat -version")) {
    EXPECT_EQ(verdictOf("srec_cat " + hex + " -intel -o " + path("srec.bin") + " -binary"),
              c.srec_cat);
  }
  if (haveTool("/usr/bin/python3 -c 'import intelhex'")) {
    EXPECT_EQ(
        verdictOf("/usr/bin/python3 -c 'import intelhex, sys; intelhex.IntelHex(sys.argv[1])' " +
                  hex),
        c.python);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, testing::ValuesIn(hostileFiles()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
