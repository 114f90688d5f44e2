/*
 * Imitates the TVicHw32 port component over the platform's list of parallel-port base addresses,
 * and fills a caller's table of LPT base addresses once per setup. init_lpt_ports creates the
 * component on first use, opens it and walks its LPT numbers from the highest down to 1, copying
 * each base address. close_lpt_ports destroys the component, whose destructor closes it, so the
 * next init starts over.
 */
#include "interface/drivers/port_access.h"

#include <algorithm>

#include "interface/drivers/windows_version.h"
#include "platform/portio.h"

namespace vx {
namespace {

PortAccessState current_port_access_state;

}  // namespace

TVicHw32::~TVicHw32() { close_driver(); }

// The ports' base addresses stand in for the BIOS table: its first three words.
bool TVicHw32::open_driver() {
  // A repeated open keeps the table read the first time.
  if (active_) return true;
  base_address_ = default_base;
  lpt_number_ = 1;
  table_ = {};
  port_count_ = 0;
  const std::optional<std::vector<std::uint16_t>> bases = platform::parallel_ports().base_addresses();
  // The component is active even when no addresses are listed; it then has no ports and keeps
  // default_base.
  active_ = true;
  if (bases) {
    // Only the first table_.size() addresses are kept, and the port count is the number of nonzero
    // entries.
    std::copy_n(bases->begin(), std::min(bases->size(), table_.size()), table_.begin());
    port_count_ = static_cast<std::uint8_t>(std::count_if(table_.begin(), table_.end(), [](std::uint16_t w) { return w != 0; }));
    base_address_ = table_[0];
  }
  return active_;
}

void TVicHw32::close_driver() {
  if (!active_) return;
  hard_access_ = true;
  active_ = false;
}

void TVicHw32::set_LPTNumber(std::uint8_t n) {
  // A number above the port count leaves the current selection in place.
  if (!active_ || n < 1 || n > port_count_) return;
  lpt_number_ = n;
  base_address_ = table_[n - 1];
}

PortAccessState& port_access_state() { return current_port_access_state; }

void reset_port_access_state() { current_port_access_state = PortAccessState{}; }

// Register access is claimed port by port on first use (platform/portio).
bool open_giveio() {
  current_port_access_state.giveio_opened = true;
  return true;
}

// No service registry to fill on Linux: ppdev reaches the ports through /dev/parportN (platform/portio).
void write_vichw11_service_key() {}

bool init_lpt_ports(std::span<std::uint32_t> table) {
  // A second call returns true without touching the table.
  if (current_port_access_state.set_up) return true;
  if (is_windows_nt()) open_giveio();
  const std::size_t entries = std::min<std::size_t>(table.size(), 3);
  // Up to three entries are cleared first, so an LPT that is not found reads 0.
  std::fill_n(table.begin(), entries, 0);
  if (!current_port_access_state.component) current_port_access_state.component = std::make_unique<TVicHw32>();
  TVicHw32& component = *current_port_access_state.component;
  component.open_driver();
  if (!component.ActiveHW()) return false;
  // With no ports the loop does not run; entries beyond the span's size are skipped.
  for (std::uint8_t n = component.port_count(); n >= 1; --n) {
    component.set_LPTNumber(n);
    if (n <= table.size()) table[n - 1] = component.base_address();
  }
  component.set_HardAccess(true);
  current_port_access_state.set_up = true;
  return true;
}

void close_lpt_ports() {
  if (!current_port_access_state.set_up) return;
  current_port_access_state.set_up = false;
  current_port_access_state.component.reset();
}

}  // namespace vx
