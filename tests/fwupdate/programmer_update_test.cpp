/*
 * Runs whole programmer firmware updates against a simulated Pro served on loopback UDP, with the
 * update files written into a temporary directory. start() builds the simulated programmer and its
 * server, resets the update decision and the recorded progress, and opens the link. write_file
 * stores S-records as a firmware file named by base and version. update() finds the newest file
 * and runs the flash engine's update_cable_firmware while the update link is marked busy. Checks
 * read the progress lines and endings, the simulator's flash and the version and kernel it runs,
 * for the plain path, the staged path with kernels and section table, each refusal by the
 * programmer, and files refused before any erase.
 */
#include "fwupdate/programmer_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kstring.h"
#include "fwupdate/flash_update.h"
#include "fwupdate/programmer_files.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/update_progress.h"
#include "interface/firmware_update_link.h"
#include "interface/link_state.h"
#include "sim/programmer/sim_programmer_udp.h"
#include "support/scoped_platform.h"
#include "support/temp_dir.h"
#include "tests/fwupdate/damaged_firmware.h"
#include "tests/fwupdate/programmer_images.h"
#include "tests/fwupdate/recording_progress.h"
#include "tests/interface/protocol_test_support.h"
#include "tests/interface/sap_test_support.h"
#include "tools/fwfile/firmware_file.h"

namespace vx::fwupdate {
namespace {

using test::Bytes;
using test::ImagePiece;
using test::RecordingProgress;

// Device info that start() puts in any configuration still holding the default.
constexpr const char* pro_info =
    "VLX,0,Tamberly Pro,Bench,3,4,Main,Net,Rev. C,00:1B:C5:0A:10:2F,90061,3540,Fw,Bench,AB";
// Image sizes in bytes. plain_size 0x1000 is the 4096 that the plain test expects in its "Length
// =" line. Each size is a whole number of 0x100-byte records, which writes_of relies on.
constexpr std::size_t plain_size = 0x1000, secondary_size = 0x900, primary_size = 0xA00, upgrade_size = 0x1200,
                      section2_size = 0x600;

// The files of each kind beside the program.
const ImagePiece plain_image = test::image_at_0x400("8.12", "", plain_size);
// The second argument is the name the simulator reports as running_kernel once that image runs,
// for example "PRIMARY" after a staged update.
const ImagePiece secondary_kernel = test::image_at_0x400("8.16", "INTERMEDIATE", secondary_size);
const ImagePiece primary_kernel = test::image_at_0x400("8.16", "PRIMARY", primary_size);
// Upgrade images differ only in the version text they carry, so a test can give the file name and
// the image the same or different versions.
ImagePiece upgrade_image(const std::string& version) { return test::image_at_0x400(version, "", upgrade_size); }
// Section 2 of an upgrade file starts at image address 0x7FF00. The staged test expects its bytes
// in flash at 0xF0040000.
const ImagePiece section2_piece{0x7FF00, test::filler(section2_size, 0x31)};

// A Pro on loopback UDP, its update files in a directory of their own, and the
// engine set up as the programmer's reset leaves it.
class ProgrammerUpdateTest : public sap_testing::EthernetTest {
 protected:
  // The progress view is uninstalled first so that no output goes to progress_ after the fixture
  // has ended. The server is dropped before the link state and protocol units are reset, and the
  // abort flag is cleared so the next test's engine does not stop at once.
  void TearDown() override {
    install_update_progress_view(nullptr);
    server_.reset();
    reset_link_state();
    protocol_testing::reset_protocol_units();
    ws::reset_application();
    run_state().abort_flag = false;
    EthernetTest::TearDown();
  }

  // The old server is dropped before a new one is made. The new one listens on port 0, and the
  // port it gets is read back for the open.
  void start(sim::SimProgrammerConfig config) {
    server_.reset();
    // A configuration whose device_info is still the default one gets pro_info, while a test's own
    // info is kept.
    config.device_info = config.device_info == sim::SimProgrammerConfig{}.device_info ? pro_info : config.device_info;
    programmer_ = std::make_unique<sim::SimProgrammer>(config, &pod_);
    server_ = std::make_unique<sim::SimProgrammerUdp>(*programmer_, "127.0.0.1", 0, "127.255.255.255");
    protocol_testing::reset_protocol_units();
    // The decision is reset for the programmer build so that each start begins a fresh update.
    reset_update_decision(EngineBuild::programmer);
    progress_ = RecordingProgress{};
    install_update_progress_view(&progress_);
    ASSERT_EQ(sap_open_ethernet_ip("127.0.0.1", server_->port()), sap_ok);
    // The interface class is set after the open, which would otherwise leave it as the open chose.
    link_state().interface_class = InterfaceClass::standalone_programmer;
  }

  // The version becomes the file's extension without its dot: base "tamberlyproens" with "8.12"
  // gives tamberlyproens.812, and "0.02" gives prokernelen2.002. A second write of the same base
  // and version replaces the file.
  void write_file(const std::string& base, const std::string& version, const std::vector<ImagePiece>& pieces) {
    std::string error;
    ASSERT_TRUE(tools::write_firmware_file(test::s3_records(pieces), dir_.path().string(), base, version, error))
        << error;
  }
  // The secondary kernel goes to prokernelen2.002 and the primary to prokernelen2.001. Tests pass
  // their own images to get a kernel that is damaged or misplaced.
  void write_kernels(const ImagePiece& secondary = secondary_kernel, const ImagePiece& primary = primary_kernel) {
    write_file("prokernelen2", "0.02", {secondary});
    write_file("prokernelen2", "0.01", {primary});
  }

  // The request for the files beside the program, over the programmer's link.
  FirmwareRequest& request_files() {
    FirmwareRequest& request = firmware_request();
    request.update_link_kind = programmer_link;
    request.update_search_pattern = request.ens_search_pattern = dir_.file("tamberlyproens.???");
    request.en2_search_pattern = dir_.file("tamberlyproen2.???");
    return request;
  }

