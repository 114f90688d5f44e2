#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/osbdm/sim_osbdm_boards.h"
#include "sim/pod/pod.h"
#include "sim/programmer/sim_programmer.h"
#include "sim/sim_clock.h"

namespace vx::sim {

// The vendor identifier of simulated USB devices; the simulated world sets it
// for the programs, and VX_USB_VENDOR_ID still overrides it.
inline constexpr std::uint16_t scenario_default_vendor = 0xFFFF;

struct ScenarioInterface {
  // parallel: a cable on a parallel port; pci: a PCI card (cards 1 upwards in file order).
  enum class Family : std::uint8_t { ftdi, windriver, parallel, pci };
  Family family = Family::ftdi;
  std::string serial;       // FTDI: the serial number
  std::string description;  // FTDI: the description
  std::string information;  // WinDriver: the identification line
  std::uint16_t vendor = scenario_default_vendor;
  std::uint16_t product = 2;
  std::uint16_t base_address = 0x378;  // parallel: the port's data register
  PodConfig firmware;
};

// A stand-alone programmer carrying its own debug interface to the target.
struct ScenarioProgrammer {
  enum class Medium : std::uint8_t { udp, usb, serial };
  Medium medium = Medium::udp;
  std::string address = "127.0.0.1";  // UDP: a loopback address
  bool locked = false;                // UDP: refuses until taken over
  std::uint16_t product = 2;          // USB
  std::uint16_t com = 1;              // serial: the COM port number, 1-19
  SimProgrammerConfig config;
};

struct ScenarioTarget {
  // device = paged128: the part with banked flash pages (paged_device); it keeps no state file.
  bool paged = false;
  std::filesystem::path state_file;  // flash kept here between runs
  std::filesystem::path image;       // raw bytes at image_address when there is no state yet
  std::uint16_t image_address = 0;
  bool secured = false;
  // The process kills itself at this program or erase of the target's flash (see FlashWrites); 0: never.
  std::uint32_t kill_after_write = 0;
  // The same at this background debug command the target carries out; reaches phases that only read.
  std::uint32_t kill_after_bdc_command = 0;
  // The process sends itself `signal` at this program or erase, or at this background debug command.
  std::uint32_t signal_after_write = 0;
  std::uint32_t signal_after_bdc_command = 0;
  // `signal` once more at this later program or erase: a second freeze, where a test acts again.
  std::uint32_t signal_again_after_write = 0;
  int signal = SIGTERM;
  // `signal` once more as the world ends, after the program's main block has returned.
  bool signal_at_end = false;
  // Sent at once after `signal` when set: two signals in a row (a closed terminal's two hang-ups).
  int then_signal = 0;
  // Flash cells [first, last] that no program command changes (worn cells); an erase still reaches them.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> stuck_flash;
  // Every interface's and programmer's block reads over this address fail (PodConfig).
  std::optional<std::uint16_t> failing_block_read{};
  // Every interface's and programmer's reads of these addresses fail, alone or in a block.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> unreadable{};
};

struct Scenario {
  SimClock::Mode time_mode = SimClock::Mode::virtual_time;
  std::uint64_t usb_round_trip_ns = 1'000'000;
  ScenarioTarget target;
  std::vector<ScenarioInterface> interfaces;
  std::vector<ScenarioProgrammer> programmers;
  // Boards reached through the OSBDM library.
  std::vector<OsbdmBoardConfig> osbdm_boards;
  // The port every UDP programmer listens on; 0: any free port.
  std::uint16_t programmer_port = 0;
};

struct ScenarioResult {
  std::optional<Scenario> scenario;
  std::string error;  // "line N: ..." when there is no scenario
};

// Files are named relative to `base`, the scenario's directory.
ScenarioResult parse_scenario(std::string_view text, const std::filesystem::path& base);
ScenarioResult load_scenario(const std::filesystem::path& file);

}  // namespace vx::sim
