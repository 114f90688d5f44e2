#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wait_key.h"

namespace vx::platform {

// What a write does when a pipe or a device takes no more now (its reader is slow or stopped).
enum class SlowReader {
  // The descriptor takes bytes again: write on.
  writable,
  // Nothing may wait now (a step that must end whole): the rest is kept for a later write.
  keep,
  // The write gives up: the file is failed.
  give_up,
};
// Waits on the installed clock until the descriptor takes bytes or fails, or `microseconds` have
// passed: false when the time ran out. The waits module's slice of a wait for a slow reader.
bool writable_within(const WaitKey& key, int fd, std::uint64_t microseconds);

// The run installs how it waits (a wait that takes its cancel), as that lives above this layer;
// without one, the write waits until the descriptor takes bytes.
using SlowReaderWait = SlowReader (*)(int fd);
void install_slow_reader_wait(SlowReaderWait wait);

// Writes `kept` (the bytes an earlier write kept), then `data`. Pipes and devices are written
// without blocking: when one takes no more, the installed wait decides, and what it keeps stays in
// `kept`. False when the descriptor cannot be written.
bool write_or_keep(int fd, std::string& kept, std::string_view data);

}  // namespace vx::platform
