/*
 * Tests of the simulated pod's firmware update, in which the host-side UpdateSpeaker drives a Pod
 * through cable and USB updates. Most cases compare the update block with programmed_block of the
 * image, check that the original block is unchanged, and require an empty violation log. The tests
 * also check which firmware starts after power-up, commands or a cable reset. Further cases arm
 * flash faults and power cuts and then retry, carry flash through a scenario's state file into a
 * second world, and watch the USB bus report the interface leaving and returning when it restarts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/cable/sim_parallel_cable.h"
#include "sim/pod/pod.h"
#include "sim/scenario.h"
#include "sim/simulated_world.h"
#include "sim/sim_clock.h"
#include "sim/usb/sim_usb_bus.h"
#include "support/temp_dir.h"
#include "update_speaker.h"

namespace vx::sim::test {
namespace {

// A parallel-cable pod whose update block holds 4.07 and whose original block holds 4.00; tests
// copy it and change single fields.
PodConfig cable_config() {
  PodConfig config;
  config.layout = FlashLayout::cable;
  config.updated_firmware = "4.07";
  config.original_firmware = "4.00";
  return config;
}

// FlashLayout is left at the PodConfig default, so tests that need a particular layout set it
// after this call.
PodConfig usb_config(const std::string& updated = "5.12", const std::string& original = "5.02") {
  PodConfig config;
  config.updated_firmware = updated;
  config.original_firmware = original;
  return config;
}

// Reads the bytes one at a time through PodMemory. Each address is cut to 16 bits, so a range that
// runs past 0xFFFF wraps to 0.
Bytes memory_bytes(Pod& pod, std::uint32_t first, std::uint32_t count) {
  Bytes bytes;
  for (std::uint32_t i = 0; i < count; ++i) bytes.push_back(pod.memory().byte(static_cast<std::uint16_t>(first + i)));
  return bytes;
}

// The update block's start comes from the memory and depends on the layout, while the original
// block sits at a fixed address.
Bytes update_block(Pod& pod) { return memory_bytes(pod, pod.memory().update_block(), PodMemory::block_size); }
Bytes original_block(Pod& pod) { return memory_bytes(pod, PodMemory::original_block, PodMemory::block_size); }

// Trace: the original 4.00 runs and reports 400. The erase costs 32 × 20,000,000 ns of simulated
// time, and the update writes 4.10. Firmware 4.00 keeps running until a reset with 0xAA on the
// data lines starts 4.10, which reports 410.
TEST(PodFirmware, ACableIsUpdatedByItsOriginalFirmwareAndStartsTheUpdateAfterTheResetByte) {
  SimClock clock;
  Pod pod(cable_config(), nullptr, &clock);
  Bytes original = original_block(pod);
  // The expected original block is the one read before the update, with only the protect byte set
  // to 0x80.
  original[PodMemory::protect_address - PodMemory::original_block] = 0x80;
  // A cable reset with 0x00 on the data lines starts the original firmware, which does the
  // updating.
  pod.cable_reset(0x00);
  UpdateSpeaker speaker(pod);
  EXPECT_EQ(speaker.running_version(), 400);
  // While the original runs, the update block's version text, 4.07, can be read at 0x8058.
  EXPECT_EQ(speaker.read(0x8058, 4), (Bytes{'4', '.', '0', '7'}));

  const std::uint64_t before = clock.now_nanoseconds();
  EXPECT_EQ(speaker.status(speaker.cable_erase()), 0);
  EXPECT_EQ(clock.now_nanoseconds() - before, 32 * 20'000'000ull) << "32 pages of 512 bytes";
  const Bytes image = firmware_image("4.10");
  // update_cable returns an empty string on success; otherwise it returns the name of the step
  // that failed.
  EXPECT_EQ(speaker.update_cable(image), "");
  EXPECT_EQ(update_block(pod), programmed_block(image));
  EXPECT_EQ(original_block(pod), original) << "only the block-protect byte changes there";
  EXPECT_EQ(speaker.running_version(), 400);

  pod.cable_reset(0xAA);
  EXPECT_EQ(speaker.running_version(), 410);
  EXPECT_TRUE(pod.violations().empty());
}

// Each case boots the original, updates with the speaker's command offset, and then boots into the
// image, which must report its version. A 6.x block makes even a 5.x original take the offset of
// 128.
TEST(PodFirmware, AUsbInterfaceIsUpdatedInsideFlashFramesAndStartsTheUpdateOnCommand) {
  struct Case {
    std::string original, updated, image;
    std::uint8_t base;
  };
  // The last: an original firmware of 5.x takes the offset that the 6.x in its block calls for.
  const Case cases[] = {{"5.02", "5.12", "5.60", 0}, {"6.00", "6.10", "6.20", 128}, {"5.30", "6.01", "6.05", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    Pod pod(usb_config(c.updated, c.original), nullptr, nullptr);
    const Bytes original = original_block(pod);
    // The base is added to sub-command numbers, so 0 suits these 5.x pods and 128 suits those that
    // need the 6.x offset.
    UpdateSpeaker speaker(pod, c.base);
    speaker.boot(false);
    // boot(false) must be answered by an interface restart.
    EXPECT_TRUE(pod.take_restart());
    const Bytes image = firmware_image(c.image);
    EXPECT_EQ(speaker.update_usb(image), "");
    EXPECT_EQ(update_block(pod), programmed_block(image));
    EXPECT_EQ(original_block(pod), original);
    // What the reset compares with the low byte at 0x7FFE.
    EXPECT_EQ(speaker.send({7, static_cast<std::uint8_t>(c.base + 21)}),
              std::vector<std::uint16_t>{programmed_block(image).back()});
    speaker.boot(true);
    EXPECT_TRUE(pod.take_restart());
    // Builds the expected number from the image text, for example "5.60" becomes "5" + "60" = 560.
    EXPECT_EQ(speaker.running_version(), std::stoi(c.image.substr(0, 1) + c.image.substr(2)));
    EXPECT_TRUE(pod.violations().empty());
  }
}

TEST(PodFirmware, TheUpdatedFirmwareStartsOnlyWhileItsKeyAndChecksumHold) {
  struct Case {
    const char* name;
    FlashLayout layout;
    bool run_updated;  // at power-up
    bool checksum;
    bool starts;
    std::function<void(Pod&)> start;
    bool updated;
  };
  // Both return a Pod action, so that a table row can carry a command, a reset byte, or nothing to
  // run after construction.
  const auto command = [](Bytes bytes) { return [bytes](Pod& pod) { pod.execute(bytes); }; };
  const auto reset_byte = [](std::uint8_t byte) { return [byte](Pod& pod) { pod.cable_reset(byte); }; };
  const auto nothing = [](Pod&) {};
  const Case cases[] = {
      {"power-up", FlashLayout::usb, true, true, true, nothing, true},
      {"power-up without checksum", FlashLayout::usb, true, false, true, nothing, false},
      {"power-up into the original", FlashLayout::usb, false, true, true, nothing, false},
      {"7,16", FlashLayout::usb, false, true, true, command({7, 16}), true},
      {"7,16 without checksum", FlashLayout::usb, false, false, true, command({7, 16}), false},
      {"7,16 of a firmware that fails at once", FlashLayout::usb, false, true, false, command({7, 16}), false},
      {"7,15", FlashLayout::usb, true, true, true, command({7, 15}), false},
      {"run code", FlashLayout::usb, true, true, true, command({3, 0x1B, 0x30}), false},
      {"cable reset with 0xAA", FlashLayout::cable, false, true, true, reset_byte(0xAA), true},
      {"cable reset with 0xAA without checksum", FlashLayout::cable, false, false, true, reset_byte(0xAA), false},
      {"cable reset with 0x00", FlashLayout::cable, true, true, true, reset_byte(0x00), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PodConfig config = usb_config();
    config.layout = c.layout;
    config.run_updated = c.run_updated;
    config.updated_checksum = c.checksum;
    config.updated_starts = c.starts;
    Pod pod(config, nullptr, nullptr);
    c.start(pod);
    EXPECT_EQ(pod.running_updated(), c.updated);
    // The two versions come from usb_config's defaults.
    EXPECT_EQ(pod.running_version(), c.updated ? (FirmwareVersion{5, 12}) : (FirmwareVersion{5, 2}));
  }
}

// Each row sends one flash or memory command that the running firmware must not perform. The row
// expects the given reply and exactly one matching violation, and the update block must stay byte
// for byte as it was.
TEST(PodFirmware, FlashWorkTheRunningFirmwareDoesNotDoIsAViolation) {
  struct Case {
    FlashLayout layout;
    bool updated_running;
    bool frame_open;
    Bytes command;
    std::string violation;
    Bytes reply;
  };
  // A refused flash command answers ack followed by 0x00, 0x30. Other forbidden commands are
  // acknowledged with nothing more.
  const Bytes ack{Pod::ack}, refused{Pod::ack, 0x00, 0x30};
  const Case cases[] = {
      {FlashLayout::usb, true, false, {7, 11, 0, 0x40}, "[7,11,0,64] flash work while the updated firmware runs", ack},
      {FlashLayout::usb, true, false, {7, 0x85}, "[7,133] flash work while the updated firmware runs", ack},
      {FlashLayout::usb, false, false, {7, 11, 0, 0x40}, "[7,11,0,64] USB flash work outside 7,0x85 ... 7,0x86", ack},
      {FlashLayout::usb, false, true, {7, 11, 0, 0x60}, "[7,11,0,96] erase outside the update block", refused},
      {FlashLayout::usb, false, true, {7, 11, 0, 0x3F}, "[7,11,0,63] erase outside the update block", refused},
      {FlashLayout::usb, false, true, {7, 10, 0, 0, 1, 0x0F, 0xC0, 0x00, 0x12},
       "[7,10,0,0,...] flash program outside the update block", refused},
      {FlashLayout::usb, false, true, {7, 10, 0, 0, 2, 0x0F, 0xBF, 0xFF, 0x12, 0x34},
       "[7,10,0,0,...] flash program outside the update block", refused},
      {FlashLayout::usb, false, false, {7, 12, 0x00, 0x40, 0x00, 0x0F, 0xC0, 0x00},
       "[7,12,0,64,...] erase outside the update block", refused},
      {FlashLayout::usb, false, true, {7, 10, 0, 0, 2, 0x0F, 0x80, 0x00, 0x12},
       "[7,10,0,0,...] flash program of 2 bytes with 1", ack},
      {FlashLayout::usb, false, true, {7, 11, 0x40}, "[7,11,64] wrong length for a block erase", ack},
      {FlashLayout::cable, true, false, {7, 11}, "[7,11] flash work while the updated firmware runs", ack},
      {FlashLayout::cable, false, false, {7, 10, 0xC0, 0x00, 0x00, 0x01, 0x12},
       "[7,10,192,0,...] flash program outside the update block", refused},
      {FlashLayout::cable, false, false, {7, 0x85}, "[7,133] unknown interface command", ack},
      {FlashLayout::usb, false, false, {2, 0x7F, 0xFE, 0x00, 0x00}, "[2,127,254,0,...] memory write into flash", ack},
      {FlashLayout::usb, false, false, {2, 0x3F, 0xFF, 0x00, 0x00}, "[2,63,255,0,...] memory write into flash", ack},
      {FlashLayout::cable, false, false, {2, 0x80, 0x00, 0x00, 0x00}, "[2,128,0,0,...] memory write into flash", ack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.violation);
    PodConfig config = usb_config();
    config.layout = c.layout;
    config.run_updated = c.updated_running;
    Pod pod(config, nullptr, nullptr);
    // Opens a USB flash frame first, so the row tests the address and length checks rather than
    // the missing frame.
    if (c.frame_open) pod.execute(UpdateSpeaker::flash_frame(true));
    const Bytes before = update_block(pod);
    EXPECT_EQ(pod.execute(c.command), c.reply);
    EXPECT_EQ(pod.violations(), std::vector<std::string>{c.violation});
    EXPECT_EQ(update_block(pod), before);
  }
}

// With 5.12 running, a flash program of two zero bytes at 0x7FFE is allowed and clears the key and
// checksum. After the run-code restart, 7,16 finds no valid key and the original keeps running.
TEST(PodFirmware, FirmwareFiveClearsItsOwnKeyAndChecksumSoThatTheOriginalStartsNext) {
  Pod pod(usb_config(), nullptr, nullptr);
  ASSERT_TRUE(pod.running_updated());
  EXPECT_EQ(pod.execute(Bytes{7, 10, 0x00, 0x00, 0x02, 0x0F, 0xBF, 0xFE, 0x00, 0x00}), (Bytes{Pod::ack, 0, 0}));
  EXPECT_EQ(pod.memory().word(0x7FFE), 0x0000);
  EXPECT_TRUE(pod.violations().empty());
  // Run code restarts the interface without answering, so the reply is empty.
  EXPECT_EQ(pod.execute(Bytes{3, 0x1B, 0x30}), Bytes{});
  EXPECT_TRUE(pod.take_restart());
  pod.execute(Bytes{7, 16});
  EXPECT_FALSE(pod.running_updated());
}

// Each fault refuses only the Nth flash command of its kind, so the first update fails at that
// step and the retry passes. A stuck byte makes verify fail on every attempt, so the block never
// matches.
TEST(PodFirmware, FaultsRefuseTheNthFlashCommandOfTheirKindAndTheRetryWorks) {
  struct Case {
    const char* name;
    FlashLayout layout;
    PodFlashFaults faults;
    std::string failed_step;
    bool retry_passes;
  };
  // Faults count from 1 and rows are named from 0: refuse_row = 5 fails row 4 on the cable. USB
  // erases are counted together, so the 3rd is a block erase and the 33rd a range erase.
  const Case cases[] = {
      {"cable erase", FlashLayout::cable, {.refuse_erase = 1}, "erase", true},
      {"cable row", FlashLayout::cable, {.refuse_row = 5}, "row 4", true},
      {"cable key", FlashLayout::cable, {.refuse_key = 1}, "key", true},
      {"cable checksum", FlashLayout::cable, {.refuse_checksum = 1}, "checksum", true},
      {"cable protect", FlashLayout::cable, {.refuse_protect = 1}, "protect", true},
      {"cable stuck byte", FlashLayout::cable, {.stuck_byte = 0x8123}, "verify", false},
      {"USB block erase", FlashLayout::usb, {.refuse_erase = 3}, "erase", true},
      {"USB range erase", FlashLayout::usb, {.refuse_erase = 33}, "range erase", true},
      {"USB row", FlashLayout::usb, {.refuse_row = 256}, "row 255", true},
      {"USB key", FlashLayout::usb, {.refuse_key = 1}, "key", true},
      {"USB checksum", FlashLayout::usb, {.refuse_checksum = 1}, "checksum", true},
      {"USB stuck byte", FlashLayout::usb, {.stuck_byte = 0xF8123}, "verify", false},
  };
  const Bytes image = firmware_image("5.60");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PodConfig config = usb_config();
    config.layout = c.layout;
    config.run_updated = false;
    config.flash_faults = c.faults;
    Pod pod(config, nullptr, nullptr);
    UpdateSpeaker speaker(pod);
    const auto update = [&] { return c.layout == FlashLayout::cable ? speaker.update_cable(image) : speaker.update_usb(image); };
    EXPECT_EQ(update(), c.failed_step);
    EXPECT_EQ(update(), c.retry_passes ? "" : c.failed_step);
    EXPECT_EQ(update_block(pod) == programmed_block(image), c.retry_passes);
    EXPECT_TRUE(pod.violations().empty());
  }
}

// A power cut after N flash commands lets the Nth answer and the next step fail. After the erase
// and 256 rows, the key is command 258, so a cut there leaves the checksum unwritten. A new pod
// given the cut flash image starts the original, and it can redo the update.
TEST(PodFirmware, APowerCutAnswersItsCommandThenNothingAndTheFlashStaysAsItWas) {
  struct Case {
    const char* name;
    std::uint32_t cut_after;
    std::string failed_step;
  };
  const Case cases[] = {
      {"after the erase", 1, "row 0"},
      {"after row 100", 101, "row 100"},
      {"between key and checksum", 258, "checksum"},
  };
  const Bytes image = firmware_image("4.10");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PodConfig config = cable_config();
    config.flash_faults.power_cut_after = c.cut_after;
    Pod first(config, nullptr, nullptr);
    first.cable_reset(0x00);
    UpdateSpeaker speaker(first);
    EXPECT_EQ(speaker.update_cable(image), c.failed_step);
    // After the cut the pod is unpowered and answers no command, not even a version query.
    EXPECT_FALSE(first.powered());
    EXPECT_TRUE(first.execute(Bytes{7, 14}).empty());

    // The next run finds the flash as the cut left it: the original firmware starts.
    Pod next(cable_config(), nullptr, nullptr);
    ASSERT_TRUE(next.restore_flash_image(first.flash_image()));
    EXPECT_EQ(update_block(next), update_block(first));
    next.cable_reset(0xAA);
    EXPECT_FALSE(next.running_updated());
    next.cable_reset(0x00);
    UpdateSpeaker again(next);
    EXPECT_EQ(again.update_cable(image), "");
    next.cable_reset(0xAA);
    EXPECT_EQ(again.running_version(), 410);
  }
  Pod pod(cable_config(), nullptr, nullptr);
  // A block-sized image of 0xFF bytes is refused by restore_flash_image.
  EXPECT_FALSE(pod.restore_flash_image(Bytes(PodMemory::block_size, 0xFF)));
}

// With the protect byte already 0x80, the refusal armed for the protect step never fires, because
// the update does not write that byte again.
TEST(PodFirmware, ABlockProtectByteAlreadySetIsLeftAlone) {
  PodConfig config = cable_config();
  config.protect_byte = 0x80;
  config.flash_faults.refuse_protect = 1;
  Pod pod(config, nullptr, nullptr);
  pod.cable_reset(0x00);
  UpdateSpeaker speaker(pod);
  EXPECT_EQ(speaker.read(PodMemory::protect_address, 2).front(), 0x80);
  EXPECT_EQ(speaker.update_cable(firmware_image("4.10")), "");
}

// Raises and lowers the cable's control lines so the pod passes through reset. The data byte
// present when it leaves reset decides the firmware: 0xAA starts the updated one, and 0x00 starts
// the original.
TEST(PodFirmware, TheCableLeavingResetStartsTheFirmwareItsDataLinesChoose) {
  for (const std::uint8_t data : {std::uint8_t{0xAA}, std::uint8_t{0x00}}) {
    SCOPED_TRACE(int{data});
    Pod pod(cable_config(), nullptr, nullptr);
    SimParallelCable cable(&pod, nullptr);
    cable.write(platform::PortRegister::control, 7);
    cable.write(platform::PortRegister::control, 3);
    cable.write(platform::PortRegister::data, data);
    cable.write(platform::PortRegister::control, 7);
    EXPECT_EQ(pod.running_updated(), data == 0xAA);
  }
}

// The first world is destroyed before the second is built from the same scenario, so the second
// sees only what the state file kept. Pod 0 is the USB interface and pod 1 the parallel cable. The
// cable's protect byte is configured as 0xF0 and is expected to read 0x80 after the update.
TEST(PodFirmware, TheInterfacesFlashIsKeptInTheScenariosStateFile) {
  vx::test::TempDir dir;
  const ScenarioResult loaded = parse_scenario(R"(
[target]
state_file = bench.state
[interface]
family = ftdi
serial = VXT0001
[interface]
family = parallel
protect_byte = 0xF0
)",
                                               dir.path());
  ASSERT_TRUE(loaded.scenario) << loaded.error;
  const Bytes usb_image = firmware_image("5.60"), cable_image = firmware_image("4.10");
  {
    SimulatedWorld world(*loaded.scenario);
    UpdateSpeaker usb(world.pod(0));
    usb.boot(false);
    ASSERT_EQ(usb.update_usb(usb_image), "");
    world.pod(1).cable_reset(0x00);
    ASSERT_EQ(UpdateSpeaker(world.pod(1)).update_cable(cable_image), "");
  }
  SimulatedWorld next(*loaded.scenario);
  ASSERT_EQ(next.state_problem(), "");
  EXPECT_EQ(update_block(next.pod(0)), programmed_block(usb_image));
  EXPECT_EQ(next.pod(0).running_version(), (FirmwareVersion{5, 60}));
  EXPECT_EQ(update_block(next.pod(1)), programmed_block(cable_image));
  EXPECT_EQ(next.pod(1).memory().byte(PodMemory::protect_address), 0x80);
}

// Records bus notifications as text such as "departed 1", so that a test can compare their order.
class RecordingEvents final : public platform::UsbBusEvents {
 public:
  void arrived(platform::UsbDeviceId device, const platform::UsbDeviceInfo&) override {
    events.push_back("arrived " + std::to_string(device));
  }
  void departed(platform::UsbDeviceId device) override { events.push_back("departed " + std::to_string(device)); }
  std::vector<std::string> events;
};

// A 256-byte frame starts with 0xAA, 0x55, puts the payload length in byte 3 and the payload from
// byte 4, and goes out on endpoint 0x02. A version query is answered without a restart. 7,15 and
// 7,16 are answered and then restart, and run code restarts unanswered. The departure and arrival
// come only after the answer on 0x81 has been read.
TEST(PodFirmware, AWinDriverInterfaceLeavesTheBusAndComesBackOnceARestartIsAnswered) {
  struct Case {
    Bytes payload;
    bool answered;
    bool restarts;
  };
  const Case cases[] = {{{7, 14}, true, false}, {{7, 15}, true, true}, {{7, 16}, true, true}, {{3, 0x1B, 0x30}, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.payload[0]} << "," << int{c.payload[1]});
    Pod pod(usb_config(), nullptr, nullptr);
    SimUsbBus bus(nullptr);
    RecordingEvents events;
    const platform::UsbDeviceId id = bus.add({"VLX,USB-QX-12 : USB Quorvex,QXT0001", 0xFFFF, 2, &pod, nullptr});
    ASSERT_TRUE(bus.start(0xFFFF, 0, events));
    events.events.clear();
    Bytes frame(256, 0);
    frame[0] = 0xAA;
    frame[1] = 0x55;
    frame[3] = static_cast<std::uint8_t>(c.payload.size());
    std::copy(c.payload.begin(), c.payload.end(), frame.begin() + 4);
    std::uint32_t transferred = 0;
    ASSERT_EQ(bus.transfer(id, 0x02, false, frame, transferred, 100), 0u);
    if (c.answered) {
      EXPECT_TRUE(events.events.empty()) << "the answer is read first";
      Bytes answer(256);
      ASSERT_EQ(bus.transfer(id, 0x81, true, answer, transferred, 100), 0u);
      EXPECT_EQ(answer[4], Pod::ack);
    }
    EXPECT_EQ(events.events, c.restarts ? (std::vector<std::string>{"departed 1", "arrived 1"}) : std::vector<std::string>{});
    bus.stop();
  }
}

}  // namespace
}  // namespace vx::sim::test
