#pragma once

#include <cstdint>

#include "foundation/command_exception.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_waits.h"

namespace vx {

// A reply wait a cancel cut, on a link where a late answer could pass for the next command's: the
// interface may still answer until the cut wait's own end, and what comes until then is dropped.
class OwedReply {
 public:
  // Runs `wait`; a cancel that cuts it leaves the reply owed until `limit_us` after `start_us`.
  template <typename Wait>
  void owe_when_cut(std::int64_t start_us, std::int64_t limit_us, Wait&& wait) {
    try {
      wait();
    } catch (const CommandException&) {
      until_us_ = start_us + limit_us;
      throw;
    }
  }

  // Before the next exchange: waits out what is owed, taking a cancel as the cut wait did, and
  // drops what has come (`drop`); `pass` is one pass of the link's poll.
  template <typename Drop, typename Pass>
  void wait_out(Drop&& drop, Pass&& pass) {
    ReplyWaits waits(ReplyWaits::Cut::from_start);
    while (elapsed_microseconds() < until_us_) {
      drop();
      pass(waits);
    }
    until_us_ = 0;
    drop();
  }

 private:
  std::int64_t until_us_ = 0;
};

}  // namespace vx
