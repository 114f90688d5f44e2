#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fwupdate/damaged_firmware.h"
#include "fwupdate/programmer_images.h"
#include "idle_target.h"
#include "loaders/firmware_scrambling.h"
#include "programmer_run.h"
#include "update_failed_line.h"

namespace vx {
namespace {

using test::Bytes;
using test::ImagePiece;
using test::ProgrammerInstall;
using test::update_failed_line;

constexpr const char* pro_info =
    "VLX,0,Tamberly Pro,Bench,3,4,Main,Net,Rev. C,00:1B:C5:0A:10:2F,90061,3540,Fw,Bench,AB";
constexpr const char* max_info =
    "VLX,1,Tamberly Max,Bench,3,4,Main,Net,Rev. C,00:1B:C5:0A:10:2F,90061,3540,Fw,Bench,AB";
constexpr std::size_t plain_size = 0x1000, kernel_size = 0x900, upgrade_image_size = 0x1200, section2_size = 0x600;

// A programmer on the given medium, with its flash kept beside the state file.
struct Bench {
  const char* medium;
  const char* port;
};
constexpr Bench udp{"udp", "127.0.0.1"}, serial_bench{"serial", "COM1"}, usb{"usb", "USB1"};

class ProgrammerUpdateRun : public testing::Test {
 protected:
  void prepare(const Bench& bench, const std::string& version, const char* device_info = pro_info) {
    bench_ = bench;
    install_->write("idle.bin", test::idle_target_image());
    install_->write("bench.ini", std::string("[time]\nmode = virtual\n[target]\ndevice = default\n"
                                            "state_file = bench.state\n") +
                                    test::idle_target_lines + "[programmer 1]\nmedium = " +
                                    bench.medium + "\nversion = " + version + "\ndevice_info = " + device_info +
                                    "\nkernel_version = 8.16\n");
  }

  void write_file(const std::string& name, const std::vector<ImagePiece>& pieces) {
    const std::vector<std::uint8_t> file = loaders::scramble_firmware_text(test::s3_records(pieces));
    install_->write(name, std::string(file.begin(), file.end()));
  }

  // A script that reaches the programmer's target: the part is read back through its interface.
  test::ProgrammerResult run() {
    const std::string script = install_->write("update.cfg", "a remark\nRE\n");
    return test::run_programmer(*install_,
                                {"NOSCAN", "interface=tamberly", std::string("port=") + bench_.port, script});
  }

  // The programmer's flash from 0xF0000000, as the simulated world keeps it.
  Bytes flash(std::uint32_t address, std::size_t count) const {
    const std::string all = test::read_file(install_->file("bench.state.programmer1"));
    const std::size_t at = address - sim::programmer_flash_base;
    if (all.size() < at + count) return {};
    return Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + count));
  }

  // A first run that updates before the script, a second that finds the new version and updates nothing.
  void expect_updated_once(const std::string& new_version) {
    const test::ProgrammerResult first = run();
    EXPECT_EQ(first.exit_code, 0) << first.output << first.errors;
    EXPECT_NE(first.errors.find("All steps completed successfully.\nFirmware update successful.\n"), std::string::npos)
        << first.errors;
    EXPECT_NE(first.output.find("CMD>RE\nInitializing.  Target has been RESET and is active."), std::string::npos)
        << first.output;
    const test::ProgrammerResult second = run();
    EXPECT_EQ(second.exit_code, 0) << second.output;
    EXPECT_EQ(second.errors.find("Loading new Firmware data"), std::string::npos) << second.errors;
    EXPECT_NE(second.output.find("Flash Version " + new_version), std::string::npos) << second.output;
  }

  std::unique_ptr<ProgrammerInstall> install_ = std::make_unique<ProgrammerInstall>();
  Bench bench_ = udp;
};

const ImagePiece plain_image = test::image_at_0x400("8.12", "", plain_size);

TEST_F(ProgrammerUpdateRun, APlainImageUpdatesTheProgrammerOnEveryMedium) {
  for (const Bench& bench : {udp, serial_bench, usb}) {
    SCOPED_TRACE(bench.medium);
    install_ = std::make_unique<ProgrammerInstall>();
    prepare(bench, "8.10");
    write_file("tamberlyproens.812", {plain_image});
    expect_updated_once("8.12");
    EXPECT_EQ(flash(0xF0090400, plain_size), plain_image.bytes);
    EXPECT_EQ(flash(0xF010FFF8, 8), test::big_endian({plain_size, test::crc_of(plain_image.bytes)}));
  }
}

