/*
 * Builds a scenario's simulated world and swaps it into the platform layers, keeping each replaced
 * clock, serial and OSBDM backend, network settings and vendor identifier to put back. The
 * constructor loads or images the target, creates one Pod per interface and then one per
 * programmer (pods_ holds both, interfaces first), restores their saved flash, hooks every flash
 * write to a save, and installs the buses, ports, card driver, serial lines and OSBDM boards. The
 * destructor uninstalls them and then writes every state file whole.
 * start_simulation_from_environment builds a world when VX_SIM names a scenario.
 */
#include "sim/simulated_world.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "platform/dynlib.h"
#include "platform/ftdi.h"
#include "platform/osbdm.h"
#include "platform/pcicard.h"
#include "platform/portio.h"
#include "platform/wdusb.h"

namespace vx::sim {
namespace {

constexpr std::string_view osbdm_library = "VXOSBDMV1.DLL", osbdm_usb_library = "libusb0.dll";
constexpr std::uint8_t nvopt_secured = 0xFF, nvopt_unsecured = 0xFE;

std::string state_text(StateFileResult result) {
  switch (result) {
    case StateFileResult::Ok: return "";
    case StateFileResult::CannotOpen: return "cannot open the state file";
    case StateFileResult::CannotWrite: return "cannot write the state file";
    case StateFileResult::Malformed: return "the state file is damaged";
    case StateFileResult::OtherDevice: return "the state file belongs to another device";
  }
  return "";
}

}  // namespace

// Members are built in declaration order: the clock is installed before the target and buses that
// are given it, and the serial backend is taken out here, its predecessor kept, until serial_ goes
// in below.
SimulatedWorld::SimulatedWorld(const Scenario& scenario)
    : state_file_(scenario.target.state_file),
      signal_at_end_(scenario.target.signal_at_end ? scenario.target.signal : 0),
      clock_(scenario.time_mode),
      previous_clock_(platform::install_clock(&clock_)),
      target_(scenario.target.paged ? paged_device() : default_device()),
      target_file_(target_.config()),
      target_writes_(scenario.target.kill_after_write, scenario.target.signal_after_write, scenario.target.signal,
                     scenario.target.then_signal),
      target_commands_(scenario.target.kill_after_bdc_command, scenario.target.signal_after_bdc_command,
                       scenario.target.signal, scenario.target.then_signal),
      ftdi_(&clock_, scenario.usb_round_trip_ns),
      usb_(&clock_, scenario.usb_round_trip_ns),
      parallel_(&clock_),
      previous_serial_(platform::install_serial_backend(nullptr)) {
  target_writes_.signal_again_after(scenario.target.signal_again_after_write);
  // prepare_target fills interface_flash_ from the state file, so it must run before the pods are
  // restored.
  prepare_target(scenario.target);
  add_interfaces(scenario);
  // Only interfaces that exist and have a kept image are restored, stopping at the first problem;
  // a pod that refuses its image marks the file as another device's, and clearing state_file_
  // keeps every later save from overwriting it.
  for (std::size_t i = 0; i < interface_count_ && i < interface_flash_.size() && state_problem_.empty(); ++i) {
    if (!pods_[i]->restore_flash_image(interface_flash_[i])) {
      state_problem_ = state_text(StateFileResult::OtherDevice);
      state_file_.clear();
    }
  }
  // Programmers come after the interfaces, so pods_ indices below interface_count_ stay the
  // interfaces'.
  add_programmers(scenario);
  // Save hooks are set only once every device exists and its kept flash has been restored.
  keep_flash_written();
  // Each carried-out background debug command is counted toward kill_after_bdc_command and
  // signal_after_bdc_command.
  target_.set_bdc_command_listener([this] { target_commands_.written(); });
  platform::install_ftdi_bus(&ftdi_);
  platform::install_usb_bus(&usb_);
  previous_vendor_ = platform::set_usb_vendor_id(scenario_default_vendor);
  platform::install_parallel_ports(&parallel_);
  platform::install_pci_card_driver(&pci_);
  platform::install_serial_backend(&serial_);
  for (const OsbdmBoardConfig& board : scenario.osbdm_boards) {
    const std::string problem = osbdm_.add(board);
    // Only the first problem is kept, whether from the state file or from a board.
    if (state_problem_.empty()) state_problem_ = problem;
  }
  previous_osbdm_ = platform::install_osbdm_backend(&osbdm_);
  // The OSBDM library only asks that the USB library be present.
  platform::register_builtin_library(osbdm_usb_library, platform::entryless_library_entry);
  platform::register_builtin_library(osbdm_library, platform::osbdm_library_entry);
  // The idle hook matters only for programmers on serial lines, whose own threads work the target.
  if (!lines_.empty()) {
    // Only this thread writes to the lines, so one pass leaves them all idle.
    clock_.set_idle_wait([this] {
      for (const std::unique_ptr<SimProgrammerLine>& line : lines_) {
        if (line->line() != nullptr) line->line()->wait_until_idle();
      }
    });
  }
}

void SimulatedWorld::add_interfaces(const Scenario& scenario) {
  // Up to three parallel base addresses, in file order; a fourth parallel cable still gets its
  // port but no table entry, and unused entries stay zero.
  std::array<std::uint16_t, 3> bios_table{};
  std::size_t cables = 0;
  for (const ScenarioInterface& interface : scenario.interfaces) {
    PodConfig firmware = interface.firmware;
    const bool cable = interface.family == ScenarioInterface::Family::parallel ||
                       interface.family == ScenarioInterface::Family::pci;
    // Parallel and PCI cables get the cable flash layout, FTDI and WinDriver devices the USB one.
    firmware.layout = cable ? FlashLayout::cable : FlashLayout::usb;
    firmware.failing_block_read = scenario.target.failing_block_read;
    firmware.unreadable = scenario.target.unreadable;
    pods_.push_back(std::make_unique<Pod>(firmware, &target_, &clock_));
    Pod* pod = pods_.back().get();
    switch (interface.family) {
      case ScenarioInterface::Family::ftdi: ftdi_.add({interface.serial, interface.description, pod}); break;
      case ScenarioInterface::Family::windriver:
        usb_.add({interface.information, interface.vendor, interface.product, pod, nullptr});
        break;
      case ScenarioInterface::Family::parallel:
        parallel_.add(interface.base_address, pod);
        if (cables < bios_table.size()) bios_table[cables++] = interface.base_address;
        break;
      case ScenarioInterface::Family::pci: pci_.add(pod); break;
    }
  }
  // Counted before add_programmers appends the programmers' own pods.
  interface_count_ = pods_.size();
  // The card's driver maps the same BIOS table the parallel ports are listed in.
  pci_.set_bios_lpt_table(bios_table);
}

void SimulatedWorld::add_programmers(const Scenario& scenario) {
  // A copy taken before the loopback changes below, for the destructor to restore.
  previous_net_ = platform::net_settings();
  platform::NetSettings& net = platform::net_settings();
  net.broadcast_address = "127.255.255.255";
  net.loopback_only = true;
  // The first UDP server asks for programmer_port (0: any free port), and each later one for the
  // port its predecessor actually got, so all share one port; net.programmer_port ends as that
  // port.
  std::uint16_t port = scenario.programmer_port;
  for (const ScenarioProgrammer& programmer : scenario.programmers) {
    PodConfig firmware;
    firmware.failing_block_read = scenario.target.failing_block_read;
    firmware.unreadable = scenario.target.unreadable;
    pods_.push_back(std::make_unique<Pod>(firmware, &target_, &clock_));
    programmers_.push_back(std::make_unique<SimProgrammer>(programmer.config, pods_.back().get()));
    SimProgrammer* simulated = programmers_.back().get();
    // Restored before the programmer is reachable over any medium.
    restore_programmer(programmers_.size() - 1);
    if (programmer.medium == ScenarioProgrammer::Medium::usb) {
      // A USB programmer has no pod on the bus entry: each frame goes to its execute_frame.
      usb_.add({programmer.config.identity, scenario_default_vendor, programmer.product, nullptr,
                [simulated](std::span<const std::uint8_t> frame) { return simulated->execute_frame(frame); }});
      continue;
    }
    if (programmer.medium == ScenarioProgrammer::Medium::serial) {
      lines_.push_back(std::make_unique<SimProgrammerLine>(*simulated));
      serial_.add(programmer.com, lines_.back()->device_path());
      continue;
    }
    servers_.push_back(std::make_unique<SimProgrammerUdp>(*simulated, programmer.address, port, net.broadcast_address));
    servers_.back()->set_locked(programmer.locked);
    port = servers_.back()->port();
  }
  if (!servers_.empty()) net.programmer_port = port;
}

SimulatedWorld::~SimulatedWorld() {
  // The end signal goes out first, while everything is still installed.
  if (signal_at_end_ != 0) ::kill(::getpid(), signal_at_end_);
  platform::unregister_builtin_library(osbdm_library);
  platform::unregister_builtin_library(osbdm_usb_library);
  platform::install_osbdm_backend(previous_osbdm_);
  osbdm_.save();
  platform::install_serial_backend(previous_serial_);
  // Cleared before lines_ is destroyed, because the hook walks lines_.
  clock_.set_idle_wait(nullptr);
  lines_.clear();
  servers_.clear();
  // Responders registered while the world lived survive; every other network setting goes back to
  // the copy.
  const std::vector<platform::UdpResponder*> responders = platform::net_settings().responders;
  platform::net_settings() = previous_net_;
  platform::net_settings().responders = responders;
  platform::install_pci_card_driver(nullptr);
  platform::install_parallel_ports(nullptr);
  platform::set_usb_vendor_id(previous_vendor_);
  platform::install_usb_bus(nullptr);
  platform::install_ftdi_bus(nullptr);
  platform::install_clock(previous_clock_);
  // Saved last, after every backend is uninstalled, so the files hold the final flash.
  for (std::size_t k = 0; k < programmers_.size(); ++k) save_programmer(k);
  save_target_and_interfaces();
}

// The target, the interfaces and the programmers save themselves at each write to their flash, so
// that a run killed in the middle of programming or of a firmware update leaves them as far as they
// got.
void SimulatedWorld::keep_flash_written() {
  // The state file keeps the map's flash only: a part with banked pages has none (Scenario).
  target_.set_flash_write_listener([this](std::uint32_t first, std::uint32_t last) {
    // Banked pages are not kept in the state file but still count as writes; the range is cut at
    // 0xFFFF, so 0xFF00..0x10010 keeps 0xFF00..0xFFFF.
    if (!BankedPages::banked(first)) {
      keep_target_written(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(std::min<std::uint32_t>(last, 0xFFFF)));
    }
    target_writes_.written();
  });
  for (std::size_t i = 0; i < interface_count_; ++i) {
    // This save reads the target and every interface, which serial lines' threads may be using, so
    // it runs with the lines held.
    pods_[i]->flash_writes().set_keeper([this] { with_lines_held([this] { save_target_and_interfaces(); }); });
  }
  for (std::size_t k = 0; k < programmers_.size(); ++k) {
    programmers_[k]->flash_writes().set_keeper([this, k] { save_programmer(k); });
  }
}

// In place when the file holds this layout; else it is created, or replaced with this layout, whole.
// Runs on the thread that works the target, which holds it alone.
void SimulatedWorld::keep_target_written(std::uint16_t first, std::uint16_t last) {
  // No state file was named, or it was cleared as damaged or foreign: nothing is kept.
  if (state_file_.empty()) return;
  // A write that does not reach the file in place (a full disk, a file changed under us) is
  // made again whole, so the file never lags what the part holds.
  const bool open = target_file_.is_open() || target_file_.open(state_file_.string());
  if (open && target_.write_flash_in_place(target_file_, first, last) == StateFileResult::Ok) return;
  save_target_and_interfaces();
}

void SimulatedWorld::save_target_and_interfaces() {
  if (state_file_.empty()) return;
  // The in-place writer is closed because the file is about to be replaced whole.
  target_file_.close();
  InterfaceFlash interfaces;
  for (std::size_t i = 0; i < interface_count_; ++i) interfaces.push_back(pods_[i]->flash_image());
  note_save(target_.save_flash(state_file_.string(), interfaces), state_file_);
}

void SimulatedWorld::save_programmer(std::size_t k) {
  if (state_file_.empty()) return;
  const std::filesystem::path file = programmer_state_file(k);
  note_save(replace_state_file(file.string(), programmers_[k]->saved_state()), file);
}

void SimulatedWorld::note_save(StateFileResult result, const std::filesystem::path& file) {
  // Only the first failure is kept, under the mutex, because programmers on serial lines save on
  // their lines' threads.
  if (result == StateFileResult::Ok) return;
  const std::lock_guard<std::mutex> lock(lost_write_mutex_);
  if (lost_write_.empty()) lost_write_ = state_text(result) + " " + file.string();
}

std::string SimulatedWorld::lost_write() const {
  const std::lock_guard<std::mutex> lock(lost_write_mutex_);
  return lost_write_;
}

std::filesystem::path SimulatedWorld::programmer_state_file(std::size_t k) const {
  // For example, state file run.state gives run.state.programmer1 for k = 0.
  return state_file_.string() + ".programmer" + std::to_string(k + 1);
}

// A programmer's flash kept beside the state file; one of another size is not ours and is ignored.
void SimulatedWorld::restore_programmer(std::size_t k) {
  if (state_file_.empty()) return;
  std::ifstream in(programmer_state_file(k), std::ios::binary);
  if (!in) return;
  // At most programmer_flash_size + 2 bytes are read, and the vector is cut to what arrived, so
  // restore_state sees the file's length up to that cap.
  std::vector<std::uint8_t> state(programmer_flash_size + 2);
  in.read(reinterpret_cast<char*>(state.data()), static_cast<std::streamsize>(state.size()));
  state.resize(static_cast<std::size_t>(in.gcount()));
  programmers_[k]->restore_state(state);
}

void SimulatedWorld::hold_lines(std::size_t first, const std::function<void()>& f) {
  if (first == lines_.size()) return f();
  SimProgrammerPty* line = lines_[first]->line();
  if (line == nullptr) return hold_lines(first + 1, f);
  line->with_programmer([&](SimProgrammer&) { hold_lines(first + 1, f); });
}

void SimulatedWorld::prepare_target(const ScenarioTarget& target) {
  // NVOPT is set before any state file or image is loaded into the part.
  target_.poke(target_.config().nvopt, target.secured ? nvopt_secured : nvopt_unsecured);
  const bool has_state = !state_file_.empty() && std::filesystem::exists(state_file_);
  if (has_state) {
    state_problem_ = state_text(target_.load_flash(state_file_.string(), &interface_flash_));
    // A damaged file is kept as it is for a look, never replaced by a blank part.
    if (!state_problem_.empty()) state_file_.clear();
  } else if (!target.image.empty()) {
    std::ifstream in(target.image, std::ios::binary);
    std::uint32_t address = target.image_address;
    // Bytes go upward from image_address and stop past 0xFFFF; the 32-bit address cannot wrap, so
    // 32 bytes at 0xFFF0 write only 16.
    for (char byte = 0; address <= 0xFFFF && in.get(byte); ++address) {
      target_.poke(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(byte));
    }
  }
  if (target.stuck_flash) target_.set_stuck_flash(target.stuck_flash->first, target.stuck_flash->second);
  target_.power_on(false);
}

SimulationStart start_simulation_from_environment() {
  const char* file = std::getenv("VX_SIM");
  // VX_SIM unset or empty: no world and no error, and the real backends stay.
  if (file == nullptr || *file == '\0') return {};
  ScenarioResult loaded = load_scenario(file);
  if (!loaded.scenario) return {nullptr, std::string(file) + ": " + loaded.error};
  auto world = std::make_unique<SimulatedWorld>(*loaded.scenario);
  // A world whose state file or boards could not be used is discarded, and the error names the
  // scenario file.
  if (!world->state_problem().empty()) return {nullptr, std::string(file) + ": " + world->state_problem()};
  return {std::move(world), ""};
}

}  // namespace vx::sim
