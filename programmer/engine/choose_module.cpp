#include "programmer/engine/choose_module.h"

#include <functional>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/file_checks.h"
#include "foundation/hex_digits.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "foundation/text_lines.h"
#include "interface/cable_handshake.h"
#include "interface/engine_settings.h"
#include "interface/interface_speed.h"
#include "interface/port_state.h"
#include "interface/port_table.h"
#include "interface/srecord_download.h"
#include "interface/target_connection.h"
#include "interface/target_operations.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/algorithm_source_view.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/command_numbers.h"
#include "programmer/engine/erase_commands.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/flash_controller.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/script_hooks.h"
#include "programmer/engine/startup_settings.h"

namespace vx::programmer {
namespace {

constexpr char bell = '\x07';
constexpr std::int32_t lowest_bus_frequency = 175'000;
constexpr std::uint32_t entry_table_start = 18;
// The header pass echoes the file's first plain lines: its title.
constexpr int echoed_plain_lines = 2;

ShortText file_type() { return algorithm_extension(); }

ShortText unopened_algorithm_line(const ShortText& file_name) { return "Error opening file: " + file_name; }

[[noreturn]] void fail_cm(ProgrammerRun& programmer, const ShortText& message, const ScriptResult& code) {
  WRITELN_TO_DEBUG("");
  WRITELN_TO_DEBUG(message + ShortText(1, bell));
  programmer.algorithm_loaded = false;
  internal_prog_halt(code);
}

// A divider from a clock this slow would be 0xFF: the routine would program with a wrong clock.
StepCheck bus_frequency_refusal(std::int32_t frequency) {
  if (frequency >= lowest_bus_frequency) return std::nullopt;
  const ShortText why = "Bus frequency of " + long_to_str(frequency) + " Hz is too low to set the flash clock.";
  return StepRefusal{{"", why + ShortText(1, bell)}, result::processor_not_accessible};
}

// CM's check refused a fixed frequency before the reset; a measured one is known only here.
std::int32_t usable_bus_frequency(ProgrammerRun& programmer, std::int32_t frequency) {
  if (const StepCheck refusal = bus_frequency_refusal(frequency)) refuse_algorithm(programmer, *refusal);
  return frequency;
}

std::int32_t bus_frequency_for_erase(const EngineRun& run) {
  if (run.programmer.options.fixed_bus_frequency_set) return run.programmer.options.fixed_bus_frequency;
  return static_cast<std::int32_t>(sync_with_retry(run.sync.sync_parameter));
}

void derive_clocks(EngineRun& run) {
  ModuleState& module = run.module;
  if (!run.programmer.options.fixed_bus_frequency_set) {
    const std::int32_t frequency = static_cast<std::int32_t>(sync_with_retry(run.sync.sync_parameter));
    twiddle_stop();
    WRITE_TO_DEBUG("(Bus Freq = " + long_to_str(frequency / 1000) + "KHz)");
    twiddle_start();
    usable_bus_frequency(run.programmer, frequency);
    module.timing_factor = static_cast<std::int32_t>(static_cast<std::int64_t>(frequency) * 33 / 8'000'000);
    module.fcdiv_value = static_cast<std::uint16_t>(flash_clock_divider(frequency));
    return;
  }
  const std::int32_t frequency = usable_bus_frequency(run.programmer, run.programmer.options.fixed_bus_frequency);
  GET_CPU_THINGS();
  module.timing_factor = std::max(frequency / 494'253, 1);
  module.fcdiv_value = static_cast<std::uint16_t>(flash_clock_divider(frequency));
}

StepRefusal invalid_file_refusal(const ShortText& invalid_line, const ShortText& file_name) {
  return StepRefusal{{"", "Invalid algorithm line : " + invalid_line + ShortText(1, bell), "",
                      "Invalid " + file_type() + " file : " + file_name + ShortText(1, bell)},
                     result::invalid_algorithm};
}

// The keyword pass over the file's text into `module`: every keyword line read (and, when it acts
// on a run, done), a routine record that does not read marking the file invalid, the first one giving the
// routine's base. Its refusal: a file that requires a newer programmer ends it at that line, else
// the first line that did not read refuses the file at its end.
StepCheck keyword_pass(SrecordDownload& download, const std::string& text, const ShortText& file_name, ModuleState& module,
                       EngineRun* acting) {
  std::istringstream file(text);
  // The check may run while a download is in use.
  const auto saved = std::make_unique<SrecordDownload>(download);
  download.file = &file;
  download.error = false;
  std::optional<ShortText> invalid_line;
  StepCheck refusal;
  bool first_record = true;
  while (!refusal && file.peek() != std::char_traits<char>::eof()) {
    if (read_srecord_line(false)) {
      if (download.error) module.invalid = true;
      if (first_record && !module.invalid) {
        module.algorithm_base_address = download.record_address & module.section_mask;
        first_record = false;
      }
    } else {
      refusal = take_keyword_line(download.line, module, acting);
    }
    if (module.invalid && !invalid_line) invalid_line = download.line;
  }
  download = *saved;
  if (!refusal && invalid_line) return invalid_file_refusal(*invalid_line, file_name);
  return refusal;
}

// What the keyword pass would refuse, found before the part is touched.
StepCheck keyword_refusal(SrecordDownload& download, const ModuleState& chosen, const ShortText& file_name,
                          const std::string& text) {
  ModuleState module;
  // Kept preserve ranges leave the file's PRESERVE_RANGE= lines unread.
  module.keep_preserve = chosen.keep_preserve;
  return keyword_pass(download, text, file_name, module, nullptr);
}

// The keyword settings back to a start, the routine's base at the run's address until its first
// record says otherwise.
void reset_run_keywords(EngineRun& run) {
  reset_keyword_state(run.module, static_cast<std::uint32_t>(run.programmer.current_address));
}

void run_keyword_pass(EngineRun& run, const ShortText& file_name) {
  reset_run_keywords(run);
  run.interface_settings.objects = ObjectRanges{};
  const std::optional<std::string> text = read_algorithm_text(file_name);
  if (!text) {
    twiddle_stop();
    fail_cm(run.programmer, unopened_algorithm_line(file_name), result::algorithm_not_opened);
  }
  if (const StepCheck refusal = keyword_pass(run.download, *text, file_name, run.module, &run)) {
    refuse_algorithm(run.programmer, *refusal);
  }
}

void read_entry_table(ModuleState& module) {
  const std::size_t count = entry_table_start + module.user_command_total;
  module.entries.fill(0);
  for (std::size_t n = 0; n < count; ++n) {
    module.entries[n] = module.short_table ? READ_DATA_WORD(module.algorithm_base_address + 2 * n)
                                           : READ_DATA_LONG(module.algorithm_base_address + 4 * n);
  }
  for (std::size_t n = 0; n < module.user_command_total; ++n) {
    module.user_commands[n].routine = module.entries[entry::first_user_routine + n];
  }
}

using RoutineEntries = std::array<std::uint32_t, entry::count>;

// A RAM buffer that cannot hold whole blocks would let a block run past it. The unit every
// program block is cut to is the blocking mask's, else the routine's width.
StepCheck ram_buffer_refusal(const ShortText& file_name, const RoutineEntries& entries,
                             std::optional<std::uint32_t> blocking_mask) {
  if (entries[entry::program_byte] == 0 && entries[entry::program_word] == 0) return std::nullopt;
  const std::uint32_t size = entries[entry::ram_buffer_size];
  const std::uint32_t unit = blocking_mask ? *blocking_mask + 1 : entries[entry::program_word] != 0 ? 2 : 1;
  if (size != 0 && unit != 0 && size >= unit && size % unit == 0) return std::nullopt;
  return StepRefusal{{"", "RAM buffer size $" + hex_long(size) + " does not hold whole blocks of $" + hex_long(unit) +
                              " bytes.",
                      "Invalid " + file_type() + " file : " + file_name + ShortText(1, bell)},
                     result::invalid_algorithm};
}

void check_ram_buffer(EngineRun& run, const ShortText& file_name) {
  const ModuleState& module = run.module;
  const StepCheck refusal = ram_buffer_refusal(
      file_name, module.entries, module.blocking ? std::optional<std::uint32_t>(module.blocking_mask) : std::nullopt);
  if (!refusal) return;
  run.programmer.algorithm_loaded = false;
  halt_on_refusal(*refusal);
}

// The read service sees the module's ranges at their device addresses and its paged reads.
void publish_module_ranges(EngineRun& run) {
  const ModuleState& module = run.module;
  ObjectRanges& objects = run.interface_settings.objects;
  objects.ranges.clear();
  for (const AddressRange& range : module.module_ranges) objects.ranges.push_back(ObjectRange{range.start, range.end});
  objects.range_offset = module_start(module);
  objects.paging_window = module.address_paging;
  objects.window_mask = module.paging_complement;
  objects.window_base = module.paging_offset;
}

void enable_module(EngineRun& run) {
  ModuleState& module = run.module;
  if (module.entries[entry::module_enable] == 0) {
    WRITE_TO_DEBUG("Done.");
    return;
  }
  const RoutineOutcome outcome = call_module_enable_routine(run);
  if (outcome.cancelled) halt_cancelled();
  if (!outcome.failed()) {
    WRITE_TO_DEBUG("Done.(FCDIV=$" + hex_byte(READ_DATA_BYTE(flash::FCDIV)) + ")");
    module.entries[entry::module_enable] = 0;
    return;
  }
  WRITELN_TO_DEBUG("");
  WRITELN_TO_DEBUG(result::module_not_enabled.text + ShortText(1, bell));
  run.programmer.algorithm_loaded = false;
  run.hooks.reset_command_tables();
  internal_prog_halt(result::module_not_enabled);
}

// The module's base address (a line without the one the file needs was refused before the part
// was touched) and, for a word routine without BLOCKING_MASK=, blocks of whole words.
void take_base_and_blocking(ModuleState& module) {
  if (!module.no_base_address) module.cm_base_address = module.base_parameter;
  if (!module.blocking && module.entries[entry::program_word] != 0) {
    module.blocking = true;
    module.blocking_mask = 1;
    module.blocking_low = 0;
    module.blocking_high = 0xFFFFFFFF;
  }
}

// A file that places its module itself takes no base word.
void warn_base_word_untaken(const EngineRun& run, const ShortText& file_name, const ShortText& base_word) {
  if (base_word.empty()) return;
  const std::optional<ModulePlace> place = read_module_place(file_name);
  if (place && place->no_base_address) run.hooks.warn_untaken_word(base_word, command::CM);
}

void forget_user_commands(ModuleState& module) {
  module.user_commands = {};
  module.user_command_total = 0;
}

// A USER= or RESET_ON_USER= line read into the module's user commands.
bool take_header_line(EngineRun& run, const ShortText& line) {
  return read_user_line(run, line) || read_reset_on_user_line(run.module, line);
}

void run_header_pass(EngineRun& run, std::istream& file) {
  forget_user_commands(run.module);
  AlgorithmSourceView* source = run.source_view;
  if (source != nullptr) source->clear_source_lines();
  int echoed = 0;
  ShortText line;
  while (read_text_line(file, line)) {
    if (source != nullptr) source->add_source_line(line.view());
    if (take_header_line(run, line)) continue;
    if (echoed < echoed_plain_lines) {
      check_abort();
      END_DEBUG_LINE();
      WRITELN_TO_DEBUG(line);
      ++echoed;
    }
  }
}

// The routine's entry table as the load leaves it at the first record's address and CM reads it
// back; none when the file does not load it whole (those bytes are whatever the part's RAM holds).
std::optional<RoutineEntries> loaded_entries(const std::map<std::uint32_t, std::uint8_t>& image,
                                             std::uint32_t table_address, bool short_table) {
  const std::uint32_t width = short_table ? 2 : 4;
  RoutineEntries entries{};
  for (std::uint32_t n = 0; n < entry_table_start; ++n) {
    for (std::uint32_t byte = 0; byte < width; ++byte) {
      const auto held = image.find(table_address + width * n + byte);
      if (held == image.end()) return std::nullopt;
      entries[n] = entries[n] << 8 | held->second;
    }
  }
  return entries;
}

using RoutineRecord = std::pair<std::uint32_t, std::vector<std::uint8_t>>;

// The routine records of the file's first section at their addresses within it, as the load
// reads them.
struct RoutineRecords {
  std::vector<RoutineRecord> records;
  // A data pair does not read.
  bool unreadable = false;
  // A record the keyword pass refuses: its check says why.
  bool refused_by_keyword_pass = false;
};

std::optional<RoutineRecords> read_routine_records(SrecordDownload& download, const ShortText& file_name,
                                                   std::uint32_t section_mask) {
  const std::optional<std::string> text = read_algorithm_text(file_name);
  if (!text) return std::nullopt;
  std::istringstream file(*text);
  // The check may run while a download is in use.
  const auto saved = std::make_unique<SrecordDownload>(download);
  download.file = &file;
  download.error = false;
  RoutineRecords routine;
  std::uint32_t first_section = 0;
  while (file.peek() != std::char_traits<char>::eof()) {
    if (!read_srecord_line(false)) continue;
    if (download.error) {
      routine.refused_by_keyword_pass = true;
      break;
    }
    const std::uint32_t section = download.record_address & ~section_mask;
    if (routine.records.empty()) first_section = section;
    if (section != first_section) continue;
    // The data follows the type, the count and 2, 3 or 4 address bytes.
    const std::size_t first = 4u + 2u * static_cast<std::size_t>(download.line[1] - '0' + 1);
    std::vector<std::uint8_t> data;
    for (std::uint16_t i = 0; i < download.data_count; ++i) {
      const std::uint32_t value = hex_pair(download.line.view(), first + 2u * i);
      routine.unreadable = routine.unreadable || value > 0xFF;
      data.push_back(static_cast<std::uint8_t>(value));
    }
    routine.records.emplace_back(download.record_address & section_mask, std::move(data));
  }
  download = *saved;
  return routine;
}

// What RAM holds after the load: each address's last byte.
std::map<std::uint32_t, std::uint8_t> loaded_image(const std::vector<RoutineRecord>& records) {
  std::map<std::uint32_t, std::uint8_t> image;
  for (const auto& [address, data] : records) {
    for (std::size_t i = 0; i < data.size(); ++i) image[address + static_cast<std::uint32_t>(i)] = data[i];
  }
  return image;
}

// What the load and its read-back would refuse, found in the file's records alone: a data pair
// that does not read; in record order, a byte that lands in the module its entry table gives (the
// module is flash, which takes no background write) or at an address a later record gives another
// byte (the read-back finds the first such byte); and then the RAM buffer its entry table gives.
// Like the load, it reads the first record's section only. A file that loads no record, or not its
// whole entry table, is refused. A record the keyword pass refuses is refused by its check first.
StepCheck loaded_records_refusal(SrecordDownload& download, const ShortText& file_name, const ModulePlace& place) {
  const std::optional<RoutineRecords> routine = read_routine_records(download, file_name, place.section_mask);
  if (!routine || routine->refused_by_keyword_pass) return std::nullopt;
  if (routine->unreadable) {
    return StepRefusal{{"", "Error reading " + file_type() + " file." + ShortText(1, bell)}, result::algorithm_unreadable};
  }
  const std::vector<RoutineRecord>& records = routine->records;
  // No record loads the entry table: it would be what the part's RAM held.
  if (records.empty()) {
    return StepRefusal{{"", "Error loading " + file_type() + " file : " + file_name +
                                " (its routine's entry table is not loaded: it holds no routine record)" + ShortText(1, bell)},
                       result::algorithm_not_loaded};
  }
  std::map<std::uint32_t, std::uint8_t> image = loaded_image(records);
  const std::optional<RoutineEntries> entries = loaded_entries(image, records.front().first, place.short_table);
  const auto in_module = [&entries](std::uint32_t at) {
    if (!entries) return false;
    const std::uint64_t start = (*entries)[entry::module_start];
    return at >= start && at < start + (*entries)[entry::module_size];
  };
  for (const auto& [address, data] : records) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::uint32_t at = address + static_cast<std::uint32_t>(i);
      if (image[at] == data[i] && !in_module(at)) continue;
      return StepRefusal{{"", "Error loading " + file_type() + " file : " + file_name + " at address " + hex_long(at) +
                                  ShortText(1, bell)},
                         result::algorithm_not_loaded};
    }
  }
  // The routine's entry table would be what the part held there before: the module it gives, and
  // so the check of the script before an erase, would depend on the part's memory.
  if (!entries) {
    const std::uint32_t width = place.short_table ? 2 : 4;
    std::uint32_t at = records.front().first;
    while (image.contains(at)) ++at;
    if (at >= records.front().first + width * entry_table_start) at = records.front().first;
    return StepRefusal{{"", "Error loading " + file_type() + " file : " + file_name + " at address " + hex_long(at) +
                                " (its routine's entry table is not loaded whole)" + ShortText(1, bell)},
                       result::algorithm_not_loaded};
  }
  return ram_buffer_refusal(file_name, *entries, place.blocking_mask);
}

// The entry table the load leaves, read from the file; none when the file does not load it whole.
std::optional<RoutineEntries> entries_the_load_leaves(SrecordDownload& download, const ShortText& file_name) {
  const std::optional<ModulePlace> place = read_module_place(file_name);
  if (!place) return std::nullopt;
  const std::optional<RoutineRecords> routine = read_routine_records(download, file_name, place->section_mask);
  if (!routine || routine->unreadable || routine->refused_by_keyword_pass || routine->records.empty()) {
    return std::nullopt;
  }
  return loaded_entries(loaded_image(routine->records), routine->records.front().first, place->short_table);
}

}  // namespace

