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

std::vector<test::ProgrammerResult> run_on_every_port(
    const std::string& target_lines, const std::string& script,
    std::vector<std::unique_ptr<test::ProgrammerInstall>>& installs) {
  std::vector<test::ProgrammerLaunch> launches;
  for (const PortKind& kind : port_kinds) {
    installs.push_back(install_every_port_bench(target_lines));
    const test::ProgrammerInstall& install = *installs.back();
    std::string text;
    for (const char c : script) text += c == '@' ? install.dir.path().string() + "/" : std::string(1, c);
    std::vector<std::string> arguments = {install.write("run.cfg", text)};
    arguments.insert(arguments.end(), kind.port.begin(), kind.port.end());
    launches.push_back({&install, arguments});
  }
  return test::run_programmers(launches);
}

// The uploads read what the device holds, and a byte changed between two commands is seen by the
// next upload and the next verify.
TEST(ReadCache, VerifyAndUploadSeeTheDeviceAsItIsAfterEveryCommandOnEveryPort) {
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  const std::vector<test::ProgrammerResult> results = run_on_every_port(
      "", "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nPM\nVM\nUM @before.s19\nPB 8000 05\nUM @after.s19\nVM\n", installs);
  const AddressBytes application = srecord_bytes(std::string(VX_PRODUCTION_EXAMPLE) + "/app.s19");
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(port_kinds[i].name);
    const test::ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, 3) << result.output;
    EXPECT_TRUE(contains(result.output, "Verifying Address $0FFFF. Verified.\n")) << result.output;
    EXPECT_TRUE(contains(result.output, "Verify error at address $08000.\nByte in module is $05 and should be $45.\n"))
        << result.output;
    const AddressBytes before = srecord_bytes(installs[i]->file("before.s19"));
    const AddressBytes after = srecord_bytes(installs[i]->file("after.s19"));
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
}

// A block read that fails: the verify finds the difference at the first address of the block the
// object file holds.
TEST(ReadCache, BytesOfAFailedBlockReadAreDifferencesToVerifyOnEveryPort) {
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  const std::vector<test::ProgrammerResult> results =
      run_on_every_port("failing_block_read = 0x8123\n", "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nVM\n", installs);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(port_kinds[i].name);
    const test::ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, 3) << result.output;
    EXPECT_TRUE(
        contains(result.output, "Verify error at address $08000.\nByte in module is unreadable and should be $45.\n"))
        << result.output;
  }
}

// The upload keeps 00 for every byte of the failed block read, then names the first and how many,
// and the run ends as a lost reply does: such a file is no copy of the board.
TEST(ReadCache, AnUploadOverAFailedBlockReadWritesZerosThenEndsAsALostReplyOnEveryPort) {
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  const std::vector<test::ProgrammerResult> results =
      run_on_every_port("failing_block_read = 0x8123\n", "CM @SIM60_PRODUCTION.S8P\nUM @module.s19\nUM @again.s19\n", installs);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(port_kinds[i].name);
    const test::ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, 45) << result.output;
    EXPECT_TRUE(contains(result.output, "Address $10000. Uploaded.\n"
                                        "Error - Bytes not read: 1024, the first at address $08000 (uploaded as 00).\n"))
        << result.output;
    EXPECT_FALSE(contains(result.output, "SUCCESS")) << result.output;
    EXPECT_FALSE(contains(result.output, "CMD>UM " + installs[i]->file("again.s19"))) << "the run ends at the first";
    const AddressBytes module = srecord_bytes(installs[i]->file("module.s19"));
    EXPECT_EQ(module.at(0x7FFF), 0xFF);
    for (std::uint32_t address = 0x8000; address < 0x8400; ++address) EXPECT_EQ(module.at(address), 0x00) << std::hex << address;
    EXPECT_EQ(module.at(0x8400), 0xFF);
    EXPECT_EQ(module.rbegin()->first, 0xFFFFu) << "the file is written whole";
  }
}

// UR counts the bytes of its own range only; one that misses the failed block succeeds.
TEST(ReadCache, AnUploadNamesTheFirstUnreadableAddressOfItsRangeAndHowManyItCouldNotRead) {
  struct Case {
    std::string failing;
    std::string command;
    int exit_code;
    std::string line;
  };
  const Case cases[] = {
      {"0x8123", "UR 8000 83FF", 45, "Error - Bytes not read: 1024, the first at address $08000 (uploaded as 00).\n"},
      {"0x8123", "UR 8200 8500", 45, "Error - Bytes not read: 512, the first at address $08200 (uploaded as 00).\n"},
      {"0x8123", "UR 83FF 83FF", 45, "Error - Bytes not read: 1, the first at address $083FF (uploaded as 00).\n"},
      {"0x8123", "UR 7000 7FFF", 0, "Address $08000. Uploaded.\n"},
      {"0xFFF0", "UR F000 FFFF", 45, "Error - Bytes not read: 1024, the first at address $0FC00 (uploaded as 00).\n"},
      {"0x10B0", "UM", 45, "Error - Bytes not read: 848, the first at address $010B0 (uploaded as 00).\n"},
  };
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    installs.push_back(install_every_port_bench("failing_block_read = " + c.failing + "\n"));
    const test::ProgrammerInstall& install = *installs.back();
    const std::string script = "CM " + install.file("SIM60_PRODUCTION.S8P") + "\n" + c.command + " " + install.file("up.s19") + "\n";
    launches.push_back({&install, {install.write("run.cfg", script), "PORT=USB1", "INTERFACE=USBQUORVEX"}});
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].failing + " " + cases[i].command);
    EXPECT_EQ(results[i].exit_code, cases[i].exit_code) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, cases[i].line)) << results[i].output;
    EXPECT_EQ(contains(results[i].output, "Bytes not read"), cases[i].exit_code != 0) << results[i].output;
  }
}

}  // namespace
}  // namespace vx
