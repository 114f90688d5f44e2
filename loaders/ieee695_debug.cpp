/*
 * Reads two parts of an IEEE-695 file into the debug store. read_debug_section seeks to part[4]
 * and walks its top-level blocks by block type: type definitions, a module's nested functions and
 * blocks, source files with their lines, and assembler modules to skip. read_externals_section
 * seeks to part[3] and turns public-symbol records into symbols. Both read through the shared
 * Ieee695Module, whose current byte and record fields the read_* helpers fill. Symbols inside
 * blocks are stored with an open scope end, kept on their block's waiting list, and given the
 * block's end address when it closes.
 */
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "loaders/debug_context.h"
#include "loaders/ieee695_records.h"
#include "loaders/loader_trace_lines.h"

// The debug information part (types, functions and blocks with their
// variables, source files and lines) and the external part (public symbols).
namespace vx::loaders::ieee695 {
namespace {

constexpr std::uint8_t ok = ieee695_no_error;
constexpr std::uint8_t invalid_block = ieee695_invalid_debug_block;
constexpr std::uint8_t no_space = ieee695_no_debug_space;
// Scope end stored before a block's end is known; symbols outside any block keep it.
constexpr std::int32_t open_scope_end = -1;
// Kind of the extra-info block carrying a stack space.
constexpr std::uint16_t stack_space_info = 1;
// Largest offset a 32-bit seek can take; a next-block position beyond it is rejected.
constexpr std::uint32_t max_file_offset = 0xFFFFFFFF;

Ieee695Module& debug_module() { return ieee695_module(); }

// Attributes 62 through 64 announce records that are skipped by count rather than stored.
bool is_miscellaneous_announcement(std::uint16_t attribute) { return attribute >= 62 && attribute <= 64; }

// Only the low 16 bits are kept, low byte first: 0x1234 gives the bytes 0x34, 0x12.
std::vector<debug_extra_info_block> stack_space_block(std::uint32_t stack_space) {
  return {{stack_space_info,
           {static_cast<std::uint8_t>(stack_space), static_cast<std::uint8_t>(stack_space >> 8)}}};
}

struct OpenBlock {
  std::uint32_t start = 0;
  // Symbols that take this block's end address as their scope end.
  std::vector<debug_symbol_record*> waiting;
};

// Open blocks, innermost last; scope_start and stack_space belong to the innermost block and go
// into each symbol stored.
struct NestedWalk {
  std::vector<OpenBlock> blocks;
  std::uint32_t scope_start = 0;
  std::uint32_t stack_space = 0;
};

// Stores the symbol of the last ATN at an address; inside a block it waits
// for the block's end.
bool store_symbol(NestedWalk& walk, std::uint32_t address) {
  const Ieee695Module::Atn& atn = debug_module().atn;
  const std::uint16_t attribute = atn.attribute;
  std::vector<debug_extra_info_block> extra;
  // Only attribute 1 symbols carry the enclosing block's stack space.
  if (attribute == 1) extra = stack_space_block(walk.stack_space);
  if (!PUT_DEBUG_SYMBOL(static_cast<std::uint8_t>(attribute), atn.type_index, nullptr,
                        static_cast<std::int32_t>(walk.scope_start), open_scope_end,
                        static_cast<std::int32_t>(address), debug_module().last_name, std::move(extra))) {
    return false;
  }
  debug_symbol_record* symbol = get_last_debug_symbol();
  // Attributes 3 to 8 and 19 also get an address entry pointing at the symbol.
  if (((attribute >= 3 && attribute <= 8) || attribute == 19) &&
      !PUT_DEBUG_ADDRESS(static_cast<std::int32_t>(address), symbol)) {
    return false;
  }
  // Outside any block the scope end stays open.
  if (!walk.blocks.empty()) walk.blocks.back().waiting.push_back(symbol);
  return true;
}

std::uint8_t walk_attribute(NestedWalk& walk) {
  if (!read_atn()) return invalid_block;
  const Ieee695Module::Atn& atn = debug_module().atn;
  if (is_miscellaneous_announcement(atn.attribute)) {
    return skip_miscellaneous_records(atn.miscellaneous_count) ? ok : invalid_block;
  }
  // Outside a function or block the record is only consumed, and nothing is stored.
  if (walk.blocks.empty()) return ok;
  switch (atn.attribute) {
    case 1:
    case 2:
    case 10:
      return store_symbol(walk, atn.values[0]) ? ok : invalid_block;
    case 9:
      // A nameless attribute 9 moves the last symbol's scope start forward instead: 0x100 plus
      // 0x20 gives 0x120.
      if (atn.name_index != 0) return store_symbol(walk, atn.values[0]) ? ok : invalid_block;
      if (debug_symbol_record* last = get_last_debug_symbol()) {
        last->scope_start = static_cast<std::int32_t>(static_cast<std::uint32_t>(last->scope_start) + atn.values[0]);
      }
      return ok;
    default:
      return ok;
  }
}

std::uint8_t walk_assign(NestedWalk& walk) {
  if (!read_assign_of(letter('N'))) return invalid_block;
  const Ieee695Module::Atn& atn = debug_module().atn;
  if (is_miscellaneous_announcement(atn.attribute)) {
    return skip_miscellaneous_records(atn.miscellaneous_count) ? ok : invalid_block;
  }
  // Assignments are stored even outside blocks, with the assigned value as the address.
  return store_symbol(walk, debug_module().assigned_value) ? ok : invalid_block;
}

// A function or nested block: its symbol, then its own scope.
std::uint8_t walk_block_begin(NestedWalk& walk) {
  Ieee695Module& m = debug_module();
  std::uint32_t stack_space = 0;
  std::uint32_t type_index = 0;
  std::uint32_t start = 0;
  if (!read_block_begin() || !read_value(stack_space) || !read_value(type_index) || !read_value(start) ||
      !skip_numbers()) {
    return invalid_block;
  }
  // Depth is checked after the record is read, so this error comes before anything is stored.
  if (walk.blocks.size() == Ieee695Module::max_block_depth) return no_space;
  if (!PUT_DEBUG_SYMBOL(m.block_type, static_cast<std::int32_t>(type_index), nullptr,
                        static_cast<std::int32_t>(walk.scope_start), open_scope_end, static_cast<std::int32_t>(start),
                        m.block_name, stack_space_block(stack_space))) {
    return invalid_block;
  }
  debug_symbol_record* symbol = get_last_debug_symbol();
  if (!PUT_DEBUG_ADDRESS(static_cast<std::int32_t>(start), symbol)) return invalid_block;
  // The block's own symbol waits on its parent's list, so its scope end becomes the parent's end
  // address; a top-level one keeps the open end.
  if (!walk.blocks.empty()) walk.blocks.back().waiting.push_back(symbol);
  // From here on, symbols take this block's start and stack space.
  walk.blocks.push_back({start, {}});
  walk.scope_start = start;
  walk.stack_space = stack_space;
  return ok;
}

std::uint8_t walk_block_end(NestedWalk& walk) {
  std::uint32_t end = 0;
  if (!read_block_end() || !read_value(end)) return invalid_block;
  // Precondition: a block is open, which walk_nested_blocks checks first.
  for (debug_symbol_record* symbol : walk.blocks.back().waiting) symbol->scope_end = static_cast<std::int32_t>(end);
  walk.blocks.pop_back();
  walk.scope_start = walk.blocks.empty() ? 0 : walk.blocks.back().start;
  return ok;
}

// Module scope: ends on its own block end, which stays the current byte.
std::uint8_t walk_nested_blocks() {
  NestedWalk walk;
  for (;;) {
    Ieee695Module& m = debug_module();
    if (!m.current_valid) return invalid_block;
    std::uint8_t code = ok;
    switch (m.current) {
      case attribute:
        code = walk_attribute(walk);
        break;
      case assign:
        code = walk_assign(walk);
        break;
      case local_name:
        code = read_local_name() ? ok : invalid_block;
        break;
      case block_begin:
        code = walk_block_begin(walk);
        break;
      case block_end:
        // The module's own end is left unread, for read_debug_section to advance past.
        if (walk.blocks.empty()) return ok;
        code = walk_block_end(walk);
        break;
      default:
        return invalid_block;
    }
    if (code != ok) return code;
  }
}

// A source block or one nested in it: its name is a source file.
std::uint8_t enter_source_block(std::vector<std::int32_t>& files) {
  if (!skip_numbers()) return invalid_block;
  if (files.size() == Ieee695Module::max_block_depth || !PUT_DEBUG_FILE(debug_module().block_name)) return no_space;
  // The file count after adding serves as the new file's number for its lines.
  files.push_back(get_debug_file_count());
  return ok;
}

// Source files and their lines; the block that began it is the first level.
std::uint8_t walk_source_lines() {
  std::vector<std::int32_t> files;
  std::uint8_t code = enter_source_block(files);
  // Ends once the outermost source block's end is passed, or on the first error.
  while (code == ok && !files.empty()) {
    Ieee695Module& m = debug_module();
    if (!m.current_valid) return invalid_block;
    switch (m.current) {
      case block_begin:
        code = read_block_begin() ? enter_source_block(files) : invalid_block;
        break;
      case attribute:
        code = read_atn() && (!is_miscellaneous_announcement(m.atn.attribute) ||
                              skip_miscellaneous_records(m.atn.miscellaneous_count))
                   ? ok
                   : invalid_block;
        break;
      case local_name:
        code = read_local_name() ? ok : invalid_block;
        break;
      case assign:
        // Only attribute 7 assignments with at least two values are lines: the assigned value is
        // the address, values[0] the line number and the innermost file the file. Any other
        // assignment fails the part.
        code = read_assign_of(letter('N')) && m.atn.attribute == 7 && m.atn.value_count >= 2 &&
                       PUT_DEBUG_LINE(static_cast<std::int32_t>(m.assigned_value), files.back(),
                                      static_cast<std::int32_t>(m.atn.values[0]))
                   ? ok
                   : invalid_block;
        break;
      case block_end:
        advance();
        files.pop_back();
        break;
      default:
        return invalid_block;
    }
  }
  return code;
}

std::uint8_t read_type_definitions() {
  Ieee695Module& m = debug_module();
  // Name and type pairs run until the block end, which is then passed.
  while (!current_is(block_end)) {
    if (!read_local_name() || !read_type()) return invalid_block;
    if (!PUT_DEBUG_TYPE(m.last_name, m.type_index, m.type_code,
                        std::span<const std::uint8_t>(m.more_bytes.data(), m.more_length))) {
      // A failed store is a space error, not a format one.
      return no_space;
    }
  }
  advance();
  return ok;
}

// An assembler module: to the next block when its length is known, else
// past its nested blocks. Either way the reading only moves forward.
std::uint8_t skip_assembler_block(std::uint32_t begin, std::uint64_t next_block) {
  Ieee695Module& m = debug_module();
  if (m.block_length != 0) {
    // The next-block position must lie past this block and within 32 bits, so the seek only moves
    // forward.
    if (next_block <= begin || next_block > max_file_offset) return invalid_block;
    seek(static_cast<std::uint32_t>(next_block));
    return m.current_valid ? ok : invalid_block;
  }
  // Depth starts at 1 for this block's begin, already read: begin, begin, end, end returns after
  // the second end is passed.
  for (std::uint32_t depth = 1; m.current_valid;) {
    if (m.current == block_begin) ++depth;
    if (m.current == block_end) --depth;
    advance();
    if (depth == 0) return ok;
  }
  return invalid_block;
}

// Stores the pending public symbol, or makes one pending.
void after_external_record(bool& pending, bool opens_symbol, bool& store_failed) {
  Ieee695Module& m = debug_module();
  // An ATI record makes a symbol pending; the next record read stores it with the last name and
  // the assigned value. A record read while one is pending never becomes pending itself.
  if (!pending) {
    pending = opens_symbol;
    return;
  }
  pending = false;
  const auto value = static_cast<std::int32_t>(m.assigned_value);
  if (!PUT_DEBUG_SYMBOL(static_cast<std::uint8_t>(m.ati.attribute), m.ati.type, nullptr, 0, open_scope_end, value,
                        m.last_name)) {
    // A failed store is remembered but reading continues; the part then ends with no_space.
    store_failed = true;
    return;
  }
  // Attributes 8 and 19 also get an address entry.
  if ((m.ati.attribute == 8 || m.ati.attribute == 19) && !PUT_DEBUG_ADDRESS(value, get_last_debug_symbol())) {
    store_failed = true;
  }
}

enum class RecordResult { read, failed, part_ends };

RecordResult read_external_attribute(bool& opens_symbol) {
  Ieee695Module& m = debug_module();
  advance();
  opens_symbol = current_is(letter('I'));
  if (opens_symbol) return read_ati_fields() ? RecordResult::read : RecordResult::failed;
  if (current_is(letter('N'))) {
    const bool read = read_atn_fields() && (!is_miscellaneous_announcement(m.atn.attribute) ||
                                            skip_miscellaneous_records(m.atn.miscellaneous_count));
    return read ? RecordResult::read : RecordResult::failed;
  }
  if (current_is(letter('X'))) {
    advance();
    return skip_numbers() ? RecordResult::read : RecordResult::failed;
  }
  return RecordResult::part_ends;
}

RecordResult read_external_assign(bool& opens_symbol) {
  advance();
  opens_symbol = current_is(letter('I'));
  if (!opens_symbol && !current_is(letter('N'))) return RecordResult::part_ends;
  const std::uint8_t kind = debug_module().current;
  advance();
  return read_assign_value(kind) ? RecordResult::read : RecordResult::failed;
}

// An unknown byte at the start of another part ends this one instead of being an error.
bool begins_another_part() {
  for (std::uint32_t pointer : debug_module().part) {
    if (pointer == current_offset()) return true;
  }
  return false;
}

}  // namespace

std::uint8_t read_debug_section() {
  const TracedRoutine traced("DEBUG_READ_DEBUG_SECTION: Reading debug information part...");
  Ieee695Module& m = debug_module();
  // Without an open file there is nothing to read and no error.
  if (!m.file_open) return ok;
  m.go_on = true;
  seek(m.part[4]);
  // Block lengths are summed in 64 bits to predict each next block. A mismatch is only traced, but
  // assembler blocks seek to the predicted position.
  std::uint64_t next_block = m.part[4];
  while (current_is(block_begin)) {
    const std::uint32_t begin = current_offset();
    if (begin != next_block) {
      trace_value([&] { return "Note - File position $" + hex_long(begin) + " differs from block position $" +
                               hex_long(static_cast<std::uint32_t>(next_block)); });
    }
    if (!read_block_begin()) return invalid_block;
    next_block += m.block_length;
    std::uint8_t code = ok;
    switch (m.block_type) {
      case 1:
      case 2:
        code = read_type_definitions();
        break;
      case 3:
        code = walk_nested_blocks();
        // Passes the module's own block end, which walk_nested_blocks leaves current.
        advance();
        break;
      case 5:
        code = walk_source_lines();
        break;
      case 10:
        code = skip_assembler_block(begin, next_block);
        break;
      default:
        code = invalid_block;
        break;
    }
    if (code != ok) return code;
  }
  // The part ends at the first byte that does not begin a block.
  return ok;
}

std::uint8_t read_externals_section() {
  const TracedRoutine traced("read_externals_section: Reading external part...");
  Ieee695Module& m = debug_module();
  if (!m.file_open) return ok;
  seek(m.part[3]);
  bool pending = false;
  bool store_failed = false;
  while (m.current_valid) {
    bool opens_symbol = false;
    RecordResult result = RecordResult::read;
    switch (m.current) {
      case public_name:
        result = read_public_name() ? RecordResult::read : RecordResult::failed;
        // A public name drops any symbol still pending, without storing it.
        pending = false;
        break;
      case attribute:
        result = read_external_attribute(opens_symbol);
        if (result == RecordResult::read) after_external_record(pending, opens_symbol, store_failed);
        break;
      case assign:
        result = read_external_assign(opens_symbol);
        if (result == RecordResult::read) after_external_record(pending, opens_symbol, store_failed);
        break;
      case external_name:
        result = read_external_name() ? RecordResult::read : RecordResult::failed;
        break;
      case local_name:
        result = read_local_name() ? RecordResult::read : RecordResult::failed;
        break;
      case weak_external:
        advance();
        result = skip_numbers() ? RecordResult::read : RecordResult::failed;
        break;
      default:
        if (begins_another_part()) {
          result = RecordResult::part_ends;
          break;
        }
        WRITELN_TO_DEBUG("External Section Error - Unknown Character Detected($" + hex_byte(m.current) + ").");
        result = RecordResult::failed;
        break;
    }
    if (result == RecordResult::failed) return invalid_block;
    if (result == RecordResult::part_ends) break;
  }
  // Unreadable records fail at once; store failures show only here, at the end.
  return store_failed ? no_space : ok;
}

}  // namespace vx::loaders::ieee695