ModuleChoiceLeaves::ModuleChoiceLeaves(EngineRun& run)
    : run_(run), module_(run.module), put_back_table_(run.hooks.keep_command_table()) {}

ModuleChoiceLeaves::~ModuleChoiceLeaves() {
  run_.module = module_;
  put_back_table_();
}

bool ModuleChoiceLeaves::leave(const ShortText& file_name, const std::string& text) {
  const std::optional<RoutineEntries> entries = entries_the_load_leaves(run_.download, file_name);
  if (!entries) return false;
  run_.module.entries = *entries;
  forget_user_commands(run_.module);
  std::istringstream file(text);
  ShortText line;
  while (read_text_line(file, line)) take_header_line(run_, line);
  run_.hooks.offer_module_commands();
  run_.hooks.set_enables();
  take_base_and_blocking(run_.module);
  return true;
}

std::unique_ptr<ModuleChoiceLeaves> ModuleChoiceLeaves::of(EngineRun& run, const CmParameters& parameters) {
  const std::optional<std::string> text = read_algorithm_text(parameters.name);
  if (!text) return nullptr;
  std::unique_ptr<ModuleChoiceLeaves> choice(new ModuleChoiceLeaves(run));
  reset_run_keywords(run);
  ModuleState& module = run.module;
  module.base_parameter_given = parameters.base.has_value();
  module.base_parameter = parameters.base.value_or(0);
  if (keyword_pass(run.download, *text, parameters.name, module, nullptr) || !choice->leave(parameters.name, *text)) {
    return nullptr;
  }
  return choice;
}

