/*
 * Drives the program's single serial port component, held in transport_state.
 * start_serial_transport creates it and finish_serial_transport closes and drops it, and every
 * other function works on that one state. Opening configures the port at 9600 baud, opens it, then
 * switches to the nearest rate that 115200 divides down to. Reads, output checks and delays
 * service an open port through com_process_events, and between passes they sleep on the port's
 * PortChanged signal. sap_serial_send_frame builds a length-prefixed frame checked with CRC-8 and
 * writes it one byte at a time, waiting for the output to drain after each.
 */
#include "interface/serial_transport.h"

#include <algorithm>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/kstring.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/crc8.h"
#include "interface/programmer_link.h"
#include "interface/serial/ad_except.h"
#include "platform/ws/application.h"

namespace vx {
namespace {

using serial::EAPDException;
using serial::EInOutError;
using serial::EOpenComm;

constexpr std::int32_t max_rate = 115200;
constexpr std::int32_t ms_per_com_tick = 55;
constexpr std::int32_t retry_delay_ms = 100;
constexpr std::int64_t frame_byte_gap_us = 50;

SerialTransport transport_state;

bool port_is_open() { return transport_state.port && transport_state.port->Open(); }

void report_status_line(const ShortText& line) {
  if (transport_state.writes_status_lines) WRITELN_TO_DEBUG(line);
}

serial::TParity parity_of(char letter) {
  switch (upcase_char(letter)) {
    case 'E': return serial::pEven;
    case 'M': return serial::pMark;
    case 'O': return serial::pOdd;
    case 'S': return serial::pSpace;
    default: return serial::pNone;
  }
}

// 115200 divided by a whole divisor, the divisor rounded to the nearest (halves to even).
std::int32_t nearest_rate(std::int32_t requested) {
  // rate is above 0 here, because com_set_baud passes only positive rates. Examples: 40000 gives
  // divisor 2 remainder 35200, rounded up to 3, so 38400; 50000 gives 57600; 76800 is an exact
  // half with odd divisor 1, so the divisor becomes 2 and the rate 57600; 200000 is capped to
  // 115200.
  const std::int32_t rate = std::min(requested, max_rate);
  std::int32_t divisor = max_rate / rate;
  const std::int32_t remainder = max_rate % rate;
  if (2 * remainder > rate || (2 * remainder == rate && divisor % 2 == 1)) ++divisor;
  return max_rate / divisor;
}

void close_after_failure() {
  // A CommandException passes through. Any other exception from closing is dropped, so the
  // caller's failure path still ends with port_open cleared.
  try {
    transport_state.port->SetOpen(false);
  } catch (const CommandException&) {
    throw;
  } catch (const std::exception&) {
  }
  transport_state.port_open = false;
}

bool waited_longer_than(std::int64_t start_us, std::int64_t ms) {
  // The test is strictly longer: with start 0 and ms 5 it holds from 5001 µs on, the same moment
  // left_of reaches 0.
  return elapsed_microseconds() - start_us > ms * 1000;
}

// What is left of a wait of `ms` from `start_us` until it has lasted longer than that.
std::int64_t left_of(std::int64_t start_us, std::int64_t ms) { return start_us + ms * 1000 + 1 - elapsed_microseconds(); }

// What a wait for the port's threads sleeps on; none when the port is not open.
platform::WakeSignal* port_changed() { return transport_state.port ? transport_state.port->PortChanged() : nullptr; }

}  // namespace

SerialTransport& serial_transport() { return transport_state; }

void start_serial_transport(bool writes_status_lines) {
  // Every field returns to its default before the component is made, so a second start drops the
  // earlier component.
  transport_state = SerialTransport{};
  transport_state.port = std::make_unique<serial::TApdComPort>();
  transport_state.writes_status_lines = writes_status_lines;
}

void finish_serial_transport() {
  com_close();
  // com_close does nothing when this unit did not open the port, so a port that is still open is
  // closed here anyway.
  if (port_is_open()) close_after_failure();
  transport_state = SerialTransport{};
}

void com_open(std::uint16_t n, std::int32_t baud, char parity, std::uint16_t data_bits, std::uint16_t stop_bits,
              std::uint16_t in_size, std::uint16_t out_size) {
  com_open_with_retry(n, baud, parity, data_bits, stop_bits, in_size, out_size, false);
}

void com_open_with_retry(std::uint16_t n, std::int32_t baud, char parity, std::uint16_t data_bits,
                         std::uint16_t stop_bits, std::uint16_t in_size, std::uint16_t out_size, bool raise_lines) {
  const ShortText port_text = long_to_str(n);
  // Two attempts are made, 100 ms apart. After the second failure the function returns with status
  // com_status_not_opened and throws nothing, while a CommandException ends the retries at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      com_configure_and_open(n, baud, parity, data_bits, stop_bits, in_size, out_size, raise_lines);
      return;
    } catch (const EOpenComm& error) {
      report_status_line("Failure to open COM" + port_text + " (" + ShortText(error.what()) + ").");
    } catch (const EInOutError&) {
      report_status_line("Failure to open COM" + port_text + ".(InOutError)");
    } catch (const CommandException&) {
      throw;
    } catch (const std::exception& error) {
      report_status_line("COM Error (" + ShortText(error.what()) + ").");
    }
    close_after_failure();
    transport_state.status = com_status_not_opened;
    delay_ms(retry_delay_ms);
  }
}