  // The decision's question for an interface at 8.10, answered No; returns the texts it showed.
  std::vector<std::string> asked_for_a_retry() {
    // The decision's steps are pointed at the flash engine, and the interface version is given as
    // 810 so that an 8.xx file is newer. Each question is answered No, so a failed update ends
    // without a second attempt. An empty result means no question was shown.
    update_decision().steps = &flash_update_engine();
    request_files().interface_firmware_version = 810;
    test::RecordingResponder answers(platform::result_no);
    ask_update_firmware("8.10");
    std::vector<std::string> texts;
    for (const auto& shown : answers.shown) texts.push_back(shown.text);
    return texts;
  }

  // One attempt, as the decision starts it for the newest file.
  bool update() {
    // The kernel base is set here because the staged path looks for its kernels by it. The busy
    // flag is held only around the engine call and is cleared even when the update fails.
    request_files().kernel_file_base = dir_.file("prokernelen2");
    EXPECT_TRUE(find_update_firmware_file());
    firmware_update_link().busy = true;
    const bool updated = flash_update_engine().update_cable_firmware();
    firmware_update_link().busy = false;
    return updated;
  }

  // An attempt on a programmer at 8.10 that ends with `last_lines` and leaves its flash as it was.
  void expect_refused_before_any_erase(const std::vector<std::string>& last_lines) {
    // The flash is copied before the attempt so that any erase or write shows as a difference
    // afterwards. The tail of the progress lines is compared, so earlier lines of the run may
    // vary. The server is dropped at the end, and a test that needs a programmer again calls
    // start().
    const Bytes before(programmer_->memory().begin(), programmer_->memory().end());
    EXPECT_FALSE(update());
    ASSERT_GE(progress_.lines.size(), last_lines.size());
    EXPECT_EQ(std::vector<std::string>(progress_.lines.end() - static_cast<long>(last_lines.size()),
                                       progress_.lines.end()),
              last_lines)
        << all_lines();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), programmer_->memory().begin())) << "nothing erased";
    EXPECT_EQ(programmer_->running_version(), "8.10");
    server_.reset();
  }

  void clear_files() {
    // Each file is removed so that a case in a loop starts with an empty directory and cannot pick
    // up a newer file left by the case before it.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry.path());
  }
  // What the programmer runs after its power has been cycled.
  void power_cycle() { programmer_->execute(2, Bytes{0x03}); }

  bool shown(const std::string& line) const {
    return std::find(progress_.lines.begin(), progress_.lines.end(), line) != progress_.lines.end();
  }
  // Empty when nothing has been shown, so comparing it to an expected line fails instead of
  // reading past the end.
  std::string last_line() const { return progress_.lines.empty() ? "" : progress_.lines.back(); }
  std::string all_lines() const {
    std::string text;
    for (const std::string& line : progress_.lines) text += line + "\n";
    return text;
  }
  // Reads count bytes of the simulated flash starting at address, which is a flash address such as
  // 0xF0090400, not an image address.
  Bytes flash(std::uint32_t address, std::size_t count) const {
    return test::flash_bytes(*programmer_, address, count);
  }

  test::TempDir dir_;
  // Must be declared before pod_, which is built from target_.mcu. Members are constructed in
  // declaration order.
  protocol_testing::BackgroundTarget target_;
  // Given to each SimProgrammer that start() makes, so it has to outlive programmer_. Reverse
  // destruction order ensures this.
  sim::Pod pod_{sim::PodConfig{}, &target_.mcu, nullptr};
  std::unique_ptr<sim::SimProgrammer> programmer_;
  // Declared after programmer_, so it is destroyed first. It holds the programmer it serves.
  std::unique_ptr<sim::SimProgrammerUdp> server_;
  // The view that start() installs. TearDown uninstalls it before the fixture is destroyed.
  RecordingProgress progress_;
};

// Every other field keeps its default, so device_info is replaced by pro_info in start().
sim::SimProgrammerConfig at_version(const std::string& version) {
  sim::SimProgrammerConfig config;
  config.version = version;
  return config;
}

// Image address 0x400 lands at flash 0xF0090400. The 8 bytes at 0xF010FFF8 are two big-endian
// words: the length 0x1000 and the image's CRC. The 0x30000 kernel bytes from 0xF0010000 are
// compared so that a plain update that touched them fails.
TEST_F(ProgrammerUpdateTest, APlainImageGoesIntoSectionOneWithItsLengthAndCrc) {
  start(at_version("8.10"));
  write_file("tamberlyproens", "8.12", {plain_image});
  const Bytes kernel_before = flash(0xF0010000, 0x30000);
  ASSERT_TRUE(update()) << all_lines();
  EXPECT_EQ(flash(0xF0090400, plain_size), plain_image.bytes);
  EXPECT_EQ(flash(0xF010FFF8, 8), test::big_endian({plain_size, test::crc_of(plain_image.bytes)}));
  EXPECT_EQ(flash(0xF0010000, 0x30000), kernel_before) << "the plain path leaves the kernel alone";
  EXPECT_EQ(programmer_->running_version(), "8.12");
  EXPECT_TRUE(shown("Programming MCU flash bytes at Address $F0090400.")) << all_lines();
  EXPECT_TRUE(shown("Success. Length = 4096 bytes, CRC = $" + hex_long(test::crc_of(plain_image.bytes)).str()));
  EXPECT_TRUE(shown("Updating FPGA version from 1.07 to 1.08, please wait up to 60 seconds..."));
  EXPECT_TRUE(shown("Successfully upgraded the FPGA design."));
  EXPECT_EQ(last_line(), "All steps completed successfully.");
  EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update successful."});
}

