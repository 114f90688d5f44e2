#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "idle_target.h"
#include "loaders/firmware_scrambling.h"
#include "platform/clock.h"
#include "programmer_run.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "sim/pod/pod_memory.h"
#include "tests/fwupdate/damaged_firmware.h"
#include "update_failed_line.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using test::ProgrammerInstall;
using test::ProgrammerResult;
using test::run_programmer;
using test::update_failed_line;

constexpr std::size_t block_size = 0x4000;

// S2 records of 32 bytes for every row of the block holding a byte other than 0xFF.
std::string s2_records(std::uint32_t start, const Bytes& block) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t at = 0; at < block.size(); at += 32) {
    const Bytes row(block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(at + 32));
    if (std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0xFF; })) continue;
    const std::uint32_t address = start + static_cast<std::uint32_t>(at);
    Bytes record = {static_cast<std::uint8_t>(row.size() + 4), static_cast<std::uint8_t>(address >> 16),
                    static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
    record.insert(record.end(), row.begin(), row.end());
    unsigned sum = 0;
    text += "S2";
    for (const std::uint8_t byte : record) {
      sum += byte;
      text += {digits[byte >> 4], digits[byte & 0xF]};
    }
    const auto check = static_cast<std::uint8_t>(~sum);
    text += {digits[check >> 4], digits[check & 0xF], '\r', '\n'};
  }
  return text + "S9030000FC\r\n";
}

