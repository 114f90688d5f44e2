/*
 * Sets and reads the serial line settings, flow control and modem-line state of the base
 * dispatcher. Most setters refresh LineState from the device with DevGetState, change some fields
 * and push it back through ApplyLineState. ApplyLineState also drives DTR and RTS by hand when
 * they are not under automatic control. ChangeLine waits for pending output to drain before
 * switching speed or framing. Errors gathered by RefreshPortStatus build up in the atomic
 * LineErrors until TakeLineError or TakeLineBreak consumes them. MainLock is taken again by
 * methods called while it is held, so it must allow one thread to lock it more than once.
 */
#include <algorithm>

#include "foundation/run_waits.h"
#include "interface/serial/base_dispatcher.h"
#include "platform/thread_priority.h"

namespace vx::serial {

using platform::DeviceControlBlock;

namespace {

// A line change waits this long for output to drain, 2 ms at a time.
constexpr int quiet_polls = 5000;
constexpr std::int64_t quiet_poll_us = 2000;

}  // namespace

// Milliseconds to wait after output drains: the time for 18 characters at this framing. 10,000,000
// / baud is one bit in 100 ns units, multiplied by start, data, parity and stop bits. At 9600 baud
// and 8N1 that is 1041 x 10 x 18 = 187,380, rounded up to 19 ms. Times under 1 ms are doubled
// first, so 921,600 baud gives 3,600 and then 1 ms. A zero baud gives 0.
std::uint32_t LineQuietMs(std::uint32_t baud, const DeviceControlBlock& state) {
  if (baud == 0) return 0;
  std::uint64_t bits = state.ByteSize + 2u;
  if (state.Parity != 0) ++bits;
  if (state.StopBits != platform::ONESTOPBIT) ++bits;
  std::uint64_t hundred_ns = (10'000'000 / baud) * bits * 18;
  if (hundred_ns < 10'000) hundred_ns *= 2;
  return static_cast<std::uint32_t>((hundred_ns + 9'999) / 10'000);
}

// Fields forced into every applied state: binary mode, no parity checking, no DSR sensitivity,
// transmit going on after XOFF is sent, and null bytes kept.
void TApdBaseDispatcher::PrepareLineState() {
  LineState.fBinary = true;
  LineState.fParity = false;
  LineState.fDsrSensitivity = false;
  LineState.fTXContinueOnXoff = true;
  LineState.fNull = false;
}

// Fields passed as their Keep value stay as the device has them. Stop bits other than Keep are
// clamped to 1 or 2. Returns 0 without waiting when nothing would change.
std::int32_t TApdBaseDispatcher::ChangeLine(std::uint32_t baud, std::uint8_t parity, std::uint8_t data_bits,
                                            std::uint8_t stop_bits) {
  DeviceControlBlock wanted;
  {
    std::lock_guard lock(MainLock);
    DevGetState(LineState);
    PrepareLineState();
    wanted = LineState;
  }
  if (stop_bits != KeepStopBits) stop_bits = std::clamp<std::uint8_t>(stop_bits, 1, 2);
  if (baud != KeepBaud) wanted.BaudRate = baud;
  if (parity != KeepParity) wanted.Parity = parity;
  if (data_bits != KeepDataBits) wanted.ByteSize = data_bits;
  if (stop_bits == 1) wanted.StopBits = platform::ONESTOPBIT;
  if (stop_bits == 2) wanted.StopBits = platform::TWOSTOPBITS;
  // Five data bits take 1.5 stop bits whenever data bits or stop bits were passed, even if 2 stop
  // bits were asked for.
  if (wanted.ByteSize == 5 && !(stop_bits == KeepStopBits && data_bits == KeepDataBits)) {
    wanted.StopBits = platform::ONE5STOPBITS;
  }
  {
    std::lock_guard lock(MainLock);
    if (wanted.BaudRate == LineState.BaudRate && wanted.Parity == LineState.Parity &&
        wanted.ByteSize == LineState.ByteSize && wanted.StopBits == LineState.StopBits) {
      return 0;
    }
  }
  // The wait runs without MainLock. The state is then read again, so settings changed meanwhile
  // are kept and only the four line fields are replaced.
  WaitLineQuiet();
  std::lock_guard lock(MainLock);
  DevGetState(LineState);
  PrepareLineState();
  LineState.BaudRate = wanted.BaudRate;
  LineState.Parity = wanted.Parity;
  LineState.ByteSize = wanted.ByteSize;
  LineState.StopBits = wanted.StopBits;
  return ApplyLineState();
}

// Polls the output count every 2 ms until it is zero or 5000 polls, about 10 s, have passed. It
// then waits LineQuietMs more at the last applied baud.
void TApdBaseDispatcher::WaitLineQuiet() {
  for (int poll = 0; poll < quiet_polls && OutputCount() != 0; ++poll) {
    pause_in_exchange(quiet_poll_us);
  }
  DeviceControlBlock state;
  std::uint32_t baud = 0;
  {
    std::lock_guard lock(MainLock);
    DevGetState(state);
    baud = DecodeBaud(LastBaud);
  }
  pause_in_exchange(std::int64_t{LineQuietMs(baud, state)} * 1000);
}

void TApdBaseDispatcher::QueryLine(std::uint32_t& baud, std::uint8_t& parity, std::uint8_t& stop_bits,
                                   std::uint8_t& data_bits) {
  std::lock_guard lock(MainLock);
  DevGetState(LineState);
  baud = DecodeBaud(LineState.BaudRate);
  parity = LineState.Parity;
  stop_bits = LineState.StopBits == platform::ONESTOPBIT ? 1 : 2;
  data_bits = LineState.ByteSize;
}

// Returns DevSetState's result and ignores what DriveDtr and DriveRts return. LastBaud is updated
// even if setting the state failed. In RS485 mode RTS is left to the toggle control.
std::int32_t TApdBaseDispatcher::ApplyLineState() {
  std::lock_guard lock(MainLock);
  if (!DtrAuto) LineState.fDtrControl = DtrOn ? platform::DTR_CONTROL_ENABLE : platform::DTR_CONTROL_DISABLE;
  if (!RtsAuto) LineState.fRtsControl = RtsOn ? platform::RTS_CONTROL_ENABLE : platform::RTS_CONTROL_DISABLE;
  const std::int32_t result = DevSetState(LineState);
  LastBaud = LineState.BaudRate;
  DriveDtr(DtrOn);
  if (!RS485On) DriveRts(RtsOn);
  return result;
}

// Returns 1 and changes nothing while DTR is under handshake control, or -1002 if the escape
// fails, in which case DtrOn keeps its old value.
std::int32_t TApdBaseDispatcher::DriveDtr(bool on) {
  std::lock_guard lock(MainLock);
  if (DtrAuto) return 1;
  if (DevEscape(on ? platform::SETDTR : platform::CLRDTR) < 0) return -1002;
  DtrOn = on;
  return 0;
}

std::int32_t TApdBaseDispatcher::DriveRts(bool on) {
  std::lock_guard lock(MainLock);
  if (RtsAuto) return 1;
  if (DevEscape(on ? platform::SETRTS : platform::CLRRTS) < 0) return -1002;
  RtsOn = on;
  return 0;
}

// buffer_full must lie between buffer_resume and InQueueSize, or -1002 is returned and nothing
// changes. All hardware flow settings are cleared first, so options not passed end up off. XoffLim
// is the room left, not the fill level: a queue of 4096, full at 3000 and resuming at 1000 gives
// XoffLim 1096 and XonLim 1000.
std::int32_t TApdBaseDispatcher::ApplyHardwareFlow(std::uint32_t buffer_full, std::uint32_t buffer_resume,
                                                   std::uint32_t options) {
  if (buffer_full < buffer_resume || buffer_full > InQueueSize) return -1002;
  std::lock_guard lock(MainLock);
  DevGetState(LineState);
  LineState.fOutxCtsFlow = false;
  LineState.fOutxDsrFlow = false;
  LineState.fDtrControl = platform::DTR_CONTROL_DISABLE;
  LineState.fRtsControl = platform::RTS_CONTROL_DISABLE;
  DtrAuto = RtsAuto = false;
  if ((options & hfUseDTR) != 0) {
    LineState.fDtrControl = platform::DTR_CONTROL_HANDSHAKE;
    DtrAuto = true;
  } else if (DtrOn) {
    LineState.fDtrControl = platform::DTR_CONTROL_ENABLE;
  }
  if ((options & hfUseRTS) != 0) {
    LineState.fRtsControl = platform::RTS_CONTROL_HANDSHAKE;
    RtsAuto = true;
  } else if (RtsOn) {
    LineState.fRtsControl = platform::RTS_CONTROL_ENABLE;
  }
  // RS485 mode overrides any RTS choice with toggle control and marks RTS as automatic.
  if (RS485On) {
    LineState.fRtsControl = platform::RTS_CONTROL_TOGGLE;
    RtsAuto = true;
  }
  LineState.XoffLim = static_cast<std::uint16_t>(InQueueSize - buffer_full);
  LineState.XonLim = static_cast<std::uint16_t>(buffer_resume);
  if ((options & hfRequireDSR) != 0) LineState.fOutxDsrFlow = true;
  if ((options & hfRequireCTS) != 0) LineState.fOutxCtsFlow = true;
  return ApplyLineState();
}

// Options only switch directions on: a direction already on stays on, and StopSoftwareFlow turns
// both off. Each option passed resets the characters to XON 0x11 and XOFF 0x13, replacing any set
// by SetFlowChars.
std::int32_t TApdBaseDispatcher::ApplySoftwareFlow(std::uint32_t buffer_full, std::uint32_t buffer_resume,
                                                   std::uint32_t options) {
  if (buffer_full < buffer_resume || buffer_full > InQueueSize) return -1002;
  std::lock_guard lock(MainLock);
  DevGetState(LineState);
  if ((options & sfReceiveFlow) != 0) {
    LineState.fInX = true;
    LineState.XoffLim = static_cast<std::uint16_t>(InQueueSize - buffer_full);
    LineState.XonLim = static_cast<std::uint16_t>(buffer_resume);
    LineState.XonChar = 0x11;
    LineState.XoffChar = 0x13;
  }
  if ((options & sfTransmitFlow) != 0) {
    LineState.fOutX = true;
    LineState.XonChar = 0x11;
    LineState.XoffChar = 0x13;
  }
  return ApplyLineState();
}

std::int32_t TApdBaseDispatcher::StopSoftwareFlow() {
  std::lock_guard lock(MainLock);
  DevGetState(LineState);
  LineState.fOutX = false;
  LineState.fInX = false;
  return ApplyLineState();
}

std::int32_t TApdBaseDispatcher::SetFlowChars(char xon, char xoff) {
  std::lock_guard lock(MainLock);
  DevGetState(LineState);
  LineState.XonChar = xon;
  LineState.XoffChar = xoff;
  return ApplyLineState();
}

// Rebuilds the option bits from the device state. RTS toggle control, as set for RS485, reads back
// as hfUseRTS.
std::int32_t TApdBaseDispatcher::QueryFlow(std::uint32_t& hw_options, std::uint32_t& sw_options, char& xoff,
                                           char& xon) {
  std::lock_guard lock(MainLock);
  const std::int32_t result = DevGetState(LineState);
  hw_options = 0;
  if (LineState.fDtrControl == platform::DTR_CONTROL_HANDSHAKE) hw_options |= hfUseDTR;
  if (LineState.fRtsControl == platform::RTS_CONTROL_HANDSHAKE ||
      LineState.fRtsControl == platform::RTS_CONTROL_TOGGLE) {
    hw_options |= hfUseRTS;
  }
  if (LineState.fOutxDsrFlow) hw_options |= hfRequireDSR;
  if (LineState.fOutxCtsFlow) hw_options |= hfRequireCTS;
  sw_options = (LineState.fOutX ? sfTransmitFlow : 0) | (LineState.fInX ? sfReceiveFlow : 0);
  xoff = LineState.XoffChar;
  xon = LineState.XonChar;
  return result;
}

// This system is of the NT family: no UART base address is needed or read.
void TApdBaseDispatcher::ApplyRS485(bool on) {
  std::lock_guard lock(MainLock);
  RS485On = on;
  // The output thread's priority becomes ThreadBoost plus 4 with RS485 on and plus 3 with it off;
  // a thread that is not running is left alone.
  if (OutThread.running) {
    platform::set_thread_priority(OutThread.id, static_cast<std::uint8_t>(ThreadBoost + (on ? 4 : 3)));
  }
}

void TApdBaseDispatcher::SetOptionBits(std::uint32_t bits) {
  std::lock_guard lock(MainLock);
  OptionWord |= bits;
}

void TApdBaseDispatcher::ClearOptionBits(std::uint32_t bits) {
  std::lock_guard lock(MainLock);
  OptionWord &= ~bits;
}

// Keeps only the five low error bits and adds them to any not yet consumed.
platform::SerialPortStatus TApdBaseDispatcher::RefreshPortStatus() {
  platform::SerialPortStatus status;
  LineErrors.fetch_or(DevReadErrors(status) & 0x1F);
  return status;
}

// The device's line bits fill the low byte, and the old low nibble, where RefreshModemDeltas keeps
// change flags, is kept. A ring noted in RingSeen sets 0x04. The result is taken before keep_mask
// clears bits in ModemStatus, so a mask of 0xF0 returns the low flags once and then drops them.
std::uint8_t TApdBaseDispatcher::ReadModemStatus(std::uint32_t keep_mask) {
  std::lock_guard lock(MainLock);
  std::uint32_t lines = 0;
  if (DeviceHandle >= 0) DevModemStatus(lines);
  ModemStatus = (lines & 0xFF) | (ModemStatus & 0x0F);
  if (RingSeen.exchange(false)) ModemStatus |= 0x04;
  const auto result = static_cast<std::uint8_t>(ModemStatus & 0xFF);
  ModemStatus &= keep_mask;
  return result;
}

// Marks in the low nibble which of the four upper status bits changed, on top of earlier marks.
// Old 0x10 and new 0x30 give 0x20 >> 4, which sets 0x02.
void TApdBaseDispatcher::RefreshModemDeltas() {
  std::lock_guard lock(MainLock);
  const std::uint32_t old = ModemStatus;
  ReadModemStatus(0xFF);
  ModemStatus |= ((old ^ ModemStatus) & 0xF0) >> 4;
}

// Reports the lowest set error bit as a code: bits 0 to 4 give 1, 2, 3, 4 and 9, so errors 0x06
// give 2 and leave 0. Taking a code clears bits 0 to 3 together but leaves bit 4. While only bit 4
// is set, each call returns 9 until TakeLineBreak clears it.
std::int32_t TApdBaseDispatcher::TakeLineError() {
  static constexpr std::int32_t codes[] = {1, 2, 3, 4, 9};
  std::uint32_t errors = LineErrors;
  while (true) {
    std::int32_t code = 0;
    for (std::uint32_t bit = 0; bit < 5; ++bit) {
      if ((errors & (1u << bit)) != 0) {
        code = codes[bit];
        break;
      }
    }
    if (code == 0) return 0;
    // A failed exchange reloads errors with the current bits, and the choice is made again.
    if (LineErrors.compare_exchange_weak(errors, errors & ~0x0Fu)) return code;
  }
}

// Clears the break bit and reports whether it was set.
bool TApdBaseDispatcher::TakeLineBreak() { return (LineErrors.fetch_and(~0x10u) & 0x10) != 0; }

}  // namespace vx::serial