// running is the version before the update and upgrade is the version of the file. two_sections
// adds section2_piece to the file. kernels says whether the primary kernel is expected to be
// written.
struct StagedCase {
  const char* running;
  const char* upgrade;
  bool two_sections;
  bool kernels;
};

// Starting from 8.16 and 8.14, the kernels are written first. Starting from 8.20, they are not,
// and the kernel region is compared with its copy from before. Only the first case carries a
// second section.
TEST_F(ProgrammerUpdateTest, TheStagedUpdateWritesKernelsSectionsAndTheirTable) {
  const StagedCase cases[] = {
      {"8.16", "8.20", true, true},
      {"8.14", "8.20", false, true},
      {"8.20", "8.30", false, false},
  };
  for (const StagedCase& c : cases) {
    SCOPED_TRACE(c.running);
    clear_files();
    start(at_version(c.running));
    write_kernels();
    const ImagePiece section1 = upgrade_image(c.upgrade);
    std::vector<ImagePiece> pieces{section1};
    if (c.two_sections) pieces.push_back(section2_piece);
    write_file("tamberlyproen2", c.upgrade, pieces);
    const Bytes primary_before = flash(0xF0010000, 0x30000);
    ASSERT_TRUE(update()) << all_lines();

    EXPECT_EQ(flash(0xF0090400, upgrade_size), section1.bytes);
    const Bytes section2 = c.two_sections ? section2_piece.bytes : Bytes{};
    const Bytes table = test::section_table(section1.bytes, section2);
    // The section table ends at 0xF0110000, so it is read from that address minus its own length.
    EXPECT_EQ(flash(0xF0110000 - static_cast<std::uint32_t>(table.size()), table.size()), table);
    if (c.two_sections) {
      EXPECT_EQ(flash(0xF0040000, section2_size), section2_piece.bytes);
    }
    EXPECT_EQ(programmer_->running_version(), c.upgrade);
    if (c.kernels) {
      EXPECT_EQ(flash(0xF0010400, primary_size), primary_kernel.bytes);
      EXPECT_EQ(flash(0xF003FFF8, 8), test::big_endian({primary_size, test::crc_of(primary_kernel.bytes)}));
      EXPECT_EQ(programmer_->running_kernel(), "PRIMARY");
      EXPECT_TRUE(shown("Programming $00010400")) << all_lines();
    } else {
      EXPECT_EQ(flash(0xF0010000, 0x30000), primary_before);
      EXPECT_FALSE(shown("Erasing SECONDARY firmware block...  "));
    }
    // The line for address $0010FF00 appears exactly when the file has a second section, and is
    // absent otherwise.
    EXPECT_EQ(shown("Programming $0010FF00"), c.two_sections);
    // The transfer counts both sections: 0x1200 + 0x600 = 6144 bytes in the first case, and 0x1200
    // = 4608 bytes in the others.
    EXPECT_TRUE(shown("Transferred " + std::to_string(upgrade_size + section2.size()) + " bytes")) << all_lines();
    EXPECT_TRUE(shown("Successfully upgraded the FPGA design."));
    EXPECT_EQ(last_line(), "All steps completed successfully.");
    server_.reset();
  }
}

// knob sets the one refusal or fault that the simulator is to make. last_line is the final
// progress line of the failed run.
struct FailureCase {
  const char* name;
  const char* running;
  bool staged;
  void (*knob)(sim::SimProgrammerConfig&);
  const char* last_line;
  // What the programmer runs afterwards.
  const char* version_after;
  const char* kernel_after;
};

// Counted write commands: the object image hands contiguous bytes over in records of 256,
// which the link sends in two frames; a trailer is one.
constexpr std::uint32_t writes_of(std::size_t bytes) { return static_cast<std::uint32_t>(bytes / 0x100 * 2); }
// secondary_writes is 0x900 / 0x100 * 2 + 1 = 19, so a refusal counted at 20 falls on the primary
// kernel's first write. primary_records is 0xA00 / 0x100 * 2 = 20.
constexpr std::uint32_t secondary_writes = writes_of(secondary_size) + 1, primary_records = writes_of(primary_size);
// upgrade_records is 36 and plain_records is 32. Adding one to either aims a refusal at the write
// that follows the last record: the plain trailer, or the section table.
constexpr std::uint32_t upgrade_records = writes_of(upgrade_size), plain_records = writes_of(plain_size);

