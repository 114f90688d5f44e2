/*
 * Measures the target's communication frequency with a sync command and turns it into the
 * interface's speed divider. SEND_SYNC_COMMAND sends the sync frame. do_sync_return_frequency then
 * reads either the timed reply or the counted reply, by firmware version, and keeps a result only
 * if it lies between 1 kHz and 100 MHz, recording it in the shared SyncState. sync_with_retry
 * tries once more after a cancellable pause. sync_and_set_speed stores the divider from
 * bdm_speed_divider in connection_settings, where SET_SPEED_NO_RESET reads it.
 */
#include "interface/interface_speed.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/connection_settings.h"
#include "interface/interface_command.h"
#include "interface/interface_kind.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/serial_transport.h"

namespace vx {
namespace {

constexpr std::uint8_t speed_sub_command = 0, sync_sub_command = 1, target_type_sub_command = 3;
constexpr std::int32_t programmer_sync_timeout_ms = 2000, retry_wait_ms = 10;
// A frequency outside this range counts as a failed sync and becomes 0.
constexpr std::uint32_t lowest_frequency = 1000, highest_frequency = 100'000'000;
constexpr std::uint32_t windriver_base_hz = 120'000'000, base_hz = 100'000'000;

SyncState current_sync_state;

void send_sync_value(std::uint16_t value, std::int32_t timeout_ms) {
  SEND8(interface_command);
  SEND8(sync_sub_command);
  SEND8(static_cast<std::uint8_t>(value >> 8));
  SEND_CMD(static_cast<std::uint8_t>(value), timeout_ms);
}

std::uint16_t read_reply() {
  RECV16();
  return static_cast<std::uint16_t>(link_state().reply_word);
}

// Firmware 3.30 and later: the interface's timer frequency, the pulse's start and
// end counts, and the overflows of the end count.
std::uint32_t timed_sync_frequency() {
  const std::uint32_t w1 = read_reply();
  const std::uint32_t w2 = read_reply();
  const std::uint64_t start = read_reply();
  std::uint64_t end = read_reply();
  const std::uint16_t overflow = read_reply();
  // The first word is the high half: 0x0007 and 0xA120 give 0x7A120, which is 500000.
  current_sync_state.cable_timer_frequency = w1 << 16 | w2;
  trace_line("Actual Read cable_frequency=" + long_to_str(static_cast<std::int32_t>(current_sync_state.cable_timer_frequency)));
  trace_line("Actual Read cable_start_timer=$" + hex_long(static_cast<std::uint32_t>(start)));
  trace_line("Actual Read cable_end_timer=$" + hex_long(static_cast<std::uint32_t>(end)));
  trace_line("Actual Read OverFlow=$" + hex_long(overflow));
  // Bit 15 adds one 0x10000 wrap and bits 8 to 14 add that many more. For example, overflow 0x8200
  // adds 1 + 2 = 3 wraps to the end count.
  if ((overflow & 0x8000) != 0) end += 0x10000;
  if (((overflow >> 8) & 0x7F) != 0) end += std::uint64_t{(overflow >> 8) & 0x7Fu} * 0x10000;
  trace_line("Adjusted cable_end_timer=$" + hex_long(static_cast<std::uint32_t>(end)));
  // An overflow word of 0xFFFF is taken as a failed read even though it was already applied to the
  // end count.
  if (link_state().link_status == 0 || overflow == 0xFFFF) {
    trace_line("ERROR READING SYNC!!!!! Preliminary RESULT=0");
    return 0;
  }
  // An end count not above the start count counts as one tick, so there is no division by zero.
  const std::uint64_t ticks = end > start ? end - start : 1;
  // A 24 MHz timer over 3060 ticks gives 24e6 / 3060 * 127.5 = 1,000,000 Hz.
  const double result = static_cast<double>(current_sync_state.cable_timer_frequency) / static_cast<double>(ticks) * 127.5;
  // The result is capped at the largest 32-bit value before conversion.
  const auto frequency = static_cast<std::uint32_t>(std::min(result, 4294967295.0));
  trace_line("Preliminary result = " + long_to_str(static_cast<std::int32_t>(std::min<std::uint32_t>(frequency, 0x7FFFFFFF))));
  return frequency;
}

// Older firmware: the pulse length in units of 5/8 us.
std::uint32_t counted_sync_frequency() {
  // The count is at least 1; a count of 1275 gives 8e6 / 6375 * 127.5 = 160,000 Hz.
  const std::uint16_t count = std::max<std::uint16_t>(read_reply(), 1);
  return static_cast<std::uint32_t>(8'000'000.0 / (count * 5.0) * 127.5);
}

}  // namespace

SyncState& sync_state() { return current_sync_state; }

void reset_sync_state() { current_sync_state = SyncState{}; }

void SET_TARGET_TYPE(std::uint8_t type) {
  trace_enter(link_prefix() + "SET_TARGET_TYPE(" + hex_byte(type) + ")");
  repeat_until_good([&] {
    SEND8(interface_command);
    SEND8(target_type_sub_command);
    SEND_CMD_SHORT(type);
  });
  trace_exit();
}

void SEND_SYNC_COMMAND(std::int32_t parameter) {
  trace_enter(link_prefix() + "SEND_SYNC_COMMAND(" + hex_word(static_cast<std::uint16_t>(parameter)) + ")");
  // Zero and negative parameters are sent as 1.
  const std::int64_t p = std::max<std::int32_t>(parameter, 1);
  if (on_programmer()) {
    // A programmer gets the parameter unscaled, with a fixed 2 s timeout.
    send_sync_value(static_cast<std::uint16_t>(p), programmer_sync_timeout_ms);
  } else {
    const ConnectionSettings& settings = connection_settings();
    // Clamped: a large parameter must not wrap into a short sync value.
    const std::int64_t value = settings.ncl08_mode ? std::int64_t{settings.ncl08_sync_value} * 8 / 3 : p * 8000 / 3;
    const auto timeout = static_cast<std::int32_t>(std::clamp<std::int64_t>(4 * p, 50, INT32_MAX));
    // Parameter 25 would give 66666, so 65535 is sent.
    send_sync_value(static_cast<std::uint16_t>(std::min<std::int64_t>(value, 0xFFFF)), timeout);
  }
  trace_exit();
}

std::uint32_t do_sync_return_frequency(std::int32_t parameter) {
  trace_enter(link_prefix() + "do_sync_return_frequency(" + long_to_str(parameter) + ")");
  // Both fields are reset first, so any failure path leaves sync_ok false and last_frequency 0.
  current_sync_state.sync_ok = true;
  current_sync_state.last_frequency = 0;
  if (parameter == 0) parameter = 1;
  // An undetected version only warns; the sync is still sent and read in the older format.
  if (interface_state().major == 0) {
    WRITELN_TO_DEBUG("Warning - Interface version not detected.");
    trace_line("Warning - Interface version not detected.");
  }
  SEND_SYNC_COMMAND(parameter);
  std::uint32_t frequency = 0;
  if (link_state().link_status != 0) {
    // Nothing is read once the link is lost; firmware 3.30 and later reply with five words, older
    // firmware with one.
    frequency = firmware_at_least(3, 30) ? timed_sync_frequency() : counted_sync_frequency();
  }
  if (frequency < lowest_frequency || frequency > highest_frequency) frequency = 0;
  if (frequency == 0) {
    trace_line(" ERROR READING SYNC!!!!! RESULT=0");
    current_sync_state.sync_ok = false;
  }
  current_sync_state.last_frequency = frequency;
  trace_line("Result = " + long_to_str(static_cast<std::int32_t>(frequency)));
  trace_exit();
  return frequency;
}

std::uint32_t sync_with_retry(std::int32_t parameter) {
  const std::uint32_t frequency = do_sync_return_frequency(parameter);
  // Only a single retry follows a failed sync.
  if (frequency != 0) return frequency;
  // A target that gives no sync can keep a reset's retries going: each takes a cancel.
  look_for_cancel_in_wait();
  delay_ms(retry_wait_ms);
  return do_sync_return_frequency(parameter);
}

std::uint16_t bdm_speed_divider(std::uint32_t frequency) {
  // A zero frequency gives divider 2.
  if (frequency == 0) return 2;
  const std::int64_t base = on_windriver_usb() ? windriver_base_hz : base_hz;
  const std::int64_t f = frequency;
  const std::int64_t c = base / f;
  const std::int64_t d = std::max<std::int64_t>(c - 1, 0);
  // The interface runs at base / (divider + 1), so the divider whose frequency lies nearest is
  // kept. At 120 MHz and 1 MHz, c = 120 and d = 119, and 120 MHz / 120 is exact, so 119 is chosen.
  // At 100 MHz and 8 MHz, 100 MHz / 13 is nearer than 100 MHz / 12, so 12 is chosen.
  const std::int64_t divider = std::llabs(base / (d + 1) - f) < std::llabs(base / (c + 1) - f) ? d : c;
  return static_cast<std::uint16_t>(std::min<std::int64_t>(divider, 0xFFFF));
}

bool SET_SPEED_NO_RESET() {
  // The divider is whatever connection_settings holds, as left by sync_and_set_speed or set
  // elsewhere.
  const std::uint16_t divider = connection_settings().io_delay_cnt;
  trace_enter(link_prefix() + "SET_SPEED_NO_RESET (IO_DELAY_CNT=$" + hex_word(divider) + ")");
  // Majors 0 to 2 are refused, which includes an interface whose version was not detected.
  if (interface_state().major <= 2) {
    trace_line("Cable version does not support this function - exiting!");
    trace_exit();
    return false;
  }
  // The reply is inside the retried block, so a bad answer resends the whole speed frame.
  repeat_until_good([&] {
    SEND8(interface_command);
    SEND8(speed_sub_command);
    SEND8(static_cast<std::uint8_t>(divider >> 8));
    SEND_CMD_LONG(static_cast<std::uint8_t>(divider));
    RECV16();
  });
  // The result reflects the link status after the retries.
  const bool good = link_state().link_status != 0;
  trace_line(good ? "RESULT = TRUE" : "RESULT = FALSE");
  trace_exit();
  return good;
}

void sync_and_set_speed(std::int32_t parameter) {
  const std::uint32_t frequency = sync_with_retry(parameter);
  // A failed sync leaves the stored divider and the interface speed unchanged.
  if (frequency == 0) return;
  connection_settings().io_delay_cnt = bdm_speed_divider(frequency);
  SET_SPEED_NO_RESET();
}

}  // namespace vx
