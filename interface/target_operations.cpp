/*
 * Carries out the background-debug memory, register, status and breakpoint accesses, each as a
 * traced exchange; reads also leave their result in the shared reply word. Word and long accesses
 * are built from byte accesses, high byte at the lower address. Block transfers fall back to
 * byte-by-byte access when the firmware has no block mode, when the target is secured or, on some
 * programmers, still running. Otherwise they split the count into blocks sized by interface kind.
 * The CPU registers and the cached security answer live in this module's TargetAccess, reached
 * through target_access() and mcu_registers().
 */
#include "interface/target_operations.h"

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_waits.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/connection_settings.h"
#include "interface/current_target_access.h"
#include "interface/interface_command.h"
#include "interface/interface_kind.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/target_exchange.h"
#include "interface/target_writes.h"

namespace vx {
namespace {

// Block sub-commands, sent after interface_command.
constexpr std::uint8_t block_write_command = 4, block_read_command = 5;
constexpr std::uint16_t security_option_register = 0x1821, reset_vector_address = 0xFFFE;
// Outside ncl08 mode the target counts as unsecured only when the option register's low two bits
// equal 2. For example, 0x02 is unsecured, while 0x03 and 0x00 are secured.
constexpr std::uint8_t security_mask = 3, unsecured = 2;

TargetAccess current_target_access;

void result_line(const ShortText& digits) { trace_line("Result = $" + digits); }

// Used only around parallel-cable block transfers: there the block commands carry no address, so
// HX is loaded with the byte before the first address and restored afterwards.
std::uint16_t read_hx() { return exchange({bdc::READ_HX}, CommandWait::short_wait, true); }
void write_hx(std::uint16_t value) { exchange({bdc::WRITE_HX, hi(value), lo(value)}, CommandWait::short_wait, false); }

// Stand-alone programmers that take block writes only from a stopped target.
bool block_writes_need_stopped_target() {
  const InterfaceState& firmware = interface_state();
  // Firmware 6.24 gives false, 6.25 true, 7.x false and any 8.x true; USB interfaces are never
  // included.
  return !on_usb_interface() && (firmware.major == 8 || (firmware.major == 6 && firmware.minor >= 25));
}

void send_write_block(std::uint32_t before_first, const std::uint8_t* bytes, std::uint16_t size) {
  trace_line("BLOCK : (" + hex_long(before_first) + "," + hex_word(size) + ")");
  repeat_until_good([&] {
    SEND8(interface_command);
    // A parallel cable takes the sub-command as the command byte and no address. Other interfaces
    // get the address of the byte before the block.
    if (on_parallel_cable()) {
      SEND_CMD_LONG(block_write_command);
    } else {
      SEND8(block_write_command);
      SEND8(hi(before_first));
      SEND8(lo(before_first));
    }
    // Needs size of at least 1: all bytes but the last go as plain bytes, and the last as the
    // command byte. in_blocks never passes zero.
    for (std::uint16_t i = 0; i + 1 < size; ++i) SEND8(bytes[i]);
    SEND_CMD_LONG(bytes[size - 1]);
  });
  trace_line("GOOD.");
}

void receive_read_block(std::uint32_t before_first, std::uint8_t* buffer, std::uint16_t size) {
  repeat_until_good([&] {
    SEND8(interface_command);
    SEND8(block_read_command);
    if (!on_parallel_cable()) {
      SEND8(hi(before_first));
      SEND8(lo(before_first));
    }
    // The size goes out high byte first, its low byte as the command byte.
    SEND8(hi(size));
    SEND_CMD_LONG(lo(size));
    // Two bytes per reply word, high byte first. The caller makes the count even, and with the
    // even block sizes set here each block is even as well.
    for (std::uint16_t i = 0; i + 1 < size; i += 2) {
      RECV16();
      buffer[i] = hi(link_state().reply_word);
      buffer[i + 1] = lo(link_state().reply_word);
    }
  });
}

// Block transfers: `size` bytes at a time, then what remains of `count`, each addressed one
// below its first byte.
template <typename Transfer>
void in_blocks(std::uint32_t address, std::uint16_t count, std::uint16_t size, Transfer transfer) {
  const std::uint16_t full_blocks = count / size;
  // Example: address 0x1000, count 250, size 96 gives blocks at 0x0FFF (offset 0, 96 bytes),
  // 0x105F (offset 96, 96 bytes) and 0x10BF (offset 192, 58 bytes). A count of zero sends nothing.
  for (std::uint16_t k = 0; k < full_blocks; ++k) transfer(address - 1 + std::uint32_t{k} * size, k * size, size);
  const std::uint16_t rest = count % size;
  if (rest > 0) transfer(address - 1 + std::uint32_t{full_blocks} * size, full_blocks * size, rest);
}

}  // namespace

std::uint8_t TMCURegisters::pack_ccr() const {
  return static_cast<std::uint8_t>(V * 128 + 0x60 + H_flag * 16 + I * 8 + N * 4 + Z * 2 + C);
}

void TMCURegisters::unpack_ccr(std::uint8_t ccr) {
  // Each flag gets exactly 0 or 1, as pack_ccr needs.
  C = ccr & 1;
  Z = (ccr >> 1) & 1;
  N = (ccr >> 2) & 1;
  I = (ccr >> 3) & 1;
  H_flag = (ccr >> 4) & 1;
  V = (ccr >> 7) & 1;
}

TargetAccess& target_access() { return current_target_access; }
void reset_target_access() { current_target_access = TargetAccess{}; }
TMCURegisters& mcu_registers() { return current_target_access.registers; }

std::uint8_t READ_DATA_BYTE(std::uint32_t address) {
  trace_enter(link_prefix() + "READ_DATA_BYTE(" + hex_long(address) + ")");
  // The byte comes back in the high half of the reply word.
  const std::uint8_t value = hi(exchange({bdc::READ_BYTE, hi(address), lo(address)}, CommandWait::short_wait, true));
  // The reply word is narrowed to the byte, so callers reading it see the same value as the
  // return.
  link_state().reply_word = value;
  result_line(hex_byte(value));
  trace_exit();
  return value;
}

std::uint16_t READ_DATA_WORD_INTERNAL(std::uint32_t address) {
  trace_enter(link_prefix() + "READ_DATA_WORD_INTERNAL(" + hex_long(address) + ")");
  const std::uint8_t high = READ_DATA_BYTE(address);
  const std::uint8_t low = READ_DATA_BYTE(address + 1);
  // Big-endian: 0xAB at the address and 0xCD after it give 0xABCD.
  const auto value = static_cast<std::uint16_t>(high << 8 | low);
  result_line(hex_word(value));
  trace_exit();
  return value;
}

std::uint16_t READ_DATA_WORD(std::uint32_t address) {
  trace_enter(link_prefix() + "READ_DATA_WORD(" + hex_long(address) + ")");
  const std::uint16_t value = READ_DATA_WORD_INTERNAL(address);
  // Callers take the word from the reply word as well.
  link_state().reply_word = value;
  result_line(hex_word(value));
  trace_exit();
  return value;
}

void READ_PROG_WORD(std::uint32_t address) {
  trace_enter(link_prefix() + "READ_PROG_WORD(" + hex_long(address) + ")");
  result_line(hex_word(READ_DATA_WORD(address)));
  trace_exit();
}

std::uint32_t READ_DATA_LONG(std::uint32_t address) {
  trace_enter(link_prefix() + "READ_DATA_LONG(" + hex_long(address) + ")");
  const std::uint32_t high = READ_DATA_WORD(address);
  // The high word is read from the address, the low word from address + 2.
  const std::uint32_t value = high << 16 | READ_DATA_WORD(address + 2);
  link_state().reply_word = value;
  result_line(hex_long(value));
  trace_exit();
  return value;
}

std::uint32_t READ_NEXT_LONG(std::uint32_t address) {
  trace_enter(link_prefix() + "READ_NEXT_LONG(" + hex_long(address) + ")");
  const std::uint32_t value = READ_DATA_LONG(address);
  trace_line("RESULT = $" + hex_long(value));
  trace_exit();
  return value;
}

void WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value) {
  trace_enter(link_prefix() + "WRITE_DATA_BYTE(" + hex_long(address) + "," + hex_byte(value) + ")");
  exchange({bdc::WRITE_BYTE, hi(address), lo(address), value}, CommandWait::short_wait, false);
  trace_exit();
}

