#include "interface/target_connection.h"

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_control.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "foundation/system_helpers.h"
#include "interface/byte_protocol.h"
#include "interface/cable_handshake.h"
#include "interface/command_stream.h"
#include "interface/connection_settings.h"
#include "interface/current_target_access.h"
#include "interface/drivers/usb_models.h"
#include "interface/interface_command.h"
#include "interface/interface_kind.h"
#include "interface/interface_reset.h"
#include "interface/interface_speed.h"
#include "interface/link_state.h"
#include "interface/port_state.h"
#include "interface/power_dialog_form.h"
#include "interface/serial_transport.h"
#include "interface/target_exchange.h"
#include "interface/target_operations.h"
#include "interface/target_pins.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

// Bits of the debug status and control byte. in_background needs both 0x80 and 0x40 set.
// ENABLE_BDM_MODE and recover_from_reset set 0x08 when it is clear.
constexpr std::uint8_t enbdm = 0x80, bdmact = 0x40, clksw = 0x08;
// Sub-commands sent after interface_command. The exception is background_reset, which goes out on
// its own as the first byte.
constexpr std::uint8_t reset_with_delay = 19, windriver_background_reset = 24,
                       background_reset = 1, board_supply_off = 32, board_supply_on = 33;
constexpr std::uint16_t reset_vector = 0xFFFE;
// recovery_sync_parameter is the parameter recover_from_reset syncs with in place of the stored
// one. reset_tries bounds its extra background attempts.
constexpr std::int32_t recovery_sync_parameter = 10, settle_ms = 10, reset_tries = 6;
// Microseconds for wait_taking_cancel: the board's supply stays off 250 ms and is given 5 ms once
// it is back on.
constexpr std::int64_t board_supply_off_us = 250'000, board_supply_on_us = 5'000;

const char* const power_cycle_text =
    "The target MCU is not responding. Please turn MCU power off (Under 0.1v), turn MCU power on, and then click "
    "OK. This will attempt to enter debug mode through a power on reset sequence (BKGD currently is driven low).";

// Module state behind target_connection(). Its power dialog form is what show_power_dialog uses
// when not null.
TargetConnection current_target_connection;

// True only when both 0x80 and 0x40 are set: 0xC8 passes, 0x80 alone does not.
bool in_background(std::uint8_t status) { return (status & (enbdm | bdmact)) == (enbdm | bdmact); }

std::int32_t sync_parameter() { return sync_state().sync_parameter; }

// Syncs and sets the speed; false when the target gave no sync.
bool synced(std::int32_t parameter) {
  // The answer comes from the shared sync state, not from the call.
  sync_and_set_speed(parameter);
  return sync_state().sync_ok;
}

// The current divider from a measured frequency.
void set_speed_for(std::uint32_t frequency) {
  // The divider is stored in the settings, so the background-reset commands in connect_target send
  // it too.
  connection_settings().io_delay_cnt = bdm_speed_divider(frequency);
  SET_SPEED_NO_RESET();
}

// A power cycle ends with the target's supply back on and BKGD released: a cancel, and the signal
// watchdog, wait for it; the cancel is taken after.
struct PowerCycleHold {
  CancelHold cancel;
  InterfaceAnswerAwaited watchdog;
};

// The recovery steps after a background reset that did not help.
bool board_supply_cycle() {
  // Upper-cased so the two substrings match in any case.
  const ShortText description = upper_case(usb_routing().open_usb_description);
  const bool board = on_windriver_usb() && (usb_text_names(description, UsbModel::reference_board) ||
                                            description.view().find("DEV") != std::string_view::npos ||
                                            description.view().find("DEMO") != std::string_view::npos);
  // Not one of those boards: false, so connect_target moves on to the relay step.
  if (!board) return false;
  {
    // BKGD stays low across both supply commands, so the target comes up with it held low. Neither
    // command reads a reply.
    const PowerCycleHold supply_back_on;
    DRIVE_BKGD_LOW();
    exchange({interface_command, board_supply_off}, CommandWait::long_wait, false);
    wait_taking_cancel(board_supply_off_us);
    exchange({interface_command, board_supply_on}, CommandWait::long_wait, false);
    RELEASE_BKGD();
  }
  wait_taking_cancel(board_supply_on_us);
  return true;
}

