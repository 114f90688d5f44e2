#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/srecord_bytes.h"
#include "support/text_contains.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

using test::AddressBytes;
using test::contains;
using test::srecord_bytes;

// One port of every kind on the example bench with every device.
struct PortKind {
  const char* name;
  std::vector<std::string> port;
};

const PortKind port_kinds[] = {
    {"parallel cable", {"PORT=1"}},
    {"PCI card", {"PORT=PCI1"}},
    {"FTDI USB interface", {"PORT=USB1", "INTERFACE=USBQUORVEX"}},
    {"WinDriver USB interface", {"PORT=USB2", "INTERFACE=USBQUORVEX"}},
    {"serial programmer", {"PORT=COM1", "INTERFACE=TAMBERLY"}},
    {"Ethernet programmer", {"PORT=127.0.0.2"}},
    {"USB programmer", {"PORT=USB1", "INTERFACE=TAMBERLY"}},
};

// The every-port bench with the production algorithm and application beside it; `target_lines`
// go into its target section.
std::unique_ptr<test::ProgrammerInstall> install_every_port_bench(const std::string& target_lines) {
  auto install = std::make_unique<test::ProgrammerInstall>();
  std::ifstream scenario(VX_EVERY_PORT_SCENARIO);
  std::string text{std::istreambuf_iterator<char>(scenario), {}};
  text.insert(text.find("[target]\n") + 9, target_lines);
  install->write("bench.ini", text);
  fs::copy_file(fs::path(VX_ALGORITHMS) / "SIM60_PRODUCTION.S8P", install->file("SIM60_PRODUCTION.S8P"));
  fs::copy_file(fs::path(VX_PRODUCTION_EXAMPLE) / "app.s19", install->file("app.s19"));
  return install;
}

// The script with each "@" standing for the program directory, written beside the program.
std::string write_script(const test::ProgrammerInstall& install, const std::string& script) {
  std::string text;
  for (const char c : script) text += c == '@' ? install.dir.path().string() + "/" : std::string(1, c);
  return install.write("run.cfg", text);
}

test::ProgrammerLaunch on_port(const PortKind& kind, const test::ProgrammerInstall& install,
                               const std::string& script) {
  std::vector<std::string> arguments = {write_script(install, script)};
  arguments.insert(arguments.end(), kind.port.begin(), kind.port.end());
  return {&install, arguments};
}

test::ProgrammerLaunch on_usb_interface(const test::ProgrammerInstall& install, const std::string& script) {
  return on_port(port_kinds[2], install, script);  // the FTDI USB interface
}

// The test name's part for a port kind: its name without blanks.
std::string port_kind_name(const ::testing::TestParamInfo<std::size_t>& param_info) {
  std::string name;
  for (const char c : std::string(port_kinds[param_info.param].name)) {
    if (c != ' ') name += c;
  }
  return name;
}

// A run on one port kind of the every-port bench. One test a port kind, so that the kinds run
// side by side, each within its own time limit: a failed read costs a port seconds.
class OnEveryPort : public ::testing::TestWithParam<std::size_t> {
 protected:
  // `script` on this test's port kind, with `target_lines` in the bench's target section.
  test::ProgrammerResult run(const std::string& target_lines, const std::string& script) {
    install_ = install_every_port_bench(target_lines);
    return test::run_programmer(*install_, on_port(kind(), *install_, script).arguments);
  }
  const PortKind& kind() const { return port_kinds[GetParam()]; }
  std::string file(const std::string& name) const { return install_->file(name); }

 private:
  std::unique_ptr<test::ProgrammerInstall> install_;
};

