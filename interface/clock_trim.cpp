/*
 * Measures a target's internal clock trim against a reference frequency, using the debug
 * interface's own search commands. adjust_trim_reference first converts the reference through the
 * trim settings, or takes a range-checked custom reference. trim_timing then derives the loop
 * constant K and the pulse length T that are sent with each search. interface_trim_measure runs a
 * single 8-bit search. measure_trim_9bit brackets the reference by stepping the trim register and
 * reading the synced frequency, then searches twice, with the fine bit clear and then set, and
 * keeps the nearer result. The link speed is resynced after every trim write.
 */
#include "interface/clock_trim.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/engine_settings.h"
#include "interface/interface_command.h"
#include "interface/interface_kind.h"
#include "interface/interface_reset.h"
#include "interface/interface_speed.h"
#include "interface/link_state.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"

namespace vx {
namespace {

constexpr std::uint8_t trim_8bit_command = 23, trim_search_command = 25;
constexpr std::int32_t search_timeout_ms = 2500;
constexpr std::uint8_t measured_trim = 0x80, bracket_step = 8, control_pulse_bit = 0x20;
// K is scaled with the 30 MHz rate on WinDriver USB and with the 25 MHz rate on every other link.
constexpr long double windriver_timer_hz = 30'000'000.0L, timer_hz = 25'000'000.0L;
// These are the largest values that K's two bytes and T's three bytes can carry to the interface.
constexpr std::uint32_t largest_k = 0xFFFF, largest_t = 0xFFFFFF;

// The timing constants the interface measures with: K paces its own loop, T is the sync pulse
// length in ticks of its timer at the reference.
struct TrimTiming {
  std::uint16_t k = 0;
  std::uint32_t t = 0;
};

// Rounds to the nearest integer, ties to even.
long double nearest(long double value) { return std::nearbyint(value); }

double frequency() { return static_cast<double>(sync_state().last_frequency); }

void sync(std::int32_t parameter) { sync_and_set_speed(parameter); }

// Nothing can be measured against a reference below 1 Hz or through settings that divide by 0.
bool settings_usable() {
  const TrimSettings& trim = engine_settings().trim;
  return trim.trim_scale != 0 && trim.prescale_divisor != 0;
}

bool interface_measures() { return sync_state().cable_timer_frequency != 0 && firmware_at_least(4, 8); }

// Constants that do not fit their bytes would measure something else: nullopt.
std::optional<TrimTiming> trim_timing(std::int32_t reference, bool round_t) {
  // Example: for a reference of 100000, per_reference is 0.001275 and K = nearest(0.00255 * 25e6 /
  // 9) = 7083, or 8500 with the 30 MHz timer.
  const long double per_reference = 127.5L / reference;
  const long double k = nearest(per_reference * 2 * (on_windriver_usb() ? windriver_timer_hz : timer_hz) / 9);
  // T counts cable timer ticks over the same span: a 24 MHz cable timer gives 0.001275 * 24e6 =
  // 30600 ticks.
  const long double ticks = per_reference * sync_state().cable_timer_frequency;
  const long double t = round_t ? nearest(ticks) : std::trunc(ticks);
  // The range is checked before the narrowing casts below, so an oversized K or T never reaches
  // the interface truncated.
  if (k < 1 || k > largest_k || t < 1 || t > largest_t) return std::nullopt;
  return TrimTiming{static_cast<std::uint16_t>(k), static_cast<std::uint32_t>(t)};
}

// The interface's answer: trim value in the high byte, status in the low; nullopt when the link failed.
std::optional<std::uint16_t> run_search(std::uint8_t command, std::uint16_t trim_address, const TrimTiming& timing,
                                        std::initializer_list<std::uint16_t> bounds) {
  // All values go out high byte first: interface command, search command, K, trim address, T's
  // three bytes, then each bound. The final byte goes through SEND_CMD, which waits up to 2500 ms
  // for the search to finish.
  SEND8(interface_command);
  SEND8(command);
  SEND8(hi(timing.k));
  SEND8(lo(timing.k));
  SEND8(hi(trim_address));
  SEND8(lo(trim_address));
  SEND8(static_cast<std::uint8_t>(timing.t >> 16));
  SEND8(hi(timing.t));
  if (bounds.size() == 0) {
    SEND_CMD(lo(timing.t), search_timeout_ms);
  } else {
    SEND8(lo(timing.t));
    const std::uint16_t* last = bounds.end() - 1;
    for (const std::uint16_t* bound = bounds.begin(); bound != last; ++bound) {
      SEND8(hi(*bound));
      SEND8(lo(*bound));
    }
    SEND8(hi(*last));
    SEND_CMD(lo(*last), search_timeout_ms);
  }
  RECV16();
  // A failed link reports nothing, even if an earlier reply word is still in link_state.
  if (link_state().link_status == 0) return std::nullopt;
  return static_cast<std::uint16_t>(link_state().reply_word);
}

void update_control(std::uint16_t address, std::uint8_t set, std::uint8_t clear) {
  const std::uint8_t value = READ_DATA_BYTE(address);
  // Bits are set before the clear mask is applied, so a bit named in both ends up clear.
  WRITE_DATA_BYTE(address, static_cast<std::uint8_t>((value | set) & ~clear));
}

}  // namespace

void adjust_trim_reference(std::int32_t& reference) {
  TrimSettings& trim = engine_settings().trim;
  // Example: with trim_scale 2 and no prescaling, a reference of 64000 gives a default_reference
  // of 32000.
  trim.default_reference =
      trim.range_prescaled ? trim.trim_scale * reference / trim.prescale_divisor : reference / trim.trim_scale;
  // The custom reference is range-checked only when both limits are above 0; a value outside them
  // halts the run with invalid_parameter.
  if (trim.custom_override && trim.reference_min > 0 && trim.reference_max > 0) {
    if (trim.custom_reference < trim.reference_min || trim.custom_reference > trim.reference_max) {
      WRITELN_TO_DEBUG("Error - Invalid command line parameter for CUSTOMTRIMREF");
      internal_prog_halt(result::invalid_parameter);
    }
  }
  if (trim.custom_override) {
    // The custom reference is mapped back through the same settings in the other direction:
    // multiplied by trim_scale, or by prescale_divisor over trim_scale when the range is
    // prescaled.
    const long double adjusted = trim.range_prescaled
                                     ? nearest(trim.custom_reference * trim.prescale_divisor / trim.trim_scale)
                                     : nearest(trim.custom_reference * trim.trim_scale);
    // A reference no integer holds cannot be measured; 0 makes the measurement refuse it.
    reference = adjusted >= 1 && adjusted <= INT32_MAX ? static_cast<std::int32_t>(adjusted) : 0;
  }
}

bool interface_trim_measure(std::uint16_t trim_address, std::int32_t reference, std::uint8_t& trim) {
  if (!settings_usable()) return false;
  adjust_trim_reference(reference);
  // A reference below 1 also covers the 0 that adjust_trim_reference gives for a custom reference
  // no int32 can hold.
  if (!interface_measures() || reference < 1) return false;
  const std::optional<TrimTiming> timing = trim_timing(reference, false);
  if (!timing) return false;
  const std::optional<std::uint16_t> answer = run_search(trim_8bit_command, trim_address, *timing, {});
  bool ok = false;
  if (answer) {
    trim = hi(*answer);
    // A status byte of 0 means success, but the trim is written back even when the status is not
    // 0.
    ok = lo(*answer) == 0;
    sync(sync_state().sync_parameter / 3);
    WRITE_DATA_BYTE(trim_address, trim);
  }
  sync(sync_state().sync_parameter / 3);
  return ok;
}

bool measure_trim_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t fine_mask,
                       std::int32_t reference, std::uint16_t& result) {
  if (!settings_usable()) return false;
  adjust_trim_reference(reference);
  if (!interface_measures() || reference < 1) return false;
  const std::optional<TrimTiming> timing = trim_timing(reference, true);
  if (!timing) return false;
  const double r = reference;

  // The fine bit is cleared and the trim is set to 0x80, which gives the baseline frequency at mid
  // trim.
  update_control(control_address, 0, fine_mask);
  sync(1);
  WRITE_DATA_BYTE(trim_address, measured_trim);
  sync(1);
  const double at_measured_trim = frequency();
  // The control pulse bit is set and then cleared, with a sync after each step.
  update_control(control_address, control_pulse_bit, 0);
  sync(1);
  update_control(control_address, 0, control_pulse_bit);
  sync(1);

  // Bracket the reference: lower trim values run faster, higher ones slower.
  std::int32_t low = measured_trim, step = bracket_step;
  // Lowering the trim raises the frequency, so the loop stops once it is 2% above the reference or
  // low is under 8. The step halves, from 8 down to 1, each time the frequency is past the
  // reference, which narrows the approach.
  while (low >= bracket_step && frequency() / r < 1.02) {
    low -= step;
    WRITE_DATA_BYTE(trim_address, static_cast<std::uint8_t>(low));
    sync(1);
    if (frequency() / r > 1.0 && step > 1) step /= 2;
  }
  // high starts at 127, so the first step lands on 135. The limit of 0xF7 plus the largest step of
  // 8 is 0xFF, so high always fits in a byte.
  std::int32_t high = measured_trim - 1;
  step = bracket_step;
  double f = at_measured_trim;
  while (high <= 0xF7 && f / r > 0.98) {
    high += step;
    WRITE_DATA_BYTE(trim_address, static_cast<std::uint8_t>(high));
    sync(1);
    f = frequency();
    if (f / r < 1.0 && step > 1) step /= 2;
  }

  // The bounds are sent low first, then high; the interface searches between them.
  const auto bounds = {static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)};
  const std::optional<std::uint16_t> first = run_search(trim_search_command, trim_address, *timing, bounds);
  if (!first) {
    result = 0;
    return false;
  }
  const std::uint8_t t1 = hi(*first);
  sync(sync_state().sync_parameter / 3);
  WRITE_DATA_BYTE(trim_address, t1);
  sync(sync_state().sync_parameter / 3);
  const double f1 = frequency();

  // The second search runs with the fine bit set, so its trim is the odd half of the 9-bit value.
  update_control(control_address, fine_mask, 0);
  sync(sync_state().sync_parameter / 3);
  const std::optional<std::uint16_t> second = run_search(trim_search_command, trim_address, *timing, bounds);
  if (!second) {
    result = 0;
    return false;
  }
  const std::uint8_t t2 = hi(*second);
  sync(sync_state().sync_parameter / 3);
  WRITE_DATA_BYTE(trim_address, t2);
  sync(sync_state().sync_parameter / 3);
  const double f2 = frequency();

  // Example: t1 = 90 gives 180 and t2 = 90 gives 181. A tie keeps t1, because the comparison is
  // strict.
  result =
      std::abs(r - f2) < std::abs(r - f1) ? static_cast<std::uint16_t>(t2 * 2 + 1) : static_cast<std::uint16_t>(t1 * 2);
  // Success is judged on f2 alone: it must lie within 2% either side of the reference.
  return 0.98 * r < f2 && f2 < 1.02 * r;
}

}  // namespace vx
