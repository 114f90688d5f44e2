/*
 * Simulates OSBDM boards behind the platform backend. add loads each board's flash from its state
 * file or seeds the version bytes, and init counts the plugged-in boards that run their firmware.
 * open or bootloader_open then sets open_ and open_in_bootloader_, which every later call checks
 * before it acts. Bootloader erase and program change the board's memory, then written saves the
 * file and counts the write before answering. A board is in its bootloader while its jumper is
 * fitted or its firmware area is all 0xFF, so erasing that area moves it from the debug list to
 * the bootloader list.
 */
#include "sim/osbdm/sim_osbdm_boards.h"

#include <algorithm>

#include "sim/hcs08/state_file.h"

namespace vx::sim {
namespace {

// Builds uppercase hex with no leading zeros, lowest digit first. The do-while makes zero give
// "0"; for example, 0x10B0 gives "10B0".
std::string hex(std::uint32_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

// Checks that [address, address + length) lies within the 64 KB memory. Testing the address first
// and then subtracting keeps the sum from overflowing. For example, at 0xFFF0 a length of 16 fits
// and 17 does not.
bool inside(std::uint32_t address, std::size_t length) {
  return address <= SimOsbdmBoards::memory_size && length <= SimOsbdmBoards::memory_size - address;
}

}  // namespace

// The board is pushed before anything else so its memory starts as erased flash (0xFF). Without a
// file, the version bytes land at 0xFBF0, inside the firmware area 0x10B0..0xFBFF. Even all-zero
// version bytes are then not 0xFF, so the new board runs its firmware unless its jumper is fitted.
std::string SimOsbdmBoards::add(const OsbdmBoardConfig& config) {
  boards_.push_back({config, {}, FlashWrites(config.kill_after_write)});
  Board& board = boards_.back();
  board.memory.fill(0xFF);
  if (config.state_file.empty() || !std::filesystem::exists(config.state_file)) {
    std::copy(config.version.begin(), config.version.end(), board.memory.begin() + version_address);
    return "";
  }
  // load_flash_state leaves memory untouched on failure, but the memory is erased again anyway.
  // Clearing the path makes save_board skip this board from then on.
  if (load_flash_state(config.state_file.string(), default_device(), board.memory) == StateFileResult::Ok) return "";
  board.memory.fill(0xFF);
  // A damaged file is kept for a look, never replaced by an erased board.
  board.config.state_file.clear();
  return "cannot read the OSBDM board's state file " + config.state_file.string();
}

// Keeps going after a failure so that every board gets its try; only the first problem is
// reported.
std::string SimOsbdmBoards::save() {
  std::string problem;
  for (const Board& board : boards_) {
    if (!save_board(board) && problem.empty()) {
      problem = "cannot write the OSBDM board's state file " + board.config.state_file.string();
    }
  }
  return problem;
}

// A board without a state file counts as saved.
bool SimOsbdmBoards::save_board(const Board& board) {
  return board.config.state_file.empty() ||
         save_flash_state(board.config.state_file.string(), default_device(), board.memory) == StateFileResult::Ok;
}

// Unplugging ends any link to this board. Clearing written_in_bootloader makes user_at_the_bench
// wait for a new bootloader write before it acts again. at throws for an unknown k.
void SimOsbdmBoards::set_jumper(std::size_t k, bool fitted) {
  Board& unplugged = boards_.at(k);
  record(std::string(fitted ? "jumper fitted " : "jumper removed ") + std::to_string(k));
  if (open_ == &unplugged) {
    open_ = nullptr;
    open_in_bootloader_ = false;
  }
  unplugged.config.bootloader = fitted;
  unplugged.written_in_bootloader = false;
}

// Takes the jumper off each board that asks for it once its bootloader has written flash.
// set_jumper clears the written flag, so this happens once per write.
void SimOsbdmBoards::user_at_the_bench() {
  for (std::size_t k = 0; k < boards_.size(); ++k) {
    const Board& board = boards_[k];
    if (board.config.user_removes_jumper && board.config.bootloader && board.written_in_bootloader) set_jumper(k, false);
  }
}

// firmware_last is inclusive, hence the + 1 on the end iterator.
bool SimOsbdmBoards::in_bootloader(const Board& board) const {
  if (board.config.bootloader) return true;
  return std::all_of(board.memory.begin() + firmware_first, board.memory.begin() + firmware_last + 1,
                     [](std::uint8_t b) { return b == 0xFF; });
}

// With plugged_in_after 2, init increments enumerations_ before counting, so the board first
// appears at the third init (3 > 2).
bool SimOsbdmBoards::plugged_in(const Board& board) const {
  return board.config.plugged_in_after == 0 || enumerations_ > board.config.plugged_in_after;
}

// Index counts only plugged-in boards running firmware, in the order they were added, matching
// init's count. For example, with A in its bootloader and B and C running firmware, index 1 gives
// C.
SimOsbdmBoards::Board* SimOsbdmBoards::debug_board(std::uint32_t index) {
  for (Board& board : boards_) {
    if (!plugged_in(board) || in_bootloader(board)) continue;
    if (index-- == 0) return &board;
  }
  return nullptr;
}

// Same walk as debug_board, over the boards in their bootloader only.
SimOsbdmBoards::Board* SimOsbdmBoards::bootloader_board(std::uint32_t index) {
  for (Board& board : boards_) {
    if (!plugged_in(board) || !in_bootloader(board)) continue;
    if (index-- == 0) return &board;
  }
  return nullptr;
}

// The board's file follows its flash before the bootloader answers.
void SimOsbdmBoards::written(Board& board) {
  // The file is saved before the write is counted, so a process killed by FlashWrites at this
  // write leaves a file that already holds it.
  board.written_in_bootloader = true;
  save_board(board);
  board.writes.written();
}

// The bench user acts before the count, so a jumper removed now already counts the board as
// running firmware. The count is capped at 255 to fit the byte answer.
std::uint8_t SimOsbdmBoards::init() {
  record("init");
  user_at_the_bench();
  ++enumerations_;
  const auto count = std::count_if(boards_.begin(), boards_.end(),
                                   [this](const Board& b) { return plugged_in(b) && !in_bootloader(b); });
  return static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(count, 0xFF));
}

std::uint8_t SimOsbdmBoards::open(std::uint32_t index) {
  record("open " + std::to_string(index));
  Board* board = debug_board(index);
  if (board == nullptr || board->config.faults.refuse_open) return failed;
  open_ = board;
  open_in_bootloader_ = false;
  return 0;
}

void SimOsbdmBoards::close() {
  record("close");
  open_ = nullptr;
  open_in_bootloader_ = false;
}

std::uint8_t SimOsbdmBoards::init_hardware() {
  record("init_hardware");
  // Only a board opened in debug mode accepts this; a bootloader link fails.
  return open_ != nullptr && !open_in_bootloader_ ? 0 : failed;
}

// Sub-command 0x34 keeps the size, leaving the data as the echo; any other answers nothing. The
// size is capped by the buffer, so 300 against a 256-byte buffer gives 256.
std::uint8_t SimOsbdmBoards::exchange(std::uint8_t sub_command, std::uint32_t& size, std::span<std::uint8_t> data) {
  record("exchange " + hex(sub_command) + " " + std::to_string(size));
  if (open_ == nullptr || open_in_bootloader_) return failed;
  if (open_->config.faults.exchange_status != 0) return open_->config.faults.exchange_status;
  if (sub_command != 0x34) size = 0;
  size = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(data.size()));
  return 0;
}