struct StagedCase {
  const char* running;
  const char* upgrade;
  bool two_sections;
  bool kernels;
};

TEST_F(ProgrammerUpdateRun, TheStagedUpdateLeavesKernelsSectionsAndTableAsComputed) {
  const ImagePiece secondary = test::image_at_0x400("8.16", "INTERMEDIATE", kernel_size);
  const ImagePiece primary = test::image_at_0x400("8.16", "PRIMARY", kernel_size);
  const ImagePiece section2{0x7FF00, test::filler(section2_size, 0x44)};
  const StagedCase cases[] = {
      {"8.16", "8.20", true, true}, {"8.14", "8.20", false, true}, {"8.20", "8.30", false, false}};
  for (const StagedCase& c : cases) {
    SCOPED_TRACE(c.running);
    install_ = std::make_unique<ProgrammerInstall>();
    prepare(udp, c.running);
    write_file("prokernelen2.002", {secondary});
    write_file("prokernelen2.001", {primary});
    const ImagePiece section1 = test::image_at_0x400(c.upgrade, "", upgrade_image_size);
    std::vector<ImagePiece> pieces{section1};
    if (c.two_sections) pieces.push_back(section2);
    write_file(std::string("tamberlyproen2.") + c.upgrade[0] + (c.upgrade + 2), pieces);
    const test::ProgrammerResult first = run();
    EXPECT_EQ(first.exit_code, 0) << first.output << first.errors;
    EXPECT_NE(first.errors.find("Successfully upgraded the FPGA design."), std::string::npos) << first.errors;
    EXPECT_EQ(first.errors.find("Erasing SECONDARY firmware block") != std::string::npos, c.kernels);
    EXPECT_NE(first.output.find("CMD>RE\nInitializing.  Target has been RESET and is active."), std::string::npos)
        << first.output;

    const Bytes table = test::section_table(section1.bytes, c.two_sections ? section2.bytes : Bytes{});
    EXPECT_EQ(flash(0xF0090400, upgrade_image_size), section1.bytes);
    EXPECT_EQ(flash(0xF0110000 - static_cast<std::uint32_t>(table.size()), table.size()), table);
    if (c.two_sections) {
      EXPECT_EQ(flash(0xF0040000, section2_size), section2.bytes);
    }
    if (c.kernels) {
      EXPECT_EQ(flash(0xF0010400, kernel_size), primary.bytes);
      EXPECT_EQ(flash(0xF003FFF8, 8), test::big_endian({kernel_size, test::crc_of(primary.bytes)}));
    }
    const test::ProgrammerResult second = run();
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.errors.find("Loading new Firmware data"), std::string::npos) << second.errors;
    EXPECT_NE(second.output.find(std::string("Flash Version ") + c.upgrade), std::string::npos) << second.output;
  }
}

// What a run whose programmer took its new firmware but not its FPGA design ends with.
const std::string fpga_failed_line =
    "Error - The programmer's FPGA design was not updated; the script ran on its firmware 8.12 with the design it "
    "had.\n";

// The scenario's knobs reach the programmer: each failure is offered one retry, and the script
// runs on what the programmer then starts; the run ends with 1 and a line that says what it ran on.
TEST_F(ProgrammerUpdateRun, AFailedUpdateIsOfferedOneRetryAndTheScriptStillRuns) {
  struct Case {
    const char* knob;
    const char* last_line;
    std::string closing;
  };
  const Case cases[] = {{"refuse_erase = 1\n", "Could not erase upgrade blocks.", update_failed_line},
                        {"wrong_byte_write = 2\n", "Failed on verifying the CRC of firmware", update_failed_line},
                        {"logic_update_fails = yes\n",
                         "Failed Updating FPGA design, resetting device.  Please try again.", fpga_failed_line}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knob);
    install_ = std::make_unique<ProgrammerInstall>();
    prepare(udp, "8.10");
    install_->write("bench.ini", test::read_file(install_->file("bench.ini")) + c.knob);
    write_file("tamberlyproens.812", {plain_image});
    const test::ProgrammerResult result = run();
    EXPECT_EQ(result.exit_code, 1) << result.output << result.errors;
    EXPECT_NE(result.output.find(c.closing), std::string::npos) << result.output;
    const std::string ending = std::string(c.last_line) + "\nFirmware update failed.\n[dialog] " + c.last_line +
                               " Firmware update failed. Retry?\n[dialog answer] No\n";
    EXPECT_NE(result.errors.find(ending), std::string::npos) << result.errors;
    EXPECT_NE(result.output.find("CMD>RE\nInitializing.  Target has been RESET and is active."), std::string::npos)
        << result.output;
  }
}

