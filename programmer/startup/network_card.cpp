/*
 * Reads the local address for the Ethernet link from the current user's registry. create_key makes
 * the key when it is missing, and any std::exception gives an empty address.
 */
#include "programmer/startup/network_card.h"

#include <exception>
#include <optional>

#include "platform/registry.h"

namespace vx::programmer {

ShortText read_network_card_ip() {
  ShortText address;
  try {
    const platform::Registry registry = platform::Registry::current_user();
    if (const std::optional<platform::RegistryKey> key = registry.create_key("Software\\Velmorix\\NetworkCardIP")) {
      address = key->read_string("ip").value_or("");
    }
  } catch (const std::exception&) {
  }
  return address;
}

// Called only so the key is made; the address it returns is not used.
void make_network_card_key() { read_network_card_ip(); }

}  // namespace vx::programmer
