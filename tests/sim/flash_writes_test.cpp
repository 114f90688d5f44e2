#include "sim/flash_writes.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "sim/simulated_world.h"
#include "support/temp_dir.h"
#include "update_speaker.h"

namespace vx::sim {
namespace {

using test::Bytes;
using test::UpdateSpeaker;

constexpr std::uint16_t written_cable_block = 0x8000;
constexpr std::uint32_t board_area = 0x1200, programmer_block = 16;
constexpr std::uint16_t target_page = 0x9000;

const Bytes written_row = [] {
  Bytes bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 5 + 1);
  return bytes;
}();

// A cable, a programmer on USB and an OSBDM board waiting in its bootloader, each with its state file.
std::string bench(const std::string& kill_line = "") {
  return "[target]\nstate_file = bench.state\n" + kill_line + "[interface 1]\nfamily = parallel\n" + kill_line +
         "[programmer 1]\nmedium = usb\n" + kill_line + "[osbdm 1]\nmode = bootloader\nstate_file = board.state\n" +
         kill_line;
}

Scenario load(const vx::test::TempDir& dir, const std::string& text) {
  const ScenarioResult loaded = parse_scenario(text, dir.path());
  EXPECT_TRUE(loaded.scenario) << loaded.error;
  return *loaded.scenario;
}

// Writes to each device's flash: an erase, then the row at the start of what was erased (at once,
// or byte by byte on the target).
struct Device {
  const char* what;
  std::uint32_t writes;
  std::function<void(SimulatedWorld&)> erase, program;
  // The row as the device's own state file holds it now.
  std::function<Bytes(const vx::test::TempDir&)> kept_row;
};

Bytes programmer_write(std::uint32_t address, const Bytes& data) {
  Bytes stream{0x07, static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
               static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0,
               static_cast<std::uint8_t>(data.size())};
  stream.insert(stream.end(), data.begin(), data.end());
  return stream;
}

// A flash command from the background debug controller, as a debug interface gives it, run to its end.
void target_flash_command(Hcs08& target, std::uint16_t address, std::uint8_t data, std::uint8_t code) {
  const auto write = [&target](std::uint16_t at, std::uint8_t value) {
    const auto high = static_cast<std::uint8_t>(at >> 8), low = static_cast<std::uint8_t>(at);
    target.bdc_command(Bytes{bdc::kWriteByte, high, low, value});
  };
  write(0x1820, 0x45);  // FCDIV: about 170 kHz from the reset bus clock
  write(address, data);
  write(0x1826, code);
  write(0x1825, flash::kFcbef);
  target.run_for_ns(100'000'000);
}

Bytes range(const auto& bytes, std::size_t first) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first),
               bytes.begin() + static_cast<std::ptrdiff_t>(first + written_row.size()));
}

const Device devices[] = {
    {"target", static_cast<std::uint32_t>(1 + written_row.size()),
     [](SimulatedWorld& world) {
       world.target().reset(true);
       target_flash_command(world.target(), target_page, 0, flash::kPageErase);
     },
     [](SimulatedWorld& world) {
       for (std::size_t i = 0; i < written_row.size(); ++i) {
         target_flash_command(world.target(), static_cast<std::uint16_t>(target_page + i), written_row[i],
                              flash::kByteProgram);
       }
     },
     [](const vx::test::TempDir& dir) {
       std::array<std::uint8_t, 0x10000> memory{};
       if (load_flash_state(dir.file("bench.state"), default_device(), memory) != StateFileResult::Ok) return Bytes();
       return range(memory, target_page);
     }},
    {"cable", 2,
     [](SimulatedWorld& world) {
       world.pod(0).cable_reset(0x00);  // the original firmware, which does the flash work
       UpdateSpeaker(world.pod(0)).status({7, 11});
     },
     [](SimulatedWorld& world) {
       UpdateSpeaker speaker(world.pod(0));
       speaker.status(speaker.cable_program(written_cable_block, written_row));
     },
     [](const vx::test::TempDir& dir) {
       std::array<std::uint8_t, 0x10000> memory{};
       InterfaceFlash interfaces;
       if (load_flash_state(dir.file("bench.state"), default_device(), memory, &interfaces) != StateFileResult::Ok) {
         return Bytes();
       }
       return range(interfaces.front(), 0);
     }},
    {"programmer", 2, [](SimulatedWorld& world) { world.programmer(0).execute(2, Bytes{0x05, programmer_block}); },
     [](SimulatedWorld& world) {
       world.programmer(0).execute(2, programmer_write(programmer_block_start(programmer_block), written_row));
     },
     [](const vx::test::TempDir& dir) {
       const std::string kept = vx::test::read_file(dir.file("bench.state.programmer1"));
       if (kept.size() != programmer_flash_size + 1) return Bytes();
       return range(kept, programmer_block_start(programmer_block) - programmer_flash_base);
     }},
    {"board", 2,
     [](SimulatedWorld& world) {
       world.osbdm_boards().bootloader_open(0);
       world.osbdm_boards().erase_flash_block(board_area, board_area + 0x1FF);
     },
     [](SimulatedWorld& world) { world.osbdm_boards().program_flash_block(board_area, written_row); },
     [](const vx::test::TempDir& dir) {
       std::array<std::uint8_t, 0x10000> memory{};
       if (load_flash_state(dir.file("board.state"), default_device(), memory) != StateFileResult::Ok) return Bytes();
       return range(memory, board_area);
     }},
};