bool take_module_choice(EngineRun& run, const CmParameters& parameters) {
  ModuleState module;
  std::function<void()> chosen_table;
  {
    const std::unique_ptr<ModuleChoiceLeaves> choice = ModuleChoiceLeaves::of(run, parameters);
    if (!choice) return false;
    module = run.module;
    chosen_table = run.hooks.keep_command_table();
  }
  run.module = std::move(module);
  chosen_table();
  return true;
}

std::unique_ptr<ModuleChoiceLeaves> ModuleChoiceLeaves::after_keyword_pass(EngineRun& run, const ShortText& file_name) {
  const std::optional<std::string> text = read_algorithm_text(file_name);
  if (!text) return nullptr;
  std::unique_ptr<ModuleChoiceLeaves> choice(new ModuleChoiceLeaves(run));
  if (!choice->leave(file_name, *text)) return nullptr;
  return choice;
}

namespace {

// The part arrived secured: its data goes with the erase that unsecures it, the preserved ranges
// among it. Their addresses need the module this CM leaves.
void say_preserved_ranges_lost(EngineRun& run) {
  if (run.module.preserve_ranges.count == 0) return;
  const std::unique_ptr<ModuleChoiceLeaves> module =
      ModuleChoiceLeaves::after_keyword_pass(run, run.programmer.algorithm_file_name);
  if (module) {
    say_preserved_ranges_not_kept(current_module_window(run.module));
    return;
  }
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("WARNING - Device is secured: its preserved data ranges cannot be kept.");
}

// True when the part had to be reset for its new security state.
bool unsecure_device(EngineRun& run) {
  if (!target_is_secured()) return false;
  flash_blank_check(run);
  if (!target_is_secured()) return false;
  // The unsecuring erase is an erase: the script is checked first, against the module this CM leaves.
  run.hooks.check_script_before_unsecuring_erase();
  twiddle_stop();
  say_preserved_ranges_lost(run);
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Device is secured. Erasing ...");
  const StepPermit permit = may_step_start();
  set_flash_clock_divider(run.module, usable_bus_frequency(run.programmer, bus_frequency_for_erase(run)));
  flash_mass_erase(run, permit);
  flash_blank_check(run);
  flash_unsecure(run, permit);
  WRITE_TO_DEBUG(" Done.");
  // The new security state takes effect at the next reset.
  const bool reset = target_is_secured();
  if (reset) FORCE_BACKGROUND_MODE();
  twiddle_start();
  return reset;
}

}  // namespace