bool relay_power_cycle() {
  // The same interface conditions power_off_on_exit needs before it switches the supply.
  const bool relays = connection_settings().power_relays_in_use &&
                      (on_programmer() || (on_windriver_usb() && usb_routing().usb_mini_interface));
  if (!relays) return false;
  {
    const PowerCycleHold supply_back_on;
    DRIVE_BKGD_LOW();
    // Switches off and waits the configured power-down delay plus 250 ms, then powers up at the
    // configured selection.
    interface_power_down();
    set_target_voltage(connection_settings().supply_selection);
    RELEASE_BKGD();
  }
  look_for_cancel_in_wait();
  delay_ms(settle_ms);
  return true;
}

bool user_power_cycle() {
  // A voltage code under 51 counts as no supply and shows no dialog: 50 × 5 = 250 < 255. The
  // unreadable code 255 passes.
  if (READ_VOLTAGE() * 5 < 255) return false;
  DRIVE_BKGD_LOW();
  // Modal: BKGD stays low until the user clicks OK.
  show_power_dialog(PowerPrompt::power_cycle);
  RELEASE_BKGD();
  delay_ms(settle_ms);
  return true;
}

bool connected_after_reset() {
  // The reset line is read for its side effect of clearing a latched reset. Its result is not
  // used.
  if (!target_sync_ok()) return false;
  READ_RESET_LINE();
  return true;
}

}  // namespace

TargetConnection& target_connection() { return current_target_connection; }
void reset_target_connection() { current_target_connection = TargetConnection{}; }

bool FORCE_BACKGROUND_MODE() {
  trace_enter(link_prefix() + "FORCE_BACKGROUND_MODE");
  // The next target_is_secured reads the security state again.
  target_access().security_recheck = true;
  RESET_CABLE();
  // The connection is tried even when the reset found no interface.
  link_state().link_status = link_state().reload_value;
  bool ok = SET_SPEED_WITH_SYNC();
  if (ok) {
    GO_TO_BACKGROUND();
    GET_CPU_THINGS();
    mcu_registers().I = 1;
    PUT_CPU_THINGS();
    if (connection_settings().ncl08_mode) READ_DATA_BYTE(1);
    GET_PC();
    // Leaves the word at the reset vector in the reply word. GET_PC already refreshed SP, so
    // PUT_PC writes it back unchanged.
    READ_PROG_WORD(reset_vector);
    mcu_registers().PC = static_cast<std::uint16_t>(link_state().reply_word);
    PUT_PC();
    // The result rests on the breakpoint probe alone. The earlier steps' results are ignored.
    ok = check_target_sync_while_stopped();
  }
  trace_exit();
  return ok;
}

bool SET_SPEED_WITH_SYNC() {
  trace_enter(link_prefix() + "SET_SPEED_WITH_SYNC");
  const bool ok = connect_target();
  trace_line(ok ? "RESULT = TRUE" : "RESULT = FALSE");
  trace_exit();
  return ok;
}

