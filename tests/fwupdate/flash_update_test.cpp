/*
 * Drives the flash update engine against a simulated interface pod on a parallel cable, an FTDI
 * USB bus or a WinDriver USB bus, and checks the progress lines, the ending passed to the window,
 * the update block left in flash and the firmware the pod runs afterwards. The fixture builds a
 * fresh pod and bus for each case, registers the engine with a recording progress view, and writes
 * a firmware file from S-records made out of a synthetic image. connect must come before
 * choose_image or choose_file, because the block start and the update link kind both come from the
 * state connect sets. Cases cover success on each bus, single failing steps, power cuts and
 * recovery, bad files, retries after a failure, and the FX logic-array step of the updater build.
 */
#include "fwupdate/flash_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kstring.h"
#include "fwupdate/fx_logic.h"
#include "fwupdate/update_progress.h"
#include "loaders/debug_context.h"
#include "interface/crc8.h"
#include "interface/firmware_update_link.h"
#include "interface/port_state.h"
#include "platform/scripted_dialogs.h"
#include "support/simulated_cable.h"
#include "support/temp_dir.h"
#include "tests/fwupdate/programmer_images.h"
#include "tests/interface/protocol_test_support.h"
#include "tools/fwfile/firmware_file.h"

namespace vx::fwupdate {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Picks the transport connect wires the pod to; the cable uses cable_block_start and both USB
// kinds use usb_block_start.
enum class Bus { cable, ftdi, windriver };

// Code, a gap of 0xFF, the version text at 0x58 and the last two bytes free.
Bytes firmware_image(const std::string& version_text) {
  // Bytes left at 0xFF form rows that srecords skips, so the gap from 0x1800 to 0x2400 and the
  // tail from 0x3F00 produce no records.
  Bytes image(block_size, 0xFF);
  // A varying pattern rather than a fill, so a byte written to the wrong address changes the
  // compared block.
  for (std::size_t i = 0; i < 0x1800; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
  for (std::size_t i = 0x2400; i < 0x3F00; ++i) image[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  // The version text overwrites code bytes from 0x58, e.g. "4.10" fills 0x58 to 0x5B; the text
  // must end inside the block.
  for (std::size_t i = 0; i < version_text.size(); ++i) image[0x58 + i] = static_cast<std::uint8_t>(version_text[i]);
  return image;
}

std::uint8_t downward_checksum(const Bytes& block) {
  std::uint8_t check = 0;
  // The condition tests i and then decrements it, so the first byte fed is block.size() - 2 and
  // the last is 0; the final byte, where the checksum is stored, is left out.
  for (std::size_t i = block.size() - 1; i-- > 0;) crc8_update(&block[i], 1, check);
  return check;
}

// The block as a finished update leaves it.
Bytes programmed(Bytes block) {
  // The byte before the checksum is set first so that the checksum computed next covers it.
  block[block_size - 2] = 0x88;
  block[block_size - 1] = downward_checksum(block);
  return block;
}

// Fixed width, uppercase, most significant digit first; bits above digits * 4 are dropped, e.g.
// hex(0x278, 2) gives "78".
std::string hex(std::uint32_t value, int digits) {
  static const char digit[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += digit[(value >> shift) & 0xF];
  return text;
}

// S-records of 32 bytes for every run of bytes other than 0xFF; S1 below 64 KB, S2 above.
std::string srecords(std::uint32_t start, const Bytes& image) {
  std::string text = "S00600004844521B\r\n";
  for (std::size_t at = 0; at < image.size(); at += 32) {
    Bytes row;
    for (std::size_t i = at; i < at + 32 && i < image.size(); ++i) row.push_back(image[i]);
    // A row made only of 0xFF is left out, so erased-looking bytes never appear in the file and
    // the engine has to fill them itself.
    if (std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0xFF; })) continue;
    const std::uint32_t address = start + static_cast<std::uint32_t>(at);
    // Decided by where the row ends: a row that ends exactly at 0x10000 stays S1 with a 16-bit
    // address. The cable block at $8000 gives S1, and USB addresses such as $000F8000 give S2.
    const bool wide = address + row.size() > 0x10000;
    const int address_bytes = wide ? 3 : 2;
    // The count covers the data, the address bytes and the one checksum byte, e.g. 32 data bytes
    // in an S1 row give 32 + 2 + 1 = 35, written "23".
    const std::uint32_t count = static_cast<std::uint32_t>(row.size()) + address_bytes + 1;
    std::uint32_t sum = count;
    // Each address byte is added separately; the order does not matter for the sum.
    for (int b = 0; b < address_bytes; ++b) sum += (address >> (8 * b)) & 0xFF;
    text += (wide ? "S2" : "S1") + hex(count, 2) + hex(address, address_bytes * 2);
    for (std::uint8_t b : row) {
      text += hex(b, 2);
      sum += b;
    }
    // The checksum is the ones' complement of the low byte of the sum of the count, address and
    // data bytes.
    text += hex(~sum & 0xFF, 2) + "\r\n";
  }
  // A fixed terminator record follows the data; FxLogicTest::choose_fx_file cuts the text at this
  // "S9" to append logic records.
  return text + "S9030000FC\r\n";
}

// The progress window as the engine drives it.
struct ResultRecordingProgress final : UpdateProgressView {
  void show_update_window() override { ++shown; }
  void show_update_status(const ShortText& text) override { lines.push_back(text.str()); }
  void close_update_window(const ShortText& message, const ShortText& version) override {
    // result_mode is read at the moment the window closes; tests expect mode 1 after success and
    // mode 2 after failure, e.g. "Firmware update failed. 4.07 mode 2".
    endings.push_back(message.str() + " " + version.str() + " mode " +
                      std::to_string(update_progress().result_mode));
  }
  // Number of times the window was opened.
  int shown = 0;
  // Every status line in the order shown, including empty separator lines.
  std::vector<std::string> lines;
  // One entry per close, so a size of 1 shows the attempt ended exactly once.
  std::vector<std::string> endings;
};

// One interface with its pod on a simulated cable or USB bus, connected as at
// program start, and the engine registered as the programmer registers it.
class FlashUpdateTest : public testing::Test {
 protected:
  // Makes the script answer every dialog, keeping the previous responder so the destructor can put
  // it back.
  FlashUpdateTest() : previous_responder_(platform::install_dialog_responder(&script)) {}
  ~FlashUpdateTest() override {
    // Detached before the member view is destroyed, so no later call reaches a dead object.
    install_update_progress_view(nullptr);
    platform::install_dialog_responder(previous_responder_);
    protocol_testing::reset_protocol_units();
    // A test that ends the script leaves the window system usable for the next.
    ws::reset_application();
    // Cleared so that an abort raised in one test does not stop the next.
    run_state().abort_flag = false;
  }

  // `flash`: what the interface's flash held when its power went.
  sim::Pod& connect(Bus bus, sim::PodConfig config, const Bytes& flash = {}) {
    // Stored first, because block_start, block and choose_file all read it.
    bus_ = bus;
    // The last case's world goes first: its buses restore what they found.
    pod_.reset();
    usb_.reset();
    cable_.reset();
    // A fresh recorder, so lines and endings count only this case.
    progress = ResultRecordingProgress{};
    protocol_testing::reset_protocol_units();
    // The decision is reset to the programmer build before the engine is hooked in; connect_fx
    // switches the build to the updater after this returns.
    reset_update_decision(EngineBuild::programmer);
    update_decision().steps = &flash_update_engine();
    install_update_progress_view(&progress);
    if (bus == Bus::cable) {
      // The cable always uses the cable flash layout, whatever the case's config says.
      config.layout = sim::FlashLayout::cable;
      cable_ = std::make_unique<test::SimulatedCable>();
      pod_ = std::make_unique<sim::Pod>(config, &target_.mcu, &cable_->clock);
      // The pod answers at the same port address that set_port_addresses is given below.
      cable_->ports.add(cable_port, pod_.get());
      port_state().port_kind = PortState::kind_parallel;
      set_port_addresses(cable_port);
      link_state().interface_class = InterfaceClass::parallel_cable;
    } else {
      usb_ = std::make_unique<test::SimulatedUsb>();
      pod_ = std::make_unique<sim::Pod>(config, &target_.mcu, &usb_->clock);
      if (bus == Bus::ftdi) {
        usb_->ftdi.add({"VX3000001", "VLX USB BDM VX3000001", pod_.get()});
        start_ftdi_binding();
        ft_list_devices();
      } else {
        usb_->usb.add({"VLX,USB-QX-12 : USB Quorvex,QX0009,,four,five,six,seven", sim::scenario_default_vendor, 2,
                       pod_.get()});
        load_usb_driver_dll();
        wdusb_enumerate();
      }
      // Counts the devices found by both enumerations together.
      port_counts().found_usb_interface_count = ft_device_count() + wdusb_interface_count();
      link_state().interface_class = InterfaceClass::usb_interface;
      EXPECT_TRUE(open_usb_port(1));
    }
    // An empty flash keeps the pod's own image; a non-empty one restores the image saved from a
    // pod whose power was cut.
    if (!flash.empty()) {
      EXPECT_TRUE(pod_->restore_flash_image(flash));
    }
    RESET_CABLE();
    return *pod_;
  }

  // Writes the firmware file for the image and makes it the one to update to.
  void choose_file(const std::string& srecord_text, const std::string& version) {
    std::string error;
    const auto written = tools::write_firmware_file(srecord_text, dir_.path().string(), "quorvexens", version, error);
    ASSERT_TRUE(written) << error;
    UpdateDecision& decision = update_decision();
    decision.update_file_name = *written;
    // Drops the dot and reads the rest as a number, e.g. "4.10" becomes "4" + "10" = 410 and
    // "5.12" becomes 512; it expects one digit, a dot and then digits.
    decision.update_file_version = static_cast<std::uint16_t>(std::stoi(version.substr(0, 1) + version.substr(2)));
    firmware_request().update_link_kind = update_link_kind_of(link_state().interface_class);
    decision.windriver_interface = bus_ == Bus::windriver;
    // Always "4.07", which is why every failure ending reads "4.07 mode 2", even on USB.
    decision.current_version_text = "4.07";
    decision.update_version_text = version.c_str();
  }
  void choose_image(const Bytes& image, const std::string& version) {
    choose_file(srecords(block_start(), image), version);
  }

  // Valid only after connect, because it depends on bus_.
  std::uint32_t block_start() const { return bus_ == Bus::cable ? cable_block_start : usb_block_start; }
  // The update block as the interface's memory holds it.
  Bytes block() {
    // Keeps the first block_size bytes of the flash; a shorter image would be padded with zeros by
    // resize.
    Bytes flash = pod_->flash_image();
    flash.resize(block_size);
    return flash;
  }
  // An empty string stands for "no status line yet".
  std::string last_line() const { return progress.lines.empty() ? "" : progress.lines.back(); }

  // The parallel port address at which the pod is registered.
  static constexpr std::uint16_t cable_port = 0x278;
  ResultRecordingProgress progress;
  platform::ScriptedResponder script;
  test::ScopedStatusOutput status_;
  protocol_testing::BackgroundTarget target_;
  std::unique_ptr<test::SimulatedCable> cable_;
  std::unique_ptr<test::SimulatedUsb> usb_;
  // Declared after target_, cable_ and usb_, so it is destroyed first while the MCU and clock it
  // points to still exist.
  std::unique_ptr<sim::Pod> pod_;
  test::TempDir dir_;
  Bus bus_ = Bus::cable;

 private:
  // Restored by the destructor.
  platform::DialogResponder* previous_responder_;
};

TEST_F(FlashUpdateTest, EachBusIsUpdatedToTheFileAndRestartsInTheNewFirmware) {
  struct Case {
    const char* what;
    Bus bus;
    sim::PodConfig config;
    const char* version;
  };
  const Case cases[] = {
      {"cable 4.07", Bus::cable, {.updated_firmware = "4.07", .original_firmware = "4.02"}, "4.10"},
      {"FTDI 5.02", Bus::ftdi, {.updated_firmware = "5.02"}, "5.12"},
      {"WinDriver, original 5.35", Bus::windriver, {.updated_firmware = "5.12", .original_firmware = "5.35"}, "5.60"},
      {"WinDriver, original 5.20", Bus::windriver, {.updated_firmware = "5.12", .original_firmware = "5.20"}, "5.60"},
      {"FS 6.10 over 6.00", Bus::ftdi, {.updated_firmware = "6.10", .original_firmware = "6.00"}, "6.20"},
      {"WinDriver 6.01 over the loader of 5.30", Bus::windriver,
       {.updated_firmware = "6.01", .original_firmware = "5.30"}, "6.05"},
  };
  // Each case reconnects, so no pod, bus or progress state carries over from the previous one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Pod& pod = connect(c.bus, c.config);
    const Bytes image = firmware_image(c.version);
    choose_image(image, c.version);
    EXPECT_TRUE(flash_update_engine().update_cable_firmware());
    EXPECT_EQ(progress.lines.at(1), "Booting Quorvex to original firmware (please wait) ... ");
    EXPECT_EQ(last_line(), "All steps completed successfully.");
    EXPECT_EQ(progress.endings, (std::vector<std::string>{std::string("Firmware update successful. ") + c.version +
                                                          " mode 1"}));
    EXPECT_EQ(block(), programmed(image));
    const std::string version = c.version;
    // The running version is compared as major and minor numbers, e.g. "5.60" gives {5, 60}.
    EXPECT_EQ(pod.running_version(),
              (sim::FirmwareVersion{static_cast<std::uint8_t>(version[0] - '0'),
                                    static_cast<std::uint8_t>(std::stoi(version.substr(2)))}));
    // Google Test evaluates the streamed message only when the check fails, so front() is read
    // only when there is at least one violation.
    EXPECT_TRUE(pod.violations().empty()) << pod.violations().front();
    if (c.bus == Bus::cable) {
      // On the cable, the high byte of the word at 0xFF7E must read 0x80 after the update.
      EXPECT_EQ(pod.memory().word(0xFF7E) >> 8, 0x80);
    }
    // Compares the first character, so only a 6.x update, where '6' > '5', expects an offset of
    // 128.
    EXPECT_EQ(byte_protocol().command_offset, version[0] > '5' ? 128 : 0);
    EXPECT_EQ(firmware_update_link().reset_data_byte, 0xAA);
    // The engine must clear the object records it loaded from the firmware file.
    EXPECT_EQ(loaders::get_object_record_list().head(), nullptr) << "the firmware's records are cleared";
  }
}

TEST_F(FlashUpdateTest, ACableLineByLine) {
  // With the protect byte already 0x80, the closing lines must contain no block-protect step.
  connect(Bus::cable, {.updated_firmware = "4.07", .original_firmware = "4.02", .protect_byte = 0x80});
  Bytes image(block_size, 0xFF);
  // Only the first 0x60 bytes carry data, which matches the "Verifying 96 MCU flash bytes" line
  // below.
  for (std::size_t i = 0; i < 0x60; ++i) image[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < 4; ++i) image[0x58 + i] = static_cast<std::uint8_t>("4.10"[i]);
  choose_image(image, "4.10");
  EXPECT_TRUE(flash_update_engine().update_cable_firmware());
  const std::vector<std::string>& lines = progress.lines;
  const std::vector<std::string> opening{"",
                                         "Booting Quorvex to original firmware (please wait) ... ",
                                         "Success. Version is 402.",
                                         "Quorvex Cable Rom Versions - 4.07(Updated)/4.02(Original)",
                                         "",
                                         "Loading new Firmware data ...",
                                         "Success.",
                                         "Erasing MCU Firmware \"update\" block ... ",
                                         "Success.",
                                         "Success.",
                                         "Programming MCU flash bytes at Address $8000 : Success."};
  // Rows of 64 bytes run from $8000 to $BFC0: (0xBFC0 - 0x8000) / 0x40 = 255 steps, so there are
  // 256 row lines even though most rows hold only 0xFF. The first row line ends the opening lines,
  // which puts the $BFC0 line at opening.size() + 254.
  ASSERT_GT(lines.size(), opening.size() + 255);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(opening.size())), opening);
  EXPECT_EQ(lines[opening.size() + 254], "Programming MCU flash bytes at Address $BFC0 : Success.");
  // The expected checksum comes from this file's own downward sum over the programmed block.
  const std::uint8_t check = programmed(image)[block_size - 1];
  const std::vector<std::string> closing{"Programming MCU Flash ... Success.",
                                         "",
                                         "Verifying 96 MCU flash bytes at address $8000 ... ",
                                         "Verifying MCU Flash ... ",
                                         "Success.",
                                         "Programming MCU key in flash ... ",
                                         "Success.",
                                         "Calculating MCU checksum ...",
                                         " ($" + hex(check, 2) + ") ... Success. ",
                                         "Programming MCU checksum to flash ... ",
                                         "Success.",
                                         "Verifying MCU checksum in flash ... ",
                                         "Success.",
                                         "",
                                         "Resetting Quorvex to updated firmware ... ",
                                         "Success.",
                                         "Quorvex Cable Rom Versions - 4.10(Updated)/4.02(Original)",
                                         "Success.",
                                         "",
                                         "",
                                         "All steps completed successfully."};
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(closing.size()), lines.end()), closing)
      << "no block-protect lines when the byte already reads 0x80";
}

