/*
 * Reboots the interface into its original firmware. boot_original_firmware first tries the loader
 * path in boot_original_firmware_v5, which applies only on WinDriver USB with ROM firmware 5.x at
 * minor 32 or lower. On that path it sends a memory-block frame, writes the 14 loader words into
 * interface memory, starts them with the run code, and rides out the restart while lowering the
 * attach delay. It then resets the cable. When the path does not apply, a single boot-original
 * command is sent and a cancellable wait follows. The ROM version comes from firmware_update_link,
 * which get_rom_firmware_version fills.
 */
#include <array>

#include "foundation/run_waits.h"
#include "foundation/system_helpers.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/windows_version.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_command.h"
#include "interface/interface_hardware.h"
#include "interface/interface_kind.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/usb_routing.h"
#include "platform/ws/application.h"

// The two reboot steps the firmware update engine calls: back to the
// interface's original firmware, through a small loader written into
// interface memory on firmware 5.32 and older of the WinDriver family.
namespace vx {
namespace {

constexpr std::uint8_t run_code = 3;
constexpr std::uint8_t memory_block_sub_command = 10, boot_original_sub_command = 15;
constexpr std::uint16_t loader_flag_address = 0x1CB2;
constexpr std::uint16_t loader_address = 0x1B30;
// Word i is written at loader_address + 2 * i, so the 14 words fill 0x1B30 through 0x1B4B.
constexpr std::array<std::uint16_t, 14> loader_words = {0x180B, 0x4003, 0x0018, 0x0B20, 0x0301, 0xCD00, 0x6604,
                                                        0x35FD, 0x0436, 0xFA18, 0x0301, 0x0000, 0x3C20, 0xFE00};
// All but the last byte go out with SEND8; the last closes the frame through SEND_CMD_LONG.
constexpr std::array<std::uint8_t, 8> memory_block_bytes = {0x00, 0x00, 0x02, 0x0F, 0xBF, 0xFE, 0x00, 0x00};
constexpr std::int32_t run_code_timeout_ms = 100;
constexpr std::uint32_t first_attach_delay_ms = 2000;
constexpr std::int64_t restart_sleep_us = 500'000;
constexpr int restart_cycles = 4, sleeps_per_cycle = 4;
constexpr std::int64_t windriver_boot_wait_us = 2'000'000, boot_wait_us = 50'000;

void prepare_memory_block() {
  SEND8(interface_command);
  SEND8(offset_sub_command(memory_block_sub_command));
  // The bound i + 1 < size sends bytes 0 to 6 here, leaving the eighth for the closing send.
  for (std::size_t i = 0; i + 1 < memory_block_bytes.size(); ++i) SEND8(memory_block_bytes[i]);
  SEND_CMD_LONG(memory_block_bytes.back());
  // The reply word is taken off the link but not used here, and the upgrade-check word read after
  // it is discarded too.
  RECV16();
  read_interface_word(interface_hardware::upgrade_check_address);
}

void run_loader() {
  // Replies are not expected only for the run command; the flag is set back straight after it so
  // later commands wait for answers again.
  usb_routing().usb_expect_reply = false;
  // The attach delay starts at 2000 ms before the run; wait_for_restart lowers it step by step.
  set_attach_delay_1(first_attach_delay_ms);
  SEND8(run_code);
  // The address goes high byte first: 0x1B30 is sent as 0x1B, then 0x30 in the closing send.
  SEND8(static_cast<std::uint8_t>(loader_address >> 8));
  SEND_CMD(static_cast<std::uint8_t>(loader_address), run_code_timeout_ms);
  usb_routing().usb_expect_reply = true;
}

// The interface restarts; its next attach is held back less and less. The restart is never cut:
// the watchdog waits for it.
void wait_for_restart() {
  const InterfaceAnswerAwaited restarting;
  // Four cycles of four 500 ms pauses give 8 s in all. In cycle 0 the delay goes 1500, 1000, 500,
  // 0 after pauses 1 to 4. Later cycles set it to 0 again after their fourth pause.
  for (int cycle = 0; cycle < restart_cycles; ++cycle) {
    for (int pause = 1; pause <= sleeps_per_cycle; ++pause) {
      pause_in_exchange(restart_sleep_us);
      if (cycle == 0) {
        set_attach_delay_1(first_attach_delay_ms - static_cast<std::uint32_t>(pause) * 500);
      } else if (pause == sleeps_per_cycle) {
        set_attach_delay_1(0);
      }
    }
    // Application messages are handled once per cycle, every 2 s, rather than after each pause.
    ws::process_messages();
  }
}

}  // namespace

// False means the loader path does not apply and nothing was sent, so the caller falls back to the
// plain boot command.
bool boot_original_firmware_v5() {
  if (!on_windriver_usb()) return false;
  get_rom_firmware_version(interface_hardware::original_version_address);
  const FirmwareUpdateLink& update = firmware_update_link();
  // rom_major and rom_minor are only refreshed when a ROM-version service is registered; otherwise
  // they keep their earlier values. For example, 5.30 passes this check and 5.33 or 4.x does not.
  if (update.rom_major != 5 || update.rom_minor > 32) return false;
  // The running version is read and its result discarded.
  get_running_firmware_version();
  // On ROM 5.30 the loader is skipped when the low byte of the word at loader_flag_address is
  // zero.
  if ((read_interface_word(loader_flag_address) & 0xFF) == 0 && update.rom_minor == 30) return false;
  prepare_memory_block();
  for (std::size_t i = 0; i < loader_words.size(); ++i) {
    // Word writes do nothing on a standalone programmer, since write_interface_word skips them
    // there.
    write_interface_word(static_cast<std::uint16_t>(loader_address + 2 * i), loader_words[i]);
  }
  run_loader();
  wait_for_restart();
  const std::uint8_t windows = windows_version_code();
  // For the two version codes 2 and 3 the user confirms by hand before the cable reset goes ahead.
  if (windows == 2 || windows == 3) {
    safe_message_dlg(0,
                     "Press OK when the BLUE LED on the VLX interface turns on. This should take between 5-10 "
                     "seconds.",
                     platform::DialogKind::information, platform::button_ok, 0);
  }
  // The reset reads the firmware version again from the interface now running.
  RESET_CABLE();
  return true;
}

void boot_original_firmware() {
  // The plain command below is sent only when the loader path returned false.
  if (boot_original_firmware_v5()) return;
  SEND8(interface_command);
  SEND_CMD_LONG(offset_sub_command(boot_original_sub_command));
  // The wait is 2 s on WinDriver USB and 50 ms otherwise, and the user can cancel it.
  wait_taking_cancel(on_windriver_usb() ? windriver_boot_wait_us : boot_wait_us);
}

}  // namespace vx