TEST_F(ProgrammerUpdateTest, EachRefusalEndsTheUpdateWithItsLine) {
  // A knob's number picks which operation of its kind is refused, counted from 1. The unlock cases
  // show this: refusals 1, 2 and 3 stop at the secondary, the primary and block 23 in turn. A case
  // started at 8.14 has no secondary unlock, so its first unlock is the primary's.
  const FailureCase cases[] = {
      {"plain erase", "8.10", false, [](auto& c) { c.refuse_erase = 1; }, "Could not erase upgrade blocks.", "8.10",
       "PROKERNEL 3"},
      {"plain write", "8.10", false, [](auto& c) { c.refuse_write = 1; },
       "Error during programming at address $F0090400.", "1.00", "PROKERNEL 3"},
      {"plain byte stored wrong", "8.10", false, [](auto& c) { c.wrong_byte_write = 1; },
       "Failed on verifying the CRC of firmware", "1.00", "PROKERNEL 3"},
      {"plain trailer", "8.10", false, [](auto& c) { c.refuse_write = plain_records + 1; },
       "Error. Check LPT/USB port, POWER, Connections.", "1.00", "PROKERNEL 3"},
      {"plain reset", "8.10", false, [](auto& c) { c.silent_after_reset = 1; }, "Failure after resetting device.",
       "8.12", "PROKERNEL 3"},
      {"fpga", "8.10", false, [](auto& c) { c.logic_update_fails = true; },
       "Failed Updating FPGA design, resetting device.  Please try again.", "8.12", "PROKERNEL 3"},
      {"fpga reset", "8.10", false, [](auto& c) { c.silent_after_reset = 2; }, "Failure after resetting device.",
       "8.12", "PROKERNEL 3"},
      {"secondary unlock", "8.16", true, [](auto& c) { c.refuse_unlock = 1; },
       "Unable to unlock Intermediate Kernel firmware block.", "8.16", "PROKERNEL 3"},
      {"secondary erase", "8.16", true, [](auto& c) { c.refuse_erase = 1; }, "Failed Erasing Secondary Firmware.",
       "8.16", "PROKERNEL 3"},
      {"secondary write", "8.16", true, [](auto& c) { c.refuse_write = 1; },
       "Error occured during programming firmware.", "1.00", "PROKERNEL 3"},
      {"secondary byte stored wrong", "8.16", true, [](auto& c) { c.wrong_byte_write = 1; },
       "Failed on verifying the CRC of firmware", "1.00", "PROKERNEL 3"},
      {"secondary reset", "8.16", true, [](auto& c) { c.silent_after_reset = 1; }, "Failure after resetting device.",
       "8.16", "INTERMEDIATE"},
      {"primary unlock without the secondary's", "8.14", true, [](auto& c) { c.refuse_unlock = 1; },
       "Unable to unlock Primary Plus Kernel firmware block.", "8.16", "INTERMEDIATE"},
      {"primary unlock", "8.16", true, [](auto& c) { c.refuse_unlock = 2; },
       "Unable to unlock Primary Plus Kernel firmware block.", "8.16", "INTERMEDIATE"},
      {"primary erase", "8.16", true, [](auto& c) { c.refuse_erase = 9; }, "Failed Erasing Primary Plus Kernel.",
       "8.16", "INTERMEDIATE"},
      {"primary write", "8.16", true, [](auto& c) { c.refuse_write = secondary_writes + 1; },
       "Error occured during programming firmware.", "8.16", "INTERMEDIATE"},
      {"primary trailer", "8.16", true, [](auto& c) { c.refuse_write = secondary_writes + primary_records + 1; },
       "Failed!", "8.16", "INTERMEDIATE"},
      {"primary byte stored wrong", "8.16", true, [](auto& c) { c.wrong_byte_write = secondary_writes + 1; },
       "Failed on verifying the CRC of the primary image", "8.16", "INTERMEDIATE"},
      {"block 23 unlock", "8.16", true, [](auto& c) { c.refuse_unlock = 3; }, "Unable to unlock firmware block.",
       "8.16", "INTERMEDIATE"},
      {"block 23 erase", "8.16", true, [](auto& c) { c.refuse_erase = 17; }, "Unable to erase firmware block.",
       "8.16", "INTERMEDIATE"},
      {"primary reset", "8.16", true, [](auto& c) { c.silent_after_reset = 2; }, "Failure after resetting device.",
       "8.16", "PRIMARY"},
      {"manufacturing image", "8.20", true, [](auto& c) { c.corrupt_manufacturing = true; },
       "Corrupted manufacturing image, please contact VLX", "8.20", ""},
      {"upgrade unlock", "8.20", true, [](auto& c) { c.refuse_unlock = 1; }, "Can't unlock firmware block.", "8.20",
       "PROKERNEL 3"},
      {"upgrade erase", "8.20", true, [](auto& c) { c.refuse_erase = 1; },
       "Cant Erase Secondary Image firmware block.", "8.20", "PROKERNEL 3"},
      {"upgrade write", "8.20", true, [](auto& c) { c.refuse_write = 1; },
       "Error occured during programming firmware.", "1.00", "PROKERNEL 3"},
      {"upgrade byte stored wrong", "8.20", true, [](auto& c) { c.wrong_byte_write = 1; },
       "Failed on verifying the CRC of firmware", "1.00", "PROKERNEL 3"},
      {"section table", "8.20", true, [](auto& c) { c.refuse_write = upgrade_records + 1; }, "Failed writing CRC!",
       "1.00", "PROKERNEL 3"},
      {"upgrade reset", "8.20", true, [](auto& c) { c.silent_after_reset = 1; }, "Failure after resetting device.",
       "8.30", "PROKERNEL 3"},
  };
  // Each case gets an empty directory and a fresh programmer built from its own configuration.
  // Staged cases write kernels and an 8.30 upgrade, and plain cases write the 8.12 image.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_files();
    sim::SimProgrammerConfig config = at_version(c.running);
    c.knob(config);
    start(config);
    if (c.staged) {
      write_kernels();
      write_file("tamberlyproen2", "8.30", {upgrade_image("8.30")});
    } else {
      write_file("tamberlyproens", "8.12", {plain_image});
    }
    EXPECT_FALSE(update());
    EXPECT_EQ(last_line(), c.last_line) << all_lines();
    // A failure must be reported as exactly one ending, with no success ending before it.
    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."}) << "one failure ending";
    // The power cycle shows what the programmer would run after the failure, which may differ from
    // what it ran before. For example, a failed plain reset leaves 8.12 in place.
    power_cycle();
    EXPECT_EQ(programmer_->running_version(), c.version_after);
    EXPECT_EQ(programmer_->running_kernel(), c.kernel_after);
    server_.reset();
  }
}

// image holds the upgrade or plain file's pieces. secondary and primary are the kernels written
// for staged cases, and they are unused otherwise. last_lines is the expected tail of the progress
// lines.
struct BadFileCase {
  const char* name;
  bool staged;
  std::vector<ImagePiece> image;
  ImagePiece secondary, primary;
  std::vector<std::string> last_lines;
};

