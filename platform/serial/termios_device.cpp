// termios2 (any baud rate) comes from the kernel's headers, which cannot be
// mixed with <termios.h>: this file uses the kernel's definitions only.
#include "platform/serial/termios_device.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/device_access.h"

namespace vx::platform {
namespace {

// How often the modem lines and error counters are looked at while waiting
// for events: the kernel offers no wait that includes them.
constexpr int line_poll_slice_ms = 20;

// Converts the current errno into the caller's error codes through system_error_from_errno, so it
// must run right after the failing call, before anything else can change errno.
std::uint32_t last_error() { return system_error_from_errno(errno); }

// Adds one to an eventfd counter, which makes it readable so that a poll on it returns; the result
// is ignored because a counter too full to add to is already readable.
void signal_fd(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// Reads the eventfd, which resets its counter to zero, so later polls block again; on a zero
// counter the nonblocking read fails with EAGAIN and changes nothing.
void drain_fd(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

// Turns off input translation, output processing, echo, line editing, signals and software flow
// control, and sets 8 data bits without parity or hardware flow control, with the receiver on and
// modem control lines ignored; VMIN and VTIME of 0 make a read return at once with whatever is
// queued, matching the O_NONBLOCK open.
void make_raw(termios2& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

bool to_termios(const DeviceControlBlock& dcb, termios2& t) {
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // Checked before `t` is touched, so a false return leaves the settings as they were; a ByteSize
  // of 4 or 9 would otherwise index outside sizes.
  if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
      dcb.StopBits > TWOSTOPBITS) {
    return false;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  // BOTHER makes the driver take c_ispeed and c_ospeed as plain numbers, so a rate such as 250000
  // needs no B constant; ByteSize 7 picks sizes[2], which is CS7.
  t.c_cflag |= BOTHER | sizes[dcb.ByteSize - 5] | CREAD | CLOCAL;
  t.c_ispeed = t.c_ospeed = dcb.BaudRate;
  if (dcb.Parity != NOPARITY) t.c_cflag |= PARENB;
  if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY) t.c_cflag |= PARODD;
  // Mark and space are sticky parity (CMSPAR): mark also sets PARODD and space leaves it clear, so
  // the parity bit is always 1 or always 0.
  if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY) t.c_cflag |= CMSPAR;
  // Every stop-bit setting other than one, including one and a half, becomes two stop bits.
  if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  // CRTSCTS covers both directions in one flag, so either CTS output flow or RTS handshaking turns
  // on both.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
  if (dcb.fParity) t.c_iflag |= INPCK;
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  return true;
}

// The settings a port starts with.
void from_termios(const termios2& t, DeviceControlBlock& dcb) {
  dcb.BaudRate = t.c_ospeed;
  // Only the fields set here change; the others in dcb keep their values. CSIZE holds 0 to 3
  // shifted left by 4, so CS8 gives 5 + 3 = 8.
  dcb.ByteSize = static_cast<std::uint8_t>(5 + ((t.c_cflag & CSIZE) >> 4));
  if ((t.c_cflag & PARENB) == 0) {
    dcb.Parity = NOPARITY;
  } else if ((t.c_cflag & CMSPAR) != 0) {
    dcb.Parity = (t.c_cflag & PARODD) != 0 ? MARKPARITY : SPACEPARITY;
  } else {
    dcb.Parity = (t.c_cflag & PARODD) != 0 ? ODDPARITY : EVENPARITY;
  }
  dcb.StopBits = (t.c_cflag & CSTOPB) == 0 ? ONESTOPBIT : TWOSTOPBITS;
  dcb.fOutX = (t.c_iflag & IXON) != 0;
  dcb.fInX = (t.c_iflag & IXOFF) != 0;
  dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

// Owns the port descriptor and two eventfds and closes all three when destroyed. Each eventfd
// wakes one kind of blocked call from another thread: event_wake_fd_ ends or restarts wait_event,
// and writer_wake_fd_ ends wait_writable.
class TermiosDevice final : public SerialDevice {
 public:
  TermiosDevice(int fd, int event_wake_fd, int writer_wake_fd, const termios2& settings)
      : fd_(fd), event_wake_fd_(event_wake_fd), writer_wake_fd_(writer_wake_fd) {
    from_termios(settings, dcb_);
    // A driver without TIOCGICOUNT leaves has_counters_ false, so neither line events nor error
    // flags are ever reported. Both baselines start from the same snapshot, so counts from before
    // the open are not reported.
    has_counters_ = ioctl(fd_, TIOCGICOUNT, &error_base_) == 0;
    event_base_ = error_base_;
  }
  ~TermiosDevice() override {
    ::close(writer_wake_fd_);
    ::close(event_wake_fd_);
    ::close(fd_);
  }
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  // The settings last applied, with the rate the driver really runs at.
  bool get_state(DeviceControlBlock& state) override {
    termios2 t{};
    // Only the rate comes back from the driver; every other field is the one last stored by the
    // constructor or set_state.
    if (ioctl(fd_, TCGETS2, &t) != 0) return false;
    std::lock_guard lock(mutex_);
    dcb_.BaudRate = t.c_ospeed;
    state = dcb_;
    return true;
  }

  std::uint32_t set_state(const DeviceControlBlock& state) override {
    termios2 t{};
    // Reading the current settings first lets to_termios change only the bits it handles and keep
    // the raw-mode flags set at open.
    if (ioctl(fd_, TCGETS2, &t) != 0) return last_error();
    if (!to_termios(state, t)) return ERROR_INVALID_PARAMETER;
    if (ioctl(fd_, TCSETS2, &t) != 0) return last_error();
    std::lock_guard lock(mutex_);
    // The stored copy changes only after the driver accepted the settings, so a failed set leaves
    // get_state reporting the previous ones.
    dcb_ = state;
    return 0;
  }

  // RTS and DTR are changed through a bit mask (TIOCMBIS sets, TIOCMBIC clears), so the other
  // modem lines stay as they are; an unknown function gives false.
  bool escape(std::uint32_t function) override {
    int line = 0;
    switch (function) {
      case SETRTS: line = TIOCM_RTS; return ioctl(fd_, TIOCMBIS, &line) == 0;
      case CLRRTS: line = TIOCM_RTS; return ioctl(fd_, TIOCMBIC, &line) == 0;
      case SETDTR: line = TIOCM_DTR; return ioctl(fd_, TIOCMBIS, &line) == 0;
      case CLRDTR: line = TIOCM_DTR; return ioctl(fd_, TIOCMBIC, &line) == 0;
      case SETBREAK: return ioctl(fd_, TIOCSBRK) == 0;
      case CLRBREAK: return ioctl(fd_, TIOCCBRK) == 0;
      default: return false;
    }
  }

  // The kernel's queues have fixed sizes; any request is met.
  std::uint32_t setup_queues(std::uint32_t, std::uint32_t) override { return 0; }

  std::uint32_t input_waiting() override {
    int in_queue = 0;
    // A failed FIONREAD and a negative count both give 0.
    return ioctl(fd_, FIONREAD, &in_queue) == 0 && in_queue > 0 ? static_cast<std::uint32_t>(in_queue) : 0;
  }

  // Fails only when the input count cannot be read. Errors are the counters that changed since the
  // last call, measured against error_base_, which is kept apart from event_base_ so this call and
  // wait_event each see a change. For example, a parity counter moving from 3 to 5 sets
  // CE_RXPARITY once, and the baseline becomes 5.
  bool clear_errors(std::uint32_t& errors, SerialPortStatus& status) override {
    int in_queue = 0;
    int out_queue = 0;
    if (ioctl(fd_, FIONREAD, &in_queue) != 0) return false;
    if (ioctl(fd_, TIOCOUTQ, &out_queue) != 0) out_queue = 0;
    status.in_queue = static_cast<std::uint32_t>(in_queue);
    status.out_queue = static_cast<std::uint32_t>(out_queue);
    errors = 0;
    serial_icounter_struct now{};
    if (has_counters_ && ioctl(fd_, TIOCGICOUNT, &now) == 0) {
      std::lock_guard lock(mutex_);
      if (now.buf_overrun != error_base_.buf_overrun) errors |= CE_RXOVER;
      if (now.overrun != error_base_.overrun) errors |= CE_OVERRUN;
      if (now.parity != error_base_.parity) errors |= CE_RXPARITY;
      if (now.frame != error_base_.frame) errors |= CE_FRAME;
      if (now.brk != error_base_.brk) errors |= CE_BREAK;
      error_base_ = now;
    }
    return true;
  }

  bool modem_status(std::uint32_t& lines) override {
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    // Carrier detect (TIOCM_CAR) is reported as MS_RLSD_ON.
    lines = ((bits & TIOCM_CTS) != 0 ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) != 0 ? MS_DSR_ON : 0) |
            ((bits & TIOCM_RNG) != 0 ? MS_RING_ON : 0) | ((bits & TIOCM_CAR) != 0 ? MS_RLSD_ON : 0);
    return true;
  }

  std::uint32_t purge(std::uint32_t flags) override {
    // Abort and clear do the same thing here: the driver drops the queued bytes. Output is flushed
    // first, and a failed output flush returns before input is flushed.
    if ((flags & (PURGE_TXABORT | PURGE_TXCLEAR)) != 0 && ioctl(fd_, TCFLSH, TCOFLUSH) != 0) return last_error();
    if ((flags & (PURGE_RXABORT | PURGE_RXCLEAR)) != 0) {
      if (ioctl(fd_, TCFLSH, TCIFLUSH) != 0) return last_error();
      // Dropped input counts as taken, so a wait_event that held back from looking at input looks
      // again.
      arrival_taken();
    }
    return 0;
  }

  // A read that finds nothing also takes the last arrival: an earlier read got it.
  std::int32_t read(std::uint8_t* buffer, std::uint32_t count) override {
    if (count == 0) return 0;
    const ssize_t got = ::read(fd_, buffer, count);
    // EAGAIN on the nonblocking descriptor means nothing was queued; it returns 0 and still counts
    // as taken.
    if (got < 0 && errno != EAGAIN) return -1;
    arrival_taken();
    return static_cast<std::int32_t>(std::max<ssize_t>(got, 0));
  }

  std::int32_t write(const std::uint8_t* data, std::uint32_t count) override {
    if (count == 0) return 0;
    const ssize_t written = ::write(fd_, data, count);
    // A full output queue gives 0 rather than -1, so the caller can call wait_writable and try
    // again.
    if (written < 0) return errno == EAGAIN ? 0 : -1;
    return static_cast<std::int32_t>(written);
  }

  // Blocks until the port takes output or wake_writer is called, retrying after EINTR. A wake
  // resets the eventfd and gives false, and so does an error or hangup that comes without POLLOUT.
  bool wait_writable() override {
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {writer_wake_fd_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      drain_fd(writer_wake_fd_);
      return false;
    }
    return (fds[0].revents & POLLOUT) != 0;
  }

  void wake_writer() override { signal_fd(writer_wake_fd_); }

  // A zero mask signals the eventfd so that a wait_event in progress returns with no events.
  void set_event_mask(std::uint32_t mask) override {
    mask_ = mask;
    if (mask == 0) signal_fd(event_wake_fd_);
  }

  // Received bytes are reported once per arrival: while the reader has not
  // taken any since the last report, the wait does not look for input, and
  // the reader's next read or purge wakes it to look again.
  bool wait_event(std::uint32_t& events) override {
    while (true) {
      // The mask is read once per pass, so a change takes effect on the next pass, which a signal
      // on the eventfd forces.
      const std::uint32_t mask = mask_;
      if (mask == 0) {
        drain_fd(event_wake_fd_);
        events = 0;
        return true;
      }
      if (const std::uint32_t changes = line_events() & mask; changes != 0) {
        events = changes;
        return true;
      }
      const bool want_input = (mask & EV_RXCHAR) != 0 && read_since_event_;
      pollfd fds[2] = {{fd_, static_cast<short>(want_input ? POLLIN : 0), 0}, {event_wake_fd_, POLLIN, 0}};
      // Counter changes do not wake poll, so with counters the wait wakes every 20 ms to look at
      // them; a timeout returns 0 and the loop goes round. Without counters it waits until input
      // arrives or the eventfd is signalled.
      const int ready = poll(fds, 2, has_counters_ ? line_poll_slice_ms : -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        drain_fd(event_wake_fd_);
        continue;
      }
      // With no input asked for, POLLIN is not requested, so only an error, hangup or bad
      // descriptor shows up on the port.
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
      if ((fds[0].revents & POLLIN) != 0) {
        // Cleared before returning, so the next wait does not report the same bytes; the reader's
        // next read or purge sets it again through arrival_taken.
        read_since_event_ = false;
        events = EV_RXCHAR;
        return true;
      }
    }
  }

 private:
  void arrival_taken() {
    // The exchange makes only the first take after a report signal the eventfd; later reads find
    // the flag already true and write nothing.
    if (!read_since_event_.exchange(true)) signal_fd(event_wake_fd_);
  }

  // Modem-line and error events since the last look.
  std::uint32_t line_events() {
    serial_icounter_struct now{};
    // Without counters, or when the ioctl fails, there are no events, and the baseline stays where
    // it was.
    if (!has_counters_ || ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
    std::lock_guard lock(mutex_);
    std::uint32_t events = 0;
    if (now.cts != event_base_.cts) events |= EV_CTS;
    if (now.dsr != event_base_.dsr) events |= EV_DSR;
    if (now.dcd != event_base_.dcd) events |= EV_RLSD;
    if (now.rng != event_base_.rng) events |= EV_RING;
    if (now.brk != event_base_.brk) events |= EV_BREAK;
    if (now.frame != event_base_.frame || now.overrun != event_base_.overrun || now.parity != event_base_.parity ||
        now.buf_overrun != event_base_.buf_overrun) {
      events |= EV_ERR;
    }
    // The baseline moves forward at each look, so each change is reported once, e.g. a DSR counter
    // moving from 4 to 6 gives EV_DSR once.
    event_base_ = now;
    return events;
  }

  const int fd_;
  const int event_wake_fd_;
  const int writer_wake_fd_;
  // Set only in the constructor and read afterwards without the lock.
  bool has_counters_ = false;
  // Written by set_event_mask and read by wait_event, which can run on different threads.
  std::atomic<std::uint32_t> mask_{0};
  // Starts true, so the first wait looks for input at once.
  std::atomic<bool> read_since_event_{true};
  // Guards the settings and the counter baselines.
  std::mutex mutex_;
  DeviceControlBlock dcb_;
  serial_icounter_struct error_base_{};
  serial_icounter_struct event_base_{};
};

// errno is saved first because close can change it; the descriptors are closed in the reverse of
// their opening order, and -1 entries are skipped.
SerialOpenResult fail_open(const std::string& path, int fd, int event_wake_fd, int writer_wake_fd) {
  const int error = errno;
  for (const int open_fd : {writer_wake_fd, event_wake_fd, fd}) {
    if (open_fd >= 0) ::close(open_fd);
  }
  return {nullptr, system_error_from_errno(error), device_open_problem(path, error)};
}

class TermiosBackend final : public SerialBackend {
 public:
  SerialOpenResult open(std::string_view name) override {
    const std::uint32_t n = com_port_number(name);
    // A name for which com_port_number gives 0 fails as not found without touching the filesystem.
    if (n == 0) return {nullptr, ERROR_FILE_NOT_FOUND, {}};
    return open_termios_device(serial_device_path(n));
  }
};

}  // namespace

SerialOpenResult open_termios_device(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for carrier and makes reads and writes return at once;
  // O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail_open(path, -1, -1, -1);
  termios2 settings{};
  // With LOCK_NB the flock fails at once while another open file description holds the lock, and
  // the open fails with that error.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TCGETS2, &settings) != 0) return fail_open(path, fd, -1, -1);
  // Its result is ignored: TIOCEXCL only makes further opens of the tty fail for processes without
  // privilege.
  ioctl(fd, TIOCEXCL);
  make_raw(settings);
  if (ioctl(fd, TCSETS2, &settings) != 0) return fail_open(path, fd, -1, -1);
  const int event_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (event_wake_fd < 0) return fail_open(path, fd, -1, -1);
  const int writer_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (writer_wake_fd < 0) return fail_open(path, fd, event_wake_fd, -1);
  // The raw settings just applied become the device's starting DCB.
  return {std::make_unique<TermiosDevice>(fd, event_wake_fd, writer_wake_fd, settings), 0, {}};
}

// One backend, created on first use; a function-local static is initialized once even when threads
// race.
SerialBackend& termios_backend() {
  static TermiosBackend instance;
  return instance;
}

}  // namespace vx::platform