// The uploads read what the device holds, and a byte changed between two commands is seen by the
// next upload and the next verify.
TEST_P(OnEveryPort, VerifyAndUploadSeeTheDeviceAsItIsAfterEveryCommand) {
  const test::ProgrammerResult result =
      run("", "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nPM\nVM\nUM @before.s19\nPB 8000 05\nUM @after.s19\nVM\n");
  const AddressBytes application = srecord_bytes(std::string(VX_PRODUCTION_EXAMPLE) + "/app.s19");
  EXPECT_EQ(result.exit_code, 3) << result.output;
  EXPECT_TRUE(contains(result.output, "Verifying Address $0FFFF. Verified.\n")) << result.output;
  EXPECT_TRUE(contains(result.output, "Verify error at address $08000.\nByte in module is $05 and should be $45.\n"))
      << result.output;
  const AddressBytes before = srecord_bytes(file("before.s19"));
  const AddressBytes after = srecord_bytes(file("after.s19"));
  for (const auto& [address, byte] : application) {
    if (address > 0xFFFF) continue;
    EXPECT_EQ(before.at(address), byte) << std::hex << address;
  }
  EXPECT_EQ(before.at(0x8100), 0xFF);
  EXPECT_EQ(after.at(0x8000), 0x05);
  AddressBytes unchanged = after;
  unchanged[0x8000] = 0x45;
  EXPECT_EQ(unchanged, before);
}

// The upload keeps 00 for the bytes it could not read alone, names the first and how many, and the
// run ends as a lost reply does: such a file is no copy of the board. Every other byte of the
// exchange that failed is uploaded as the device holds it.
TEST_P(OnEveryPort, AnUploadWritesZerosForTheBytesItCouldNotReadThenEndsAsALostReply) {
  const test::ProgrammerResult result =
      run("unreadable = 0x8301\n", "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nPM\nUM @module.s19\nUM @again.s19\n");
  EXPECT_EQ(result.exit_code, 45) << result.output;
  EXPECT_TRUE(contains(result.output, "Address $10000. Uploaded.\n"
                                      "Error - Bytes not read: 1, the first at address $08301 (uploaded as 00).\n"))
      << result.output;
  EXPECT_FALSE(contains(result.output, "SUCCESS")) << result.output;
  EXPECT_FALSE(contains(result.output, "CMD>UM " + file("again.s19"))) << "the run ends at the first";
  // The part was erased before PM: the failed exchange's other bytes are the application's or FF.
  AddressBytes expected = srecord_bytes(std::string(VX_PRODUCTION_EXAMPLE) + "/app.s19");
  for (std::uint32_t address = 0x8000; address < 0x8400; ++address) expected.emplace(address, 0xFF);
  expected[0x8301] = 0x00;
  const AddressBytes module = srecord_bytes(file("module.s19"));
  for (const auto& [address, byte] : expected) {
    if (address > 0xFFFF) continue;
    EXPECT_EQ(module.at(address), byte) << std::hex << address;
  }
  EXPECT_EQ(module.rbegin()->first, 0xFFFFu) << "the file is written whole";
}

INSTANTIATE_TEST_SUITE_P(ReadCache, OnEveryPort, ::testing::Range<std::size_t>(0, std::size(port_kinds)),
                         port_kind_name);

// A read that fails is read again in smaller parts: a byte is a verify difference only when its
// own read failed. A partly failed block read verifies. One test a port kind, so that the kinds run
// side by side.
class FailedReadsToVerify : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FailedReadsToVerify, OnlyBytesWhoseOwnReadFailedAreDifferences) {
  struct Case {
    std::string target_lines;
    int exit_code;
    std::string line;
  };
  const Case cases[] = {
      {"failing_block_read = 0x8123\n", 0, "Verifying Address $0FFFF. Verified.\n"},
      {"unreadable = 0x8003\n", 3,
       "Verify error at address $08003.\nByte in module is unreadable and should be $94.\n"},
  };
  const PortKind& kind = port_kinds[GetParam()];
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    installs.push_back(install_every_port_bench(c.target_lines));
    launches.push_back(on_port(kind, *installs.back(), "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nPM\nVM\n"));
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(kind.name) + ": " + cases[i].target_lines);
    EXPECT_EQ(results[i].exit_code, cases[i].exit_code) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, cases[i].line)) << results[i].output;
  }
}

INSTANTIATE_TEST_SUITE_P(ReadCache, FailedReadsToVerify, ::testing::Range<std::size_t>(0, std::size(port_kinds)),
                         port_kind_name);