bool connect_target() {
  // A zero frequency means no sync: the speed is left as it was and the target is not stopped.
  const std::uint32_t frequency = sync_with_retry(sync_parameter());
  if (frequency != 0) {
    set_speed_for(frequency);
    GO_TO_BACKGROUND();
  }
  // The target is already synced and in background, so a timed reset is tried first, its delay
  // sent high byte first.
  if (target_sync_ok()) {
    const std::uint16_t delay = connection_settings().reset_delay_ms;
    {
      // The interface times the delay itself: the run ends when it answers, not in its midst.
      const InterfaceAnswerAwaited timed_by_the_interface;
      exchange({interface_command, reset_with_delay, hi(delay), lo(delay)}, CommandWait::long_wait, false);
    }
    look_for_cancel_in_wait();
    if (connected_after_reset()) return true;
  }
  // Background reset with the stored divider. The windriver USB form is wrapped in
  // interface_command, and a reply word is read either way.
  const std::uint16_t divider = connection_settings().io_delay_cnt;
  if (on_windriver_usb()) {
    exchange({interface_command, windriver_background_reset, hi(divider), lo(divider)}, CommandWait::long_wait, true);
  } else {
    exchange({background_reset, hi(divider), lo(divider)}, CommandWait::long_wait, true);
  }
  // Here the host waits out the delay itself, whereas the timed reset above lets the interface
  // time it.
  if (connection_settings().reset_delay_ms != 0) delay_ms(connection_settings().reset_delay_ms);
  if (connected_after_reset()) return true;
  READ_RESET_LINE();
  // A step that does not apply returns false, so the next is tried. A step that applies but still
  // gives no connection also moves on. After the user dialog the connection fails.
  for (bool (*step)() : {board_supply_cycle, relay_power_cycle, user_power_cycle}) {
    if (step() && connected_after_reset()) return true;
  }
  return false;
}

bool target_sync_ok() {
  // Passes only with a sync, a breakpoint that reads back the written value, and a status showing
  // background mode. The breakpoint is restored before the status read.
  const std::uint32_t frequency = sync_with_retry(sync_parameter());
  if (frequency == 0) return false;
  set_speed_for(frequency);
  const std::uint16_t saved = read_breakpoint();
  write_breakpoint(0x1234);
  const std::uint16_t read_back = read_breakpoint();
  write_breakpoint(saved);
  return read_back == 0x1234 && in_background(READ_STATUS_BYTE());
}

bool ENABLE_BDM_MODE() {
  trace_enter(link_prefix() + "ENABLE_BDM_MODE");
  // Only this first sync decides the result; the sync after the clock switch does not.
  const bool ok = synced(sync_parameter());
  if (ok) {
    std::uint8_t status = READ_STATUS_BYTE();
    // The enable bit is set only if clear, and the other status bits are kept.
    if ((status & enbdm) == 0) WRITE_CONTROL(status | enbdm);
    // Read again so the clock select write keeps the enable just written.
    status = READ_STATUS_BYTE();
    if ((status & clksw) == 0) {
      WRITE_CONTROL(status | clksw);
      // Waits sync_parameter milliseconds, then syncs again under the new clock select.
      delay_ms(sync_parameter());
      synced(sync_parameter());
    }
  }
  trace_exit();
  return ok;
}

bool GO_TO_BACKGROUND() {
  trace_enter(link_prefix() + "GO_TO_BACKGROUND");
  bool ok = synced(sync_parameter()) && ENABLE_BDM_MODE();
  if (ok) {
    // A status below 0xC0 lacks 0x80 or 0x40, so BACKGROUND is sent. On USB the batch is flushed
    // within each try.
    if (READ_STATUS_BYTE() < (enbdm | bdmact)) {
      repeat_until_good([] {
        SEND_CMD_SHORT(bdc::BACKGROUND);
        if (on_usb_interface()) flush_usb_batch(ByteProtocol::batch_flush_timeout_ms);
      });
    }
    // The result is whether the target reported itself stopped within WAIT_FOR_FREEZE's polls.
    ok = WAIT_FOR_FREEZE();
  }
  trace_exit();
  return ok;
}

bool check_target_sync_while_stopped() {
  trace_enter(link_prefix() + "check_target_sync_while_stopped");
  ByteProtocol& protocol = byte_protocol();
  const bool halt_before = protocol.halt_on_failure;
  // Cleared for the probe and restored before returning, whatever the outcome.
  protocol.halt_on_failure = false;
  const std::uint16_t saved = read_breakpoint();
  write_breakpoint(0x0555);
  const bool first = read_breakpoint() == 0x0555;
  write_breakpoint(0x0AAA);
  const bool second = read_breakpoint() == 0x0AAA;
  // Both values must read back, and the link status must be nonzero.
  const bool ok = first && second && link_state().link_status != 0;
  write_breakpoint(saved);
  protocol.halt_on_failure = halt_before;
  if (ok) trace_line("TRUE");
  trace_exit();
  return ok;
}