// The port always opens at 9600 baud and is switched to the rate asked for after.
void com_configure_and_open(std::uint16_t n, std::int32_t baud, char parity, std::uint16_t data_bits,
                            std::uint16_t stop_bits, std::uint16_t in_size, std::uint16_t out_size,
                            bool raise_lines) {
  // Without the component (the transport was never started) there is nothing to open.
  if (!transport_state.port) {
    transport_state.status = com_status_not_opened;
    return;
  }
  serial::TApdComPort& port = *transport_state.port;
  delay_ms(20);
  // A port left open from before is closed first, and the unit's flag is cleared with it.
  if (port.Open()) {
    port.SetOpen(false);
    transport_state.port_open = false;
  }
  port.SetComNumber(n);
  port.SetBaud(9600);
  port.SetParity(parity_of(parity));
  port.SetDataBits(data_bits);
  port.SetStopBits(stop_bits);
  port.SetInSize(in_size);
  port.SetOutSize(out_size);
  // The lines are set on the component before it opens; com_set_rts and com_set_dtr service the
  // port only once it is open.
  if (raise_lines) {
    com_set_rts(true);
    com_set_dtr(true);
  }
  port.SetOpen(true);
  transport_state.port_open = true;
  // A baud of 0 or less leaves the port at 9600. A rate the component rejects closes the port
  // again, and the status below then reports that as com_status_not_opened.
  com_set_baud(baud);
  transport_state.status = port.Open() ? 0 : com_status_not_opened;
}

void com_close() {
  if (!transport_state.port || !transport_state.port_open) return;
  // The flag is cleared before closing, so even a close that throws leaves this unit counting the
  // port as closed. Only EOpenComm and EAPDException are reported; other exceptions propagate.
  transport_state.port_open = false;
  try {
    transport_state.port->SetOpen(false);
  } catch (const EOpenComm& error) {
    report_status_line("Failure (" + ShortText(error.what()) + ").");
  } catch (const EAPDException& error) {
    report_status_line("COM Error (" + ShortText(error.what()) + ").");
  }
}

// The port reads as closed once the application is terminating, which also ends the wait in
// com_read_byte.
bool com_is_open() { return transport_state.port && !ws::terminated() && transport_state.port->Open(); }

// A rate of 0 or less names no rate: the line keeps its own.
void com_set_baud(std::int32_t baud) {
  if (baud <= 0) return;
  com_try_set_baud(nearest_rate(baud));
}