// An FPGA step that failed after the firmware was written leaves the newer design ready in the
// programmer: the next run without the failure updates the design alone, with or without the
// firmware file still beside the program, and the run after it finds nothing to do.
TEST_F(ProgrammerUpdateRun, ARunAfterAFailedFpgaStepUpdatesTheDesign) {
  const std::pair<Bench, bool> cases[] = {{udp, true}, {udp, false}, {serial_bench, true}, {usb, false}};
  for (const auto& [bench, file_kept] : cases) {
    SCOPED_TRACE(std::string(bench.medium) + (file_kept ? ", file kept" : ", file removed"));
    install_ = std::make_unique<ProgrammerInstall>();
    prepare(bench, "8.10");
    const std::string fixed = test::read_file(install_->file("bench.ini"));
    install_->write("bench.ini", fixed + "logic_update_fails = yes\n");
    write_file("tamberlyproens.812", {plain_image});
    const test::ProgrammerResult failed = run();
    EXPECT_EQ(failed.exit_code, 1) << failed.errors;
    EXPECT_NE(failed.errors.find("Failed Updating FPGA design, resetting device.  Please try again."),
              std::string::npos)
        << failed.errors;
    EXPECT_NE(failed.output.find(fpga_failed_line), std::string::npos) << failed.output;
    EXPECT_EQ(failed.output.find(update_failed_line), std::string::npos) << failed.output;

    install_->write("bench.ini", fixed);
    if (!file_kept) std::filesystem::remove(install_->file("tamberlyproens.812"));
    const test::ProgrammerResult next = run();
    EXPECT_EQ(next.exit_code, 0) << next.output << next.errors;
    EXPECT_EQ(next.errors.find("Loading new Firmware data"), std::string::npos) << next.errors;
    EXPECT_NE(next.errors.find("FPGA Version is 1.07\nUpdating FPGA version from 1.07 to 1.08, please wait up to 60 "
                               "seconds...\n"),
              std::string::npos)
        << next.errors;
    EXPECT_NE(next.errors.find("Successfully upgraded the FPGA design.\n\nAll steps completed successfully.\n"
                               "FPGA design update successful.\n"),
              std::string::npos)
        << next.errors;
    EXPECT_EQ(next.errors.find("Firmware update successful."), std::string::npos) << "the firmware was not updated";
    EXPECT_NE(next.output.find("Flash Version 8.12"), std::string::npos) << next.output;
    EXPECT_NE(next.output.find("CMD>RE\nInitializing.  Target has been RESET and is active."), std::string::npos)
        << next.output;

    const test::ProgrammerResult after = run();
    EXPECT_EQ(after.exit_code, 0) << after.errors;
    EXPECT_EQ(after.errors.find("Checking FPGA Version"), std::string::npos) << after.errors;
  }
}