CmParameters cm_parameters(const ShortText& rest_of_line) {
  const ShortText text = trim(rest_of_line);
  CmParameters parameters{text, std::nullopt, ShortText()};
  const std::size_t blank = text.view().find_last_of(' ');
  if (blank != std::string_view::npos) {
    const ShortText after = text.substr(blank + 1);
    std::int32_t value = 0;
    if (!after.empty() && str_to_long("$" + after, value)) {
      parameters.base = static_cast<std::uint32_t>(value);
      parameters.base_word = after;
      parameters.name = trim(text.substr(0, blank));
    }
  }
  return parameters;
}

StepCheck choose_module_check(const EngineRun& run, const CmParameters& parameters) {
  if (!valid_file_exists(parameters.name)) {
    return StepRefusal{{file_type() + " file does not exist." + ShortText(1, bell), "File: " + parameters.name},
                       result::algorithm_missing};
  }
  const std::optional<ModulePlace> place = read_module_place(parameters.name);
  if (place && !place->no_base_address && !parameters.base) {
    return StepRefusal{{"Error - Choose Module command is missing the required Base Address parameter."},
                       result::bad_parameter};
  }
  // Refused before the reset, with the line CM's own reading gives.
  const std::optional<std::string> text = read_algorithm_text(parameters.name);
  if (!text) {
    return StepRefusal{{"", unopened_algorithm_line(parameters.name) + ShortText(1, bell)}, result::algorithm_not_opened};
  }
  if (StepCheck refusal = keyword_refusal(run.download, run.module, parameters.name, *text)) return refusal;
  if (run.programmer.options.fixed_bus_frequency_set) {
    if (StepCheck refusal = bus_frequency_refusal(run.programmer.options.fixed_bus_frequency)) return refusal;
  }
  if (!place) return std::nullopt;
  return loaded_records_refusal(run.download, parameters.name, *place);
}

