/*
 * Loads object and debug files through a table of format modules whose entry points take no
 * arguments and exchange everything through the debug context's module interface, reporting
 * through get_debug_dll_error. start_object_loading must run first: it empties both stores, fills
 * the table and builds the joined dialog filter, and until then LOAD_OBJECT_FILE returns false.
 * LOAD_OBJECT_FILE asks each module in turn through TEST_LOAD_FILES, opens the first that accepts
 * the file, then pulls its blocks into the object records and its debug lists into trees.
 * driver_state holds the table and the test trace for every function here.
 */
#include "loaders/load_driver.h"

#include <span>
#include <string>
#include <string_view>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "loaders/current_debug_context.h"
#include "loaders/current_load_driver.h"
#include "loaders/database_dump.h"
#include "loaders/debug_context.h"
#include "loaders/dll_map.h"
#include "loaders/format_modules.h"

namespace vx::loaders {
namespace {

constexpr std::size_t module_name_width = 16;

LoadDriver driver_state;

const DebugDll& module_entry(std::uint8_t number) { return driver_state.modules[number - 1]; }

bool load_trace_on() { return current_debug_context().load_trace; }

void trace_test_result(std::uint8_t number, bool accepted) {
  TraceTextFile* trace = driver_state.test_trace.get();
  if (trace == nullptr || !load_trace_on()) return;
  // The module number in hex and its name padded to 16 columns, so the lines of all modules line
  // up.
  const ShortText head =
      hex_byte(number) + " - " + pad_blanks(current_debug_context().module.module_name, module_name_width) + " - ";
  if (accepted) {
    trace->line((head + "Valid file found.").view());
  } else {
    trace->line((head + "Valid file NOT found.").view());
    // The cause is the text left by the module's error_text entry, which TEST_LOAD_FILES calls
    // just before this.
    trace->line((" Cause = " + get_debug_dll_error_text()).view());
  }
}

// All module filters joined for an open-file dialog, each filter once.
void build_joined_filter() {
  std::string joined;
  std::string patterns;
  for (std::uint8_t n = 1; n <= driver_state.module_count; ++n) {
    const DebugDll& module = module_entry(n);
    module.name();
    const ShortText filter = module.filter();
    // This is a substring test, so a filter already contained in the joined text is left out, even
    // when it sits inside a longer one.
    if (joined.find(filter.view()) != std::string::npos) continue;
    if (!joined.empty()) joined += '|';
    joined += filter.view();
    // The pattern is the text after the first bar; for example, "Map (*.map)|*.map" adds "*.map",
    // and a filter without a bar contributes empty text.
    const std::size_t bar = filter.view().find('|');
    const ShortText after_bar = bar == std::string_view::npos ? ShortText() : filter.substr(bar + 1);
    if (!patterns.empty()) patterns += ';';
    patterns += trim(after_bar).view();
  }
  current_debug_context().module.joined_filter =
      ShortText("All Debug/Object Files | " + patterns + "|" + joined + "|All Files (*.*)|*.*");
}

// "load.dat" in the current directory: each block's address and bytes.
void trace_loaded_block(TraceTextFile& trace) {
  ModuleInterface& module = current_debug_context().module;
  trace.line("");
  trace.line(("debug_dll_load_address = " + hex_long(static_cast<std::uint32_t>(module.block_address))).view());
  trace.byte_block(std::span<const std::uint8_t>(module.block_data.data(), module.block_length));
}

// Stores the module's blocks until it has no more; false when it failed.
bool load_object_blocks(const DebugDll& module, TraceTextFile* trace) {
  ModuleInterface& state = current_debug_context().module;
  state.object_record_count = 0;
  state.object_byte_count = 0;
  // Primes the loop with a nonzero length so the first load entry runs; the module sets 0 when it
  // has no more.
  set_block_length(1);
  bool failed = false;
  while (get_block_length() != 0 && !failed) {
    module.load();
    if (get_debug_dll_error() != 0) {
      module.error_text();
      WRITELN_TO_DEBUG(get_debug_dll_error_text());
      failed = true;
    }
    // An error ends the loop only after this pass, so a block delivered together with an error is
    // still traced and stored.
    if (get_block_length() == 0) continue;
    if (trace != nullptr) trace_loaded_block(*trace);
    // One failed store frees every record stored so far, so a failed load leaves no partial image.
    if (PUT_OBJECT_RECORD(state.block_address, state.block_length, state.block_data.data())) {
      ++state.object_record_count;
      state.object_byte_count += state.block_length;
    } else {
      WRITELN_TO_DEBUG("Error - out of memory.");
      clear_object_records();
      failed = true;
    }
  }
  if (load_trace_on()) dump_object_records();
  return !failed;
}

// Loads the debug information and turns its lists into trees; false when it failed.
bool load_debug_part(const DebugDll& module) {
  module.debug();
  const bool failed = get_debug_dll_error() != 0;
  if (failed) {
    module.error_text();
    WRITELN_TO_DEBUG(get_debug_dll_error_text());
  }
  // The trees are built even when the debug entry failed and are then cleared along with the
  // object records, so a failed load leaves both stores empty.
  if (load_trace_on()) dump_debug_database();
  build_line_tree();
  build_symbol_tree();
  build_address_tree();
  if (failed) {
    clear_debug_database();
    clear_object_records();
  }
  return !failed;
}

}  // namespace

ShortText unknown_file_text(const ShortText& name) {
  constexpr std::string_view before = "Error (";
  constexpr std::string_view after = ") : File not found -or- Unknown file type.";
  // The fixed parts take 7 and 42 characters, so the name keeps at most max_length - 49 and the
  // whole message fits a ShortText.
  return before + name.substr(0, ShortText::max_length - before.size() - after.size()) + after;
}

LoadDriver& load_driver() { return driver_state; }

void reset_load_driver() { driver_state = LoadDriver{}; }

void REGISTER_DEBUG_DLLS(LoaderBuild build) {
  // This order fixes module numbers 1 to 4 and the order of testing; the fifth entry is reset to
  // null entry points.
  driver_state.modules = {map_module_entry(), ieee695_module_entry(), elf_module_entry(), imagecraft_module_entry()};
  driver_state.module_count = 4;
  driver_state.build = build;
  if (build != LoaderBuild::updater) return;
  driver_state.modules[0].filter = DEBUG_DLL_FILTER_MAP_UPDATER;
  driver_state.modules[2].test = nullptr;
  driver_state.modules[4] = intelhex_module_entry();
  driver_state.module_count = 5;
}

void start_object_loading(LoaderBuild build) {
  LoaderContext& context = current_debug_context();
  context.load_trace = false;
  clear_debug_database();
  clear_object_records();
  REGISTER_DEBUG_DLLS(build);
  build_joined_filter();
  driver_state.started = true;
}

void finish_object_loading() {
  driver_state.test_trace.reset();
  clear_object_records();
}

std::uint8_t TEST_LOAD_FILES() {
  ModuleInterface& state = current_debug_context().module;
  state.refusal_shown = false;
  if (driver_state.test_trace && load_trace_on()) {
    driver_state.test_trace->line("TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL");
  }
  for (std::uint8_t n = 1; n <= driver_state.module_count; ++n) {
    const DebugDll& module = module_entry(n);
    if (module.test == nullptr) continue;
    module.test();
    module.name();
    if (get_debug_dll_error() == 0) {
      trace_test_result(n, true);
      module.close();
      // The accepting module's number is recorded as the file's format and returned; it is closed
      // here, so LOAD_OBJECT_FILE opens it again.
      current_debug_context().module.object_file_format = n;
      return n;
    }
    // Once any refusing module has shown its own message, refusal_shown stays true through the
    // remaining modules, and LOAD_OBJECT_FILE then writes no generic line.
    state.refusal_shown = state.refusal_shown || state.error_shown;
    module.error_text();
    trace_test_result(n, false);
    module.close();
  }
  if (driver_state.test_trace && load_trace_on()) driver_state.test_trace->line("");
  return 0;
}

bool LOAD_OBJECT_FILE(const ShortText& name, std::uint8_t mode) {
  if (!driver_state.started) return false;
  // The name goes into the context first because the modules' test and open entries take no
  // arguments.
  current_debug_context().module.load_file_name = name;
  const std::uint8_t number = TEST_LOAD_FILES();
  if (number == 0) {
    // A module that knew the file said why it refused it; that is the one line.
    if (!current_debug_context().module.refusal_shown) WRITELN_TO_DEBUG(unknown_file_text(name));
    return false;
  }
  // Both stores are emptied only once a module has accepted the file, so an unknown file keeps the
  // previous load.
  clear_object_records();
  clear_debug_database();
  current_debug_context().module.refused_span.reset();
  const DebugDll& module = module_entry(number);
  current_debug_context().module.object_bytes_only = mode == load_object_bytes;
  module.open();
  if (get_debug_dll_error() != 0) {
    module.error_text();
    // A file the user chose must never be refused without its reason.
    if (!current_debug_context().module.error_shown) WRITELN_TO_DEBUG(get_debug_dll_error_text());
    return false;
  }
  bool loaded = true;
  // A mode outside 0 to 2 loads nothing and still returns true after the open and the close.
  if (mode == load_object_bytes || mode == load_object_and_debug) {
    std::unique_ptr<TraceTextFile> trace;
    // "load.dat" is created for this load only and is closed when trace goes out of scope at the
    // end of the block.
    if (load_trace_on()) trace = std::make_unique<TraceTextFile>(ShortText("load.dat"));
    loaded = load_object_blocks(module, trace.get());
  }
  // Debug information is read only when the object bytes, if they were asked for, loaded.
  if ((mode == load_debug_information || mode == load_object_and_debug) && loaded) {
    loaded = load_debug_part(module);
  }
  module.close();
  return loaded;
}

ShortText get_joined_filter() { return current_debug_context().module.joined_filter; }

void set_load_trace(bool on) {
  current_debug_context().load_trace = on;
  if (on) {
    // Each call with true replaces the test trace and closes the previous file.
    driver_state.test_trace = std::make_unique<TraceTextFile>(trace_file_name("test.dat"));
  } else {
    driver_state.test_trace.reset();
  }
}

}  // namespace vx::loaders
