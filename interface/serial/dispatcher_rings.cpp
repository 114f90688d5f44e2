/*
 * Manages the input ring, which PullDeviceInput fills from the device and readers drain, and
 * passes output writes to the device layer. InHead, InTail and InputFull are guarded by InputLock;
 * head equal to tail means empty unless InputFull is set. During a data dispatch the tail is
 * frozen: reads and discards only move HandlerReadCount or HandlerSkipCount, and AdvanceInputTail
 * gives those bytes up afterwards. InputLock and OutputLock are each taken again by methods they
 * already guard, so each must allow one thread to lock it more than once.
 */
#include <algorithm>

#include "interface/serial/base_dispatcher.h"
#include "interface/serial/dispatch_log.h"

namespace vx::serial {
namespace {

// Unread bytes from tail to head: with a ring of 8, head 2 and tail 6 give 2 + 8 - 6 = 4.
std::uint32_t RingDistance(std::uint32_t head, std::uint32_t tail, bool full) {
  if (head == tail) return full ? InputRingSize : 0;
  return head > tail ? head - tail : head + InputRingSize - tail;
}

}  // namespace

// While a dispatch runs the tail stays put: the bytes that receivers read or
// discarded are counted, and the ring gives them up when the dispatch ends.
std::uint32_t TApdBaseDispatcher::HandlerTakenCount() const {
  return InDataDispatch ? std::max(HandlerReadCount, HandlerSkipCount) : 0;
}

std::uint32_t TApdBaseDispatcher::InputCount() {
  std::lock_guard lock(InputLock);
  const std::uint32_t unread = RingDistance(InHead, InTail, InputFull);
  // Bytes that handlers already took are not counted, and min keeps the result from going below
  // zero.
  return unread - std::min(unread, HandlerTakenCount());
}

// n counts from 1 at the tail. Returns -3007 when the ring is missing or holds fewer than n bytes;
// the handler counts are not subtracted here.
std::int32_t TApdBaseDispatcher::PeekInput(std::uint32_t n, std::uint8_t& byte) {
  std::lock_guard lock(InputLock);
  if (n == 0 || InputRing.empty() || RingDistance(InHead, InTail, InputFull) < n) return -3007;
  byte = InputRing[(InTail + n - 1) % InputRingSize];
  return 0;
}

std::int32_t TApdBaseDispatcher::ReadInput(std::uint8_t& byte) {
  std::lock_guard lock(InputLock);
  std::int32_t result = 0;
  if (InDataDispatch) {
    // A handler read takes the byte after the larger of the read and skip counts, so reading after
    // a discard starts past the discarded bytes.
    const std::uint32_t next = HandlerTakenCount() + 1;
    result = PeekInput(next, byte);
    if (result == 0) HandlerReadCount = next;
  } else {
    result = PeekInput(1, byte);
    if (result == 0) {
      InTail = (InTail + 1) % InputRingSize;
      InputFull = false;
    }
  }
  // Only a byte that was actually taken is traced.
  if (result == 0) TraceAdd('R', byte);
  return result;
}

void TApdBaseDispatcher::AdvanceInputTail(std::uint32_t count) {
  std::lock_guard lock(InputLock);
  InTail = (InTail + count) % InputRingSize;
  if (count != 0) InputFull = false;
}

// Purges device input, then empties the ring. Inside a dispatch every unread byte is marked as
// skipped; outside one the tail moves to the head. Data matches are reset under MainLock after
// InputLock is released.
std::int32_t TApdBaseDispatcher::DiscardInput() {
  const std::int32_t result = DevPurge(1);
  {
    std::lock_guard lock(InputLock);
    if (InDataDispatch) {
      HandlerSkipCount = RingDistance(InHead, InTail, InputFull);
    } else {
      InTail = InHead;
      HandlerReadCount = 0;
    }
    InputFull = false;
  }
  std::lock_guard lock(MainLock);
  ResetDataMatches();
  return result;
}

// Returns false only when there is no ring or the device has nothing waiting; a full ring returns
// true without reading.
bool TApdBaseDispatcher::PullDeviceInput() {
  std::lock_guard lock(InputLock);
  if (InputFull) return true;
  if (InputRing.empty()) return false;
  const platform::SerialPortStatus status = RefreshPortStatus();
  if (status.in_queue == 0) return false;
  // Given before the read, under the lock that a look at the ring takes: a wait it ends finds the
  // bytes in the ring, however fast it looks.
  PortChangedSignal.give();
  // free is the room in the ring, and contiguous is the part from InHead up to the end or up to
  // the tail. With a ring of 1024, head 1000 and tail 100, free is 124 and contiguous is 24, so up
  // to 100 more go at the start.
  std::uint32_t free = 0;
  std::uint32_t contiguous = 0;
  if (InHead == InTail) {
    free = InputRingSize;
    contiguous = InputRingSize - InHead;
  } else if (InHead > InTail) {
    free = InTail + InputRingSize - InHead;
    contiguous = InputRingSize - InHead;
  } else {
    free = contiguous = InTail - InHead;
  }
  const std::uint32_t wanted = std::min(status.in_queue, free);
  const std::uint32_t second = wanted > contiguous ? wanted - contiguous : 0;
  // Reads into the ring at InHead; a failed read counts as none.
  const auto read_piece = [this](std::uint32_t count) {
    std::int32_t got = DevRead(InputRing.data() + InHead, count);
    if (got < 0) {
      got = 0;
      DevEventHint(0xFFFFFFFF);
    }
    const auto n = static_cast<std::uint32_t>(got);
    LogAdd(dtDispatch, dstReadCom, n, InputRing.data() + InHead, n);
    InHead += n;
    if (InHead == InputRingSize) InHead = 0;
    if (n > 0) InputFull = InHead == InTail;
    return n;
  };
  // The wrapped piece is read only if the first read returned everything it asked for.
  if (read_piece(contiguous) == contiguous && second > 0) read_piece(second);
  return true;
}

std::uint32_t TApdBaseDispatcher::OutputCount() {
  std::lock_guard lock(OutputLock);
  return RefreshPortStatus().out_queue;
}

std::uint32_t TApdBaseDispatcher::OutputSpace() {
  std::lock_guard lock(OutputLock);
  return OutQueueSize - OutputCount();
}

std::int32_t TApdBaseDispatcher::WriteOutput(std::uint8_t byte) { return WriteOutputBlock(&byte, 1); }

// All or nothing: returns -3006 when the device queue lacks room for all count bytes, and -3004
// when there is no ring or the write fails. OutputFull marks a write that fills the queue exactly.
// Logging and tracing happen after OutputLock is released, under MainLock.
std::int32_t TApdBaseDispatcher::WriteOutputBlock(const std::uint8_t* data, std::uint32_t count) {
  if (count == 0) return 0;
  std::int32_t result = 0;
  std::int32_t written = 0;
  {
    std::lock_guard lock(OutputLock);
    if (OutputRing.empty()) return -3004;
    const std::uint32_t free = OutQueueSize - RefreshPortStatus().out_queue;
    if (free < count) return -3006;
    if (free == count) OutputFull = true;
    written = DevWrite(data, count);
    if (written <= 0) {
      result = -3004;
      RefreshPortStatus();
    }
    OutputSent = true;
  }
  if (written > 0) {
    const auto n = static_cast<std::uint32_t>(written);
    std::lock_guard lock(MainLock);
    LogAdd(dtDispatch, dstWriteCom, n, data, n);
    for (std::uint32_t i = 0; i < n; ++i) TraceAdd('T', data[i]);
  }
  return result;
}

std::int32_t TApdBaseDispatcher::DiscardOutput() { return DevPurge(0); }

}  // namespace vx::serial