bool recover_from_reset() {
  // Syncs with parameter 10 rather than the stored one. No sync means no recovery.
  if (!synced(recovery_sync_parameter)) return false;
  std::uint8_t status = READ_STATUS_BYTE();
  if (!in_background(status)) {
    WRITE_CONTROL(status | enbdm);
    GO_TO_BACKGROUND();
    // Up to six more rounds of sync, enable and background, each after a fresh status read. The
    // condition stores that status, and the round writes it back with the enable bit.
    for (std::int32_t tries = 0; tries < reset_tries && !in_background(status = READ_STATUS_BYTE()); ++tries) {
      synced(recovery_sync_parameter);
      WRITE_CONTROL(status | enbdm);
      GO_TO_BACKGROUND();
    }
    status = READ_STATUS_BYTE();
    const bool recovered = in_background(status);
    // Enable and clock select are set together whether or not recovery worked. The clock then
    // settles 10 ms and the link resyncs.
    WRITE_CONTROL(status | enbdm | clksw);
    delay_ms(settle_ms);
    synced(recovery_sync_parameter);
    // Logged only on this path, where the target was found out of background mode.
    WRITELN_TO_DEBUG("Warning a RESET has occured.");
    // A target that is still not in background mode after every try is not recovered.
    if (!recovered) return false;
  }
  status = READ_STATUS_BYTE();
  // Also reached by a target that stayed in background; clock select is set if clear.
  if ((status & clksw) == 0) {
    WRITE_CONTROL(status | clksw);
    delay_ms(settle_ms);
    synced(recovery_sync_parameter);
  }
  return check_target_sync_while_stopped();
}

bool check_target_after_command() { return recover_from_reset(); }

void start_target_on_port() {
  // Writes 0xFF to the port base address before forcing background mode. The results of both later
  // calls are ignored.
  port_out(static_cast<std::uint16_t>(port_state().port_base_address), 0xFF);
  FORCE_BACKGROUND_MODE();
  check_target_after_command();
}

void power_off_on_exit() {
  const ConnectionSettings& settings = connection_settings();
  const bool port_open = port_state().current_port != 0;
  const bool switchable = on_programmer() || (on_windriver_usb() && usb_routing().usb_mini_interface);
  // Power goes off only if every one of these holds: relays in use, power-off-on-exit set, a live
  // link, an open port and an interface that can switch the supply.
  if (settings.power_relays_in_use && settings.power_off_on_exit && link_state().link_status != 0 && port_open &&
      switchable) {
    interface_power_down();
  }
}

void show_power_dialog(PowerPrompt mode) {
  Tbdcpowerdialogform* form = current_target_connection.power_dialog;
  // Without a form, a plain message shows the power-cycle text whatever the mode.
  if (form == nullptr) {
    safe_message_dlg(0, power_cycle_text, platform::DialogKind::information, platform::button_ok, 0);
    return;
  }
  // Picture 3 goes with the power-cycle default, 1 with power down and 2 with power up.
  int picture = 3;
  switch (mode) {
    case PowerPrompt::power_down:
      form->set_caption("Power Down Dialog");
      form->Label1().set_caption("Turn MCU power off (Under 0.1v) and Click OK. (Do NOT turn it back on yet.)");
      picture = 1;
      break;
    case PowerPrompt::power_up:
      form->set_caption("Power Up Dialog");
      form->Label1().set_caption("Turn MCU power on and Click OK.");
      picture = 2;
      break;
    default:
      form->set_caption("Power Cycle Dialog");
      form->Label1().set_caption(power_cycle_text);
      break;
  }
  // Exactly one of pictures 1 to 3 ends up visible.
  for (int number = 1; number <= 3; ++number) form->Picture(number).set_visible(number == picture);
  form->show_modal();
}

}  // namespace vx
