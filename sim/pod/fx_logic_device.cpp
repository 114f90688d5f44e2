/*
 * Runs logic scripts for an FX-style interface against two word arrays, main_ and secondary_,
 * which start erased at 0xFFFF. run splits a script into fixed-length operations and checks them
 * against the reply count in its header. It then classifies the packet as identify, end, select,
 * finish or row and records it in packets_. A select packet picks the array and instruction,
 * resets the word pointer and erases the array for the erase instruction. Later row packets then
 * program or read back one word per data operation at the pointer. Each operation except the end
 * operation answers one reply word.
 */
#include "sim/pod/fx_logic_device.h"

#include "sim/pod/reply_words.h"

namespace vx::sim {
namespace {

constexpr std::uint8_t op_end = 0x01, op_read = 0x04, op_pulse = 0x05, op_instruction = 0x06, op_data = 0x02,
                       op_query = 0x09;
constexpr std::uint8_t data_address = 0x0E, data_word = 0x10;
constexpr std::uint8_t select_instruction = 0x03, end_instruction = 0x01;
constexpr std::uint8_t erase_instruction = 0xF2, program_instruction = 0xF4, read_back_instruction = 0x05;

struct LogicOp {
  std::uint8_t code;
  std::span<const std::uint8_t> bytes;
};

// Each length includes the code byte. A 0 marks an unknown code, which makes run reject the
// script.
std::size_t op_length(std::uint8_t code) {
  switch (code) {
    case op_end: return 1;
    case op_read:
    case op_pulse: return 4;
    case op_query: return 5;
    case op_instruction:
    case op_data: return 6;
    default: return 0;
  }
}

bool is_instruction(const LogicOp& op, std::uint8_t i) {
  return op.code == op_instruction && op.bytes[2] == 0x02 && op.bytes[3] == i;
}
bool is_data(const LogicOp& op) { return op.code == op_data && op.bytes[1] == data_word; }
bool is_address(const LogicOp& op) { return op.code == op_data && op.bytes[1] == data_address; }

}  // namespace

FxLogicDevice::FxLogicDevice(std::optional<std::size_t> stuck_word)
    : stuck_word_(stuck_word), main_(main_words, 0xFFFF), secondary_(secondary_words, 0xFFFF) {}

// Indices other than 0 and 1 give null, so later rows program and read nothing.
std::vector<std::uint16_t>* FxLogicDevice::array(std::uint8_t x) {
  if (x == 0) return &main_;
  if (x == 1) return &secondary_;
  return nullptr;
}

// The first two bytes are the big-endian count of reply words. For example, count 2 followed by a
// read, a data and an end operation passes: two answered operations, ending in the end operation.
// At least 3 bytes guarantee the loop decodes at least one operation, so ops.back() below has an
// element.
bool FxLogicDevice::run(std::span<const std::uint8_t> script, std::vector<std::uint8_t>& reply) {
  if (script.size() < 3) {
    problem_ = "logic script without operations";
    return false;
  }
  const std::size_t count = std::size_t{script[0]} << 8 | script[1];
  std::vector<LogicOp> ops;
  std::size_t answered = 0;
  for (std::size_t at = 2; at < script.size();) {
    const std::size_t length = op_length(script[at]);
    if (length == 0 || at + length > script.size()) {
      problem_ = "undecodable logic operation";
      return false;
    }
    ops.push_back({script[at], script.subspan(at, length)});
    if (script[at] != op_end) ++answered;
    at += length;
  }
  if (answered != count || ops.back().code != op_end) {
    problem_ = "logic script whose reply count does not match its operations";
    return false;
  }
  Packet packet{PacketKind::row, 0, 0, {}};
  if (ops.front().code == op_query) {
    packet.kind = PacketKind::identify;
  } else if (ops.size() > 1 && ops.front().code == op_pulse && is_instruction(ops[1], end_instruction)) {
    packet.kind = PacketKind::end;
  } else if (ops.size() > 9 && ops.front().code == op_pulse && is_instruction(ops[1], select_instruction)) {
    packet.kind = PacketKind::select;
    for (const LogicOp& op : ops) {
      if (is_address(op)) packet.array = op.bytes[3];
    }
    packet.instruction = ops[9].bytes[3];
  }
  for (const LogicOp& op : ops) {
    if (is_data(op)) packet.words.push_back(static_cast<std::uint16_t>(op.bytes[2] << 8 | op.bytes[3]));
  }
  // A select packet that carries words is the closing one: it programs nothing of the arrays.
  if (packet.kind == PacketKind::select && !packet.words.empty()) packet.kind = PacketKind::finish;
  if (packet.kind == PacketKind::select) {
    array_ = packet.array;
    instruction_ = packet.instruction;
    pointer_ = 0;
    std::vector<std::uint16_t>* chosen = array(array_);
    if (instruction_ == erase_instruction && chosen != nullptr) chosen->assign(chosen->size(), 0xFFFF);
  }
  // This uses the array_ kept from the last select, so row packets act on the array chosen
  // earlier.
  std::vector<std::uint16_t>* chosen = array(array_);
  std::size_t word = 0;
  for (const LogicOp& op : ops) {
    if (op.code == op_end) continue;
    std::uint16_t answer = 0;
    // Only rows store or read words, and only while the pointer is inside the array. Past the end,
    // words answer 0 and are dropped. The main array's stuck word is never programmed and keeps
    // its old value.
    if (packet.kind == PacketKind::row && is_data(op) && chosen != nullptr && pointer_ < chosen->size()) {
      if (instruction_ == program_instruction && !(chosen == &main_ && stuck_word_ == pointer_)) {
        (*chosen)[pointer_] = packet.words[word];
      }
      if (instruction_ == read_back_instruction) answer = (*chosen)[pointer_];
      ++pointer_;
    }
    // Every data operation advances word, including those past the array's end, so packet.words
    // stays aligned with the operations.
    if (is_data(op)) ++word;
    push_word(reply, answer);
  }
  packets_.push_back(std::move(packet));
  return true;
}

}  // namespace vx::sim