bool com_try_set_baud(std::int32_t baud) {
  try {
    transport_state.port->SetBaud(baud);
    return true;
  } catch (const EAPDException&) {
  } catch (const EInOutError&) {
  }
  close_after_failure();
  return false;
}

bool com_char_ready() {
  // Bytes already buffered answer without servicing; only an open port with none waiting is
  // serviced once and then asked again.
  if (transport_state.port->BytesWaiting() != 0) return true;
  if (!port_is_open()) return false;
  com_process_events();
  return transport_state.port->BytesWaiting() != 0;
}

// Waits as long as a byte can still come: while the port is open.
void com_read_byte(std::uint8_t& byte) {
  com_update_line_status();
  AnswerPoll answer;
  // There is no time-out: the loop sleeps on PortChanged between checks and ends with
  // com_status_no_byte only when the port is no longer open.
  while (!com_char_ready()) {
    if (!com_is_open()) {
      transport_state.status = com_status_no_byte;
      return;
    }
    answer.wait_pass(port_changed());
  }
  byte = transport_state.port->ReadChar();
  com_update_line_status();
}

void com_read_byte_timeout(std::uint8_t& byte, std::int32_t ticks) {
  com_update_line_status();
  // Example: timeout_factor 2 and 9 ticks wait 2 × 9 × 55 = 990 ms.
  com_wait_for_char(transport_state.timeout_factor * ticks * ms_per_com_tick);
  if (transport_state.port->BytesWaiting() == 0) com_process_events();
  if (transport_state.port->BytesWaiting() != 0) {
    transport_state.status = 0;
    byte = transport_state.port->ReadChar();
  } else {
    transport_state.status = com_status_no_byte;
  }
  // The line status replaces status 0 only when a byte was read; a missing byte keeps
  // com_status_no_byte.
  if (transport_state.status == 0) com_update_line_status();
}

void com_write_byte(std::uint8_t byte) {
  transport_state.port->WriteChar(byte);
  // Each delay is one less than its field. The default of 1 gives delay_ms(0): no wait and no
  // servicing. A field of 0 gives -1: two servicing passes and no wait. Byte 13 adds the line
  // delay on top.
  delay_ms(transport_state.character_delay - 1);
  if (byte == 13) delay_ms(transport_state.line_delay - 1);
}

void com_flush_input() {
  if (!port_is_open()) return;
  while (com_char_ready()) transport_state.port->ReadChar();
  transport_state.port->ClearInput();
}

void com_flush_output() {
  if (port_is_open()) transport_state.port->ClearOutput();
}

bool com_output_empty() {
  com_process_events();
  // The answer is the count taken between the two servicing passes; the second pass does not
  // change it.
  const std::uint16_t pending = transport_state.port->BytesPending();
  com_process_events();
  return pending == 0;
}

bool com_output_drained() {
  // Unlike com_output_empty, an output that is already empty answers without servicing.
  if (transport_state.port->BytesPending() == 0) return true;
  com_process_events();
  return transport_state.port->BytesPending() == 0;
}

// The property takes the level at once, or never while the line is under
// flow control: one servicing pass is all there is to wait for.
void com_set_rts(bool level) {
  if (!transport_state.port) return;
  transport_state.port->SetRTS(level);
  if (port_is_open()) com_process_events();
}

void com_set_dtr(bool level) {
  if (!transport_state.port) return;
  transport_state.port->SetDTR(level);
  if (port_is_open()) com_process_events();
}

std::uint16_t com_update_line_status() {
  std::uint16_t error = transport_state.port->ReadLineError();
  if (error == 9) error = 0;
  transport_state.status = error;
  return error;
}

std::int32_t com_status() { return transport_state.status; }

// A closed port has no threads to give time to, and must not be opened by a wait.
void com_process_events() {
  if (port_is_open()) transport_state.port->ServicePort();
}