StepCheck choose_module_line_check(const EngineRun& run, const ShortText& rest_of_line, bool cut, const FileRoles& roles) {
  const CmParameters parameters = cm_parameters(rest_of_line);
  if (const std::optional<ShortText> reason = name_refusal_reason(rest_of_line, cut)) {
    return StepRefusal{{"", file_type() + " file does not exist." + ShortText(1, bell), *reason}, result::algorithm_missing};
  }
  if (StepCheck refusal = file_role_check(parameters.name, FileRole::algorithm_file, result::algorithm_missing, roles)) {
    return refusal;
  }
  StepCheck refusal = choose_module_check(run, parameters);
  if (refusal) refusal->ends_open_line = true;
  return refusal;
}

namespace {

// The module of a file whose CM line was checked, or that an earlier CM chose.
void load_module(EngineRun& run, const ShortText& file_name, const ShortText& base_word) {
  warn_base_word_untaken(run, file_name, base_word);
  init_prg(run);
  LOAD_PRG(run, file_name);
  verify_prg(run, file_name);
  const FileCrc crc = check_file_crc16(file_name);
  if (!crc.matches) {
    WRITELN_TO_DEBUG("");
    WRITELN_TO_DEBUG("WARNING - Selected " + file_type() + " file has been modified. CRC16 = $" + hex_word(crc.computed) +
                     ShortText(1, bell));
  }
  read_entry_table(run.module);
  check_ram_buffer(run, file_name);
  run.hooks.set_enables();
  run.hooks.rebuild_command_list();
  publish_module_ranges(run);
  run.programmer.algorithm_loaded = true;
  enable_module(run);
  take_base_and_blocking(run.module);
}

}  // namespace

