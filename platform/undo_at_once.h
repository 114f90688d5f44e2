#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::platform {

// What a run has made and not yet finished, for an ending that cannot wait for the run to undo it
// itself (a second signal, the signal watchdog): `undo_at_once()` undoes it from a signal handler,
// with async-signal-safe calls only. Each undo lives as long as its object; a few live at once.
class UndoAtOnce {
 public:
  // A new file that is not yet the file it will replace: removed.
  static UndoAtOnce removing(const std::string& path);
  // A file held open at `fd` that holds `made` (its whole text, as this run wrote it) gets
  // `previous` back; a file that holds anything else (another run's text) is left.
  static UndoAtOnce restoring(int fd, std::string_view made, std::string_view previous);
  // A file held open at `to` that a copy is writing over gets back the `size` bytes kept aside in
  // the file held open at `from`, and its length.
  static UndoAtOnce copying_back(int from, int to, off_t size);

  UndoAtOnce() = default;
  ~UndoAtOnce();
  UndoAtOnce(UndoAtOnce&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  UndoAtOnce& operator=(UndoAtOnce&& other) noexcept;
  UndoAtOnce(const UndoAtOnce&) = delete;
  UndoAtOnce& operator=(const UndoAtOnce&) = delete;

  // Nothing is left to undo (the new file took its place, the number's writing began).
  void forget();
  // It will be undone: an undo may find no room (a few live at once).
  bool armed() const { return slot_ >= 0; }

 private:
  explicit UndoAtOnce(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// Undoes every undo that lives; async-signal-safe.
void undo_at_once();
// The first `size` bytes of the file at `from` written over the file at `to` from its start, which
// is then cut to that length; async-signal-safe. False when a read or write failed.
bool copy_and_cut(int from, int to, off_t size);

}  // namespace vx::platform