void WRITE_DATA_WORD_INTERNAL(std::uint32_t address, std::uint16_t value) {
  trace_enter(link_prefix() + "WRITE_DATA_WORD_INTERNAL(" + hex_long(address) + "," + hex_word(value) + ")");
  // High byte at the lower address, the same order the word reads use.
  WRITE_DATA_BYTE(address, hi(value));
  WRITE_DATA_BYTE(address + 1, lo(value));
  trace_exit();
}

void WRITE_DATA_WORD(std::uint32_t address, std::uint16_t value) {
  trace_enter(link_prefix() + "WRITE_DATA_WORD(" + hex_long(address) + "," + hex_word(value) + ")");
  WRITE_DATA_WORD_INTERNAL(address, value);
  trace_exit();
}

void WRITE_NEXT_WORD(std::uint32_t address, std::uint16_t value) {
  trace_enter(link_prefix() + "WRITE_NEXT_WORD(" + hex_long(address) + "," + hex_word(value) + ")");
  WRITE_DATA_WORD(address, value);
  trace_exit();
}

void WRITE_DATA_LONG(std::uint32_t address, std::uint32_t value) {
  trace_enter(link_prefix() + "WRITE_DATA_LONG(" + hex_long(address) + "," + hex_long(value) + ")");
  WRITE_DATA_WORD(address, static_cast<std::uint16_t>(value >> 16));
  WRITE_DATA_WORD(address + 2, static_cast<std::uint16_t>(value));
  trace_exit();
}

