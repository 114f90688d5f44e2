#include "platform/portio.h"

#include <map>
#include <utility>

#include "platform/portio_ppdev.h"

namespace vx::platform {
namespace {

struct PortIoLayer {
  PpdevPortSet ppdev;
  ParallelPortSet* ports = nullptr;
  // Listed once per claim period, so polling an absent port costs no file reads.
  std::optional<std::optional<std::vector<std::uint16_t>>> bases;
  // By base address; nullptr where the port could not be claimed.
  std::map<std::uint16_t, std::unique_ptr<ParallelPort>> claimed;
  std::string claim_problem;
};

PortIoLayer port_io_layer;

struct Located {
  ParallelPort* port = nullptr;
  PortRegister reg = PortRegister::data;
};

Located locate(std::uint16_t address) {
  for (const auto& [base, port] : port_io_layer.claimed) {
    if (address >= base && address - base <= 2) {
      return {port.get(), static_cast<PortRegister>(address - base)};
    }
  }
  if (!port_io_layer.bases) port_io_layer.bases = parallel_ports().base_addresses();
  if (!*port_io_layer.bases) return {};
  for (const std::uint16_t base : **port_io_layer.bases) {
    if (address >= base && address - base <= 2) {
      std::unique_ptr<ParallelPort>& slot = port_io_layer.claimed[base];
      slot = parallel_ports().open(base);
      if (!slot) port_io_layer.claim_problem = parallel_ports().open_problem();
      return {slot.get(), static_cast<PortRegister>(address - base)};
    }
  }
  return {};
}

}  // namespace

ParallelPortSet& parallel_ports() { return port_io_layer.ports != nullptr ? *port_io_layer.ports : port_io_layer.ppdev; }

void install_parallel_ports(ParallelPortSet* ports) {
  release_port_access();
  port_io_layer.ports = ports;
}

std::uint8_t port_read(std::uint16_t address) {
  const Located found = locate(address);
  return found.port != nullptr ? found.port->read(found.reg) : 0xFF;
}

void port_write(std::uint16_t address, std::uint8_t value) {
  const Located found = locate(address);
  if (found.port != nullptr) found.port->write(found.reg, value);
}

void release_port_access() {
  port_io_layer.claimed.clear();
  port_io_layer.bases.reset();
  port_io_layer.claim_problem.clear();
}

std::string take_claim_problem() { return std::exchange(port_io_layer.claim_problem, {}); }

}  // namespace vx::platform
