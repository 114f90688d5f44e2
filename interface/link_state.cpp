/*
 * Holds the single link state of the program, hands out a reference to it, restores its defaults,
 * and formats its trace prefix.
 */
#include "interface/link_state.h"

#include "foundation/kstring.h"

namespace vx {
namespace {

LinkState current_link_state;

}  // namespace

LinkState& link_state() { return current_link_state; }

void reset_link_state() { current_link_state = LinkState{}; }

ShortText link_prefix() {
  // Only the high bytes are formatted; the low bytes always show as a literal xx.
  return ShortText("(HC=$") + hex_byte(static_cast<std::uint8_t>(current_link_state.reload_value >> 8)) + "xx/HE=$" +
         hex_byte(static_cast<std::uint8_t>(current_link_state.link_status >> 8)) + "xx)";
}

}  // namespace vx
