/*
 * Runs whole scripts on a production bench to test the CRC commands VC, SC and VV. Each script
 * picks an algorithm file with CM at base 10B0, selects an object file with SS, and erases and
 * programs with EM and PM where needed. The test then checks the exit code and printed lines
 * against values computed on the host with update_check_value. Exit codes are 51 for a failing VC
 * block, 61 for a VV mismatch, 50 when the module has no data in range, 33 for an algorithm
 * without CRC and 5 without an object file. Some cases edit a copy of an algorithm file to add
 * keep-out ranges or a measured trim.
 */
#include <gtest/gtest.h>

#include "production_bench.h"
#include "foundation/kstring.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/crc_check_value.h"
#include "programmer/engine/crc_commands.h"
#include "programmer/engine/crc_routine.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

using test::ProductionTest;
using Image = std::map<std::uint16_t, std::uint8_t>;

// Byte values are taken from the address, so each block has distinct contents and a single flipped
// byte changes a known block.
Image two_ranges() {
  Image image;
  for (std::uint16_t a = 0x2000; a < 0x2100; ++a) image[a] = static_cast<std::uint8_t>(a * 3);
  for (std::uint16_t a = 0x3000; a < 0x3010; ++a) image[a] = static_cast<std::uint8_t>(a);
  // The part stays unsecured after the module erase.
  image[0xFFBF] = 0xFE;
  return image;
}

// Folds bytes in ascending address order from zero, which is the order the device blocks are read.
std::uint32_t image_check_value(const Image& image) {
  std::uint32_t value = 0;
  for (const auto& [address, byte] : image) value = update_check_value(value, byte);
  return value;
}

class CrcCommandsTest : public ProductionTest {
 protected:
  // Builds the CM line choosing the given algorithm file at base 10B0.
  std::string choose(const std::string& file) { return "CM " + algorithm(file) + " 10B0\n"; }
  // Selects the object file, then erases and programs the module.
  std::string program(const Image& image) { return "SS " + object_file("app.s19", image) + "\nEM\nPM\n"; }

  // The value the last SC printed.
  std::string shown_value() const {
    // Scans from the last line backwards for a "Calculating Device" line and takes the six
    // characters after the 17-character marker "Checksum16+CRC8=$". It returns an empty string
    // when no such line exists.
    const std::vector<std::string> shown = lines();
    for (auto line = shown.rbegin(); line != shown.rend(); ++line) {
      const std::size_t at = line->find("Checksum16+CRC8=$");
      if (line->starts_with("Calculating Device") && at != std::string::npos) return line->substr(at + 17, 6);
    }
    return {};
  }
};

TEST_F(CrcCommandsTest, VerifyCrcShowsEachBlockAndTheCumulativeValueOfTheHost) {
  const Image image = two_ranges();
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + program(image) + "VC\nQU\n"), 0) << dump();
  EXPECT_TRUE(has_line("Verifying object file Checksum16+CRC8 to device ranges ... ")) << dump();
  EXPECT_TRUE(has_line("   block 00002000-000020FF ... Ok.")) << dump();
  EXPECT_TRUE(has_line("   block 00003000-0000300F ... Ok.")) << dump();
  // The lone byte at 0xFFBF forms its own one-byte block.
  EXPECT_TRUE(has_line("   block 0000FFBF-0000FFBF ... Ok.")) << dump();
  EXPECT_TRUE(has_line("   Checksum Verification Successful. (Cumulative Checksum16+CRC8=$" +
                       check_value_hex(image_check_value(image)).str() + ")"))
      << dump();
}

TEST_F(CrcCommandsTest, AFlippedByteFailsItsBlockWith51AndBothValues) {
  Image image = two_ranges();
  const std::string script = choose("SIM60_BYTE.S8P") + program(image);
  // This first run only programs the part. The flip below is made directly in the simulated MCU's
  // memory.
  ASSERT_EQ(run_script(script + "QU\n"), 0) << dump();
  bench.mcu.poke(0x3004, static_cast<std::uint8_t>(bench.mcu.peek(0x3004) ^ 0x10));
  Image device = image;
  device[0x3004] ^= 0x10;
  // Per-block images give the File and Device values as VC computes them for a block, starting
  // from zero.
  Image file_block;
  Image device_block;
  for (std::uint16_t a = 0x3000; a < 0x3010; ++a) {
    file_block[a] = image[a];
    device_block[a] = device[a];
  }
  // This script has no EM or PM, so the flipped byte is still on the device when VC runs.
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + "SS " + object_file("app.s19", image) + "\nVC\n"), 51) << dump();
  EXPECT_TRUE(has_line("   block 00002000-000020FF ... Ok.")) << dump();
  EXPECT_TRUE(has_line("   block 00003000-0000300F ... Checksum16+CRC8 Error in block. (File = $" +
                       check_value_hex(image_check_value(file_block)).str() + ", Device = $" +
                       check_value_hex(image_check_value(device_block)).str() + ")"))
      << dump();
}