// Every file is loaded and checked before the first erase: the programmer keeps what it runs.
TEST_F(ProgrammerUpdateTest, AFileThatDoesNotFitIsRefusedBeforeAnyErase) {
  const std::vector<std::string> too_big{"Firmware is too big for current updating mechanism."};
  // Plain image address 0x400 lands at 0xF0090400, so the record at 0x7FFF0 would cover 0xF010FFF0
  // to 0xF010FFFF, over the length and CRC at 0xF010FFF8. In the same way, the primary kernel's
  // 0x2FFF0 would reach the kernel trailer at 0xF003FFF8. The staged cases first show the line of
  // the kernel or upgrade step that loaded.
  const BadFileCase cases[] = {
      {"plain record wrapping to the flash's start", false, {{0xFFF70000, test::filler(64, 1)}}, {}, {}, too_big},
      {"plain record over the trailer", false, {{0x7FFF0, test::filler(16, 1)}}, {}, {}, too_big},
      {"secondary kernel over its trailer", true, {upgrade_image("8.30")}, {0x7FFE0, test::filler(32, 2)},
       primary_kernel, {"Successful", "Firmware is too big for current updating mechanism."}},
      {"primary kernel over its trailer", true, {upgrade_image("8.30")}, secondary_kernel,
       {0x2FFF0, test::filler(16, 3)}, {"Successful", "Firmware is too big for current updating mechanism."}},
      {"upgrade record across the end of section 1", true, {{0x7FEF0, test::filler(32, 4)}}, secondary_kernel,
       primary_kernel, {"Success.", "Firmware is too big for current updating mechanism."}},
      {"upgrade record at 0xCFE00", true, {{0x7FF00, test::filler(32, 5)}, {0xCFE00, test::filler(32, 6)}},
       secondary_kernel, primary_kernel, {"Success.", "Firmware is too big for current updating mechanism."}},
  };
  // Each case starts an 8.10 programmer so that any file is newer and the update goes ahead as far
  // as loading.
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_files();
    start(at_version("8.10"));
    if (c.staged) {
      write_kernels(c.secondary, c.primary);
      write_file("tamberlyproen2", "8.30", c.image);
    } else {
      write_file("tamberlyproens", "8.12", c.image);
    }
    expect_refused_before_any_erase(c.last_lines);
  }
}

