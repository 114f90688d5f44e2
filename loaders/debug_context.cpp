/*
 * Holds the one loader context and the free functions that format modules and the load driver use
 * to reach it. Every accessor goes through current_debug_context, which always returns context 1.
 * The PUT_ routines write their trace lines, hand the values to the debug database or the
 * object-record store, and report "Success." only when the store took them. reset_debug_contexts
 * rebuilds the context in place, so references taken earlier stay valid. The remaining functions
 * are thin getters and setters over the module interface, the dump cursors and a few fixed flags.
 */
#include "loaders/debug_context.h"

#include <algorithm>
#include <memory>

#include "foundation/kstring.h"
#include "loaders/current_debug_context.h"
#include "loaders/loader_trace_lines.h"

namespace vx::loaders {
namespace {

// Nothing selects another context: context 1 is always in force.
constexpr std::uint8_t context_in_force = 1;
// Nothing changes these, so their getters always return 0.
constexpr std::uint8_t elf_mode_flag = 0, debug_line_error_flag = 0, parameter_flag_default = 0;

struct DebugContexts {
  // Allocated once, when the program's statics are set up. reset_debug_contexts never replaces
  // this pointer, so the context's address never changes.
  std::unique_ptr<LoaderContext> first = std::make_unique<LoaderContext>();
};

DebugContexts contexts;

ModuleInterface& module() { return current_debug_context().module; }

ShortText record_hex8(std::int32_t value) { return hex_long(static_cast<std::uint32_t>(value)); }

// Returns its argument unchanged. Failure lines are written by the store that failed, so only
// success is traced here.
bool traced_result(bool stored) {
  if (stored) debugtext_line("Success.");
  return stored;
}

// The type's lines; the first type of a load says so.
void trace_type(const ShortText& name) {
  trace_value([&] { return "Debug Type: Name = " + name; });
  // The check runs before the type is stored, so the note appears only for the first type after a
  // clear or reset.
  if (get_debug_database().types().empty()) debugtext_line("Note - This is the first created debug type record.");
}
DumpCursors& dump() { return current_debug_context().dump; }

}  // namespace

std::uint8_t get_debug_context() { return context_in_force; }

LoaderContext& current_debug_context() { return *contexts.first; }

// In place, as its stores cannot be moved: a run holds the context it was handed.
void reset_debug_contexts(ObjectOrder order) {
  // The destructor frees every stored record and list. The constructor then rebuilds the context
  // at the same address with the given object order and the default file-table size, which also
  // resets the module interface and the dump cursors.
  LoaderContext& context = *contexts.first;
  std::destroy_at(&context);
  std::construct_at(&context, order);
}

bool PUT_OBJECT_RECORD(std::int32_t address, std::uint16_t length, const std::uint8_t* data) {
  const TracedRoutine traced("PUT_OBJECT_RECORD: Loading binary records into PC memory...");
  // Each lambda hands trace_value the work of building its line, instead of building the text
  // here.
  trace_value([&] { return "Object Record: Address = $" + record_hex8(address); });
  trace_value([&] { return "Object Record: Length = $" + hex_word(length); });
  trace_value([&] {
    ShortText bytes = "Object Record: Data Bytes = $";
    // Reads exactly length bytes from data, two hex digits each, so a 3-byte record shows six
    // digits after the $.
    for (std::uint16_t i = 0; i < length; ++i) bytes += hex_byte(data[i]).view();
    return bytes;
  });
  // On failure the error line is written before traced_result, which then adds nothing.
  const bool stored = current_debug_context().objects.put(address, length, data);
  if (!stored) debugtext_line("Error - During Memory Allocation of object_record_new.");
  return traced_result(stored);
}

bool PUT_DEBUG_TYPE(const ShortText& name, std::int32_t number, std::int32_t type_code,
                    std::span<const std::uint8_t> more_bytes) {
  const TracedRoutine traced("PUT_DEBUG_TYPE:");
  trace_type(name);
  return traced_result(get_debug_database().put_type(name, number, type_code, more_bytes));
}

bool PUT_DEBUG_TYPE_EX(const ShortText& name, std::int32_t number, std::int32_t type_code,
                       const array_dyn_lw_array& member_lists, const dyn_bool_array& flag_list,
                       const dyn_lw_array& member_type_list, std::int32_t extra_value_c, std::int32_t extra_value_b,
                       std::int32_t extra_value_a, const string_list& name_list, const dyn_lw_array& value_list,
                       std::int32_t reference_value, std::span<const std::uint8_t> more_bytes) {
  // Traced under the same header as PUT_DEBUG_TYPE, so the trace does not show which of the two
  // stored the type.
  const TracedRoutine traced("PUT_DEBUG_TYPE:");
  trace_type(name);
  return traced_result(get_debug_database().put_type_ex(name, number, type_code, member_lists, flag_list,
                                                        member_type_list, extra_value_c, extra_value_b, extra_value_a,
                                                        name_list, value_list, reference_value, more_bytes));
}

bool PUT_DEBUG_FILE(const ShortText& name) {
  const TracedRoutine traced("PUT_DEBUG_FILE: Get source filename...");
  trace_value([&] { return "Debug File: Name = " + name; });
  // Returns false without any message once the file table is full.
  return traced_result(get_debug_database().put_file(name));
}

bool PUT_DEBUG_LINE(std::int32_t address, std::int32_t file, std::int32_t line) {
  const TracedRoutine traced("PUT_DEBUG_LINE: Source level Debug - Line number information.");
  trace_value([&] { return "Debug Line: Address = $" + record_hex8(address); });
  trace_value([&] { return "Debug Line: File = $" + record_hex8(file) + " Line = $" + record_hex8(line); });
  return traced_result(get_debug_database().put_line(address, file, line));
}

bool PUT_DEBUG_SYMBOL(std::uint8_t attribute, std::int32_t type, std::unique_ptr<debug_more_record> more,
                      std::int32_t scope_start, std::int32_t scope_end, std::int32_t address, const ShortText& name,
                      std::vector<debug_extra_info_block> extra_info) {
  const TracedRoutine traced("PUT_DEBUG_SYMBOL: Symbols/Variables/Procedures");
  trace_value([&] { return "Debug Symbol : Name = " + name; });
  trace_value([&] { return "Debug Symbol : Scope = $" + record_hex8(scope_start) + "...$" + record_hex8(scope_end); });
  trace_value([&] { return "Debug Symbol : Address = $" + record_hex8(address); });
  // Ownership of more and of the extra-info blocks passes to the database whether or not the store
  // succeeds.
  return traced_result(get_debug_database().put_symbol(attribute, type, std::move(more), scope_start, scope_end,
                                                       address, name, std::move(extra_info)));
}

bool PUT_DEBUG_ADDRESS(std::int32_t address, debug_symbol_record* symbol) {
  const TracedRoutine traced("PUT_DEBUG_ADDRESS: Address of symbols (Sorted by address)...");
  trace_value([&] { return "Debug Address: Address = $" + record_hex8(address); });
  // The symbol pointer is kept as given, not owned, and may be null. The address dump prints a
  // blank symbol for null.
  return traced_result(get_debug_database().put_address(address, symbol));
}

ObjectRecordStore& get_object_record_list() { return current_debug_context().objects; }

std::int32_t get_stored_object_byte_total() { return get_object_record_list().byte_total(); }

void rewind_object_records() { get_object_record_list().rewind(); }

bool next_object_record(std::int32_t& address, std::uint16_t& length, std::span<std::uint8_t> bytes) {
  return get_object_record_list().next(address, length, bytes);
}

void clear_object_records() { get_object_record_list().clear(); }

DebugDatabase& get_debug_database() { return current_debug_context().debug; }

debug_symbol_record* get_last_debug_symbol() { return get_debug_database().last_symbol(); }

std::int32_t get_debug_file_count() { return get_debug_database().file_count(); }

std::vector<ShortText> copy_debug_file_table() {
  // Entries beyond the stored files are empty texts after the resize.
  std::vector<ShortText> table = get_debug_database().files();
  table.resize(get_debug_database().file_table_size());
  return table;
}

void clear_debug_database() { get_debug_database().clear(); }

// The build and flatten pairs act on one list each. put_symbol flattens the symbol list on its own
// before each insert.
void build_line_tree() { get_debug_database().lines().build_tree(); }
void build_symbol_tree() { get_debug_database().symbols().build_tree(); }
void build_address_tree() { get_debug_database().addresses().build_tree(); }
void flatten_line_tree() { get_debug_database().lines().flatten_tree(); }
void flatten_symbol_tree() { get_debug_database().symbols().flatten_tree(); }
void flatten_address_tree() { get_debug_database().addresses().flatten_tree(); }

void set_debug_dll_name(const ShortText& name) { module().module_name = name; }
std::uint8_t get_debug_dll_error() { return module().error_code; }
void set_debug_dll_error(std::uint8_t code) {
  // A new code clears error_shown, so the previous module's display of its text does not hide the
  // new error.
  module().error_code = code;
  module().error_shown = false;
}
ShortText get_debug_dll_error_text() { return module().error_text; }
void set_debug_dll_error_text(const ShortText& text) { module().error_text = text; }
ShortText get_load_file_name() { return module().load_file_name; }
std::int32_t get_block_address() { return module().block_address; }
void set_block_address(std::int32_t address) { module().block_address = address; }
std::uint16_t get_block_length() { return module().block_length; }

// Lengths above the area are clamped, so 300 becomes 256.
void set_block_length(std::uint16_t length) { module().block_length = std::min<std::uint16_t>(length, block_capacity); }

// Copies all 256 bytes whatever block_length says. Bytes past the length are whatever was last
// written there.
void get_block_data(std::span<std::uint8_t, block_capacity> bytes) {
  std::copy(module().block_data.begin(), module().block_data.end(), bytes.begin());
}

void set_block_data(std::span<const std::uint8_t, block_capacity> bytes) {
  std::copy(bytes.begin(), bytes.end(), module().block_data.begin());
}

std::uint8_t get_object_file_format() { return module().object_file_format; }

std::uint8_t get_debug_compiler_kind() { return current_debug_context().compiler_kind; }

void set_debug_compiler_kind(std::uint8_t kind) { current_debug_context().compiler_kind = kind; }

bool get_skip_srecord_checksum() { return current_debug_context().skip_srecord_checksum; }

std::uint8_t get_small_pointer_size() { return small_pointer_size; }

std::uint8_t get_large_pointer_size() { return large_pointer_size; }

std::uint8_t get_elf_mode_flag() { return elf_mode_flag; }

std::uint8_t get_debug_line_error_flag() { return debug_line_error_flag; }

void set_parameter_flag_1(std::uint8_t flag) { current_debug_context().parameter_flag_1 = flag; }

void set_parameter_flag_2(std::uint8_t flag) { current_debug_context().parameter_flag_2 = flag; }

std::uint8_t get_parameter_flag_default() { return parameter_flag_default; }

// The cursors live in the context, so a reset clears them along with everything else.
const object_record* get_dump_object_cursor() { return dump().object; }
void set_dump_object_cursor(const object_record* record) { dump().object = record; }
const debug_line_record* get_dump_line_cursor() { return dump().line; }
void set_dump_line_cursor(const debug_line_record* record) { dump().line = record; }
const debug_symbol_record* get_dump_symbol_cursor() { return dump().symbol; }
void set_dump_symbol_cursor(const debug_symbol_record* record) { dump().symbol = record; }
const debug_symbol_record* get_dump_same_name_cursor() { return dump().same_name_symbol; }
void set_dump_same_name_cursor(const debug_symbol_record* record) { dump().same_name_symbol = record; }
const debug_address_record* get_dump_address_cursor() { return dump().address; }
void set_dump_address_cursor(const debug_address_record* record) { dump().address = record; }
std::size_t get_dump_type_cursor() { return dump().type; }
void set_dump_type_cursor(std::size_t index) { dump().type = index; }
const debug_more_record* get_dump_more_cursor() { return dump().more; }
void set_dump_more_cursor(const debug_more_record* record) { dump().more = record; }

}  // namespace vx::loaders
