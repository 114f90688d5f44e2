#include "programmer/engine/serial_commands.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/owned_file.h"
#include "foundation/run_control.h"
#include "foundation/run_files.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/srecord_download.h"
#include "interface/target_operations.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

// Longer than any serial-number line (16 bytes: 107 characters).
constexpr std::size_t serial_file_read_limit = 256;

// A file that can no longer be read is an input/output failure of the run, not a script result.
std::string read_serial_file_text(const ShortText& name) {
  const OwnedFile file(std::fopen(name.c_str(), "rb"));
  if (!file) throw std::runtime_error("Cannot open serial file " + name.str());
  std::string text(serial_file_read_limit, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file.get()));
  if (std::ferror(file.get()) != 0) throw std::runtime_error("Cannot read serial file " + name.str());
  return text;
}

// Another run holds the file while its PS runs, or while its CS reads it; a run that cannot
// have it in time fails rather than hand out a number twice.
constexpr std::uint32_t serial_file_patience_ms = 60'000;

[[noreturn]] void unopened_serial_file(const ShortText& name) {
  throw std::runtime_error("Serial file " + name.str() + " cannot be opened, or stays in use by another run");
}

// On the file the name reaches now: the file may have been replaced since CS.
void hold_serial_file(EngineRun& run) {
  const ShortText& name = run.programmer.serial_file_name;
  const auto waiting = [&name] {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Waiting for serial file " + name + ", which another run is using.");
  };
  // The wait takes a cancel, and so a signal, at once.
  const auto cancelled = [] {
    check_abort();
    return cancel_or_signal_pending();
  };
  if (!wait_for_file_lock(run.serial.lock, name.str(), serial_file_patience_ms, waiting, cancelled)) {
    take_every_pending_cancel();
    unopened_serial_file(name);
  }
}

// However CS or PS ends, the next station may have the file: nothing that runs between two
// commands, or after the script, keeps it.
class SerialFileHold {
 public:
  explicit SerialFileHold(EngineRun& run) : serial_(run.serial) { hold_serial_file(run); }
  SerialFileHold(const SerialFileHold&) = delete;
  SerialFileHold& operator=(const SerialFileHold&) = delete;
  ~SerialFileHold() { serial_.lock.release(); }

 private:
  SerialState& serial_;
};

void passed(const SerialState& serial, SerialStep step) {
  if (serial.watcher != nullptr) serial.watcher(step);
}

[[noreturn]] void unwritable_serial_file(const ShortText& name) {
  throw std::runtime_error("Cannot write serial file " + name.str());
}

// In place through the lock: every link to the file sees the new number. It spends the number: a
// step of its own, with its permit.
void reserve_serial_number(EngineRun& run, const StepPermit&, const SerialNumber& number) {
  if (!run.serial.lock.rewrite(format_serial_number(number))) unwritable_serial_file(run.programmer.serial_file_name);
}

// The number that no board can carry goes back into the file, so the next board gets it; only
// while the file still holds this run's reservation. A give-back that fails leaves the number
// spent: a gap in the sequence, never a repeat.
void give_back(SerialState& serial, const SerialNumber& number, const SerialNumber& reserved) {
  const std::optional<std::string> text = serial.lock.text(serial_file_read_limit);
  if (!text || *text != format_serial_number(reserved)) return;
  if (!serial.lock.rewrite(format_serial_number(number))) return;
  serial.number = number;
  serial.display_text = serial_display_text(number);
  passed(serial, SerialStep::given_back);
}

// Whether every byte programmed at the serial address reads back as written.
bool read_back_whole(EngineRun& run, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto at = static_cast<std::uint32_t>(address + i);
    select_address_page(run, at);
    const bool same = READ_DATA_BYTE(paged_read_address(run.module, at)) == bytes[i];
    restore_address_page(run);
    if (!same) return false;
  }
  return true;
}

// A script that ends while the number is put on the board says whether the board may carry it.
void say_whether_written(const std::string& display_text, bool writing) {
  END_DEBUG_LINE();
  const ShortText number = "Serial number " + ShortText(display_text);
  WRITELN_TO_DEBUG(writing ? number + " may be on the board, whole or in part: its writing had begun. It is not given out again."
                           : number + " was not written to the board.");
}