// A damaged file of any stage stops the update with that stage's line, before the first erase.
TEST_F(ProgrammerUpdateTest, ADamagedFileIsRefusedBeforeAnyErase) {
  const std::string no_kernel = "Error: Required Kernel image does not exist";
  struct Case {
    const char* base;
    const char* version;
    ImagePiece image;
    std::vector<std::string> last_lines;
  };
  // Each case damages one file of the chain. The kernel cases end at the step that looks for that
  // kernel, and the upgrade and plain cases end at the step that looks for their file.
  const Case cases[] = {
      {"prokernelen2", "0.02", secondary_kernel, {"Looking for kernel file: " + dir_.file("prokernelen2.002"), no_kernel}},
      {"prokernelen2", "0.01", primary_kernel, {"Looking for kernel file: " + dir_.file("prokernelen2.001"), no_kernel}},
      {"tamberlyproen2", "8.30", upgrade_image("8.30"),
       {"Looking for update files... ",
        "Unable to locate upgrade firmware files or upgrade firmware files support different format."}},
      {"tamberlyproens", "8.12", plain_image, {"Cant find Update file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.version);
    clear_files();
    start(at_version("8.10"));
    // Only staged cases get good kernels and an upgrade. The damaged file below has the same base
    // and version as one of them and replaces it.
    if (std::string(c.base) != "tamberlyproens") {
      write_kernels();
      write_file("tamberlyproen2", "8.30", {upgrade_image("8.30")});
    }
    std::string error;
    // The good text gives the line count, from which the expected line of the checksum error is
    // taken.
    const std::string good = test::s3_records({c.image});
    const std::optional<std::string> written =
        tools::write_firmware_file(test::data_digit_changed(good), dir_.path().string(), c.base, c.version, error);
    ASSERT_TRUE(written) << error;
    // After the step's own line, the line that says what is wrong with the file.
    std::vector<std::string> last_lines = c.last_lines;
    // The error names the middle line of the good text and the path that write_firmware_file
    // returned.
    last_lines.push_back("File error - checksum does not match on line " +
                         std::to_string(test::middle_line_number(test::text_lines(good))) + " of " + *written);
    expect_refused_before_any_erase(last_lines);
  }
}

// A file that holds no firmware, or an image that would not fill its region from where the
// programmer starts it, leaves the programmer as it was.
TEST_F(ProgrammerUpdateTest, AFileWithoutFirmwareOrAnImageOutOfPlaceIsRefusedBeforeAnyErase) {
  const std::string html = "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>\n";
  const std::string invalid = "The Update File contains invalid data.";
  const std::string upgrade_missing =
      "Unable to locate upgrade firmware files or upgrade firmware files support different format.";
  const auto not_firmware = [this](const std::string& name) {
    return "File error - not a firmware file, no data record in " + dir_.file(name);
  };
  const auto file_error = [this](const std::string& check, const std::string& name) {
    return "File error - " + check + " of " + dir_.file(name);
  };
  // The plain bytes placed at image address 0 instead of 0x400.
  const ImagePiece image_at_0 = {0, plain_image.bytes};
  const Bytes& plain_bytes = plain_image.bytes;
  // The first half covers 0x400 to 0xBFF, and the second starts at 0xC40. The 0x40 bytes from
  // 0xC00 are missing, which gives the error for the gap before $00000C40.
  const ImagePiece first_half{0x400, Bytes(plain_bytes.begin(), plain_bytes.begin() + 0x800)};
  const ImagePiece second_half{0xC40, Bytes(plain_bytes.begin() + 0x800, plain_bytes.end())};
  struct Case {
    const char* name;
    bool staged;
    // Written as they are, unscrambled; the rest of the files are good ones.
    std::vector<std::pair<std::string, std::string>> raw_files;
    std::vector<ImagePiece> image;
    ImagePiece secondary;
    std::vector<std::string> last_lines;
  };
  // A raw file is written after the generated ones, so it replaces or adds a file of that name.
  // Cases without image pieces write no generated file of their kind and rely on the raw one.
  const Case cases[] = {
      {"a page of text as the plain image", false, {{"tamberlyproens.840", html}}, {}, {},
       {"Cant find Update file.", not_firmware("tamberlyproens.840")}},
      {"plain S-records as the plain image", false, {{"tamberlyproens.840", test::s3_records({plain_image})}}, {}, {},
       {"Cant find Update file.", not_firmware("tamberlyproens.840")}},
      {"a page of text as the upgrade image", true, {{"tamberlyproen2.850", html}}, {}, secondary_kernel,
       {"Looking for update files... ", upgrade_missing, not_firmware("tamberlyproen2.850")}},
      {"a page of text as the primary kernel", true, {{"prokernelen2.001", html}}, {upgrade_image("8.50")},
       secondary_kernel,
       {"Looking for kernel file: " + dir_.file("prokernelen2.001"), "Error: Required Kernel image does not exist",
        not_firmware("prokernelen2.001")}},
      {"the plain image at image address 0", false, {}, {image_at_0}, {},
       {"Success.", invalid, file_error("the image starts at $00000000, not at $00000400 on line 2",
                                        "tamberlyproens.840")}},
      {"a gap in the plain image", false, {}, {first_half, second_half}, {},
       {"Success.", invalid, file_error("a gap in the image before $00000C40 on line 66", "tamberlyproens.840")}},
      {"the upgrade image at image address 0", true, {}, {{0, upgrade_image("8.50").bytes}}, secondary_kernel,
       {"Looking for update files... ", "Success.", invalid,
        file_error("the image starts at $00000000, not at $00000400 on line 2", "tamberlyproen2.850")}},
      {"a gap in the upgrade image's second section", true, {},
       {upgrade_image("8.50"), section2_piece, {0x80600, test::filler(32, 9)}}, secondary_kernel,
       {"Looking for update files... ", "Success.", invalid,
        file_error("a gap in the image before $00080600 on line 194", "tamberlyproen2.850")}},
      {"the secondary kernel at the primary's image address", true, {}, {upgrade_image("8.50")},
       {0x10400, secondary_kernel.bytes},
       {"Looking for kernel file: " + dir_.file("prokernelen2.002"), "Successful", invalid,
        file_error("the image starts at $00010400, not at $00000400 on line 2", "prokernelen2.002")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_files();
    start(at_version("8.10"));
    if (c.staged) {
      write_kernels(c.secondary, primary_kernel);
      // With no image given, no upgrade file is generated, so the only file under the EN2 pattern
      // is the raw one.
      if (!c.image.empty()) write_file("tamberlyproen2", "8.50", c.image);
    } else if (!c.image.empty()) {
      write_file("tamberlyproens", "8.40", c.image);
    }
    // Written byte for byte, without the firmware file format that write_file applies.
    for (const auto& [name, text] : c.raw_files) std::ofstream(dir_.file(name), std::ios::binary) << text;
    expect_refused_before_any_erase(c.last_lines);
    // Refusing a file ends the update as one failure, just as a refusal by the programmer does.
    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});
  }
}

// An image whose programmer still answers with the old version after its restart has not taken.
TEST_F(ProgrammerUpdateTest, AProgrammerThatRestartsOnItsOldVersionFailsTheUpdate) {
  // Starting at 8.20, the staged path needs no kernels, as in the third staged case, so none are
  // written. In both cases the programmer answers with 8.20 after one reset.
  for (const bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "plain");
    clear_files();
    sim::SimProgrammerConfig config = at_version("8.20");
    config.old_version_after_reset = 1;
    start(config);
    if (staged) {
      write_file("tamberlyproen2", "8.30", {upgrade_image("8.30")});
    } else {
      write_file("tamberlyproens", "8.30", {test::image_at_0x400("8.30", "", plain_size)});
    }
    EXPECT_FALSE(update());
    ASSERT_GE(progress_.lines.size(), 2u);
    EXPECT_EQ(progress_.lines[progress_.lines.size() - 2], "Version 8.20 runs after the reset, not 8.30.")
        << all_lines();
    EXPECT_EQ(last_line(), "Failure after resetting device.");
    // The FPGA check comes after the version check, so the run stops before it.
    EXPECT_FALSE(shown("Checking FPGA Version ... "));
    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});
    server_.reset();
  }
}

// Only the secondary kernel is written, so the search for prokernelen2.001 fails with three lines
// before anything is erased.
TEST_F(ProgrammerUpdateTest, AMissingKernelOrKernelOfAnotherNameStopsTheStagedUpdate) {
  start(at_version("8.16"));
  write_file("tamberlyproen2", "8.20", {upgrade_image("8.20")});
  write_file("prokernelen2", "0.02", {secondary_kernel});
  EXPECT_FALSE(update());
  EXPECT_EQ(progress_.lines.back(), "File error - cannot read " + dir_.file("prokernelen2.001"));
  EXPECT_EQ(progress_.lines[progress_.lines.size() - 2], "Error: Required Kernel image does not exist");
  EXPECT_EQ(progress_.lines[progress_.lines.size() - 3], "Looking for kernel file: " + dir_.file("prokernelen2.001"));
  EXPECT_EQ(programmer_->running_version(), "8.16") << "nothing erased";

  // A secondary kernel that reports "OTHER" instead of "INTERMEDIATE" fails the secondary step.
  // The progress is cleared so that last_line belongs to this run.
  write_kernels(test::image_at_0x400("8.16", "OTHER", secondary_size), primary_kernel);
  progress_ = RecordingProgress{};
  EXPECT_FALSE(update());
  EXPECT_EQ(last_line(), "Failed to program into secondary region, try again.");

  // With the secondary right and the primary reporting "OTHER", the primary step fails while the
  // programmer runs that kernel.
  write_kernels(secondary_kernel, test::image_at_0x400("8.16", "OTHER", primary_size));
  progress_ = RecordingProgress{};
  EXPECT_FALSE(update());
  EXPECT_EQ(last_line(), "Failed to program into primary region, try again.");
  EXPECT_EQ(programmer_->running_kernel(), "OTHER");
}