// A programmer that a killed update left on its kernel answers with the kernel's version. It is
// never taken for one on that firmware: any firmware file is newer than what it runs, and where
// the kernel files a run needs are gone it says so.
TEST_F(ProgrammerUpdateRun, AProgrammerLeftOnItsKernelTakesAFirmwareFileOrSaysWhatItNeeds) {
  // Killed in the upgrade's erase of section 1: the primary kernel 8.16 runs, and a plain 8.12
  // file is taken.
  prepare(udp, "8.18");
  const std::string bench = test::read_file(install_->file("bench.ini"));
  write_file("tamberlyproen2.820", {test::image_at_0x400("8.20", "", upgrade_image_size)});
  install_->write("bench.ini", bench + "kill_after_write = 10\n");
  EXPECT_EQ(run().exit_code, -1);
  install_->write("bench.ini", bench);
  std::filesystem::remove(install_->file("tamberlyproen2.820"));
  // With no firmware file beside the program it stays on its kernel, and the run says so, twice.
  for (int again = 0; again < 2; ++again) {
    const test::ProgrammerResult on_kernel = run();
    EXPECT_EQ(on_kernel.exit_code, 1) << on_kernel.output << on_kernel.errors;
    EXPECT_NE(on_kernel.errors.find("The programmer runs only its kernel 8.16: it needs tamberlyproen2.??? or "
                                    "tamberlyproens.??? beside the program to run a firmware.\n"
                                    "Firmware update failed.\n"),
              std::string::npos)
        << on_kernel.errors;
    EXPECT_EQ(on_kernel.errors.find("Retry?"), std::string::npos) << on_kernel.errors;
    EXPECT_EQ(on_kernel.errors.find("successful"), std::string::npos) << on_kernel.errors;
    EXPECT_NE(on_kernel.output.find("Error - The programmer runs only its kernel 8.16, no firmware; the script ran "
                                    "on the kernel.\n"),
              std::string::npos)
        << on_kernel.output;
  }
  write_file("tamberlyproens.812", {plain_image});
  expect_updated_once("8.12");

  // Killed in the primary kernel's erase: the intermediate kernel runs, which only the kernel
  // files can take further.
  install_ = std::make_unique<ProgrammerInstall>();
  prepare(udp, "8.14");
  write_file("prokernelen2.002", {test::image_at_0x400("8.16", "INTERMEDIATE", kernel_size)});
  write_file("prokernelen2.001", {test::image_at_0x400("8.16", "PRIMARY", kernel_size)});
  write_file("tamberlyproen2.820", {test::image_at_0x400("8.20", "", upgrade_image_size)});
  const std::string kernel_bench = test::read_file(install_->file("bench.ini"));
  install_->write("bench.ini", kernel_bench + "kill_after_write = 30\n");
  EXPECT_EQ(run().exit_code, -1);
  install_->write("bench.ini", kernel_bench);
  const std::string kernel_files[] = {"prokernelen2.002", "prokernelen2.001"};
  for (const std::string& name : kernel_files) {
    std::filesystem::rename(install_->file(name), install_->file(name + ".away"));
  }
  const test::ProgrammerResult stuck = run();
  EXPECT_EQ(stuck.exit_code, 1) << stuck.output;
  EXPECT_NE(stuck.errors.find("The programmer runs only its kernel: it needs prokernelen2.002 and prokernelen2.001 "
                              "beside the program to finish its update.\nFirmware update failed.\n"),
            std::string::npos)
      << stuck.errors;
  EXPECT_EQ(stuck.errors.find("Erasing"), std::string::npos) << stuck.errors;
  EXPECT_EQ(stuck.errors.find("Retry?"), std::string::npos) << "a retry finds the same files" << stuck.errors;
  for (const std::string& name : kernel_files) {
    std::filesystem::rename(install_->file(name + ".away"), install_->file(name));
  }
  expect_updated_once("8.20");
}