// The world never ends here: what the files hold came from the writes themselves.
TEST(FlashWrites, EachWriteIsInTheDevicesStateFileOnceTheDeviceHasAnswered) {
  for (const Device& device : devices) {
    SCOPED_TRACE(device.what);
    vx::test::TempDir dir;
    SimulatedWorld world(load(dir, bench()));
    device.erase(world);
    EXPECT_EQ(device.kept_row(dir), Bytes(written_row.size(), 0xFF));
    device.program(world);
    EXPECT_EQ(device.kept_row(dir), written_row);
  }
}

// The process ends at the last write, with that write in the device's file (the child is a fork:
// it shares the folder).
TEST(FlashWrites, TheKillSettingEndsTheProcessAtItsWriteOnceItIsSaved) {
  for (const Device& device : devices) {
    SCOPED_TRACE(device.what);
    vx::test::TempDir dir;
    const Scenario scenario = load(dir, bench("kill_after_write = " + std::to_string(device.writes) + "\n"));
    EXPECT_EXIT(
        {
          SimulatedWorld world(scenario);
          device.erase(world);
          device.program(world);
          std::exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(device.kept_row(dir), written_row);
  }
}

// Commands that only read count as well: the process lives through the second and ends at the third.
TEST(FlashWrites, TheCommandKillSettingEndsTheProcessAtThatBackgroundDebugCommand) {
  vx::test::TempDir dir;
  const Scenario scenario = load(dir, "[target]\nkill_after_bdc_command = 3\n");
  EXPECT_EXIT(
      {
        SimulatedWorld world(scenario);
        for (int command = 1; command <= 3; ++command) {
          world.target().bdc_command(Bytes{bdc::kReadStatus});
          if (command == 2) std::cerr << "second done";
        }
        std::exit(0);
      },
      testing::KilledBySignal(SIGKILL), "second done");
}

// The signal setting sends the run a user's signal at that write, once it is saved: here SIGTERM,
// which ends the process as nothing handles it.
TEST(FlashWrites, TheSignalSettingSendsItsSignalAtItsWriteOnceItIsSaved) {
  vx::test::TempDir dir;
  const Scenario scenario = load(dir, "[target]\nstate_file = bench.state\nsignal_after_write = 2\nsignal = term\n");
  EXPECT_EXIT(
      {
        SimulatedWorld world(scenario);
        world.target().reset(true);
        target_flash_command(world.target(), target_page, 0, flash::kPageErase);
        std::cerr << "first done";
        target_flash_command(world.target(), target_page, written_row[0], flash::kByteProgram);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "first done");
  std::array<std::uint8_t, 0x10000> memory{};
  ASSERT_EQ(load_flash_state(dir.file("bench.state"), default_device(), memory), StateFileResult::Ok);
  EXPECT_EQ(memory[target_page], written_row[0]);
}

// Worn cells take no program command; an erase and the cells around them work.
TEST(FlashWrites, StuckCellsKeepWhatTheyHeldThroughAProgram) {
  vx::test::TempDir dir;
  SimulatedWorld world(load(dir, "[target]\nstuck_flash = 0x9001-0x9002\n"));
  world.target().reset(true);
  target_flash_command(world.target(), target_page, 0, flash::kPageErase);
  for (std::uint16_t i = 0; i < 4; ++i) {
    target_flash_command(world.target(), static_cast<std::uint16_t>(target_page + i), written_row[i],
                         flash::kByteProgram);
  }
  EXPECT_EQ((Bytes{world.target().peek(0x9000), world.target().peek(0x9001), world.target().peek(0x9002),
                   world.target().peek(0x9003)}),
            (Bytes{written_row[0], 0xFF, 0xFF, written_row[3]}));
}

}  // namespace
}  // namespace vx::sim