// silent_after_reset = 1 together with a power cycle before the update leaves a programmer that
// does not answer, so the run ends with the connection line.
TEST_F(ProgrammerUpdateTest, ASilentProgrammerOrAVanishedFileEndsBeforeAnyErase) {
  sim::SimProgrammerConfig config = at_version("8.10");
  config.silent_after_reset = 1;
  start(config);
  write_file("tamberlyproens", "8.12", {plain_image});
  power_cycle();
  EXPECT_FALSE(update());
  EXPECT_EQ(last_line(), "Error. Check Port, Power, and Connections.");

  start(at_version("8.10"));
  write_file("tamberlyproens", "8.12", {plain_image});
  // The request is filled by hand rather than through update(), which would search again after the
  // file is removed and miss the case of a file vanishing between the search and the load.
  firmware_request().update_link_kind = programmer_link;
  firmware_request().ens_search_pattern = firmware_request().update_search_pattern = dir_.file("tamberlyproens.???");
  ASSERT_TRUE(find_update_firmware_file());
  clear_files();
  EXPECT_FALSE(flash_update_engine().update_cable_firmware());
  EXPECT_EQ(progress_.lines[progress_.lines.size() - 2], "Cant find Update file.");
  EXPECT_EQ(last_line(), "File error - cannot read " + dir_.file("tamberlyproens.812"));
  EXPECT_EQ(programmer_->running_version(), "8.10");
}

// An 8.20 programmer needs no kernels, so the unreadable upgrade file is the only file of the run.
TEST_F(ProgrammerUpdateTest, AnUpgradeFileThatCannotBeReadStopsBeforeAnyErase) {
  start(at_version("8.20"));
  std::ofstream(dir_.file("tamberlyproen2.830"), std::ios::binary) << "not a firmware file";
  EXPECT_FALSE(update());
  EXPECT_EQ(progress_.lines[progress_.lines.size() - 2],
            "Unable to locate upgrade firmware files or upgrade firmware files support different format.");
  EXPECT_EQ(last_line(), "File error - not a firmware file, no data record in " + dir_.file("tamberlyproen2.830"));
  EXPECT_EQ(programmer_->running_version(), "8.20");
  EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});
}