TEST_F(FlashUpdateTest, AFailedStepEndsTheAttemptOnceWithItsLine) {
  struct Case {
    const char* what;
    Bus bus;
    // Each case sets one fault field; all the others stay zero.
    sim::PodFlashFaults faults{};
    bool updated_starts = true;
    std::string last;
    // False only where the erase itself is refused, so the block must still hold what it held
    // before.
    bool erased = true;
  };
  const Case cases[] = {
      {"cable erase", Bus::cable, {.refuse_erase = 1}, true, "Flash Erase Failed. Result = $0030", false},
      {"cable row 5", Bus::cable, {.refuse_row = 5}, true, "Programming MCU flash bytes at Address $8100 : ERROR!!!"},
      {"cable stuck byte", Bus::cable, {.stuck_byte = 0x8011}, true, "ERROR! at 8011"},
      {"cable key", Bus::cable, {.refuse_key = 1}, true, "Failure."},
      {"cable checksum", Bus::cable, {.refuse_checksum = 1}, true, "Failure."},
      {"cable protect", Bus::cable, {.refuse_protect = 1}, true, "Failure."},
      {"cable firmware does not start", Bus::cable, {}, false, "Failure."},
      {"cable power cut after the erase", Bus::cable, {.power_cut_after = 1}, true,
       "Programming MCU flash bytes at Address $8000 : ERROR!!!"},
      {"USB range erase", Bus::ftdi, {.refuse_erase = 33}, true, "Flash Erase Failed."},
      {"USB row 2", Bus::ftdi, {.refuse_row = 2}, true,
       "Programming MCU flash bytes at Address $000F8040 : ERROR!!!"},
      {"USB stuck byte", Bus::ftdi, {.stuck_byte = 0xF8011}, true, "ERROR! at 000F8011"},
      {"USB key", Bus::windriver, {.refuse_key = 1}, true, "Failure."},
      {"USB checksum", Bus::ftdi, {.refuse_checksum = 1}, true, "Failure."},
      {"USB firmware does not start", Bus::windriver, {}, false, "Failure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Pod& pod = connect(c.bus, {.updated_firmware = c.bus == Bus::cable ? "4.07" : "5.02",
                                    .original_firmware = c.bus == Bus::cable ? "4.02" : "5.35",
                                    .updated_starts = c.updated_starts,
                                    .flash_faults = c.faults});
    const Bytes before = block();
    const Bytes image = firmware_image(c.bus == Bus::cable ? "4.10" : "5.12");
    choose_image(image, c.bus == Bus::cable ? "4.10" : "5.12");
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    EXPECT_EQ(last_line(), c.last);
    // The engine's stored status must match the last line it showed.
    EXPECT_EQ(flash_update_engine().last_update_status(), c.last);
    EXPECT_EQ(progress.endings, std::vector<std::string>{"Firmware update failed. 4.07 mode 2"});
    if (!c.erased) {
      EXPECT_EQ(block(), before);
    }
    // Checked after the failure ending has run.
    EXPECT_FALSE(pod.running_updated()) << "the failure ending leaves the original firmware running";
  }
}

