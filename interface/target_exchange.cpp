/*
 * Sends one target command as a byte list and can read a reply word, repeating the whole exchange
 * until it succeeds.
 */
#include "interface/target_exchange.h"

#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/link_state.h"

namespace vx {

std::uint16_t exchange(std::initializer_list<std::uint8_t> bytes, CommandWait wait, bool with_reply) {
  repeat_until_good([&] {
    // The list must not be empty, since its last byte is the command byte.
    const std::uint8_t* last = bytes.end() - 1;
    for (const std::uint8_t* b = bytes.begin(); b != last; ++b) SEND8(*b);
    if (wait == CommandWait::long_wait) {
      SEND_CMD_LONG(*last);
    } else {
      SEND_CMD_SHORT(*last);
    }
    if (with_reply) RECV16();
  });
  // Without a reply, the word returned is whatever an earlier exchange left.
  return static_cast<std::uint16_t>(link_state().reply_word);
}

}  // namespace vx
