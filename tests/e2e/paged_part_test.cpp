#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/srecord_bytes.h"
#include "support/text_contains.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// The programmer on the bench of the simulated 128 KB part (examples/paged-part.ini), its
// algorithm file beside it.
class PagedBench {
 public:
  PagedBench() {
    fs::copy_file(fs::path(VX_EXAMPLE_SCENARIO).parent_path() / "paged-part.ini", install.file("bench.ini"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(VX_ALGORITHMS) / "SIM128_PAGED.S8P", install.file("SIM128_PAGED.S8P"));
  }

  // Each "@" of the script stands for the program directory.
  ProgrammerResult run(const std::string& script) {
    std::string text;
    for (const char c : script) text += c == '@' ? install.dir.path().string() + "/" : std::string(1, c);
    return run_programmer(install, {"NOSCAN", install.write("script.cfg", text), "USB1"});
  }

  ProgrammerInstall install;
};

// S2 records of the bytes, 16 to a record.
std::string s2_records(const AddressBytes& bytes) {
  std::ostringstream out;
  out << std::hex << std::uppercase;
  auto at = bytes.begin();
  while (at != bytes.end()) {
    std::vector<std::uint8_t> record{0, static_cast<std::uint8_t>(at->first >> 16), static_cast<std::uint8_t>(at->first >> 8),
                                     static_cast<std::uint8_t>(at->first)};
    for (std::uint32_t next = at->first; at != bytes.end() && at->first == next && record.size() < 20; ++at, ++next) {
      record.push_back(at->second);
    }
    record[0] = static_cast<std::uint8_t>(record.size());
    unsigned sum = 0;
    out << "S2";
    for (const std::uint8_t b : record) {
      sum += b;
      out << (b < 0x10 ? "0" : "") << unsigned{b};
    }
    const auto checksum = static_cast<std::uint8_t>(~sum);
    out << (checksum < 0x10 ? "0" : "") << unsigned{checksum} << "\r\n";
  }
  return out.str() + "S804000000FB\r\n";
}

// The end of page 4 and the start of page 5 in the window, and a stretch of the map outside it.
AddressBytes image() {
  AddressBytes bytes;
  for (const std::uint32_t first : {0x4BF00u, 0x58000u, 0xC000u}) {
    for (std::uint32_t a = first; a < first + 0x100; ++a) bytes[a] = static_cast<std::uint8_t>((a ^ a >> 8 ^ a >> 16) & 0x7F);
  }
  return bytes;
}

TEST(PagedModule, AnImageOverTwoPagesIsProgrammedVerifiedUploadedAndErasedPageByPage) {
  PagedBench bench;
  const AddressBytes object = image();
  bench.install.write("paged.s19", s2_records(object));
  const ProgrammerResult result = bench.run(
      "CM @SIM128_PAGED.S8P 2080\nSS @paged.s19\nEM\nPM\nVM\nUM @module.s19\nSM 57FF0 58003\n"
      "EB 58000 581FF\nBR 58000 581FF\nVR 4BF00 4BFFF\nVR C000 C0FF\nBR 4BF00 4BFFF\n");
  EXPECT_EQ(result.exit_code, 27) << result.output;
  EXPECT_FALSE(contains(result.output, "Verify error")) << result.output;
  EXPECT_TRUE(contains(result.output, "CMD>EB 58000 581FF\nErasing.  Memory range erase function complete.\n"
                                      "CMD>BR 58000 581FF\nBlank Checking ... Erased.\n"))
      << result.output;
  std::ostringstream first_byte;
  first_byte << std::hex << std::uppercase << unsigned{object.at(0x4BF00)};
  EXPECT_TRUE(contains(result.output, "Module byte not erased at address $4BF00 byte is $" + first_byte.str() + "."))
      << result.output;

  // The dump goes on into the next page at the page boundary.
  std::ostringstream dump;
  dump << std::hex << std::uppercase << "\n00058000 ";
  for (std::uint32_t a = 0x58000; a <= 0x58003; ++a) dump << (object.at(a) < 0x10 ? "0" : "") << unsigned{object.at(a)} << " ";
  EXPECT_TRUE(contains(result.output, dump.str() + "\n")) << dump.str() << result.output;

  const AddressBytes uploaded = srecord_bytes(bench.install.file("module.s19"));
  for (const auto& [address, byte] : object) {
    ASSERT_EQ(uploaded.count(address), 1u) << std::hex << address;
    EXPECT_EQ(uploaded.at(address), byte) << std::hex << address;
  }
}

TEST(PagedModule, ARangeOverAPageBoundaryIsRefused) {
  for (const std::string command : {"BR 4BF00 58100", "BR 2080 FFFF", "BR 7F00 80FF"}) {
    PagedBench bench;
    const ProgrammerResult result = bench.run("CM @SIM128_PAGED.S8P 2080\n" + command + "\n");
    EXPECT_EQ(result.exit_code, 7) << command << result.output;
    EXPECT_TRUE(contains(result.output, "Range crosses a page boundary.")) << command << result.output;
  }
}

}  // namespace
}  // namespace vx::test