// A file whose name gives another version than its image would be erased and written on every run
// (the programmer answers with its image's version, never the name's). On every link, plain or
// staged, it is refused before any erase and without a retry question, run after run, and the
// programmer keeps its firmware.
TEST_F(ProgrammerUpdateRun, AFileWhoseNameAndImageDisagreeIsRefusedBeforeAnyEraseOnEveryRun) {
  for (const Bench& bench : {serial_bench, usb, udp}) {
    for (const bool staged : {false, true}) {
      SCOPED_TRACE(std::string(bench.medium) + (staged ? ", staged" : ", plain"));
      install_ = std::make_unique<ProgrammerInstall>();
      prepare(bench, "8.10");
      const std::string name = staged ? "tamberlyproen2.820" : "tamberlyproens.820";
      if (staged) {
        write_file("prokernelen2.002", {test::image_at_0x400("8.16", "INTERMEDIATE", kernel_size)});
        write_file("prokernelen2.001", {test::image_at_0x400("8.16", "PRIMARY", kernel_size)});
      }
      write_file(name, {test::image_at_0x400("8.19", "", staged ? upgrade_image_size : plain_size)});
      Bytes flash_before;
      for (int again = 0; again < 2; ++again) {
        const test::ProgrammerResult result = run();
        EXPECT_EQ(result.exit_code, 1) << result.output << result.errors;
        EXPECT_NE(result.errors.find("The Update File contains invalid data.\nFile error - the image holds version "
                                     "8.19, its name says 8.20: " +
                                     install_->file(name) + "\nFirmware update failed.\n"),
                  std::string::npos)
            << result.errors;
        EXPECT_EQ(result.errors.find("Erasing"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("Retry?"), std::string::npos) << result.errors;
        EXPECT_NE(result.output.find(update_failed_line), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Flash Version 8.10"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("CMD>RE\nInitializing.  Target has been RESET and is active."),
                  std::string::npos)
            << result.output;
        const Bytes flash_now = flash(sim::programmer_flash_base, 0x110000);
        if (again == 1) {
          EXPECT_TRUE(flash_now == flash_before) << "the programmer's flash untouched";
        }
        flash_before = flash_now;
      }
      EXPECT_EQ(flash(0xF0090440, 4), (Bytes{'8', '.', '1', '0'}));
    }
  }
}

// (7.60: a Max answering 7.51 or 7.52, its kernel versions, with no Max file beside the program is
// on its kernel, and says so.)
TEST_F(ProgrammerUpdateRun, AMaxTakesOnlyMaxFiles) {
  prepare(udp, "7.60", max_info);
  write_file("tamberlyproens.812", {plain_image});
  write_file("tamberlyproen2.820", {test::image_at_0x400("8.20", "", upgrade_image_size)});
  const test::ProgrammerResult pro_files = run();
  EXPECT_EQ(pro_files.exit_code, 0) << pro_files.output;
  EXPECT_EQ(pro_files.errors.find("Loading new Firmware data"), std::string::npos) << pro_files.errors;

  install_ = std::make_unique<ProgrammerInstall>();
  prepare(udp, "7.40", max_info);
  const ImagePiece max_image = test::image_at_0x400("7.51", "", plain_size);
  write_file("tamberlyproens.812", {plain_image});
  write_file("tamberlymaxens.751", {max_image});
  expect_updated_once("7.51");
  EXPECT_EQ(flash(0xF0090400, plain_size), max_image.bytes);
}

// The every-port bench's programmer on each of its links, running 8.20 as the example has it.
struct EveryPortLink {
  const char* name;
  std::vector<std::string> port;
  const char* section;
};
const EveryPortLink every_port_links[] = {
    {"serial", {"port=COM1"}, "[programmer 1]\n"},
    {"Ethernet", {"port=127.0.0.2"}, "[programmer 2]\n"},
    {"USB", {"port=USB1"}, "[programmer 4]\n"},
};

// The example bench in a program directory of its own, `knob` added to the link's programmer.
std::unique_ptr<ProgrammerInstall> every_port_install(const EveryPortLink& link, const std::string& knob = "") {
  auto install = std::make_unique<ProgrammerInstall>();
  std::string bench = test::read_file(VX_EVERY_PORT_SCENARIO);
  const std::size_t at = bench.find(link.section);
  EXPECT_NE(at, std::string::npos) << link.section;
  bench.insert(at + std::string(link.section).size(), knob);
  install->write("bench.ini", bench);
  install->write("update.cfg", "a remark\nRE\n");
  return install;
}

test::ProgrammerLaunch every_port_launch(const ProgrammerInstall& install, const EveryPortLink& link) {
  std::vector<std::string> arguments{"NOSCAN", "interface=tamberly"};
  arguments.insert(arguments.end(), link.port.begin(), link.port.end());
  arguments.push_back(install.file("update.cfg"));
  return {&install, arguments};
}

std::string scrambled(const std::string& text) {
  const std::vector<std::uint8_t> bytes = loaders::scramble_firmware_text(text);
  return std::string(bytes.begin(), bytes.end());
}

// A newer-named file that holds no firmware, a damaged or cut one, or an image away from where the
// programmer starts it, is refused before anything is erased and without a retry question (none
// could take the file): the run runs its script on the programmer's old firmware and ends with 1
// although the script succeeded, as on every update path, and the next run finds the old version
// and refuses the file again.
TEST(EveryPortProgrammerUpdate, AFileWithoutFirmwareOrOutOfPlaceIsRefusedBeforeAnyEraseOnEveryLink) {
  const std::string page =
      "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n<body><h1>Not Found</h1>\n"
      "<p>The requested URL was not found on this server.</p>\n</body></html>\n";
  const std::string plain = test::s3_records({test::image_at_0x400("8.40", "", plain_size)});
  struct BadFile {
    const char* what;
    const char* name;
    std::string bytes;
    std::string refusal;
  };
  const BadFile files[] = {
      {"a saved error page", "tamberlyproen2.850", page,
       "Unable to locate upgrade firmware files or upgrade firmware files support different format.\n"
       "File error - not a firmware file, no data record in "},
      {"plain S-records", "tamberlyproens.840", test::s3_records({test::image_at_0x400("8.40", "", plain_size)}),
       "Cant find Update file.\nFile error - not a firmware file, no data record in "},
      {"a damaged record", "tamberlyproens.840", scrambled(test::data_digit_changed(plain)),
       "Cant find Update file.\nFile error - checksum does not match on line " +
           std::to_string(test::middle_line_number(test::text_lines(plain))) + " of "},
      {"a file cut before its end record", "tamberlyproens.840", scrambled(test::cut_before_end_record(plain)),
       "Cant find Update file.\nFile error - no end record after the data on line " +
           std::to_string(test::text_lines(plain).size() - 1) + " of "},
      {"an image at address 0", "tamberlyproens.840",
       scrambled(test::s3_records({{0, test::image_at_0x400("8.40", "", plain_size).bytes}})),
       "The Update File contains invalid data.\nFile error - the image starts at $00000000, not at $00000400 on "
       "line 2 of "},
  };
  std::vector<std::unique_ptr<ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const EveryPortLink& link : every_port_links) {
    for (const BadFile& file : files) {
      installs.push_back(every_port_install(link));
      installs.back()->write(file.name, file.bytes);
      launches.push_back(every_port_launch(*installs.back(), link));
    }
  }
  const std::vector<test::ProgrammerResult> first = test::run_programmers(launches);
  const std::vector<test::ProgrammerResult> next = test::run_programmers(launches);
  for (std::size_t i = 0; i < launches.size(); ++i) {
    const EveryPortLink& link = every_port_links[i / std::size(files)];
    const BadFile& file = files[i % std::size(files)];
    SCOPED_TRACE(std::string(link.name) + ", " + file.what);
    const std::string& said = first[i].errors;
    EXPECT_NE(said.find(file.refusal + installs[i]->file(file.name) + "\nFirmware update failed.\n"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("Retry?"), std::string::npos) << said;
    EXPECT_EQ(said.find("Erasing"), std::string::npos) << said;
    EXPECT_EQ(said.find("Firmware update successful."), std::string::npos) << said;
    EXPECT_EQ(first[i].exit_code, 1) << "the script ran on the old firmware\n" << first[i].output;
    EXPECT_NE(first[i].output.find(update_failed_line), std::string::npos) << first[i].output;
    EXPECT_NE(next[i].output.find("Flash Version 8.20"), std::string::npos) << next[i].output;
    EXPECT_EQ(next[i].errors.find("Erasing"), std::string::npos) << next[i].errors;
    EXPECT_NE(next[i].errors.find("Firmware update failed.\n"), std::string::npos) << "refused again";
  }
}

// A new image that does not start leaves the old one answering after the reset: the update
// fails on every link instead of ending in success.
TEST(EveryPortProgrammerUpdate, AProgrammerThatRestartsOnItsOldVersionFailsTheUpdateOnEveryLink) {
  std::vector<std::unique_ptr<ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const EveryPortLink& link : every_port_links) {
    installs.push_back(every_port_install(link, "old_version_after_reset = 1\n"));
    installs.back()->write("tamberlyproens.830", scrambled(test::s3_records({test::image_at_0x400("8.30", "", plain_size)})));
    launches.push_back(every_port_launch(*installs.back(), link));
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < launches.size(); ++i) {
    SCOPED_TRACE(every_port_links[i].name);
    const std::string& said = results[i].errors;
    EXPECT_NE(said.find("Version 8.20 runs after the reset, not 8.30.\nFailure after resetting device.\n"
                        "Firmware update failed.\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Firmware update successful."), std::string::npos) << said;
    EXPECT_NE(said.find("[dialog] Failure after resetting device. Firmware update failed. Retry?"), std::string::npos)
        << said;
    EXPECT_EQ(results[i].exit_code, 1) << results[i].output;
    EXPECT_NE(results[i].output.find(update_failed_line), std::string::npos) << results[i].output;
  }
}

}  // namespace
}  // namespace vx