void com_wait_for_char(std::int32_t ms) {
  // A wait of 0 becomes 1 ms, so the loop still makes at least one pass when no byte is ready.
  if (ms == 0) ms = 1;
  const std::int64_t start = elapsed_microseconds();
  transport_state.owed_reply.owe_when_cut(start, std::int64_t{ms} * 1000, [&] {
    ReplyWaits waits(ReplyWaits::Cut::from_start);
    while (!com_char_ready()) {
      // Each pass sleeps at most what is left of the wait. The port is serviced after each pass,
      // and once more after the deadline before giving up.
      waits.wait_pass(port_changed(), left_of(start, ms));
      com_process_events();
      if (waited_longer_than(start, ms)) {
        com_process_events();
        break;
      }
    }
  });
}

void com_drop_stale_reply() {
  if (!port_is_open()) return;
  transport_state.owed_reply.wait_out(
      [] {
        if (com_char_ready()) com_flush_input();
      },
      [](ReplyWaits& waits) { waits.wait_pass(port_changed()); });
}

bool com_wait_until(bool (*done)(), std::int32_t ms) {
  const std::int64_t start = elapsed_microseconds();
  AnswerPoll answer;
  // done is asked before the first pass, so a condition already met returns true even with ms 0.
  // The deadline is checked right after each pass, before done is asked again, so a condition met
  // during the last pass still gives false.
  while (!done()) {
    answer.wait_pass(port_changed(), left_of(start, ms));
    if (waited_longer_than(start, ms)) return false;
  }
  return true;
}

// Every delay, even a negative one, makes at least one pass servicing the port; one that lasts
// takes a cancel.
void delay_ms(std::int32_t ms) {
  if (ms == 0) return;
  if (ms > 0) {
    // Example: -5 makes two servicing passes and no wait. 10 waits 10 ms through
    // wait_taking_cancel, with com_process_events handed to it, then makes one more pass.
    wait_taking_cancel(std::int64_t{ms} * 1000, com_process_events);
  } else {
    com_process_events();
  }
  com_process_events();
}

bool sap_serial_send_frame(std::span<const std::uint8_t> stream, std::uint8_t channel) {
  const std::size_t n = stream.size();
  // The frame holds at most four bytes besides the stream, so a stream of 8189 bytes gives 8193
  // and is refused.
  if (n + 4 > serial_frame_buffer_size) return false;
  // Anything still queued for output is dropped before the frame goes out.
  com_flush_output();
  std::vector<std::uint8_t> frame;
  if (n <= sap_frame_limit) {
    // The short form has one length byte, counting the channel, the stream and the check byte.
    // Example: 3 bytes on channel 5 give 05 05 d0 d1 d2, then the check byte.
    frame.push_back(static_cast<std::uint8_t>(n + 2));
  } else {
    // The long form is a 0 marker, then n + 4 with the high byte first; a 300-byte stream gives 00
    // 01 30.
    frame.push_back(0);
    frame.push_back(static_cast<std::uint8_t>((n + 4) >> 8));
    frame.push_back(static_cast<std::uint8_t>((n + 4) & 0xFF));
  }
  const std::size_t checked_from = frame.size();
  frame.push_back(channel);
  frame.insert(frame.end(), stream.begin(), stream.end());
  std::uint8_t check = 0;
  // The CRC-8 starts from 0 and covers the channel and stream (n + 1 bytes), not the length bytes.
  crc8_update(frame.data() + checked_from, n + 1, check);
  const std::int32_t timeout_ms = programmer_link().serial_timeout;
  for (const std::uint8_t byte : frame) {
    com_write_byte(byte);
    // Each byte must leave the line within the link's serial time-out before the next is written,
    // with 50 µs between bytes.
    if (!com_wait_until(com_output_empty, timeout_ms)) return false;
    delay_microseconds(frame_byte_gap_us);
  }
  // The check byte goes last, with no gap after it.
  com_write_byte(check);
  return com_wait_until(com_output_empty, timeout_ms);
}

}  // namespace vx
