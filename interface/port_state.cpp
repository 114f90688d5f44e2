/*
 * Holds the one shared PortState, hands it out by reference, resets it, and places the status and
 * control addresses at base plus one and base plus two.
 */
#include "interface/port_state.h"

namespace vx {
namespace {

PortState current_port_state;

}  // namespace

PortState& port_state() { return current_port_state; }

void reset_port_state() { current_port_state = PortState{}; }

void set_port_addresses(std::uint32_t base) {
  current_port_state.port_base_address = base;
  current_port_state.port_status_address = base + 1;
  current_port_state.port_control_address = base + 2;
}

bool pci_card_open() { return current_port_state.port_kind == PortState::kind_pci_card; }

}  // namespace vx
