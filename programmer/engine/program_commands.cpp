#include "programmer/engine/program_commands.h"

#include <algorithm>
#include <memory>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/status_output.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "interface/target_writes.h"
#include "loaders/object_image.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/line_words.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_file_check.h"
#include "programmer/engine/object_file_data.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/engine/object_record_lines.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/range_parameters.h"

namespace vx::programmer {
namespace {

// How many object bytes go through the pipeline between two looks at the cancel button.
constexpr std::uint32_t bytes_per_abort_check = 256;

void write_unreadable_line(std::uint32_t device_address) {
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("Unable to read target byte at address $" + address_to_hex5(device_address) + ".");
}

void write_oversized_line() {
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(ShortText(oversized_block_line));
}

// Sorted, the programming pass shows its progress until the blocks are collected.
bool process_object_file_data(EngineRun& run, ProgramPipeline& pipeline) {
  const bool sorted = run.programmer.options.sort_flag;
  if (sorted) {
    if (!load_command_object_image(run)) return false;
    WRITE_TO_DEBUG(" Processing Object File Data ... ");
  }
  const bool fed = feed_object_file(run, pipeline, [sorted] {
    if (!check_abort()) return;
    if (sorted) WRITE_TO_DEBUG(ShortText(32, '\b'));
    halt_cancelled();
  });
  if (sorted) WRITE_TO_DEBUG(ShortText(32, '\b'));
  if (!fed) return false;
  const bool programmed = program_collected_blocks(run, pipeline);
  if (!sorted) {
    WRITE_TO_DEBUG(ShortText(five_backspaces) +
                   address_to_hex5(static_cast<std::uint32_t>(pipeline.current_address()) - 1));
  }
  return programmed;
}

// Programs one value of PB or PW and reads it back; false when the device holds something else.
bool program_value(EngineRun& run, std::int32_t address, std::uint32_t value, bool word) {
  ModuleState& module = run.module;
  reload_algorithm_page(run, program_routine_entry(module), true);
  ProgramPipeline pipeline = module_pipeline(module, address, address + 3);
  bool programmed = false;
  {
    // Continued status text stays hidden while one value of PB or PW is programmed.
    const QuietStatus quiet;
    if (word) pipeline.add_program_byte(static_cast<std::uint8_t>(value >> 8));
    pipeline.add_program_byte(static_cast<std::uint8_t>(value));
    programmed = program_collected_blocks(run, pipeline);
  }
  // The check found every byte in the module and none preserved: the pipeline takes them all.
  if (!programmed) {
    WRITELN_TO_DEBUG("Error during programming.");
    internal_prog_halt(result::programming_failed);
  }

  const std::uint32_t device = current_module_window(module).device_address(address);
  select_address_page(run, device);
  const std::uint32_t read_at = paged_read_address(module, device);
  const std::uint32_t readback = word ? READ_DATA_WORD(read_at) : READ_DATA_BYTE(read_at);
  restore_address_page(run);
  return readback == value;
}

struct ValueCommand {
  bool word;
  std::uint32_t largest;
  std::string_view readback_failure;
  ScriptResult readback_result;
  std::string_view range_warning;
};

ValueCommand value_command(bool word) {
  if (word) {
    return {true, 0xFFFF, result::last_word_failed.text, result::last_word_failed,
            "Warning - Programming address no longer in module."};
  }
  return {false, 0xFF, result::last_byte_failed.text, result::last_byte_failed, "Programming address no longer in module."};
}

void program_values(EngineRun& run, const ValueCommand& command, const ValueLine& line) {
  const ModuleWindow window = current_module_window(run.module);
  const auto size = static_cast<std::int64_t>(window.module_size);
  // The check found every value's bytes in the module.
  std::int64_t offset = line.offset;
  for (const std::uint32_t value : line.values) {
    if (!program_value(run, static_cast<std::int32_t>(window.cm_base + offset), value, command.word)) {
      END_DEBUG_LINE();
      WRITELN_TO_DEBUG(ShortText(command.readback_failure));
      internal_prog_halt(command.readback_result);
    }
    if (check_abort()) {
      END_DEBUG_LINE();
      halt_cancelled();
    }
    offset += command.word ? 2 : 1;
  }
  // Values that end at the module's last byte say so; inside the module the end is quiet.
  if (offset < size) return;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(ShortText(command.range_warning));
}

// Sorted: the loaded bytes first..last, in ascending address order.
void feed_loaded_bytes(ProgramPipeline& pipeline, std::vector<LoadedByte>::const_iterator first,
                       std::vector<LoadedByte>::const_iterator last, const std::function<void()>& between) {
  std::uint32_t count = 0;
  for (; first != last && !pipeline.stopped(); ++first) {
    pipeline.set_current_address(first->address);
    pipeline.add_program_byte(first->byte);
    if (++count % bytes_per_abort_check == 0) between();
  }
}

}  // namespace

ProgramPipeline module_pipeline(const ModuleState& module, std::int32_t low, std::int32_t high,
                                DeviceByteReader read_device) {
  ProgramPipeline pipeline(current_module_window(module), current_blocking_rules(module), std::move(read_device));
  pipeline.reset(low);
  pipeline.set_range(low, high);
  return pipeline;
}

bool feed_object_file(EngineRun& run, ProgramPipeline& pipeline, const std::function<void()>& between) {
  if (run.programmer.options.sort_flag) {
    if (!load_command_object_image(run)) return false;
    const std::vector<LoadedByte>& bytes = loaded_image_bytes(run.programmer);
    feed_loaded_bytes(pipeline, bytes.begin(), bytes.end(), between);
    return true;
  }
  // Unsorted: the data lines of the object file (of a map file's S-record file) in file order.
  RememberedRecordFiles& remembered = run.programmer.remembered_files;
  const std::optional<ShortText> name = object_lines_file(remembered, run.programmer.object_file_name);
  if (!name) return true;
  const std::shared_ptr<const RecordLines> lines = record_lines(remembered, *name, true);
  for (const ObjectDataRecord& record : lines->records()) {
    pipeline.set_current_address(record.address);
    for (const std::uint8_t byte : record.bytes) pipeline.add_program_byte(byte);
    // A line past a stop is not read.
    if (pipeline.stopped()) return lines->opened();
    between();
  }
  return !lines->bad() && lines->opened();
}

bool feed_object_range(EngineRun& run, ProgramPipeline& pipeline, std::int32_t low, std::int32_t high,
                       const std::function<void()>& between) {
  if (!run.programmer.options.sort_flag) return feed_object_file(run, pipeline, between);
  if (!load_command_object_image(run)) return false;
  const std::vector<LoadedByte>& bytes = loaded_image_bytes(run.programmer);
  const auto below = [](const LoadedByte& loaded, std::int32_t at) { return loaded.address < at; };
  auto first = std::lower_bound(bytes.begin(), bytes.end(), low, below);
  auto last = std::lower_bound(first, bytes.end(), std::int64_t{high} + 1,
                               [](const LoadedByte& loaded, std::int64_t at) { return loaded.address < at; });
  // The pipeline drops every byte outside low..high, and a dropped byte only closes the open
  // block: the byte before the range and the one after it do all that the others would.
  if (first != bytes.begin()) --first;
  if (last != bytes.end()) ++last;
  feed_loaded_bytes(pipeline, first, last, between);
  return true;
}

bool program_collected_blocks(EngineRun& run, ProgramPipeline& pipeline, const std::function<void()>& writing_begins,
                              ShownAddress shown) {
  const std::vector<ProgramBlock> blocks = pipeline.take_blocks();
  if (pipeline.unreadable()) {
    write_unreadable_line(pipeline.unreadable_address());
    return false;
  }
  if (pipeline.oversized()) {
    write_oversized_line();
    return false;
  }
  if (blocks.empty()) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("No data to program.");
    return false;
  }
  ModuleState& state = run.module;
  const ModuleWindow window = current_module_window(state);
  const std::uint16_t buffer_size = current_blocking_rules(state).ram_buffer_size;
  for (const ProgramBlock& block : blocks) {
    // The routine's RAM buffer must take the block whole.
    if (block.bytes.size() > buffer_size) {
      write_oversized_line();
      return false;
    }
    const std::uint32_t device = window.device_address(block.start);
    const auto length = static_cast<std::uint16_t>(block.bytes.size());
    PUT_DATA_BYTE_BLOCK(state.entries[entry::ram_buffer], length, block.bytes.data());
    const std::uint32_t shown_address = shown == ShownAddress::device ? device : static_cast<std::uint32_t>(block.start);
    WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(shown_address));
    const StepPermit permit = may_step_start();
    if (writing_begins && &block == &blocks.front()) writing_begins();
    const RoutineOutcome outcome = call_program_routine(run, permit, device, length);
    // A cancel, during a block or between two, is the user's and never reads as a finished
    // programming; its line does not run on from the block's address.
    if (outcome.cancelled || check_abort()) {
      END_DEBUG_LINE();
      halt_cancelled();
    }
    if (outcome.failed()) {
      WRITELN_TO_DEBUG("Error during programming.");
      internal_prog_halt(result::programming_failed);
    }
  }
  return true;
}