// Programs the number and reads it back; `writing` is set, and the give-back at once forgotten, once
// the write to the board begins. The file's address is the device's, for the write and the read-back
// alike: the pipeline takes it as the object address the CM base gives it (serial_number_check
// found every byte in the module).
std::int32_t put_on_device(EngineRun& run, const SerialNumber& number, const std::string& display_text, bool& writing,
                           platform::UndoAtOnce& give_back_at_once) {
  const HaltNote note([&display_text, &writing] { say_whether_written(display_text, writing); });
  const std::uint32_t address = number.address;
  ModuleState& module = run.module;
  const std::int32_t first = current_module_window(module).window_object_address(address).value();
  const auto object = [address, first](std::uint32_t device) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + (device - address));
  };
  run.download.error = false;
  ProgramPipeline pipeline = module_pipeline(module, object(address & ~3U), object((address + 18) & ~3U));
  pipeline.set_current_address(first);
  run.target.registers.PC = static_cast<std::uint16_t>(reload_algorithm_page(run, program_routine_entry(module), true));
  END_DEBUG_LINE();
  WRITE_TO_DEBUG("Programming serial number " + ShortText(display_text) + " at address $" + hex_long(address));
  const std::vector<std::uint8_t> bytes = serial_storage_bytes(number);
  for (const std::uint8_t byte : bytes) pipeline.add_program_byte(byte);
  const auto writing_begins = [&writing, &give_back_at_once] {
    writing = true;
    give_back_at_once.forget();
  };
  if (!program_collected_blocks(run, pipeline, writing_begins, ShownAddress::device)) {
    WRITELN_TO_DEBUG("Error during programming.");
    return result::programming_failed.code;
  }
  passed(run.serial, SerialStep::programmed);
  if (!read_back_whole(run, address, bytes)) {
    WRITELN_TO_DEBUG(" Failed.");
    return result::serial_readback_differs.code;
  }
  passed(run.serial, SerialStep::read_back);
  return 0;
}

// The last address of `count` bytes from `first`, with a ninth digit past the address space's end.
ShortText last_address_text(std::uint32_t first, std::uint32_t count) {
  const std::uint64_t last = std::uint64_t{first} + count - 1;
  return (last > 0xFFFFFFFF ? "1" : "") + hex_long(static_cast<std::uint32_t>(last));
}

}  // namespace

int open_serial_file_for_rewrite(const std::string& path) {
  return open_run_file_in_place(path, FileRole::serial_number_file, platform::InPlaceStart::existing, true).writer.release();
}

void serial_file_rewrite_check(const SerialState& serial, const ShortText& name) {
  if (!serial.lock.rewritable(name.str())) unwritable_serial_file(name);
}

StepCheck serial_selection_check(bool selected) {
  if (selected) return std::nullopt;
  return StepRefusal{{"Error - No serial number file chosen: PS needs a CS before it.\x07"}, result::file_not_found};
}

StepCheck serial_number_check(const SerialNumber& number, const ModuleWindow& window) {
  const ShortText bytes =
      "Error - Serial number bytes $" + hex_long(number.address) + "-$" + last_address_text(number.address, number.count);
  for (std::uint32_t i = 0; i < number.count; ++i) {
    // The file's address is the device's; the module's ranges are the object file's, which the
    // CM base moves. Past the address space's end the bytes would land at wrapped addresses.
    const std::uint64_t at = std::uint64_t{number.address} + i;
    const std::optional<std::int32_t> object = window.window_object_address(at);
    if (at > 0xFFFFFFFF || !object || !address_in_module(window, *object)) {
      return StepRefusal{{bytes + " do not all lie in the module.\x07"}, result::serial_number_outside_module};
    }
    // The programming passes over a preserved byte: the number would not reach the board whole.
    if (address_preserved(window, *object)) {
      return StepRefusal{{bytes + " reach into a preserved range.\x07"}, result::serial_number_outside_module};
    }
  }
  SerialNumber next = number;
  if (!advance_serial_number(next)) return StepRefusal{{"Error - Can NOT update Serial Number."}, result::serial_number_exhausted};
  return std::nullopt;
}