void WRITE_NEXT_LONG(std::uint32_t address, std::uint32_t value) {
  trace_enter(link_prefix() + "WRITE_NEXT_LONG(" + hex_long(address) + "," + hex_long(value) + ")");
  WRITE_DATA_LONG(address, value);
  trace_exit();
}

void PUT_DATA_BYTE_BLOCK(std::uint32_t address, std::uint16_t count, const std::uint8_t* bytes) {
  trace_enter(link_prefix() + "PUT_DATA_BYTE_BLOCK(" + hex_long(address) + "," + hex_word(count) + ")");
  bool running = false;
  bool secured = false;
  if (block_writes_need_stopped_target()) {
    running = !TEST_FOR_FREEZE();
  } else {
    secured = target_is_secured();
  }
  // When the target runs only programmers that need a stopped target check for it; when secured,
  // the other interfaces check for it. Either way byte-by-byte writes follow.
  if (!interface_state().block_mode || running || secured) {
    for (std::uint16_t i = 0; i < count; ++i) WRITE_DATA_BYTE(address + i, bytes[i]);
    trace_exit();
    return;
  }
  // USB and programmers get their fixed sizes on each transfer; a parallel cable keeps the size
  // already set.
  if (on_usb_interface()) current_target_access.write_block_size = TargetAccess::usb_write_block;
  if (on_programmer()) current_target_access.write_block_size = TargetAccess::programmer_write_block;
  std::uint16_t saved_hx = 0;
  if (on_parallel_cable()) {
    // HX is saved before it is pointed at the byte before the first address, and restored after
    // the blocks.
    saved_hx = read_hx();
    write_hx(static_cast<std::uint16_t>(address - 1));
  }
  std::uint16_t in_blocks_count = count;
  // Firmware before major 5 moves whole words only: an odd last byte goes first on its own.
  if (interface_state().major < 5 && count % 2 != 0) {
    WRITE_DATA_BYTE(address + count - 1, bytes[count - 1]);
    --in_blocks_count;
  }
  in_blocks(address, in_blocks_count, current_target_access.write_block_size,
            [&](std::uint32_t before_first, std::uint16_t offset, std::uint16_t size) {
              send_write_block(before_first, bytes + offset, size);
            });
  if (on_parallel_cable()) write_hx(saved_hx);
  trace_exit();
}

