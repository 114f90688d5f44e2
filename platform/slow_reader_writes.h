#pragma once

#include <cstdint>
#include <cstdio>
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

// A C stream (a trace's) that writes `fd` through write_or_keep, so that a pipe or a device whose
// reader takes no more never blocks it: stdio's own writes would block, or drop the bytes of a
// descriptor that does not. A write given up fails the stream; closing it closes `fd` and fails
// when bytes kept for a slow reader never reached it. Null when no stream can be made.
std::FILE* stream_for_slow_readers(int fd);

}  // namespace vx::platform
