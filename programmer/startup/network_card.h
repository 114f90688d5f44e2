#pragma once

#include "foundation/short_text.h"

namespace vx::programmer {

// The local address the Ethernet link binds to, from this user's registry
// key Software\Velmorix\NetworkCardIP, value "ip"; empty for any card.
// Never raises. The key is made when missing; read while the settings are held (a run not yet
// past its refusals), it is made by make_network_card_key() once they are released.
ShortText read_network_card_ip();
void make_network_card_key();

}  // namespace vx::programmer
