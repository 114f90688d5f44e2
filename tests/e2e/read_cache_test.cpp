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

namespace vx {
namespace {

namespace fs = std::filesystem;

using Bytes = std::map<std::uint32_t, std::uint8_t>;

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
std::unique_ptr<test::ProgrammerInstall> install_bench(const std::string& target_lines) {
  auto install = std::make_unique<test::ProgrammerInstall>();
  std::ifstream scenario(VX_EVERY_PORT_SCENARIO);
  std::string text{std::istreambuf_iterator<char>(scenario), {}};
  text.insert(text.find("[target]\n") + 9, target_lines);
  install->write("bench.ini", text);
  fs::copy_file(fs::path(VX_ALGORITHMS) / "SIM60_PRODUCTION.S8P", install->file("SIM60_PRODUCTION.S8P"));
  fs::copy_file(fs::path(VX_PRODUCTION_EXAMPLE) / "app.s19", install->file("app.s19"));
  return install;
}

// The data bytes of S1 records.
Bytes srecord_bytes(const std::string& path) {
  std::ifstream file(path);
  Bytes bytes;
  for (std::string line; std::getline(file, line);) {
    if (line.size() < 10 || line.compare(0, 2, "S1") != 0) continue;
    const auto pair = [&line](std::size_t at) { return static_cast<std::uint32_t>(std::stoul(line.substr(at, 2), nullptr, 16)); };
    const std::uint32_t address = pair(4) << 8 | pair(6);
    for (std::uint32_t i = 0; i + 3 < pair(2); ++i) bytes[address + i] = static_cast<std::uint8_t>(pair(8 + 2 * i));
  }
  return bytes;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::vector<test::ProgrammerResult> run_on_every_port(
    const std::string& target_lines, const std::string& script,
    std::vector<std::unique_ptr<test::ProgrammerInstall>>& installs) {
  std::vector<test::ProgrammerLaunch> launches;
  for (const PortKind& kind : port_kinds) {
    installs.push_back(install_bench(target_lines));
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
  const Bytes application = srecord_bytes(std::string(VX_PRODUCTION_EXAMPLE) + "/app.s19");
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(port_kinds[i].name);
    const test::ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, 3) << result.output;
    EXPECT_TRUE(contains(result.output, "Verifying Address $0FFFF. Verified.\n")) << result.output;
    EXPECT_TRUE(contains(result.output, "Verify error at address $08000.\nByte in module is $05 and should be $45.\n"))
        << result.output;
    const Bytes before = srecord_bytes(installs[i]->file("before.s19"));
    const Bytes after = srecord_bytes(installs[i]->file("after.s19"));
    for (const auto& [address, byte] : application) {
      if (address > 0xFFFF) continue;
      EXPECT_EQ(before.at(address), byte) << std::hex << address;
    }
    EXPECT_EQ(before.at(0x8100), 0xFF);
    EXPECT_EQ(after.at(0x8000), 0x05);
    Bytes unchanged = after;
    unchanged[0x8000] = 0x45;
    EXPECT_EQ(unchanged, before);
  }
}

// A block read that fails: the verify finds the difference at the first address of the block the
// object file holds, and the upload writes every byte of it as 00.
TEST(ReadCache, BytesOfAFailedBlockReadAreDifferencesToVerifyAndZerosToUpload) {
  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  const std::vector<test::ProgrammerResult> results =
      run_on_every_port("failing_block_read = 0x8123\n",
                        "CM @SIM60_PRODUCTION.S8P\nUM @module.s19\nSS @app.s19\nVM\n", installs);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(port_kinds[i].name);
    const test::ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, 3) << result.output;
    EXPECT_TRUE(contains(result.output, "Address $10000. Uploaded.\n")) << result.output;
    EXPECT_TRUE(
        contains(result.output, "Verify error at address $08000.\nByte in module is unreadable and should be $45.\n"))
        << result.output;
    const Bytes module = srecord_bytes(installs[i]->file("module.s19"));
    EXPECT_EQ(module.at(0x7FFF), 0xFF);
    for (std::uint32_t address = 0x8000; address < 0x8400; ++address) EXPECT_EQ(module.at(address), 0x00) << std::hex << address;
    EXPECT_EQ(module.at(0x8400), 0xFF);
  }
}

}  // namespace
}  // namespace vx