StepCheck serial_file_name_check(const ShortText& rest_of_line, bool cut, const FileRoles& roles) {
  if (!name_refusal_reason(rest_of_line, cut)) {
    if (StepCheck refusal = file_role_check(trim(rest_of_line), FileRole::serial_number_file, result::file_not_found, roles)) {
      return refusal;
    }
  }
  return named_file_check(rest_of_line, cut, ".SER file");
}

StepRefusal unreadable_serial_file(const ShortText& name) {
  return {{"Error reading Serial File " + name}, result::invalid_data};
}

StepCheck serial_file_check(const ShortText& rest_of_line, bool cut, std::optional<SerialNumber>& number,
                            const FileRoles& roles) {
  number.reset();
  if (StepCheck refusal = serial_file_name_check(rest_of_line, cut, roles)) return refusal;
  const ShortText name = trim(rest_of_line);
  // CS could not open it either (another user's file on a shared station): the run ends there,
  // as it would at CS.
  if (!readable_file_exists(name)) unopened_serial_file(name);
  std::string text;
  try {
    text = read_serial_file_text(name);
  } catch (const std::runtime_error&) {
    unopened_serial_file(name);
  }
  number = parse_serial_number(text);
  if (!number) return unreadable_serial_file(name);
  return std::nullopt;
}

void choose_serial_file(EngineRun& run, const NamedFileLine& file) {
  claim_file_role(file.name, FileRole::serial_number_file, run.roles);
  run.programmer.serial_file_name = file.name;
  run.serial.selected = true;
  // Never a rewrite half done by another station's PS.
  const SerialFileHold hold(run);
  read_serial_file(run);
}

void read_serial_file(EngineRun& run) {
  SerialState& serial = run.serial;
  const ShortText& name = run.programmer.serial_file_name;
  const std::optional<SerialNumber> number = parse_serial_number(read_serial_file_text(name));
  if (!number) {
    serial.display_text.clear();
    serial.selected = false;
    halt_on_refusal(unreadable_serial_file(name));
  }
  serial.number = *number;
  serial.display_text = serial_display_text(serial.number);
}

void increment_serial_number(SerialState& serial) {
  const bool advanced = advance_serial_number(serial.number);
  serial.display_text = serial_display_text(serial.number);
  if (!advanced) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Error - Can NOT update Serial Number.");
    internal_prog_halt(result::serial_number_exhausted);
  }
}

void program_serial_number(EngineRun& run) {
  SerialState& serial = run.serial;
  if (const StepCheck refusal = serial_selection_check(serial.selected)) {
    END_DEBUG_LINE();
    halt_on_refusal(*refusal);
  }
  const SerialFileHold hold(run);
  read_serial_file(run);
  passed(serial, SerialStep::read);
  // Both the reservation and the giving back rewrite the file.
  if (!serial.lock.writable()) unwritable_serial_file(run.programmer.serial_file_name);
  const SerialNumber number = serial.number;
  const std::string display_text = serial.display_text;
  // Nothing is reserved for a number that cannot be programmed whole; the last number cannot be
  // reserved either: programming it would hand it out again at the next run.
  if (const StepCheck refusal = serial_number_check(number, current_module_window(run.module))) {
    END_DEBUG_LINE();
    halt_on_refusal(*refusal);
  }
  increment_serial_number(serial);
  const SerialNumber reserved = serial.number;
  // No number is spent for a run that a cancel ends.
  // The file names the next number before this one reaches the device.
  reserve_serial_number(run, may_step_start(), reserved);
  // A run that ends at once (a second signal) gives the number back as a cancel would.
  platform::UndoAtOnce give_back_at_once =
      serial.lock.undo_rewrite_at_once(format_serial_number(reserved), format_serial_number(number));
  passed(serial, SerialStep::reserved);
  bool writing = false;
  std::int32_t failure = 0;
  try {
    failure = put_on_device(run, number, display_text, writing, give_back_at_once);
  } catch (...) {
    // A run ended once the write began (a signal, a close, a failure) may have left the number on the board.
    if (!writing) give_back(serial, number, reserved);
    throw;
  }
  if (failure != 0) {
    // Whatever the read-back found, a board whose write began may carry the number, or part of it.
    if (!writing) give_back(serial, number, reserved);
    internal_prog_halt(failure);
  }
  WRITELN_TO_DEBUG(" Success.");
  passed(serial, SerialStep::finished);
}

}  // namespace vx::programmer