TEST_F(CrcCommandsTest, TheValueShownBySCVerifiesWithVVAndAnotherEndsWith61) {
  ASSERT_EQ(run_script(choose("SIM60_BYTE.S8P") + program(two_ranges()) + "SC\nQU\n"), 0) << dump();
  const std::string value = shown_value();
  ASSERT_EQ(value.size(), 6u) << dump();
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + "VV " + value + "\nQU\n"), 0) << dump();
  EXPECT_TRUE(has_line("Comparing Device Checksum16+CRC8 to $" + value +
                       "... Success! (Device Checksum16+CRC8 = $" + value + ")"))
      << dump();
  // Prefixing 1 gives a value that does not match the device's value, and VV ends with 61.
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + "VV 1" + value + "\n"), 61) << dump();
  EXPECT_TRUE(has_line("Comparing Device Checksum16+CRC8 to $" + value +
                       "... Error! Checksum16+CRC8 does not match. (Device Checksum16+CRC8 = $" + value + ")"))
      << dump();
}

TEST_F(CrcCommandsTest, TheModuleValueLeavesOutKeepOutRanges) {
  Image image = two_ranges();
  ASSERT_EQ(run_script(choose("SIM60_CRC_KEEPOUT.S8P") + program(image) + "SC\nQU\n"), 0) << dump();
  const std::string kept_out = shown_value();
  // Inside the keep-out range FFC0-FFFF (relative EF10-EF4F from the base 10B0).
  bench.mcu.poke(0xFFD0, static_cast<std::uint8_t>(bench.mcu.peek(0xFFD0) ^ 0xFF));
  // The byte changed inside the keep-out range takes no part in the value, so VV still passes.
  EXPECT_EQ(run_script(choose("SIM60_CRC_KEEPOUT.S8P") + "VV " + kept_out + "\nQU\n"), 0) << dump();
  // The algorithm without keep-out ranges counts that byte, so the same value now fails with 61.
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + "VV " + kept_out + "\n"), 61) << dump();
}

// SC and VV leave out the trim location's byte wherever the CM base puts the object addresses
// (with base 0000 the device's FFAF is the object file's EEFF).
TEST_F(CrcCommandsTest, TheModuleValueLeavesOutTheTrimLocationWhateverTheBase) {
  std::string text = contents(algorithm("SIM60_TRIM.S8P"));
  // The trim measured against this bench's reference.
  text.replace(text.find("HCS08_TRIM="), 30, "HCS08_TRIM=004A/FFAF/007A1200/");
  const std::string file = write("BENCH_TRIM.S8P", text);
  // The part is programmed with the trim-less algorithm. The trim algorithm is only used for SC
  // and VV below.
  ASSERT_EQ(run_script(choose("SIM60_BYTE.S8P") + program(two_ranges()) + "QU\n"), 0) << dump();
  bench.mcu.poke(0xFFAF, 0x12);
  ASSERT_EQ(run_script("CM " + file + " 10B0\nSC\nQU\n"), 0) << dump();
  const std::string value = shown_value();
  ASSERT_EQ(value.size(), 6u) << dump();
  for (const std::uint8_t trim : {0x12, 0x34}) {
    bench.mcu.poke(0xFFAF, trim);
    for (const char* base : {"10B0", "0000"}) {
      SCOPED_TRACE(std::string(base) + " " + hex_byte(trim).str());
      EXPECT_EQ(run_script("CM " + file + " " + base + "\nSC\nQU\n"), 0) << dump();
      EXPECT_EQ(shown_value(), value) << dump();
      EXPECT_EQ(run_script("CM " + file + " " + base + "\nVV " + value + "\nQU\n"), 0) << dump();
    }
  }
}