std::uint8_t SimOsbdmBoards::get_version(std::span<std::uint8_t, platform::osbdm_version_buffer_size> buffer) {
  record("get_version");
  if (open_ == nullptr || open_in_bootloader_ || open_->config.faults.refuse_version) return failed;
  // The version comes from the board's memory, so flash programmed over 0xFBF0 changes what the
  // firmware reports. It is written from byte 2 of the buffer onwards.
  std::copy_n(open_->memory.begin() + version_address, open_->config.version.size(), buffer.begin() + 2);
  return 0;
}

std::uint8_t SimOsbdmBoards::bootloader_open(std::uint32_t index) {
  record("bootloader_open " + std::to_string(index));
  Board* board = bootloader_board(index);
  if (board == nullptr) return failed;
  open_ = board;
  open_in_bootloader_ = true;
  return 0;
}

std::uint8_t SimOsbdmBoards::erase_flash_block(std::uint32_t first, std::uint32_t last) {
  record("erase " + hex(first) + "-" + hex(last));
  // The range is inclusive at both ends and must lie within memory with last not below first.
  if (open_ == nullptr || !open_in_bootloader_ || open_->config.faults.refuse_erase || last < first ||
      last >= memory_size) {
    return failed;
  }
  std::fill(open_->memory.begin() + first, open_->memory.begin() + last + 1, std::uint8_t{0xFF});
  written(*open_);
  return 0;
}

std::uint8_t SimOsbdmBoards::program_flash_block(std::uint32_t address, std::span<const std::uint8_t> data) {
  record("program " + hex(address) + " " + std::to_string(data.size()));
  // Erase, program and verify all need a link opened through bootloader_open.
  if (open_ == nullptr || !open_in_bootloader_ || open_->config.faults.refuse_program || !inside(address, data.size())) {
    return failed;
  }
  std::copy(data.begin(), data.end(), open_->memory.begin() + address);
  written(*open_);
  return 0;
}

std::uint8_t SimOsbdmBoards::verify_flash_block(std::uint32_t address, std::span<const std::uint8_t> data) {
  record("verify " + hex(address) + " " + std::to_string(data.size()));
  // verify_mismatch fails the check before any comparison is made.
  if (open_ == nullptr || !open_in_bootloader_ || open_->config.faults.verify_mismatch || !inside(address, data.size())) {
    return failed;
  }
  return std::equal(data.begin(), data.end(), open_->memory.begin() + address) ? 0 : failed;
}

}  // namespace vx::sim
