/*
 * Runs the dispatcher's three workers and stops them. StartWorkers launches the com, dispatch and
 * output threads in that order, and each acknowledges its start on AckSignal before the next one
 * is launched. The com thread hands each set of device events to the dispatch thread through
 * CommEventSignal, then waits for DispatchDoneSignal before asking the device again. The output
 * thread writes the ring bytes from OutTail up to OutHead, reading the indexes under OutputLock.
 * StopWorkers sets StopRequested, wakes each worker through its own signal, and joins them all.
 */
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "interface/serial/win32_dispatcher.h"
#include "platform/thread_priority.h"
#include "platform/ws/application.h"

namespace vx::serial {
namespace {

// How long each worker's start-up is waited for, and the dispatch thread's period.
constexpr std::uint32_t start_ack_timeout_ms = 3000;
constexpr std::uint32_t dispatch_period_ms = 50;

}  // namespace

void TApdWin32Dispatcher::StartWorkers() {
  {
    std::lock_guard lock(MainLock);
    if (ThreadsStarted) throw std::runtime_error("Dispatcher already started");
    ThreadsStarted = true;
    StopRequested = false;
  }
  // Threads from an earlier run have ended but must be joined before their std::thread is assigned
  // again, since assigning to a joinable std::thread calls std::terminate.
  for (WorkerThread* worker : {&ComThread, &DispThread, &OutThread}) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  StartWorker(ComThread, Worker::Com, &TApdWin32Dispatcher::ComThreadExecute);
  StartWorker(DispThread, Worker::Disp, &TApdWin32Dispatcher::DispThreadExecute);
  StartWorker(OutThread, Worker::Out, &TApdWin32Dispatcher::OutThreadExecute);
}

void TApdWin32Dispatcher::StartWorker(WorkerThread& worker, Worker which, void (TApdWin32Dispatcher::*body)()) {
  ++RunningThreads;
  // running is set before the thread exists, so a StopWorkers that follows at once still waits for
  // this worker.
  worker.running = true;
  worker.thread = std::thread(&TApdWin32Dispatcher::RunWorker, this, std::ref(worker), which, body);
  // The wait's result is not checked: a worker that has not acknowledged within 3000 ms does not
  // stop the next one from being started.
  Signals.wait({DispatcherSignals::AckSignal}, start_ack_timeout_ms);
}

// An exception that escapes a worker is shown and ends that worker.
void TApdWin32Dispatcher::RunWorker(WorkerThread& worker, Worker which, void (TApdWin32Dispatcher::*body)()) {
  worker.id = platform::current_thread_id();
  try {
    (this->*body)();
  } catch (const std::exception& error) {
    ws::show_exception(error);
  }
  WorkerExited(which);
}

// Stop is asked under MainLock, but the workers are waited for without it:
// the dispatch thread may need MainLock to finish its step.
void TApdWin32Dispatcher::StopWorkers() {
  {
    std::lock_guard lock(MainLock);
    StopRequested = true;
  }
  if (OutThread.running) {
    Signals.set(DispatcherSignals::OutputStopSignal);
    Device->wake_writer();
    WaitForWorker(OutThread);
  }
  if (ComThread.running) {
    // DispatchDoneSignal releases a com thread that is waiting after handing over events, and it
    // then sees StopRequested; clearing the mask asks the device for no further events.
    Device->set_event_mask(0);
    Signals.set(DispatcherSignals::DispatchDoneSignal);
    Signals.reset(DispatcherSignals::AckSignal);
    WaitForWorker(ComThread);
  }
  if (DispThread.running) {
    // CommEventSignal cuts the dispatch thread's 50 ms wait short, so it sees StopRequested at
    // once.
    Signals.set(DispatcherSignals::CommEventSignal);
    WaitForWorker(DispThread);
  }
  for (WorkerThread* worker : {&ComThread, &DispThread, &OutThread}) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  Signals.close();
  // The device object is freed here only when DeviceHandle is negative, and only after every
  // worker that calls into it has been joined.
  if (DeviceHandle < 0) Device.reset();
}

void TApdWin32Dispatcher::WaitForWorker(WorkerThread& worker) {
  while (worker.running) {
    PumpOneMessage();
    std::unique_lock lock(ExitLock);
    // Each wait lasts at most 1 ms, so the main thread keeps pumping its messages; the predicate
    // ends the wait as soon as the worker's running flag is clear.
    WorkerExitedSignal.wait_for(lock, std::chrono::milliseconds(1), [&worker] { return !worker.running; });
  }
}

bool TApdWin32Dispatcher::AnyWorkerJoinable() const {
  return ComThread.thread.joinable() || DispThread.thread.joinable() || OutThread.thread.joinable();
}

void TApdWin32Dispatcher::ComThreadExecute() {
  Device->set_event_mask(DeviceEventMask);
  Signals.set(DispatcherSignals::AckSignal);
  do {
    std::uint32_t events = 0;
    if (!Device->wait_event(events)) break;
    EventMask = events;
    if ((events & platform::EV_RING) != 0) RingSeen = true;
    if (StopRequested) break;
    Signals.set(DispatcherSignals::CommEventSignal);
    // No further event is asked for until DispatchDoneSignal is set, so EventMask holds one set of
    // events at a time.
    if (!Signals.wait({DispatcherSignals::DispatchDoneSignal})) break;
  } while (!StopRequested);
  Signals.set(DispatcherSignals::AckSignal);
}

void TApdWin32Dispatcher::DispThreadExecute() {
  Signals.set(DispatcherSignals::AckSignal);
  do {
    // The wait's result is ignored: a step runs on a device event or after 50 ms, so timers are
    // serviced at least that often.
    Signals.wait({DispatcherSignals::CommEventSignal}, dispatch_period_ms);
    // This path skips the closing acknowledgement; StopWorkers waits on the running flag instead.
    if (StopRequested) return;
    ServiceCommEvent();
    ServiceTimers();
  } while (!StopRequested && !CloseRequested);
  Signals.set(DispatcherSignals::AckSignal);
}

void TApdWin32Dispatcher::OutThreadExecute() {
  Signals.set(DispatcherSignals::AckSignal);
  do {
    const auto signal = Signals.wait({DispatcherSignals::OutputReadySignal, DispatcherSignals::OutputStopSignal});
    if (!signal) break;
    if (*signal == DispatcherSignals::OutputReadySignal) {
      if (StopRequested) break;
      SendPendingOutput();
    } else {
      EmptyOutputRing();
      Signals.set(DispatcherSignals::AckSignal);
    }
  } while (!StopRequested && !CloseRequested);
}

// Acknowledging a flush or a stop: whatever is queued is dropped by the
// writer itself, so the ring is never emptied under a write in progress.
void TApdWin32Dispatcher::EmptyOutputRing() {
  std::lock_guard lock(OutputLock);
  OutputFull = false;
  OutHead = OutTail = 0;
  PortChangedSignal.give();
}

// Consumes count bytes from OutTail. A chunk never crosses the ring's end, so the tail wraps only
// by landing exactly on OutQueueSize. Example: size 100, tail 90, head 10 and count 10 give tail 0
// with 10 bytes still pending. When the tail meets the head, the ring is empty: both indexes
// return to 0 and PortChangedSignal is given.
void TApdWin32Dispatcher::AdvanceOutput(std::uint32_t count) {
  std::lock_guard lock(OutputLock);
  if (count == 0) return;
  OutTail += count;
  if (OutTail == OutQueueSize) OutTail = 0;
  OutputFull = false;
  if (OutTail != OutHead) return;
  OutTail = OutHead = 0;
  PortChangedSignal.give();
}

void TApdWin32Dispatcher::SendPendingOutput() {
  while (true) {
    std::uint32_t start = 0;
    std::uint32_t chunk = 0;
    {
      std::lock_guard lock(OutputLock);
      // Head equal to tail means empty unless OutputFull is set, in which case the whole ring is
      // pending.
      if (!OutputFull && OutHead == OutTail) return;
      if (OutTail < OutHead) {
        chunk = OutHead - OutTail;
      } else if (OutHead == 0) {
        chunk = OutQueueSize - OutTail;
      } else {
        // The pending bytes wrap: turn the ring so that one write takes them all.
        const std::uint32_t pending = OutQueueSize - OutTail + OutHead;
        // The first OutHead bytes are saved aside because the memmove overwrites them. Example:
        // size 100, tail 90, head 10: bytes 90-99 move to 0-9, the saved 0-9 go to 10-19, leaving
        // tail 0, head 20 and chunk 20. A full ring, with 100 pending, ends with head 0.
        std::vector<std::uint8_t> wrapped(OutputRing.begin(), OutputRing.begin() + OutHead);
        std::memmove(OutputRing.data(), OutputRing.data() + OutTail, OutQueueSize - OutTail);
        std::memcpy(OutputRing.data() + (OutQueueSize - OutTail), wrapped.data(), wrapped.size());
        OutTail = 0;
        OutHead = pending % OutQueueSize;
        chunk = pending;
      }
      start = OutTail;
    }
    const std::int32_t written = Device->write(OutputRing.data() + start, chunk);
    if (written < 0) {
      // A failed write counts its whole chunk as consumed, so the loop goes on to any later bytes
      // instead of writing these again.
      AdvanceOutput(chunk);
      continue;
    }
    AdvanceOutput(static_cast<std::uint32_t>(written));
    if (static_cast<std::uint32_t>(written) == chunk) continue;
    // After a partial write, the loop goes on once the device is writable. Otherwise a pending
    // OutputStopSignal, checked without waiting, ends the send with the ring emptied; failing
    // that, the write is tried again.
    if (Device->wait_writable()) continue;
    if (Signals.wait({DispatcherSignals::OutputStopSignal}, 0)) {
      EmptyOutputRing();
      Signals.set(DispatcherSignals::AckSignal);
      return;
    }
  }
}

}  // namespace vx::serial
