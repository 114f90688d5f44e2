/*
 * These are end-to-end tests of the programmer's Choose Module command. Each test makes a fresh
 * ProgrammerInstall and uses run_script to copy the shipped algorithm files into it. It then runs
 * a short command script with NOSCAN and checks the exit code and the printed output. Some tests
 * first build altered algorithm files from a shipped one with algorithm_text. The secured-part
 * tests write a bench.ini and a flash image so the simulated target starts secured, then use
 * flash_of to read back the saved state and see what CM left in flash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"

namespace vx {
namespace {

using test::ProgrammerInstall;
using test::run_programmer;

std::string algorithm_text(const std::string& name) {
  // Opens the file in binary mode so that its bytes, including CRLF line ends, reach the tests
  // exactly as shipped. The CRC and keyword-line tests depend on this.
  std::ifstream file(std::string(VX_ALGORITHMS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Each search restarts one character past the last hit, so matches may overlap. For example,
  // "aaa" holds "aa" twice.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A run of one command file with the algorithm files beside it; "@" in the script stands
// for the folder they are in.
test::ProgrammerResult run_script(const ProgrammerInstall& install, std::string script) {
  for (std::size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at)) {
    script.replace(at, 1, install.file(""));
  }
  for (const auto& entry : std::filesystem::directory_iterator(VX_ALGORITHMS)) {
    const std::string extension = entry.path().extension().string();
    // Both spellings of the extension are copied because the shipped files use both, for example
    // 9S08JM60.S8p. overwrite_existing lets one install run several scripts, as the reset and
    // secured tests do.
    if (extension == ".S8P" || extension == ".S8p") {
      std::filesystem::copy_file(entry.path(), install.file(entry.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  // The script is saved as run.cfg and its path is passed after NOSCAN.
  return run_programmer(install, {"NOSCAN", install.write("run.cfg", script)});
}

TEST(ChooseModule, ChoosingTheSimulatedModuleInitialisesAndEnablesIt) {
  ProgrammerInstall install;
  // The 8000 after the file name is the required base address parameter, and QU ends the script
  // with exit code 0.
  const test::ProgrammerResult result = run_script(install, "CM @SIM60_BYTE.S8P 8000\nQU\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Initialized."), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Simulated 60 KB HCS08 part - byte routines\n"), std::string::npos) << "the title";
  EXPECT_NE(result.output.find("Loading programming algorithm ... Done.(FCDIV=$"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << "our files carry their CRC";
}

TEST(ChooseModule, FailuresEndWithTheirResultAndMessage) {
  struct Case {
    std::string script;
    int result;
    std::string message;
  };
  // Every expected code must also appear in "ERROR n during script!". The two PM cases show PM
  // refused both before any module is chosen and after GO. The echo keeps the command as it was
  // typed, lowercase "pm" included.
  const Case cases[] = {
      {"CM @SIM60_BYTE.S8P\n", 39, "Error - Choose Module command is missing the required Base Address parameter."},
      {"CM @MISSING.S8P 8000\n", 41, ".S8P file does not exist.\nFile: <dir>MISSING.S8P\n"},
      {"CM @" + std::string(300, 'x') + ".S8P 8000\n", 41,
       ".S8P file does not exist.\nFile name longer than a name may be: <dir>xxx"},
      {"CM @SIM60_NEWER_VERSION.S8P 8000\n", 14,
       "Error loading algorithm. This algorithm requires \n      version 1.80 of the flash programmer.\n"
       "      You are currently running version 1.71.00.00.\n"},
      {"CM @SIM60_ENABLE_FAILS.S8P 8000\n", 15, "Error enabling module just selected."},
      {"pm\nCM @SIM60_BYTE.S8P 8000\n", 33, "CMD>pmCommand is inactive for this .S8P file."},
      {"CM @SIM60_BYTE.S8P 8000\nGO\nPM\n", 33, "CMD>PMCommand is inactive for this .S8P file."},
  };
  for (const Case& c : cases) {
    ProgrammerInstall install;
    const test::ProgrammerResult result = run_script(install, c.script);
    EXPECT_EQ(result.exit_code, c.result) << c.script << result.output;
    // <dir> stands for the install's folder, where @ finds a file.
    std::string message = c.message;
    // Only the first "<dir>" is replaced, and each case holds at most one.
    if (const std::size_t at = message.find("<dir>"); at != std::string::npos) message.replace(at, 5, install.file(""));
    EXPECT_NE(result.output.find(message), std::string::npos) << c.script << result.output;
    EXPECT_NE(result.output.find("ERROR " + std::to_string(c.result) + " during script!"), std::string::npos);
  }
}

TEST(ChooseModule, ResetAndGoLeaveOnlyTheStartCommands) {
  ProgrammerInstall install;
  // After RE the target is reset and active, yet PM is still refused with 33.
  const test::ProgrammerResult reset = run_script(install, "CM @SIM60_BYTE.S8P 8000\nRE\nPM\n");
  EXPECT_EQ(reset.exit_code, 33) << reset.output;
  EXPECT_NE(reset.output.find("Target has been RESET and is active.\nCMD>PMCommand is inactive"), std::string::npos)
      << reset.output;

  // This run reuses the install from the reset run, and run_script overwrites the copied algorithm
  // files.
  const test::ProgrammerResult go = run_script(install, "CM @SIM60_BYTE.S8P 8000\nGO\nQU\n");
  EXPECT_EQ(go.exit_code, 0) << go.output;
  EXPECT_NE(go.output.find("CMD>GO Frequency ~ "), std::string::npos) << go.output;
}

TEST(ChooseModule, ModuleWithoutBaseAddressNeedsNoParameter) {
  ProgrammerInstall install;
  // This module file is chosen with no base address and still exits 0, unlike SIM60_BYTE.S8P,
  // which fails with 39 without one.
  const test::ProgrammerResult result = run_script(install, "CM @9S08JM60.S8p\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
}

TEST(ChooseModule, AnInvalidKeywordLineIsReportedOnceAndEndsWith36) {
  ProgrammerInstall install;
  std::string text = algorithm_text("SIM60_BYTE.S8P");
  // Right "/" columns, a field that is no hexadecimal number; and a second bad line.
  text.insert(text.find("ADDR_RANGE="), "PRESERVE_RANGE=0000X000/00000FFF/\r\nADDR_RANGE=0000000G/00000FFF/\r\n");
  // The two bad lines go before the first ADDR_RANGE= line, among the file's own keyword lines.
  install.write("BAD.S8P", text);
  const test::ProgrammerResult result = run_script(install, "CM @BAD.S8P 8000\n");
  EXPECT_EQ(result.exit_code, 36) << result.output;
  // Only the first bad line is reported. The second one, ADDR_RANGE with a "G", never appears,
  // because loading stops at the first failure and ends with 36.
  EXPECT_EQ(count_of(result.output, "Invalid algorithm line : "), 1u) << result.output;
  EXPECT_NE(result.output.find("Invalid algorithm line : PRESERVE_RANGE=0000X000/00000FFF/\n"), std::string::npos);
  EXPECT_NE(result.output.find("Invalid .S8P file : " + install.file("BAD.S8P")), std::string::npos) << result.output;
}

TEST(ChooseModule, AModifiedFileIsWarnedAboutAndStillChosen) {
  ProgrammerInstall install;
  std::string text = algorithm_text("SIM60_BYTE.S8P");
  // Capitalising one letter of the title changes the file's CRC16 without touching its syntax. CM
  // warns, yet still loads the algorithm (FCDIV is printed) and exits 0.
  text[text.find("byte routines")] = 'B';
  install.write("CHANGED.S8P", text);
  const test::ProgrammerResult result = run_script(install, "CM @CHANGED.S8P 8000\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING - Selected .S8P file has been modified. CRC16 = $"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("Done.(FCDIV=$"), std::string::npos);
}

// A secured part whose flash holds $5A at C000-C0FF.
void write_secured_bench(const ProgrammerInstall& install) {
  // The image holds 256 bytes of $5A, which image_address places at C000.
  install.write("image.bin", std::string(0x100, '\x5A'));
  // The simulator saves the part's state to secured.state, so flash_of can inspect flash after the
  // programmer exits. "secured = yes" makes CM meet a secured part.
  install.write("bench.ini",
                "[time]\nmode = virtual\n[target]\ndevice = default\nstate_file = secured.state\nsecured = yes\n"
                "image = image.bin\nimage_address = 0xC000\n"
                "[interface 1]\nfamily = ftdi\nserial = VX3000101\ndescription = VLX USB BDM\n"
                "updated_firmware = 5.12\noriginal_firmware = 5.12\n");
}

std::array<std::uint8_t, 0x10000> flash_of(const ProgrammerInstall& install) {
  // 0x10000 bytes cover the whole 16-bit address space, so the arrays are indexed by address. A
  // failed load is reported through EXPECT, and the zeroed array is still returned.
  std::array<std::uint8_t, 0x10000> memory{};
  EXPECT_EQ(sim::load_flash_state(install.file("secured.state"), sim::default_device(), memory),
            sim::StateFileResult::Ok);
  return memory;
}

TEST(ChooseModule, ASecuredDeviceIsErasedAndUnsecured) {
  ProgrammerInstall install;
  write_secured_bench(install);
  const test::ProgrammerResult result = run_script(install, "CM @SIM60_BYTE.S8P 8000\nQU\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("Device is secured. Erasing ... Done."), std::string::npos) << result.output;

  const std::array<std::uint8_t, 0x10000> memory = flash_of(install);
  // An erase leaves the nvopt byte at 0xFE and every byte of C000-C0FF at 0xFF. ASSERT stops at
  // the first byte that is not 0xFF.
  EXPECT_EQ(memory[sim::default_device().nvopt], 0xFE) << "unsecured";
  for (std::uint32_t address = 0xC000; address < 0xC100; ++address) {
    ASSERT_EQ(memory[address], 0xFF) << std::hex << address;
  }

  // The second run starts from the state the first run saved, so the part is already unsecured and
  // must not be erased again.
  const test::ProgrammerResult again = run_script(install, "CM @SIM60_BYTE.S8P 8000\nQU\n");
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.output.find("Device is secured."), std::string::npos) << "an unsecured device is not erased";
}

// A secured part is erased to unsecure it: a line or file CM will refuse must not cost its data. CM
// refuses them before it resets the part, before a keyword line writes to it.
TEST(ChooseModule, ALineOrFileItWillRefuseLeavesASecuredPartItsData) {
  const std::string good = algorithm_text("SIM60_BYTE.S8P");
  // Inserts the added text before the first occurrence of "before". "S9" places a record or line
  // after the last data record, and "ADDR_RANGE=" places it among the keyword lines.
  const auto with = [&good](const std::string& before, const std::string& added) {
    std::string text = good;
    text.insert(text.find(before), added);
    return text;
  };
  struct Case {
    const char* what;
    std::string file;
    std::string base;
    int result;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no base address", good, "", 39, {"Error - Choose Module command is missing the required Base Address parameter."}},
      // The module is flash from the routine table's module start: background writes do not reach it.
      {"a record in the module", with("S9", "S105F000A5A5C0\r\n"), " 8000", 14,
       {"Error loading .S8P file : <file> at address 0000F000"}},
      {"a record that runs from RAM into the module", with("S9", "S10710AE0102030430\r\n"), " 8000", 14,
       {"Error loading .S8P file : <file> at address 000010B0"}},
      {"a keyword field that does not read", with("ADDR_RANGE=", "PRESERVE_RANGE=0000X000/00000FFF/\r\n"), " 8000",
       36, {"Invalid algorithm line : PRESERVE_RANGE=0000X000/00000FFF/", "Invalid .S8P file : <file>"}},
      {"a bad keyword line after the records", with("S9", "DELAY=12x4/\r\n"), " 8000", 36,
       {"Invalid algorithm line : DELAY=12x4/", "Invalid .S8P file : <file>"}},
      {"a routine record cut short", with("S9", "S1250300000000B0\r\n"), " 8000", 36,
       {"Invalid algorithm line : S1250300000000B0", "Invalid .S8P file : <file>"}},
      {"a file that requires a newer programmer", algorithm_text("SIM60_NEWER_VERSION.S8P"), " 8000", 14,
       {"Error loading algorithm. This algorithm requires \n      version 1.80 of the flash programmer."}},
      {"a target write that does not read", with("ADDR_RANGE=", "WRITE_BYTE=0G/00001802/\r\n"), " 8000", 36,
       {"Invalid algorithm line : WRITE_BYTE=0G/00001802/", "Invalid .S8P file : <file>"}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags any failure inside the loop with the case's description.
    SCOPED_TRACE(c.what);
    ProgrammerInstall install;
    write_secured_bench(install);
    const std::string file = install.write("REFUSED.S8P", c.file);
    const test::ProgrammerResult result = run_script(install, "CM @REFUSED.S8P" + c.base + "\n");
    EXPECT_EQ(result.exit_code, c.result) << result.output;
    for (std::string line : c.lines) {
      if (const std::size_t at = line.find("<file>"); at != std::string::npos) line.replace(at, 6, file);
      EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    }
    // The absence of "Initializing." shows that the file was refused before the part was reset.
    EXPECT_EQ(result.output.find("Initializing."), std::string::npos) << "refused before the part is reset";
    const std::array<std::uint8_t, 0x10000> memory = flash_of(install);
    // All 0x100 bytes of C000-C0FF must still read $5A, so no erase took place.
    EXPECT_EQ(std::count(memory.begin() + 0xC000, memory.begin() + 0xC100, 0x5A), 0x100) << "the part keeps its data";
  }
}

}  // namespace
}  // namespace vx