StepCheck object_file_selection_check(const ShortText& rest_of_line, bool cut, const FileRoles& roles) {
  if (!name_refusal_reason(rest_of_line, cut)) {
    if (StepCheck refusal = file_role_check(trim(rest_of_line), FileRole::object_file, result::file_not_found, roles)) {
      return refusal;
    }
  }
  if (StepCheck refusal = named_file_check(rest_of_line, cut, "Object file")) return refusal;
  // Another user's file on a shared station: every command that reads it would fail.
  const ShortText name = trim(rest_of_line);
  if (readable_file_exists(name)) return std::nullopt;
  return StepRefusal{{"", "Object file " + name + " cannot be read.\x07"}, result::file_not_found};
}

void select_object_file(EngineRun& run, const NamedFileLine& file) {
  claim_file_role(file.name, FileRole::object_file, run.roles);
  run.programmer.object_file_name = file.name;
  run.programmer.object_file_specified = true;
}

void program_module(EngineRun& run, std::int32_t low, std::int32_t high) {
  reload_algorithm_page(run, program_routine_entry(run.module), true);
  check_object_file_for_programming(run, low, high);
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG(run.module.programming_also_verifies ? "Programming and Verifying." : "Programming.");
  WRITE_TO_DEBUG("\b Address $     ");
  ProgramPipeline pipeline = module_pipeline(run.module, low, high);
  bool programmed = false;
  {
    // Padding bytes come one block read per cache line; every read comes before the first write.
    const ReadCacheSwitch cache(true);
    programmed = process_object_file_data(run, pipeline);
  }
  WRITE_TO_DEBUG(" ");
  if (!programmed) {
    WRITELN_TO_DEBUG("Error during programming.");
    internal_prog_halt(result::programming_failed);
  }
  WRITELN_TO_DEBUG("Programmed.");
}

