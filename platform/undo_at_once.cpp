/*
 * Keeps a fixed table of undo records that a signal handler can carry out without allocating or
 * locking. A factory claims a free slot by compare-exchange, fills it while the slot is marked
 * filling, then marks it armed. undo_at_once claims each armed slot back to filling before running
 * it, so each is run at most once. forget, called from the destructor and from move assignment,
 * frees the slot. When all eight slots are taken, the factory returns an unarmed object.
 */
#include "platform/undo_at_once.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vx::platform {
namespace {

// A run holds at most an upload's new file (and, copying it over, the old bytes kept aside and their
// way back), a settings file's and a serial number at once.
constexpr std::size_t undo_slots = 8;
// As long as a text that FileLock rewrites whole.
constexpr std::size_t restored_text_limit = 512;

enum class SlotState : int { free, filling, armed };
enum class UndoKind : std::uint8_t { remove_file, restore_text, copy_back };
// As much of the stack as a copy takes in a signal handler.
constexpr std::size_t copy_chunk = 4096;

struct UndoSlot {
  // The only link between the thread filling a slot and a handler: fields written before armed is
  // stored are seen by a handler that sees armed.
  std::atomic<SlotState> state{SlotState::free};
  UndoKind kind = UndoKind::remove_file;
  std::array<char, PATH_MAX> path{};
  int fd = -1;
  std::array<char, restored_text_limit> made{};
  std::size_t made_size = 0;
  std::array<char, restored_text_limit> previous{};
  std::size_t previous_size = 0;
  int kept_fd = -1;
  off_t kept_size = 0;
};

std::array<UndoSlot, undo_slots> undo_table;

// Compare-exchange keeps two threads from claiming the same slot; -1 when every slot is taken.
int take_slot() {
  for (std::size_t i = 0; i < undo_table.size(); ++i) {
    SlotState expected = SlotState::free;
    if (undo_table[i].state.compare_exchange_strong(expected, SlotState::filling)) return static_cast<int>(i);
  }
  return -1;
}

void restore_text(const UndoSlot& slot) {
  std::array<char, restored_text_limit + 1> found{};
  std::size_t got = 0;
  // One byte more than the limit is read, so a longer file never matches: with made 10 bytes and a
  // file of 11, got is 11 and the file is left.
  while (got < found.size()) {
    const ssize_t n = pread(slot.fd, found.data() + got, found.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != slot.made_size || std::memcmp(found.data(), slot.made.data(), got) != 0) return;
  if (pwrite(slot.fd, slot.previous.data(), slot.previous_size, 0) != static_cast<ssize_t>(slot.previous_size)) return;
  // Cutting to the previous length removes the tail when previous is shorter than made.
  if (ftruncate(slot.fd, static_cast<off_t>(slot.previous_size)) == 0) fdatasync(slot.fd);
}

}  // namespace

// Copies in 4096-byte chunks at the same offsets, retrying EINTR and short writes; size 10000 goes
// as 4096, 4096 and 1808. A read that reaches end of file early gives false and leaves `to` partly
// written.
bool copy_and_cut(int from, int to, off_t size) {
  std::array<char, copy_chunk> chunk{};
  off_t offset = 0;
  while (offset < size) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<off_t>(size - offset, chunk.size()));
    const ssize_t n = pread(from, chunk.data(), wanted, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = pwrite(to, chunk.data() + written, static_cast<std::size_t>(n - written), offset + written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      written += w;
    }
    offset += n;
  }
  return ftruncate(to, size) == 0 && fdatasync(to) == 0;
}

UndoAtOnce UndoAtOnce::removing(const std::string& path) {
  // The path and its null terminator must fit, so the longest accepted path is PATH_MAX - 1.
  if (path.size() >= PATH_MAX) return {};
  const int taken = take_slot();
  if (taken < 0) return {};
  UndoSlot& slot = undo_table[static_cast<std::size_t>(taken)];
  slot.kind = UndoKind::remove_file;
  std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
  // Stored after every field is written, so a handler never runs a half-filled slot.
  slot.state.store(SlotState::armed);
  return UndoAtOnce(taken);
}

UndoAtOnce UndoAtOnce::restoring(int fd, std::string_view made, std::string_view previous) {
  // Texts longer than 512 bytes give an unarmed object.
  if (fd < 0 || made.size() > restored_text_limit || previous.size() > restored_text_limit) return {};
  const int taken = take_slot();
  if (taken < 0) return {};
  UndoSlot& slot = undo_table[static_cast<std::size_t>(taken)];
  slot.kind = UndoKind::restore_text;
  slot.fd = fd;
  std::copy(made.begin(), made.end(), slot.made.begin());
  slot.made_size = made.size();
  std::copy(previous.begin(), previous.end(), slot.previous.begin());
  slot.previous_size = previous.size();
  slot.state.store(SlotState::armed);
  return UndoAtOnce(taken);
}

UndoAtOnce UndoAtOnce::copying_back(int from, int to, off_t size) {
  if (from < 0 || to < 0) return {};
  const int taken = take_slot();
  if (taken < 0) return {};
  UndoSlot& slot = undo_table[static_cast<std::size_t>(taken)];
  slot.kind = UndoKind::copy_back;
  slot.kept_fd = from;
  slot.fd = to;
  slot.kept_size = size;
  slot.state.store(SlotState::armed);
  return UndoAtOnce(taken);
}

UndoAtOnce::~UndoAtOnce() { forget(); }

UndoAtOnce& UndoAtOnce::operator=(UndoAtOnce&& other) noexcept {
  if (this != &other) {
    // The target's own slot is freed before it takes over the other's.
    forget();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void UndoAtOnce::forget() {
  if (slot_ < 0) return;
  // Also frees a slot that undo_at_once already ran and left filling; after this, a factory may
  // reuse the slot.
  undo_table[static_cast<std::size_t>(slot_)].state.store(SlotState::free);
  slot_ = -1;
}

void undo_at_once() {
  for (UndoSlot& slot : undo_table) {
    SlotState expected = SlotState::armed;
    // Taken as it is undone: a handler that runs twice undoes it once.
    if (!slot.state.compare_exchange_strong(expected, SlotState::filling)) continue;
    // The kind is read only after the claim succeeded, so the fields are those written before
    // armed was stored.
    if (slot.kind == UndoKind::remove_file) {
      unlink(slot.path.data());
    } else if (slot.kind == UndoKind::copy_back) {
      copy_and_cut(slot.kept_fd, slot.fd, slot.kept_size);
    } else {
      restore_text(slot);
    }
  }
}

}  // namespace vx::platform