void GET_DATA_BYTE_BLOCK(std::uint32_t address, std::uint16_t count, std::uint8_t* buffer) {
  trace_enter(link_prefix() + "GET_DATA_BYTE_BLOCK(" + hex_long(address) + "," + hex_word(count) + ")");
  // Any block read needs block mode and an unsecured target; otherwise every byte is read alone.
  if (!interface_state().block_mode || target_is_secured()) {
    for (std::uint16_t i = 0; i < count; ++i) buffer[i] = READ_DATA_BYTE(address + i);
    trace_exit();
    return;
  }
  if (on_usb_interface()) current_target_access.read_block_size = TargetAccess::usb_read_block;
  std::uint16_t saved_hx = 0;
  if (on_parallel_cable()) {
    saved_hx = read_hx();
    write_hx(static_cast<std::uint16_t>(address - 1));
  }
  std::uint16_t in_blocks_count = count;
  // Replies come in words: an odd last byte is read on its own first.
  if (count % 2 != 0) {
    buffer[count - 1] = READ_DATA_BYTE(address + count - 1);
    --in_blocks_count;
  }
  in_blocks(address, in_blocks_count, current_target_access.read_block_size,
            [&](std::uint32_t before_first, std::uint16_t offset, std::uint16_t size) {
              receive_read_block(before_first, buffer + offset, size);
            });
  if (on_parallel_cable()) write_hx(saved_hx);
  trace_exit();
}

void GET_PC() {
  trace_enter(link_prefix() + "GET_PC");
  // PC and SP are both refreshed, so GET_CPU_THINGS and PUT_PC can rely on SP too.
  current_target_access.registers.PC = exchange({bdc::READ_PC}, CommandWait::short_wait, true);
  trace_line("Read PC = $" + hex_word(current_target_access.registers.PC));
  current_target_access.registers.SP = exchange({bdc::READ_SP}, CommandWait::short_wait, true);
  trace_line("Read SP = $" + hex_word(current_target_access.registers.SP));
  trace_exit();
}

void PUT_PC() {
  trace_enter(link_prefix() + "PUT_PC");
  TMCURegisters& r = current_target_access.registers;
  trace_line("Write PC = $" + hex_word(r.PC));
  exchange({bdc::WRITE_PC, hi(r.PC), lo(r.PC)}, CommandWait::short_wait, false);
  trace_line("Write SP = $" + hex_word(r.SP));
  exchange({bdc::WRITE_SP, hi(r.SP), lo(r.SP)}, CommandWait::short_wait, false);
  trace_exit();
}

void GET_CPU_THINGS() {
  trace_enter(link_prefix() + "GET_CPU_THINGS");
  GET_PC();
  TMCURegisters& r = current_target_access.registers;
  // CCR and A come back in the high half of their replies; HX is split into H from the high byte
  // and X from the low.
  r.unpack_ccr(hi(exchange({bdc::READ_CCR}, CommandWait::short_wait, true)));
  trace_line("Read CCR=" + hex_byte(r.pack_ccr()));
  r.A = hi(exchange({bdc::READ_A}, CommandWait::short_wait, true));
  trace_line("Read A=" + hex_byte(r.A));
  const std::uint16_t hx = exchange({bdc::READ_HX}, CommandWait::short_wait, true);
  r.H = hi(hx);
  r.X = lo(hx);
  trace_line("Read HX=" + hex_word(hx));
  trace_exit();
}

void PUT_CPU_THINGS() {
  trace_enter(link_prefix() + "PUT_CPU_THINGS");
  PUT_PC();
  const TMCURegisters& r = current_target_access.registers;
  trace_line("Write CCR=" + hex_byte(r.pack_ccr()));
  exchange({bdc::WRITE_CCR, r.pack_ccr()}, CommandWait::short_wait, false);
  trace_line("Write A=" + hex_byte(r.A));
  exchange({bdc::WRITE_A, r.A}, CommandWait::short_wait, false);
  trace_line("Write HX=" + hex_byte(r.H) + hex_byte(r.X));
  exchange({bdc::WRITE_HX, r.H, r.X}, CommandWait::short_wait, false);
  trace_exit();
}