void program_module_range(EngineRun& run, const ParameterRange& range) { program_module(run, range.start, range.end); }

StepCheck value_line_check(const ShortText& parameters, bool word, const ModuleWindow& window, ValueLine* read) {
  const ValueCommand command = value_command(word);
  const ParameterFailure bad_value{result::bad_parameter, bad_hex_parameter().lines.front()};
  std::size_t cursor = 1;
  const std::optional<std::int32_t> start = hex_word_value(line_word(parameters, cursor));
  if (!start) return bad_hex_parameter();
  const std::int64_t offset = static_cast<std::int64_t>(*start) - window.cm_base;
  const auto in_module = [&window](std::int64_t at) {
    return address_in_module(window, static_cast<std::int32_t>(window.cm_base + at));
  };
  // A word lies in the module when both its bytes do: the module's end and a gap between its
  // ranges take it as they take a byte.
  const ParameterFailure outside{result::start_not_in_module_to_program, result::start_not_in_module_to_program.text};
  if (!in_module(offset)) return parameter_refusal(outside);
  if (word && offset % 2 != 0) return parameter_refusal({result::start_not_word_aligned, result::start_not_word_aligned.text});
  if (word && !in_module(offset + 1)) return parameter_refusal(outside);
  // Every value is read before the first is programmed: one that is not hexadecimal or wider than
  // a byte or word programs nothing, and so does a line without a value.
  std::vector<std::uint32_t> values;
  for (ShortText value_word = line_word(parameters, cursor); !value_word.empty(); value_word = line_word(parameters, cursor)) {
    const std::optional<std::int32_t> value = hex_word_value(value_word);
    if (!value || static_cast<std::uint32_t>(*value) > command.largest) return parameter_refusal(bad_value);
    values.push_back(static_cast<std::uint32_t>(*value));
  }
  if (values.empty()) return parameter_refusal(bad_value);
  // Every byte the line names must reach the part, or the check would let an erase run before a
  // refusal: none in a gap between the module's ranges, past its end, or in a preserved range,
  // which the programming passes over.
  const std::int64_t last = offset + static_cast<std::int64_t>(values.size()) * (word ? 2 : 1) - 1;
  const ShortText bytes = "Error - Bytes " + relative_range_text(window, static_cast<std::uint32_t>(offset),
                                                                 static_cast<std::uint32_t>(last));
  for (std::int64_t at = offset; at <= last; ++at) {
    if (!in_module(at)) return parameter_refusal({result::start_not_in_module_to_program, bytes + " do not all lie in the module."});
    if (const std::optional<RelativeRange> kept = preserve_range_holding(window, static_cast<std::int32_t>(window.cm_base + at))) {
      const ShortText range = relative_range_text(window, static_cast<std::uint32_t>(kept->start), static_cast<std::uint32_t>(kept->end));
      return parameter_refusal({command.readback_result, bytes + " reach into the preserved range " + range + "."});
    }
  }
  if (read != nullptr) *read = {offset, std::move(values)};
  return std::nullopt;
}

void program_bytes(EngineRun& run, const ValueLine& line) { program_values(run, value_command(false), line); }

void program_words(EngineRun& run, const ValueLine& line) { program_values(run, value_command(true), line); }

}  // namespace vx::programmer