void choose_module_command(EngineRun& run, const CmParameters& parameters) {
  run.hooks.reset_command_tables();
  ModuleState& module = run.module;
  module.base_parameter_given = parameters.base.has_value();
  if (parameters.base) module.base_parameter = *parameters.base;
  run.programmer.algorithm_file_name = parameters.name;
  claim_file_role(parameters.name, FileRole::algorithm_file, run.roles);
  load_module(run, parameters.name, parameters.base_word);
}

void choose_previous_module(EngineRun& run) {
  run.hooks.reset_command_tables();
  const ModuleState& module = run.module;
  const ShortText file_name = run.programmer.algorithm_file_name;
  claim_named_file(file_name, FileRole::algorithm_file, result::algorithm_missing, run.roles);
  const std::optional<std::uint32_t> base =
      module.base_parameter_given ? std::optional<std::uint32_t>(module.base_parameter) : std::nullopt;
  // A CM that fails here must not leave its enables or a saved file name behind.
  if (const StepCheck refusal = choose_module_check(run, {file_name, base, ShortText()})) {
    run.programmer.algorithm_loaded = false;
    END_DEBUG_LINE();
    halt_on_refusal(*refusal);
  }
  load_module(run, file_name, ShortText());
}

bool init_prg(EngineRun& run) {
  ProgrammerRun& programmer = run.programmer;
  WRITELN_TO_DEBUG("");
  port_out(static_cast<std::uint16_t>(run.port.port_base_address), 7);
  if (!FORCE_BACKGROUND_MODE()) fail_cm(programmer, result::no_background_mode.text, result::no_background_mode);
  WRITE_TO_DEBUG("Initializing.");
  twiddle_start();
  if (!check_target_after_command()) {
    twiddle_stop();
    fail_cm(programmer, "Not able to access processor. Try a software reset.", result::processor_not_accessible);
  }
  if (programmer.current_address == -1) {
    twiddle_stop();
    WRITELN_TO_DEBUG("Target has been RESET and is active.");
    programmer.current_address = 0;
    return true;
  }
  run_keyword_pass(run, programmer.algorithm_file_name);
  // The reset that unsecured the part undid the pass's target writes (the watchdog switched
  // off, clock settings, trims): they must reach the part as it now runs.
  if (unsecure_device(run)) run_keyword_pass(run, programmer.algorithm_file_name);
  derive_clocks(run);
  PUT_CPU_THINGS();
  twiddle_stop();
  WRITELN_TO_DEBUG("Initialized.");
  return true;
}