// Two runs of code with a gap between them, the version text at 0x58, the rest erased.
Bytes firmware_block(const std::string& version) {
  Bytes block(block_size, 0xFF);
  for (std::size_t i = 0; i < 0x100; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (std::size_t i = 0x2000; i < 0x2040; ++i) block[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  for (std::size_t i = 0; i < version.size(); ++i) block[0x58 + i] = static_cast<std::uint8_t>(version[i]);
  return block;
}

// The block as a finished update leaves it: key 0x88, then the CRC-8 read from the key down.
Bytes programmed(Bytes block) {
  block[block_size - 2] = 0x88;
  std::uint8_t crc = 0;
  for (std::size_t i = block_size - 1; i-- > 0;) crc = sim::crc8_update(crc, block[i]);
  block[block_size - 1] = crc;
  return block;
}

// One interface on the simulated bench, a firmware file beside a copy of the programmer, and a
// script that programs and verifies the part through the interface.
class UpdateBench {
 public:
  UpdateBench(const std::string& interface_lines, const std::string& time_mode = "virtual",
              const std::string& program = VX_PROGRAMMER_BINARY)
      : install(program), time_mode_(time_mode) {
    set_interface(interface_lines);
    for (const auto& entry : fs::directory_iterator(VX_ALGORITHMS)) {
      if (entry.path().extension() == ".S8P") fs::copy_file(entry.path(), install.dir.path() / entry.path().filename());
    }
    fs::copy_file(fs::path(VX_PROGRAMMING_FIXTURES) / "pattern.s19", install.dir.path() / "pattern.s19");
    const std::string dir = install.dir.path().string() + "/";
    install.write("update.cfg", "CM " + dir + "SIM60_BYTE.S8P 10B0\nSS " + dir + "pattern.s19\nEM\nPM\nVM\n");
  }

  // The bench's interface; its flash stays in the state file from one bench to the next.
  void set_interface(const std::string& interface_lines) const {
    install.write("idle.bin", test::idle_target_image());
    install.write("bench.ini", "[time]\nmode = " + time_mode_ +
                                   "\n[target]\ndevice = default\nstate_file = bench.state\nsecured = no\n" +
                                   test::idle_target_lines + "[interface 1]\n" + interface_lines);
  }
  void write_firmware(const std::string& file_name, std::uint32_t start, const Bytes& block) const {
    const Bytes file = loaders::scramble_firmware_text(s2_records(start, block));
    install.write(file_name, std::string(file.begin(), file.end()));
  }
  std::vector<std::string> arguments(const std::vector<std::string>& port) const {
    std::vector<std::string> arguments{"NOSCAN", install.file("update.cfg")};
    arguments.insert(arguments.end(), port.begin(), port.end());
    return arguments;
  }
  ProgrammerResult run(const std::vector<std::string>& port) const { return run_programmer(install, arguments(port)); }

  // The interface's update block and, last, its protect byte, as the bench keeps them.
  Bytes interface_flash() const {
    std::array<std::uint8_t, 0x10000> memory{};
    sim::InterfaceFlash interfaces;
    EXPECT_EQ(sim::load_flash_state(install.file("bench.state"), sim::default_device(), memory, &interfaces),
              sim::StateFileResult::Ok);
    return interfaces.empty() ? Bytes() : interfaces.front();
  }
  Bytes update_block() const {
    Bytes flash = interface_flash();
    flash.resize(block_size);
    return flash;
  }

  ProgrammerInstall install;

 private:
  std::string time_mode_;
};

const std::string cable_lines = "family = parallel\nbase = 0x378\nupdated_firmware = 4.07\noriginal_firmware = 4.02\n";
const std::vector<std::string> cable_port{"PORT=1"};
constexpr std::uint32_t cable_block = 0x8000, usb_block = 0xF8000;

// A parallel cable, an FTDI interface, WinDriver interfaces whose original firmware restarts
// on a command (5.35) or needs the boot routine (5.20), and a full-speed interface that speaks
// with the command offset of 128: each is updated before its script and then left alone.
struct InterfaceCase {
  const char* name;
  std::string interface_lines;
  std::vector<std::string> port;
  const char* file_base;
  const char* version;
  std::uint32_t block_start;
  const char* versions_line;
};

std::vector<InterfaceCase> interface_cases() {
  const std::vector<std::string> usb_port{"PORT=USB1", "INTERFACE=USBQUORVEX"};
  const std::string windriver = "family = windriver\nproduct = 2\n";
  return {
      {"Cable", cable_lines, cable_port, "quorvexens", "4.10", cable_block,
       "Quorvex Cable Rom Versions - 4.10(Updated)/4.02(Original)"},
      {"Ftdi",
       "family = ftdi\nserial = VX3000101\ndescription = VLX USB BDM\nupdated_firmware = 5.02\noriginal_firmware = 5.00\n",
       usb_port, "usbbdmens", "5.12", usb_block, "Quorvex Cable Rom Versions - 5.12(Updated)/5.00(Original)"},
      {"WinDriver535",
       windriver + "information = VLX,USB-QX-12 : USB Quorvex,QX12000042,,,,\n"
                   "updated_firmware = 5.12\noriginal_firmware = 5.35\n",
       usb_port, "usb20bdmens", "5.60", usb_block, "Quorvex Cable Rom Versions - 5.60(Updated)/5.35(Original)"},
      {"WinDriver520",
       windriver + "information = VLX,USB-QX-12 : USB Quorvex,QX12000042,,,,\n"
                   "updated_firmware = 5.12\noriginal_firmware = 5.20\n",
       usb_port, "usb20bdmens", "5.60", usb_block, "Quorvex Cable Rom Versions - 5.60(Updated)/5.20(Original)"},
      {"FullSpeed610",
       windriver + "information = VLX,USB-QX-12 (FS) : USB Quorvex,QXFS000042,,,,\n"
                   "updated_firmware = 6.10\noriginal_firmware = 6.00\n",
       usb_port, "usbqxfs20bdmens", "6.20", usb_block, "Quorvex Cable Rom Versions - 6.20(Updated)/6.00(Original)"},
  };
}

class EachInterface : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(EachInterface, IsUpdatedOnceBeforeItsScript) {
  const InterfaceCase& c = GetParam();
  UpdateBench bench(c.interface_lines);
  const Bytes image = firmware_block(c.version);
  const std::string version = c.version;
  bench.write_firmware(c.file_base + ("." + version.substr(0, 1) + version.substr(2)), c.block_start, image);

  const ProgrammerResult first = bench.run(c.port);
  EXPECT_EQ(first.exit_code, 0) << first.errors << first.output;
  const std::size_t booting = first.errors.find("Booting Quorvex to original firmware (please wait) ... \n");
  const std::size_t completed = first.errors.find("All steps completed successfully.\nFirmware update successful.\n");
  EXPECT_NE(booting, std::string::npos) << first.errors;
  EXPECT_NE(completed, std::string::npos) << first.errors;
  EXPECT_LT(booting, completed);
  EXPECT_NE(first.errors.find(c.versions_line), std::string::npos) << first.errors;
  EXPECT_NE(first.output.find("CMD>VM"), std::string::npos) << first.output;
  EXPECT_EQ(bench.update_block(), programmed(image));
  if (c.block_start == cable_block) {
    EXPECT_EQ(bench.interface_flash().back(), 0x80) << "the cable's block is protected";
  }

  const ProgrammerResult second = bench.run(c.port);
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_EQ(second.errors.find("Booting Quorvex"), std::string::npos) << second.errors;
  EXPECT_NE(second.output.find("Flash Version " + version), std::string::npos) << second.output;
}

// A file whose name gives another version than its image's text (either the higher) is refused
// before the interface is booted or erased, with both versions; the next run refuses it again
// instead of rewriting the block.
TEST_P(EachInterface, RefusesAFileWhoseNameAndImageDisagreeBeforeAnyErase) {
  const InterfaceCase& c = GetParam();
  const std::string version = c.version;
  const std::string higher = std::to_string(version[0] - '0' + 1) + version.substr(1);
  const std::pair<std::string, std::string> name_and_image[] = {{higher, version}, {version, higher}};
  for (const auto& [name_version, image_version] : name_and_image) {
    SCOPED_TRACE("name " + name_version + ", image " + image_version);
    UpdateBench bench(c.interface_lines);
    const std::string file_name = c.file_base + ("." + name_version.substr(0, 1) + name_version.substr(2));
    bench.write_firmware(file_name, c.block_start, firmware_block(image_version));
    const std::string refusal = "The Update File contains invalid data.\nFile error - the image holds version " +
                                image_version + ", its name says " + name_version + ": " +
                                bench.install.file(file_name) + "\nFirmware update failed.\n";
    for (const char* run : {"first", "next"}) {
      SCOPED_TRACE(run);
      const ProgrammerResult result = bench.run(c.port);
      EXPECT_EQ(result.exit_code, 1) << result.errors;
      EXPECT_NE(result.errors.find(refusal), std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.find("Booting Quorvex"), std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.find("Erasing"), std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.find("Firmware update successful."), std::string::npos) << result.errors;
      EXPECT_NE(result.output.find("CMD>VM"), std::string::npos) << result.output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FirmwareUpdateRun, EachInterface, ::testing::ValuesIn(interface_cases()),
                         [](const ::testing::TestParamInfo<InterfaceCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The progress window closes with the update: the status window and the log keep from which
// version to which the interface was updated, and that it now runs the new one, before the script.
TEST(FirmwareUpdateRun, TheLogSaysFromWhichVersionToWhichTheInterfaceWasUpdated) {
  UpdateBench bench(cable_lines);
  bench.write_firmware("quorvexens.410", cable_block, firmware_block("4.10"));
  const std::string log = bench.install.file("update.log");
  std::vector<std::string> arguments = bench.arguments(cable_port);
  arguments.insert(arguments.begin(), {"/LOGFILE", log});
  const ProgrammerResult first = run_programmer(bench.install, arguments);
  EXPECT_EQ(first.exit_code, 0) << first.errors;
  const std::string logged = test::read_file(log);
  const std::size_t detected = logged.find("BDM QUORVEX detected - Flash Version 4.07\r\n");
  const std::size_t updating = logged.find("Updating the interface firmware from 4.07 to 4.10.\r\n");
  const std::size_t finished = logged.find("Interface firmware update finished: the interface runs 4.10.\r\n");
  const std::size_t script = logged.find("CMD>CM");
  ASSERT_NE(detected, std::string::npos) << logged;
  ASSERT_NE(updating, std::string::npos) << logged;
  ASSERT_NE(finished, std::string::npos) << logged;
  ASSERT_NE(script, std::string::npos) << logged;
  EXPECT_LT(detected, updating);
  EXPECT_LT(updating, finished);
  EXPECT_LT(finished, script);
  EXPECT_EQ(logged.find("did not run"), std::string::npos) << logged;

  const ProgrammerResult second = run_programmer(bench.install, arguments);
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_EQ(test::read_file(log).find("Updating the interface"), std::string::npos) << "nothing left to update";
}

// Interface 2 of the example bench, a reference board running 6.01 over an original 5.30, is
// updated to a newer file through the loader of its original firmware, then runs the script; the
// next run finds the new version.
TEST(FirmwareUpdateRun, TheExampleReferenceInterfaceIsUpdatedThroughTheLoaderOfItsOriginalFirmware) {
  const ProgrammerInstall install;
  const Bytes image = firmware_block("6.05");
  const Bytes file = loaders::scramble_firmware_text(s2_records(usb_block, image));
  install.write("usb20bdmrefens.605", std::string(file.begin(), file.end()));
  const std::string script = (fs::path(VX_EXAMPLE_SCENARIO).parent_path() / "remarks.cfg").string();
  const std::vector<std::string> arguments{script, "PORT=USB2", "INTERFACE=USBQUORVEX"};

  const ProgrammerResult first = run_programmer(install, arguments);
  EXPECT_EQ(first.exit_code, 0) << first.errors << first.output;
  EXPECT_NE(first.errors.find("Booting Quorvex to original firmware (please wait) ... \nSuccess. Version is 530.\n"
                              "Quorvex Cable Rom Versions - 6.01(Updated)/5.30(Original)\n"),
            std::string::npos)
      << first.errors;
  EXPECT_NE(first.errors.find("Quorvex Cable Rom Versions - 6.05(Updated)/5.30(Original)\n"), std::string::npos);
  EXPECT_NE(first.errors.find("All steps completed successfully.\nFirmware update successful.\n"), std::string::npos);
  EXPECT_NE(first.output.find("Hello from the simulated bench."), std::string::npos) << first.output;
  std::array<std::uint8_t, 0x10000> memory{};
  sim::InterfaceFlash interfaces;
  ASSERT_EQ(sim::load_flash_state(install.file("usb-interfaces.state"), sim::default_device(), memory, &interfaces),
            sim::StateFileResult::Ok);
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(Bytes(interfaces[1].begin(), interfaces[1].begin() + block_size), programmed(image));

  const ProgrammerResult second = run_programmer(install, arguments);
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_EQ(second.errors.find("Booting Quorvex"), std::string::npos) << second.errors;
  EXPECT_NE(second.output.find("Flash Version 6.05"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("Hello from the simulated bench."), std::string::npos) << second.output;
}

// Each failing step ends the attempt with its own line and one offer of a retry, which a run
// without anyone to answer declines; the script then runs on the original firmware, unless the
// interface is gone, and the run ends with 1: the update it needed did not happen.

struct UpdateFailureCase {
  const char* name;
  const char* knob;
  const char* last_line;
  int exit_code;
};

const UpdateFailureCase failure_cases[] = {
    {"RefusedErase", "refuse_erase = 1\n", "Flash Erase Failed. Result = $0030", 1},
    {"RefusedRow", "refuse_row = 3\n", "Programming MCU flash bytes at Address $8080 : ERROR!!!", 1},
    {"StuckByte", "stuck_byte = 0x8023\n", "ERROR! at 8023", 1},
    {"RefusedKey", "refuse_key = 1\n", "Failure.", 1},
    {"RefusedChecksum", "refuse_checksum = 1\n", "Failure.", 1},
    {"RefusedProtect", "refuse_protect = 1\n", "Failure.", 1},
    {"UpdatedDoesNotStart", "updated_starts = no\n", "Failure.", 1},
    {"PowerCut", "power_cut_after = 101\n", "Programming MCU flash bytes at Address $9900 : ERROR!!!", 45},
};

class FailedUpdate : public ::testing::TestWithParam<UpdateFailureCase> {};

TEST_P(FailedUpdate, IsOfferedOneRetryThenTheScriptRunsOnTheOriginalFirmware) {
  const UpdateFailureCase& c = GetParam();
  UpdateBench bench(cable_lines + c.knob);
  bench.write_firmware("quorvexens.410", cable_block, firmware_block("4.10"));
  const ProgrammerResult result = bench.run(cable_port);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
  const std::string ending = std::string(c.last_line) + "\nFirmware update failed.\n";
  const std::string question =
      std::string("[dialog] ") + c.last_line + " Firmware update failed. Retry?\n[dialog answer] No\n";
  EXPECT_NE(result.errors.find(ending), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(question), std::string::npos) << result.errors;
  EXPECT_EQ(result.errors.find("Firmware update failed.\n"), result.errors.rfind("Firmware update failed.\n"));
  EXPECT_EQ(result.errors.find("Retry?"), result.errors.rfind("Retry?")) << "no more offers after No";
  EXPECT_NE(result.output.find("Updating the interface firmware from 4.07 to 4.10.\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Interface firmware update failed: " + std::string(c.last_line) + "\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Interface firmware update finished"), std::string::npos) << result.output;
  if (c.exit_code == 1) {
    EXPECT_NE(result.output.find("CMD>VM"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(update_failed_line), std::string::npos) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(FirmwareUpdateRun, FailedUpdate, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<UpdateFailureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A damaged firmware file is refused before the cable is booted or erased: the update fails
// with the file step's line and no retry question (no retry can take the file), and the script
// runs on the original firmware; the run ends with 1.
TEST(FirmwareUpdateRun, ADamagedFileIsRefusedAndTheScriptRunsOnTheOriginalFirmware) {
  sim::PodMemory factory(sim::FlashLayout::cable);
  factory.install_firmware(cable_block, "4.07", true);
  Bytes original;
  for (std::uint32_t at = cable_block; at < cable_block + block_size; ++at) {
    original.push_back(factory.byte(static_cast<std::uint16_t>(at)));
  }
  const std::string good = s2_records(cable_block, firmware_block("4.10"));
  for (const test::Damage& damage : test::firmware_damages()) {
    SCOPED_TRACE(damage.what);
    UpdateBench bench(cable_lines);
    const Bytes file = loaders::scramble_firmware_text(damage.apply(good));
    bench.install.write("quorvexens.410", std::string(file.begin(), file.end()));
    const ProgrammerResult result = bench.run(cable_port);
    EXPECT_EQ(result.exit_code, 1) << result.errors;
    EXPECT_NE(result.output.find(update_failed_line), std::string::npos) << result.output;
    const std::string refusal = "Loading new Firmware data ...\nCant find Update file.\nFile error - ";
    const std::size_t refused = result.errors.find(refusal);
    ASSERT_NE(refused, std::string::npos) << result.errors;
    const std::string reason = result.errors.substr(refused + refusal.size(),
                                                    result.errors.find('\n', refused + refusal.size()) + 1 -
                                                        (refused + refusal.size()));
    EXPECT_TRUE(reason.starts_with(damage.check)) << reason;
    EXPECT_TRUE(reason.ends_with(test::refused_line_and_file(damage, good, bench.install.file("quorvexens.410")) + "\n"))
        << reason;
    EXPECT_NE(result.errors.find(reason + "Firmware update failed.\n"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("Retry?"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("Booting Quorvex"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("Erasing"), std::string::npos) << result.errors;
    EXPECT_NE(result.output.find("Flash Version 4.07"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("CMD>VM"), std::string::npos) << result.output;
    EXPECT_EQ(bench.update_block(), original);
  }
}

// An interface whose power went in the middle of its rows runs its original firmware with a
// broken block: the next connection updates it again and the script passes.
TEST(FirmwareUpdateRun, AfterAPowerCutTheNextRunUpdatesTheInterface) {
  const Bytes image = firmware_block("4.10");
  UpdateBench bench(cable_lines + "power_cut_after = 101\n");
  bench.write_firmware("quorvexens.410", cable_block, image);
  EXPECT_EQ(bench.run(cable_port).exit_code, 45);
  EXPECT_NE(bench.update_block(), programmed(image));

  bench.set_interface(cable_lines);
  const ProgrammerResult next = bench.run(cable_port);
  EXPECT_EQ(next.exit_code, 0) << next.errors;
  EXPECT_NE(next.errors.find("Booting Quorvex"), std::string::npos) << next.errors;
  EXPECT_NE(next.errors.find("All steps completed successfully."), std::string::npos) << next.errors;
  EXPECT_NE(next.output.find("CMD>VM"), std::string::npos) << next.output;
  EXPECT_EQ(bench.update_block(), programmed(image));
}

// A close asked for while the rows are programmed waits for the update: the interface is left
// with its whole new firmware, and the program then ends as any run closed during its script.
// A hang-up (a closed terminal) is such a close.
TEST(FirmwareUpdateRun, AClosingSignalDuringTheRowsLetsTheUpdateFinishFirst) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    UpdateBench bench(cable_lines, "real");
    const Bytes image = firmware_block("4.10");
    bench.write_firmware("quorvexens.410", cable_block, image);
    // A script that pumps messages at once, so that the held close is acted on well within its second.
    bench.install.write("update.cfg", "a remark\n");
    test::ChildProcess child(bench.install.program(), bench.arguments(cable_port), bench.install.environment());
    const std::string first_row = "Programming MCU flash bytes at Address $8000 : ";
    for (int waited = 0; waited < 20'000 && child.errors().find(first_row) == std::string::npos; waited += 1) {
      platform::clock().sleep_microseconds(1000);
    }
    ASSERT_NE(child.errors().find(first_row), std::string::npos) << child.errors();
    child.signal(signal);
    EXPECT_EQ(child.wait_for_exit(), 1) << child.errors();
    const std::string errors = child.errors();
    EXPECT_NE(errors.find("Programming MCU flash bytes at Address $BFC0 : Success."), std::string::npos) << errors;
    EXPECT_NE(errors.find("All steps completed successfully.\nFirmware update successful.\n"), std::string::npos)
        << errors;
    EXPECT_EQ(bench.update_block(), programmed(image));
  }
}

// A SIGTERM that comes as the interface boots its loader, before the update's first erase, ends
// the run there: nothing is erased, the interface keeps its firmware, the run ends 1.
TEST(FirmwareUpdateRun, ASignalBeforeTheFirstEraseLeavesTheInterfaceItsFirmware) {
  UpdateBench bench(cable_lines + "signal_after_original_start = 1\nsignal = term\n");
  bench.write_firmware("quorvexens.410", cable_block, firmware_block("4.10"));
  const ProgrammerResult run = bench.run(cable_port);
  EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
  EXPECT_NE(run.errors.find("CQUILLHCS08: ended by a signal before the script completed."), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("Erasing"), std::string::npos) << run.errors;
  EXPECT_EQ(run.output.find("CMD>"), std::string::npos) << run.output;
  const Bytes block = bench.update_block();
  ASSERT_EQ(block.size(), block_size);
  EXPECT_EQ(std::string(block.begin() + 0x58, block.begin() + 0x5C), "4.07");
}

// Someone at the windows who cancels (button or Esc), or closes the main window or the progress window (a
// close there is a cancel, as Esc is), while the interface is updated
// before the script: the update finishes, no line of the script is run, and the run ends with the
// cancel's 1, never as a success. One test a user's act: each update lasts seconds of real time.
struct StartUpUpdateUser {
  const char* action;  // VX_TEST_USER
  const char* told;
};

const StartUpUpdateUser start_up_update_users[] = {
    {"update-cancel", "user: clicked \"Abort\""},
    {"update-close", "user: closed the main window"},
    {"update-escape", "user: pressed Esc in the progress window"},
    {"update-close-progress", "user: closed the progress window"},
};

class ACancelOrACloseDuringTheStartUpUpdate : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ACancelOrACloseDuringTheStartUpUpdate, EndsTheRunWithOneBeforeTheScript) {
  const StartUpUpdateUser& user = start_up_update_users[GetParam()];
  UpdateBench bench(cable_lines + "hold_row = 64\nhold_ms = 500\n", "real", VX_DESKTOP_RUN_HOST);
  const Bytes image = firmware_block("4.10");
  bench.write_firmware("quorvexens.410", cable_block, image);
  bench.install.write("update.cfg", "a remark\nDE 1\n");
  std::vector<std::string> environment = bench.install.environment(true);
  environment.push_back(std::string("VX_TEST_USER=") + user.action);
  test::ChildProcess child(bench.install.program(), bench.arguments(cable_port), environment);
  // A cancel that cut the update short would leave a question open: the run would not end, and
  // the test's time limit stops it.
  EXPECT_EQ(child.wait_for_exit(), 1) << child.output() << child.errors();
  const std::string output = child.output();
  EXPECT_NE(child.errors().find(user.told), std::string::npos) << child.errors();
  EXPECT_EQ(output.find("REM>"), std::string::npos) << output;
  EXPECT_EQ(output.find("CMD>"), std::string::npos) << output;
  // The status window says what happened, not only "ERROR 1 during script!".
  const std::size_t updating = output.find("Updating the interface firmware from 4.07 to 4.10.\n");
  const std::size_t finished = output.find("Interface firmware update finished: the interface runs 4.10.\n");
  const std::size_t not_run = output.find("The interface firmware update finished; the script did not run.\n");
  ASSERT_NE(updating, std::string::npos) << output;
  EXPECT_LT(updating, finished) << output;
  EXPECT_LT(finished, not_run) << output;
  EXPECT_NE(not_run, std::string::npos) << output;
  EXPECT_EQ(bench.update_block(), programmed(image));
}

INSTANTIATE_TEST_SUITE_P(FirmwareUpdateRun, ACancelOrACloseDuringTheStartUpUpdate,
                         ::testing::Range<std::size_t>(0, std::size(start_up_update_users)),
                         [](const ::testing::TestParamInfo<std::size_t>& param_info) {
                           std::string name;
                           for (const char c : std::string(start_up_update_users[param_info.param].action)) {
                             if (c != '-') name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace vx