// A refusal of a file itself, of any stage, is made before anything is erased: a retry would read
// the same file and refuse it again, so none is asked. The update has failed with the file's line.
TEST_F(ProgrammerUpdateTest, ARefusedFileAsksNoRetry) {
  const std::string plain = test::s3_records({plain_image});
  const std::string secondary = test::s3_records({secondary_kernel});
  const std::string upgrade = test::s3_records({upgrade_image("8.30")});
  const auto in_file = [this](const std::string& check, std::size_t line, const std::string& name) {
    return "File error - " + check + " on line " + std::to_string(line) + " of " + dir_.file(name);
  };
  struct Case {
    const char* name;
    const char* base;
    const char* version;
    std::string text;
    // Written as it is, not as a firmware file.
    bool raw;
    std::string last_line;
  };
  const std::string too_big = "Firmware is too big for current updating mechanism.";
  const Case cases[] = {
      {"S-records as they are for the plain image", "tamberlyproens.812", "", plain, true,
       "File error - not a firmware file, no data record in " + dir_.file("tamberlyproens.812")},
      {"a damaged record in the plain image", "tamberlyproens", "8.12", test::data_digit_changed(plain), false,
       in_file("checksum does not match", test::middle_line_number(test::text_lines(plain)), "tamberlyproens.812")},
      {"a plain image cut before its end record", "tamberlyproens", "8.12", test::cut_before_end_record(plain), false,
       in_file("no end record after the data", test::text_lines(plain).size() - 1, "tamberlyproens.812")},
      {"a plain image past its region", "tamberlyproens", "8.12", test::s3_records({{0x7FFF0, test::filler(16, 1)}}),
       false, too_big},
      {"a plain image out of its place", "tamberlyproens", "8.12", test::s3_records({{0, plain_image.bytes}}), false,
       in_file("the image starts at $00000000, not at $00000400", 2, "tamberlyproens.812")},
      {"a damaged secondary kernel", "prokernelen2", "0.02", test::data_digit_changed(secondary), false,
       in_file("checksum does not match", test::middle_line_number(test::text_lines(secondary)), "prokernelen2.002")},
      {"a primary kernel past its region", "prokernelen2", "0.01",
       test::s3_records({{0x2FFF0, test::filler(16, 3)}}), false, too_big},
      {"an upgrade image cut before its end record", "tamberlyproen2", "8.30", test::cut_before_end_record(upgrade),
       false, in_file("no end record after the data", test::text_lines(upgrade).size() - 1, "tamberlyproen2.830")},
      {"an upgrade record across the end of section 1", "tamberlyproen2", "8.30",
       test::s3_records({{0x7FEF0, test::filler(32, 4)}}), false, too_big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_files();
    start(at_version("8.10"));
    // Raw cases name the whole file, so "tamberlyproens.812" counts as plain along with
    // "tamberlyproens". Every other base is staged and gets good kernels and an upgrade, one of
    // which the case's file may replace.
    const bool staged = std::string(c.base) != "tamberlyproens" && std::string(c.base) != "tamberlyproens.812";
    if (staged) {
      write_kernels();
      write_file("tamberlyproen2", "8.30", {upgrade_image("8.30")});
    }
    if (c.raw) {
      std::ofstream(dir_.file(c.base), std::ios::binary) << c.text;
    } else {
      std::string error;
      ASSERT_TRUE(tools::write_firmware_file(c.text, dir_.path().string(), c.base, c.version, error)) << error;
    }
    // asked_for_a_retry runs the decision, not update(), so the kernel base that update() sets has
    // to be set here.
    request_files().kernel_file_base = dir_.file("prokernelen2");
    // No question at all is expected, and update_failed still records the failure.
    EXPECT_EQ(asked_for_a_retry(), std::vector<std::string>{}) << all_lines();
    EXPECT_TRUE(update_decision().update_failed);
    EXPECT_EQ(last_line(), c.last_line);
    EXPECT_EQ(programmer_->running_version(), "8.10") << "nothing erased";
    server_.reset();
  }
}

// With the first erase refused, the one question joins the failure's last line, the ending and
// "Retry?".
TEST_F(ProgrammerUpdateTest, AFailedUpdateAsksForARetryWithItsLastLine) {
  sim::SimProgrammerConfig config = at_version("8.10");
  config.refuse_erase = 1;
  start(config);
  write_file("tamberlyproens", "8.12", {plain_image});
  EXPECT_EQ(asked_for_a_retry(),
            std::vector<std::string>{"Could not erase upgrade blocks. Firmware update failed. Retry?"});
  EXPECT_TRUE(update_decision().update_failed);
}


// The programmer answers with its image's version text: a file whose name says another would be
// taken, erased and written on every run. It is refused before any erase, and no retry is asked
// for, since none could take it. An image without a version text there is not refused for it.
TEST_F(ProgrammerUpdateTest, AFileWhoseNameAndImageGiveDifferentVersionsIsRefusedBeforeAnyEraseAndAsksNoRetry) {
  // The file is named 8.20 while its image holds 8.19. The name check follows the "Success." line
  // of loading and the invalid-data line.
  const std::string invalid = "The Update File contains invalid data.";
  const auto disagreeing = [this](const std::string& image, const std::string& name, const std::string& file) {
    return "File error - the image holds version " + image + ", its name says " + name + ": " + dir_.file(file);
  };
  for (const bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged, with its kernels" : "plain");
    clear_files();
    start(at_version("8.10"));
    if (staged) {
      write_kernels();
      write_file("tamberlyproen2", "8.20", {upgrade_image("8.19")});
      expect_refused_before_any_erase({"Looking for update files... ", "Success.", invalid,
                                       disagreeing("8.19", "8.20", "tamberlyproen2.820")});
    } else {
      write_file("tamberlyproens", "8.20", {test::image_at_0x400("8.19", "", plain_size)});
      expect_refused_before_any_erase({"Success.", invalid, disagreeing("8.19", "8.20", "tamberlyproens.820")});
    }
    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});

    // A fresh programmer runs the decision over the same files: the refusal repeats and no retry
    // is asked.
    start(at_version("8.10"));
    request_files().kernel_file_base = dir_.file("prokernelen2");
    EXPECT_EQ(asked_for_a_retry(), std::vector<std::string>{}) << all_lines();
    EXPECT_TRUE(update_decision().update_failed);
    EXPECT_EQ(programmer_->running_version(), "8.10") << "nothing erased";
    server_.reset();
  }

  // An image that carries no version text where programmers keep it is not refused for it.
  clear_files();
  start(at_version("8.10"));
  // Offset 0x40 of an image that starts at 0x400 is image address 0x440, where the version text
  // lies. Four bytes that are not digits there leave no version text, so the name is not checked.
  ImagePiece image = plain_image;
  std::fill_n(image.bytes.begin() + 0x40, 4, 0xE7);
  write_file("tamberlyproens", "8.12", {image});
  // The update erases and writes, then fails after the reset because the programmer reports no
  // version matching the file name's 8.12.
  EXPECT_FALSE(update());
  EXPECT_TRUE(shown("Erasing MCU Firmware \"update\" block ... ")) << all_lines();
  EXPECT_EQ(flash(0xF0090400, plain_size), image.bytes);
  EXPECT_EQ(last_line(), "Failure after resetting device.") << "the programmer answers with no version of the name";
}

// A programmer that leaves one of its two design queries unanswered holds no design known to be
// newer: no run takes it for one that is, and the FPGA step after a firmware update leaves the
// design as it is instead of failing.
TEST_F(ProgrammerUpdateTest, ADesignQueryWithoutAReplyIsNoVersion) {
  // The simulator leaves one query unanswered in each pass, and the other is answered.
  for (const std::uint8_t query : {0x1F, 0x24}) {
    SCOPED_TRACE(query);
    clear_files();
    sim::SimProgrammerConfig config = at_version("8.10");
    config.unanswered_query = query;
    start(config);
    // With one design query unanswered, the programmer is not taken to need a design update.
    EXPECT_FALSE(programmer_logic_due());
    write_file("tamberlyproens", "8.12", {plain_image});
    progress_ = RecordingProgress{};
    // The progress is cleared after start() so that only the update's lines are checked. The
    // firmware update itself succeeds, and the FPGA step leaves the design in place.
    EXPECT_TRUE(update()) << all_lines();
    EXPECT_TRUE(shown("FPGA Version could not be read; the design is left as it is.")) << all_lines();
    EXPECT_FALSE(shown("Successfully upgraded the FPGA design.")) << all_lines();
    server_.reset();
  }
}

}  // namespace
}  // namespace vx::fwupdate