// Booted, the interface must answer with the version of its original firmware: a reply lost on
// the way or another firmware answering fails the boot with its line, and nothing is erased.
TEST_F(FlashUpdateTest, ABootNotAnsweredByTheOriginalFirmwareFailsWithItsLine) {
  struct Case {
    const char* what;
    Bus bus;
    sim::PodConfig config;
    std::uint16_t (*running_version)();
  };
  // 9700 does not match the original 4.02. The FTDI reply 500 does match the original 5.00, but
  // link_status is cleared first, so that case fails through the link rather than through the
  // value.
  const Case cases[] = {
      {"cable, another version answers", Bus::cable, {.updated_firmware = "4.07", .original_firmware = "4.02"},
       []() -> std::uint16_t { return 9700; }},
      {"FTDI, the reply is lost", Bus::ftdi, {.updated_firmware = "5.02", .original_firmware = "5.00"},
       []() -> std::uint16_t {
         link_state().link_status = 0;
         return 500;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect(c.bus, c.config);
    const Bytes before = block();
    const std::string version = c.bus == Bus::cable ? "4.10" : "5.12";
    choose_image(firmware_image(version), version);
    // Copies the registered services and replaces only the version query before registering them
    // again.
    FirmwareUpdateServices services = firmware_update_link().services;
    services.get_running_firmware_version = c.running_version;
    register_firmware_update_services(services);
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    EXPECT_EQ(std::vector<std::string>(progress.lines.begin(), progress.lines.begin() + 2),
              (std::vector<std::string>{"", "Booting Quorvex to original firmware (please wait) ... "}));
    EXPECT_EQ(last_line(), "Error. Check Port, Power, and Connections.");
    // Exactly three lines: the blank line, the boot line and the error, with nothing shown after
    // the failed boot.
    EXPECT_EQ(progress.lines.size(), 3u) << progress.lines.back();
    EXPECT_EQ(progress.endings.size(), 1u);
    EXPECT_EQ(block(), before);
  }
}

TEST_F(FlashUpdateTest, AfterAPowerCutTheNextConnectionUpdatesAgain) {
  struct Case {
    const char* what;
    Bus bus;
    std::uint32_t cut_after;
  };
  // cut_after is the count at which the pod loses power; each value lands the cut after a
  // different step, as the case names say.
  const Case cases[] = {
      {"cable, after the erase", Bus::cable, 1},
      {"cable, after row 100", Bus::cable, 101},
      {"cable, between key and checksum", Bus::cable, 258},
      {"USB, after the erases", Bus::ftdi, 33},
      {"USB, between key and checksum", Bus::ftdi, 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* version = c.bus == Bus::cable ? "4.10" : "5.12";
    sim::PodConfig config{.updated_firmware = c.bus == Bus::cable ? "4.07" : "5.02", .original_firmware = "4.02"};
    config.flash_faults.power_cut_after = c.cut_after;
    // The first pod runs the update until its power is cut.
    sim::Pod& cut = connect(c.bus, config);
    const Bytes image = firmware_image(version);
    choose_image(image, version);
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    EXPECT_FALSE(cut.powered());
    // The saved flash holds whatever the interrupted update left behind.
    const Bytes flash = cut.flash_image();

    // The second pod is built with no updated firmware and starts from the saved flash.
    connect(c.bus, {.updated_firmware = "", .original_firmware = "4.02"}, flash);
    choose_image(image, version);
    // 402 is below both 410 and 512, so update_firmware_if_newer finds the file newer and updates.
    firmware_request().interface_firmware_version = 402;
    firmware_request().update_search_pattern = dir_.file("quorvexens.???").c_str();
    EXPECT_TRUE(update_firmware_if_newer(interface_state().version_text));
    EXPECT_EQ(block(), programmed(image));
  }
}

TEST_F(FlashUpdateTest, AUsbEraseBlockGetsThreeTriesWithAResetAfterEachFailure) {
  // The name gives the rule: with four refused erases the update must still succeed and leave the
  // programmed block, without any pod violation.
  sim::Pod& pod = connect(Bus::ftdi, {.updated_firmware = "5.02", .flash_faults = {.refuse_erase = 4}});
  const Bytes image = firmware_image("5.12");
  choose_image(image, "5.12");
  EXPECT_TRUE(flash_update_engine().update_cable_firmware());
  EXPECT_EQ(block(), programmed(image));
  EXPECT_TRUE(pod.violations().empty()) << pod.violations().front();
}

TEST_F(FlashUpdateTest, ABadFileIsRefusedBeforeTheInterfaceIsTouched) {
  struct Case {
    const char* what;
    Bus bus;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string invalid = "The Update File contains invalid data.";
  const std::string loading = "Loading new Firmware data ...";
  // Every case below passes version "4.10" to choose_file, so this is the name of the file the
  // errors must cite.
  const std::string name = dir_.file("quorvexens.410");
  // The file's lines follow a header line; the reason names the file, the line and the check.
  const Case cases[] = {
      {"a cable record ending at 0xC000", Bus::cable, "S1133FF0000102030405060708090A0B0C0D0E0F45\r\n"
                                                      "S113BFF0000102030405060708090A0B0C0D0E0FC5\r\n",
       {"", loading, "Success.", invalid, "File error - address $00003FF0 outside the update block on line 2 of " + name}},
      {"no byte inside the block", Bus::cable, "S1050000AABB95\r\n",
       {"", loading, "Success.", invalid, "File error - address $00000000 outside the update block on line 2 of " + name}},
      {"bytes where key and checksum go", Bus::cable, "S105BFFE01023A\r\n",
       {"", loading, "Success.", invalid, "File error - address $0000BFFE outside the update block on line 2 of " + name}},
      {"a USB record outside the block", Bus::ftdi, "S2060F8000AABB05\r\nS20600400000FFBA\r\n",
       {"", loading, "Success.", invalid, "File error - address $00004000 outside the update block on line 3 of " + name}},
      {"a record past the 24-bit wrap", Bus::ftdi, "S2060FFFFFAABB87\r\n",
       {"", loading, "Success.", invalid, "File error - address $000FFFFF outside the update block on line 2 of " + name}},
      {"an unreadable file", Bus::ftdi, "S1 this is not a record\r\n",
       {"", loading, "Cant find Update file.", "File error - record cannot be read on line 2 of " + name}},
      {"a wrong checksum", Bus::ftdi, "S2060F8000AABB06\r\n",
       {"", loading, "Cant find Update file.", "File error - checksum does not match on line 2 of " + name}},
      {"two values for one address", Bus::ftdi, "S2060F8000AABB05\r\nS2050F8001BCAE\r\n",
       {"", loading, "Cant find Update file.",
        "File error - second value for address $000F8001 on line 3 of " + name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Pod& pod = connect(c.bus, {.updated_firmware = c.bus == Bus::cable ? "4.07" : "5.02"});
    const Bytes before = block();
    pod.keep_wire_log(true);
    // The case's lines are wrapped in the same header and terminator records that srecords emits.
    choose_file("S00600004844521B\r\n" + c.text + "S9030000FC\r\n", "4.10");
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    EXPECT_EQ(progress.lines, c.lines);
    EXPECT_EQ(block(), before);
    ASSERT_FALSE(pod.wire_log().empty());
    // The first command the pod saw is the failure ending's reset; its second byte depends on the
    // bus, 0x80 on the cable and 0x40 on USB.
    EXPECT_EQ(pod.wire_log().front().command, (Bytes{4, static_cast<std::uint8_t>(c.bus == Bus::cable ? 0x80 : 0x40), 0x58, 4}))
        << "only the failure ending's reset reached the interface";
  }
}

// A plain S-record file picked by hand reads as scrambled text without a single record, as do a
// scrambled file of no data and an empty file: none is a firmware file, and that is what the
// update says.
TEST_F(FlashUpdateTest, AFileWithoutADataRecordIsNoFirmwareFile) {
  const std::string loading = "Loading new Firmware data ...";
  enum class Shape { plain, no_data, empty };
  // Every shape runs on both the cable and FTDI.
  for (const Bus bus : {Bus::cable, Bus::ftdi}) {
    for (const Shape shape : {Shape::plain, Shape::no_data, Shape::empty}) {
      SCOPED_TRACE(std::string(bus == Bus::cable ? "cable" : "USB") + ", shape " + std::to_string(static_cast<int>(shape)));
      sim::Pod& pod = connect(bus, {.updated_firmware = bus == Bus::cable ? "4.07" : "5.02"});
      const Bytes before = block();
      pod.keep_wire_log(true);
      const std::string image_text = srecords(block_start(), firmware_image("4.10"));
      // The plain shape first writes a valid firmware file and then overwrites it below; the other
      // two start from a file holding only the header and the terminator.
      choose_file(shape == Shape::plain ? image_text : "S00600004844521B\r\nS9030000FC\r\n", "4.10");
      const std::string name = update_decision().update_file_name.str();
      // The bare S-record text replaces the firmware file, so the update reads a file it cannot
      // take as a firmware file.
      if (shape == Shape::plain) std::ofstream(name, std::ios::binary | std::ios::trunc) << image_text;
      // Truncates the written file to zero bytes.
      if (shape == Shape::empty) std::ofstream(name, std::ios::binary | std::ios::trunc).close();
      EXPECT_FALSE(flash_update_engine().update_cable_firmware());
      // Every shape gives the same four lines and cites the chosen file.
      EXPECT_EQ(progress.lines, (std::vector<std::string>{"", loading, "Cant find Update file.",
                                                          "File error - not a firmware file, no data record in " + name}));
      EXPECT_EQ(block(), before);
    }
  }
}

TEST_F(FlashUpdateTest, TheDecisionRetriesAfterAFailureWhenAskedTo) {
  // In this test, a refuse_key of 1 fails only the first attempt, as the second, successful ending
  // shows.
  connect(Bus::cable, {.updated_firmware = "4.07", .original_firmware = "4.02", .flash_faults = {.refuse_key = 1}});
  const Bytes image = firmware_image("4.10");
  choose_image(image, "4.10");
  // The one scripted answer accepts the retry the decision offers after the failure.
  script.answer_message(platform::result_yes);
  // 407 is below 410, so the file counts as newer.
  firmware_request().interface_firmware_version = 407;
  firmware_request().update_search_pattern = dir_.file("quorvexens.???").c_str();
  EXPECT_TRUE(update_firmware_if_newer("4.07"));
  EXPECT_TRUE(script.all_answered());
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(progress.endings, (std::vector<std::string>{"Firmware update failed. 4.07 mode 2",
                                                        "Firmware update successful. 4.10 mode 1"}));
  EXPECT_EQ(block(), programmed(image));
}

TEST_F(FlashUpdateTest, ALostLinkInsideTheFailureEndingStillEndsTheAttemptOnce) {
  sim::Pod& pod = connect(Bus::cable, {.updated_firmware = "4.07", .original_firmware = "4.02",
                                       .flash_faults = {.refuse_key = 1}});
  choose_image(firmware_image("4.10"), "4.10");
  // Forwards lines and endings to the recorder, then loses the link while the failure ending runs.
  struct CutOnEnding final : UpdateProgressView {
    CutOnEnding(ResultRecordingProgress& r, sim::Pod& p) : record(r), pod(p) {}
    void show_update_window() override {}
    void show_update_status(const ShortText& text) override { record.show_update_status(text); }
    void close_update_window(const ShortText& message, const ShortText& version) override {
      record.close_update_window(message, version);
      pod.set_link_lost(true);
      link_state().link_status = 0;
      HS_GOOD();
    }
    ResultRecordingProgress& record;
    sim::Pod& pod;
  } cutting(progress, pod);
  // Replaces the recorder that connect installed; the forwarding still fills progress.
  install_update_progress_view(&cutting);
  firmware_request().interface_firmware_version = 407;
  firmware_request().update_search_pattern = dir_.file("quorvexens.???").c_str();
  // The lost link must surface as a CommandException from the decision.
  EXPECT_THROW(ask_update_firmware("4.07"), CommandException);
  EXPECT_EQ(progress.endings.size(), 1u);
  EXPECT_EQ(last_line(), "Failure.") << "no second ending's line";
  EXPECT_TRUE(script.log().empty()) << "the script's end is not offered a retry";
  // The link must not be left marked busy after the exception.
  EXPECT_FALSE(firmware_update_link().busy);
}

// A Universal FX on WinDriver, in the updater's build: its firmware file brings the logic arrays too.
class FxLogicTest : public FlashUpdateTest {
 protected:
  // connect resets the build to the programmer, so the updater build and the FX kind must be set
  // after it returns.
  sim::Pod& connect_fx(std::optional<std::size_t> stuck_word = std::nullopt) {
    sim::Pod& pod = connect(Bus::windriver, {.updated_firmware = "6.10", .original_firmware = "6.00",
                                             .fx_logic = true, .fx_stuck_word = stuck_word});
    update_decision().build = EngineBuild::updater;
    update_decision().universal_kind = universal_fx;
    return pod;
  }
  // The firmware block and, unless empty, logic bytes from the logic window's start.
  void choose_fx_file(const Bytes& logic) {
    // The firmware part is the usual synthetic image, carrying the version "6.20", at the USB
    // block start.
    std::string text = srecords(usb_block_start, firmware_image("6.20"));
    if (!logic.empty()) {
      // Drops the text from the last "S9" onward, then appends the s3_records output minus its
      // first line, so the file keeps a single leading header.
      text.erase(text.rfind("S9"));
      const std::string logic_text = test::s3_records({{fx_logic_start, logic}});
      text += logic_text.substr(logic_text.find("\r\n") + 2);
    }
    choose_file(text, "6.20");
  }
  // Joins bytes into big-endian words, e.g. 0x21 followed by 0x22 gives 0x2122; count words need 2
  // * count bytes from from.
  static std::vector<std::uint16_t> words(const Bytes& bytes, std::size_t from, std::size_t count) {
    std::vector<std::uint16_t> result;
    for (std::size_t i = from; i < from + count * 2; i += 2) {
      result.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return result;
  }
};

// The kinds of the packets, a run of rows shown once with its count.
std::vector<std::string> packet_summary(const sim::FxLogicDevice& device) {
  using Kind = sim::FxLogicDevice::PacketKind;
  std::vector<std::string> summary;
  std::size_t rows = 0;
  // Row packets only increase the count; any other packet first flushes the pending run.
  for (const sim::FxLogicDevice::Packet& packet : device.packets()) {
    if (packet.kind == Kind::row) {
      ++rows;
      continue;
    }
    if (rows != 0) summary.push_back(std::to_string(rows) + " rows");
    rows = 0;
    switch (packet.kind) {
      case Kind::identify: summary.push_back("identify"); break;
      case Kind::select:
        // A select is shown with its array and instruction as hex bytes.
        summary.push_back("S(" + hex_byte(packet.array).str() + ", " + hex_byte(packet.instruction).str() + ")");
        break;
      case Kind::finish: summary.push_back("finish " + std::to_string(packet.words.size()) + " words"); break;
      case Kind::end: summary.push_back("end"); break;
      case Kind::row: break;
    }
  }
  // Flushes a run of rows that ends the packet list.
  if (rows != 0) summary.push_back(std::to_string(rows) + " rows");
  return summary;
}

TEST_F(FxLogicTest, TheLogicArraysFollowTheFirmwareAndHoldTheImage) {
  const sim::Pod& pod = connect_fx();
  const Bytes logic = test::filler(fx_logic_size, 0x21);
  choose_fx_file(logic);
  ASSERT_TRUE(flash_update_engine().update_cable_firmware()) << last_line();
  const sim::FxLogicDevice& device = pod.fx_logic();
  // The main array holds words from the start of the logic bytes, and the secondary array words
  // from byte 0x3600.
  EXPECT_EQ(device.main_array(), words(logic, 0, sim::FxLogicDevice::main_words));
  EXPECT_EQ(device.secondary_array(), words(logic, 0x3600, sim::FxLogicDevice::secondary_words));
  EXPECT_EQ(packet_summary(device),
            (std::vector<std::string>{"identify", "S(21, F2)", "S(01, F2)", "S(00, F2)", "S(00, F4)", "288 rows",
                                      "S(01, F4)", "64 rows", "S(00, 05)", "288 rows", "S(01, 05)", "64 rows",
                                      "finish 4 words", "end"}));
  EXPECT_TRUE(pod.violations().empty()) << pod.violations().front();
  // Gives a line's index, or the line count when it is missing, so a missing line makes the order
  // checks fail.
  const auto at = [&](const std::string& line) {
    return std::find(progress.lines.begin(), progress.lines.end(), line) - progress.lines.begin();
  };
  // The logic step must come after the restart into the updated firmware and before the final
  // line.
  EXPECT_LT(at("Resetting Quorvex to updated firmware ... "), at("Updating Quorvex FX Logic, please wait ..."));
  EXPECT_LT(at("Updating Quorvex FX Logic, please wait ..."), at("All steps completed successfully."));
  EXPECT_EQ(last_line(), "All steps completed successfully.");
}

TEST_F(FxLogicTest, AStuckWordOrALostLinkFailsTheLogicStep) {
  const Bytes logic = test::filler(fx_logic_size, 0x21);
  {
    // The stuck word 100 must make the check after writing fail, with a single ending.
    connect_fx(100);
    choose_fx_file(logic);
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    EXPECT_EQ(last_line(), "Failed on verification of Logic Arrays");
    EXPECT_EQ(progress.endings.size(), 1u);
  }
  {
    sim::Pod& pod = connect_fx();
    FxLogicImage image{};
    // Copies the logic bytes into the fixed image, which is passed straight to update_fx_logic
    // without a file.
    std::copy(logic.begin(), logic.end(), image.begin());
    // Acknowledgements stop after the count 400, cutting the link in the middle of the logic step.
    pod.inject(sim::PodFault::no_ack, 400);
    EXPECT_FALSE(update_fx_logic(may_step_start(), universal_fx, image));
    EXPECT_EQ(last_line(), "Error. Check Port, Power, and Connections.");
  }
}

TEST_F(FxLogicTest, ASecondSmallerFileKeepsNothingOfTheFirst) {
  const sim::Pod& pod = connect_fx();
  choose_fx_file(test::filler(fx_logic_size, 0x21));
  ASSERT_TRUE(flash_update_engine().update_cable_firmware()) << last_line();
  const Bytes smaller = test::filler(0x100, 0x55);
  choose_fx_file(smaller);
  ASSERT_TRUE(flash_update_engine().update_cable_firmware()) << last_line();
  // Bytes beyond the second file's 0x100 must read 0 rather than the first file's fill.
  Bytes expected(fx_logic_size, 0);
  std::copy(smaller.begin(), smaller.end(), expected.begin());
  EXPECT_EQ(pod.fx_logic().main_array(), words(expected, 0, sim::FxLogicDevice::main_words));
  EXPECT_EQ(pod.fx_logic().secondary_array(), words(expected, 0x3600, sim::FxLogicDevice::secondary_words));
}

TEST_F(FxLogicTest, AFileWithoutLogicIsRefusedBeforeAnythingIsErased) {
  const sim::Pod& pod = connect_fx();
  const Bytes before = block();
  // A file with firmware records but no logic records must be refused.
  choose_fx_file({});
  EXPECT_FALSE(flash_update_engine().update_cable_firmware());
  ASSERT_GE(progress.lines.size(), 2u);
  EXPECT_EQ(progress.lines[progress.lines.size() - 2], "The Update File contains invalid data.");
  EXPECT_TRUE(last_line().starts_with("File error - no logic-array data in ")) << last_line();
  EXPECT_EQ(block(), before);
  // No packet may reach the logic device when the file is refused.
  EXPECT_TRUE(pod.fx_logic().packets().empty());
}

TEST_F(FxLogicTest, AnyOtherInterfaceGetsNoLogicStep) {
  const sim::Pod& pod = connect_fx();
  // Kind 1 is not universal_fx, so the step declines at once, shows nothing and sends no packet.
  EXPECT_FALSE(update_fx_logic(may_step_start(), 1, FxLogicImage{}));
  EXPECT_TRUE(progress.lines.empty());
  EXPECT_TRUE(pod.fx_logic().packets().empty());
}

}  // namespace
}  // namespace vx::fwupdate