// Keep-out ranges that leave the module no address: SC and VV end 50 with their own line, before
// the checksum routine reaches the part's RAM.
TEST_F(CrcCommandsTest, AModuleTheKeepOutRangesLeaveNoAddressEndsSCAndVVWith50BeforeTheRoutineIsLoaded) {
  std::string text = contents(algorithm("SIM60_BYTE.S8P"));
  // This keep-out range is relative to the base and leaves the module no address, as the next
  // test's first case shows.
  text.insert(text.find("ADDR_RANGE="), "CRC_KEEPOUT_RANGE=00000000/0000EF4F/\r\n");
  const std::string choose_kept_out = "CM " + write("ALL_KEPT_OUT.S8P", text) + " 10B0\n";
  ASSERT_EQ(run_script(choose_kept_out + "QU\n"), 0) << dump();
  // The RAM buffer is copied before the commands, so that after them the test can show the
  // checksum routine was never written there.
  const auto buffer = static_cast<std::uint16_t>(module_state().entries[entry::ram_buffer]);
  const target_testing::Bytes before = bench.ram(buffer, crc_routine_size);
  struct Case {
    const char* command;
    std::string line;
  };
  const Case cases[] = {
      {"SC", "Calculating Device Checksum16+CRC8 ... Error - no valid data in range of module."},
      {"VV 123456", "Comparing Device Checksum16+CRC8 to $123456... Error - no valid data in range of module."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run_script(choose_kept_out + c.command + "\n"), 50) << dump();
    EXPECT_TRUE(has_line(c.line)) << dump();
    EXPECT_EQ(bench.ram(buffer, crc_routine_size), before) << "the checksum routine was not loaded";
  }
}

// SC's and VV's check of the module, which the look-ahead before an erase asks too: it refuses a
// module whose keep-out ranges leave no address, and passes one that leaves a single address.
TEST_F(CrcCommandsTest, TheModuleDataCheckRefusesAModuleWithNoAddressLeft) {
  struct Case {
    const char* keep_out;
    bool refused;
  };
  const Case cases[] = {
      {"CRC_KEEPOUT_RANGE=00000000/0000EF4F/", true},
      {"CRC_KEEPOUT_RANGE=00000000/0000EF4E/", false},
      {"CRC_KEEPOUT_RANGE=00000001/0000EF4F/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep_out);
    std::string text = contents(algorithm("SIM60_BYTE.S8P"));
    text.insert(text.find("ADDR_RANGE="), std::string(c.keep_out) + "\r\n");
    ASSERT_EQ(run_script("CM " + write("KEPT_OUT.S8P", text) + " 10B0\nQU\n"), 0) << dump();
    // An empty StepCheck means the module passed. Otherwise it carries the result code and the
    // lines to print.
    const StepCheck refusal = crc_module_data_check(module_state(), current_module_window(module_state()));
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (!refusal) continue;
    EXPECT_EQ(refusal->result.code, 50);
    ASSERT_EQ(refusal->lines.size(), 1u);
    EXPECT_EQ(refusal->lines.front(), "Error - no valid data in range of module.");
  }
}

TEST_F(CrcCommandsTest, WithoutCrcTheCommandsAreInactive) {
  for (const char* command : {"VC", "SC", "VV 0"}) {
      // Each of the three commands ends with 33 when the algorithm file defines no CRC.
      EXPECT_EQ(run_script(choose("SIM60_NO_CRC.S8P") + command + "\n"), 33) << command << dump();
  }
}

TEST_F(CrcCommandsTest, ASmallRamBufferLendsTheAlgorithmsRamAndGetsItBack) {
  ASSERT_EQ(run_script(choose("SIM60_BUFFER32.S8P") + "QU\n"), 0) << dump();
  const std::uint16_t base = static_cast<std::uint16_t>(module_state().algorithm_base_address);
  // Snapshot of the algorithm's RAM before the buffer is lent for the checksum routine.
  const target_testing::Bytes algorithm = bench.ram(base, 48);
  const Image image = two_ranges();
  EXPECT_EQ(run_script(choose("SIM60_BUFFER32.S8P") + program(image) + "VC\nSC\nEM\nPM\nVM\nQU\n"), 0) << dump();
  // After VC, SC, EM, PM and VM, the algorithm's RAM matches the snapshot, and 596 shows that
  // programming still worked.
  EXPECT_EQ(bench.ram(base, 48), algorithm);
  EXPECT_EQ(bench.mcu.peek(0x2005), image.at(0x2005));
}

TEST_F(CrcCommandsTest, VerifyCrcNeedsAnObjectFileAndSorting) {
  // VC without SS ends with 5.
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + "VC\n"), 5) << dump();
  EXPECT_TRUE(has_line("Error - S record file is not selected.")) << dump();
  // The only byte, at 0x0100, is outside the module, so VC ends with 50.
  EXPECT_EQ(run_script(choose("SIM60_BYTE.S8P") + "SS " + object_file("none.s19", {{0x0100, 1}}) + "\nVC\n"), 50)
      << dump();
  // Found before the checksum routine is loaded: nothing of the part is touched for it.
  EXPECT_TRUE(has_line("Error - no valid data in range of module.")) << dump();
  EXPECT_EQ(dump().find("Verifying object file"), std::string::npos) << dump();
}

}  // namespace
}  // namespace vx::programmer