std::uint16_t READ_STATUS() {
  trace_enter(link_prefix() + "Read Status");
  const std::uint16_t value = exchange({bdc::READ_STATUS}, CommandWait::short_wait, true);
  result_line(hex_word(value));
  trace_exit();
  return value;
}

std::uint8_t READ_STATUS_BYTE() {
  // The status byte is the high half of the reply, and it replaces the reply word.
  const std::uint8_t value = hi(READ_STATUS());
  link_state().reply_word = value;
  return value;
}

void WRITE_CONTROL(std::uint8_t value) {
  const auto sent = static_cast<std::uint8_t>(value | 0x01);
  trace_enter(link_prefix() + "Write Control = $" + hex_byte(sent));
  exchange({bdc::WRITE_CONTROL, sent}, CommandWait::short_wait, false);
  trace_exit();
}

std::uint16_t read_breakpoint() {
  trace_enter(link_prefix() + "read_breakpoint");
  const std::uint16_t value = exchange({bdc::READ_BKPT}, CommandWait::short_wait, true);
  result_line(hex_word(value));
  trace_exit();
  return value;
}

void write_breakpoint(std::uint16_t value) {
  trace_enter(link_prefix() + "write_breakpoint $" + hex_word(value));
  exchange({bdc::WRITE_BKPT, hi(value), lo(value)}, CommandWait::short_wait, false);
  trace_exit();
}

void RESUME() {
  trace_enter(link_prefix() + "RESUME");
  // A running target may change its security, so the next target_is_secured reads it again.
  current_target_access.security_recheck = true;
  exchange({bdc::GO}, CommandWait::short_wait, false);
  // On USB the batch is flushed with the protocol's flush timeout.
  if (on_usb_interface()) flush_usb_batch(ByteProtocol::batch_flush_timeout_ms);
  trace_exit();
}

bool TEST_FOR_FREEZE() {
  trace_enter(link_prefix() + "TEST_FOR_FREEZE");
  // Bit 0x40, the same bit the connection code calls bdmact.
  const bool frozen = (READ_STATUS_BYTE() & 0x40) != 0;
  if (frozen) trace_line("TRUE");
  trace_exit();
  return frozen;
}

bool WAIT_FOR_FREEZE() {
  trace_enter(link_prefix() + "WAIT_FOR_FREEZE");
  bool frozen = false;
  // Two hundred status reads last far longer than the display's pace: a cancel ends them.
  PollTakingCancel looks;
  for (int poll = 0; poll < 200 && !frozen; ++poll) {
    // Each poll passes through the cancel check before reading the status.
    looks.pass();
    frozen = TEST_FOR_FREEZE();
  }
  trace_line(frozen ? "RESULT = TRUE" : "RESULT = FALSE");
  trace_exit();
  return frozen;
}

bool target_is_secured() {
  // Cached until security_recheck is set again. Reading a secured target is not repeated on every
  // block transfer.
  if (current_target_access.security_recheck) {
    current_target_access.secured = connection_settings().ncl08_mode
                        ? READ_DATA_WORD(reset_vector_address) == 0
                        : (READ_DATA_BYTE(security_option_register) & security_mask) != unsecured;
    current_target_access.security_recheck = false;
  }
  return current_target_access.secured;
}

ShortText address_to_hex5(std::uint32_t address) {
  const ShortText page = hex_byte(static_cast<std::uint8_t>((address >> 16) & 0xF));
  // The byte's first hex digit is dropped. For example, 0x3ABCD gives "3ABCD", and so does
  // 0x13ABCD, since bits above 19 are masked off.
  return page.substr(1) + hex_word(static_cast<std::uint16_t>(address));
}

}  // namespace vx