bool LOAD_PRG(EngineRun& run, const ShortText& file_name) {
  const std::optional<std::string> text = read_algorithm_text(file_name);
  if (!text) fail_cm(run.programmer, unopened_algorithm_line(file_name), result::algorithm_not_opened);
  std::istringstream file(*text);
  run_header_pass(run, file);
  run.hooks.offer_module_commands();
  run.hooks.rebuild_command_list();
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Loading programming algorithm ... ");
  const std::int32_t speed = run.settings.bdm_speed;
  for (std::uint8_t type = 0; type <= 2; ++type) set_pci_delay(type, static_cast<std::uint16_t>(speed));
  load_algorithm_records(run, file_name);
  if (run.download.error) fail_cm(run.programmer, "Error reading " + file_type() + " file.", result::algorithm_unreadable);
  return true;
}

bool verify_prg(EngineRun& run, const ShortText& file_name) {
  const ModuleState& module = run.module;
  std::istringstream file(read_algorithm_text(file_name).value_or(""));
  SrecordDownload& download = run.download;
  download.file = &file;
  std::array<std::uint8_t, SrecordDownload::record_capacity> target{};
  while (file && file.peek() != std::char_traits<char>::eof()) {
    if (!read_srecord_line(true)) continue;
    std::uint32_t address = download.record_address;
    if (module.section_masked) {
      if ((address & ~module.section_mask) != module.current_section) continue;
      address &= module.section_mask;
    }
    GET_DATA_BYTE_BLOCK(address, download.data_count, target.data());
    for (std::uint16_t i = 0; i < download.data_count; ++i) {
      if (target[i] == download.data[i]) continue;
      download.file = nullptr;
      fail_cm(run.programmer, "Error loading " + file_type() + " file : " + file_name + " at address " + hex_long(address + i), result::algorithm_not_loaded);
    }
  }
  download.file = nullptr;
  return true;
}

}  // namespace vx::programmer