// UR counts the bytes of its own range only, those whose own read failed; one whose retries read
// every byte succeeds.
TEST(ReadCache, AnUploadNamesTheFirstUnreadableAddressOfItsRangeAndHowManyItCouldNotRead) {
  struct Case {
    std::string target_lines;
    std::string command;
    int exit_code;
    std::string line;
  };
  const Case cases[] = {
      {"failing_block_read = 0x8300\n", "UM", 0, "Address $10000. Uploaded.\n"},
      {"unreadable = 0x8123-0x8124\n", "UR 8124 8500", 45,
       "Error - Bytes not read: 1, the first at address $08124 (uploaded as 00).\n"},
      {"unreadable = 0x10B0\n", "UM", 45, "Error - Bytes not read: 1, the first at address $010B0 (uploaded as 00).\n"},
      {"failing_block_read = 0x8300\nunreadable = 0x8301\n", "UM", 45,
       "Error - Bytes not read: 1, the first at address $08301 (uploaded as 00).\n"},
  };
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    installs.push_back(install_every_port_bench(c.target_lines));
    launches.push_back(on_usb_interface(*installs.back(), "CM @SIM60_PRODUCTION.S8P\n" + c.command + " @up.s19\n"));
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].target_lines + cases[i].command);
    EXPECT_EQ(results[i].exit_code, cases[i].exit_code) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, cases[i].line)) << results[i].output;
    EXPECT_EQ(contains(results[i].output, "Bytes not read"), cases[i].exit_code != 0) << results[i].output;
  }
}

// The padding of PM and the save of preserved ranges read a failed exchange again in smaller
// parts: a byte stops them only when its own read failed.
TEST(ReadCache, PaddingAndPreservedRangesAreStoppedOnlyByABytesOwnFailedRead) {
  struct Case {
    std::string target_lines;
    std::string algorithm_line;  // put before SIM60_PRODUCTION.S8P's text
    std::string script;
    int exit_code;
    std::string line;
  };
  // 256-byte blocking units: one byte at 8310 takes 8300-83FF from the device.
  const std::string blocking = "BLOCKING_MASK=000000FF/00008000/0000FFFF/";
  // FFB0-FFBF kept over the module erase.
  const std::string preserve = "PRESERVE_RANGE=0000EF00/0000EF0F/";
  const std::string program = "CM @ALGORITHM.S8P\nEM\nSS @one.s19\nPM\nSM 8300 8311\n";
  // FFB4 programmed before the module with the preserved range is chosen; FFBF keeps the part
  // unsecured over that CM.
  const std::string erase =
      "CM @SIM60_PRODUCTION.S8P\nEM\nPB FFB4 12\nPB FFBF FE\nCM @ALGORITHM.S8P\nEM\nSM FFB0 FFB7\n";
  const Case cases[] = {
      {"failing_block_read = 0x8300\n", blocking, program, 0, "\n00008300 FF FF FF FF"},
      {"unreadable = 0x8302\n", blocking, program, 18, "Unable to read target byte at address $08302.\n"},
      {"failing_block_read = 0xFFB4\n", preserve, erase, 0, "\n0000FFB0 FF FF FF FF 12 FF FF FF \n"},
      {"unreadable = 0xFFB5\n", preserve, erase, 64, "Unable to read preserved data at address $0FFB5.\n"},
  };
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    installs.push_back(install_every_port_bench(c.target_lines));
    const test::ProgrammerInstall& install = *installs.back();
    std::ifstream source(install.file("SIM60_PRODUCTION.S8P"), std::ios::binary);
    install.write("ALGORITHM.S8P", c.algorithm_line + "\r\n" + std::string(std::istreambuf_iterator<char>(source), {}));
    install.write("one.s19", "S1048310AABE\r\nS9030000FC\r\n");
    launches.push_back(on_usb_interface(install, c.script));
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].target_lines + cases[i].script);
    EXPECT_EQ(results[i].exit_code, cases[i].exit_code) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, cases[i].line)) << results[i].output;
  }
}

}  // namespace
}  // namespace vx
