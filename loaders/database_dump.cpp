/*
 * Writes the debug database and the object records of the context in force to trace text files,
 * one file per list. Each dump walks its list through a cursor kept in the context's dump cursors:
 * it sets the cursor, reads it back in the loop test, and stops when it reads null.
 * dump_debug_database runs the five debug dumps in a fixed order, and dump_object_records is
 * called on its own. Every line is built by joining hex fields and text, then written as one line
 * of the file.
 */
#include "loaders/database_dump.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "foundation/kstring.h"
#include "loaders/current_debug_context.h"
#include "loaders/debug_context.h"
#include "loaders/trace_files.h"

namespace vx::loaders {
namespace {

constexpr std::uint8_t line_number_width = 5;

// The cast reinterprets the signed value as 32 bits, so -1 is formatted from 0xFFFFFFFF and not
// with a sign.
ShortText hex8(std::int32_t value) { return hex_long(static_cast<std::uint32_t>(value)); }
// Only the low 16 bits are kept, so 0x12345 is formatted from 0x2345.
ShortText hex4(std::int32_t value) { return hex_word(static_cast<std::uint16_t>(value)); }
// Only the low 8 bits are kept, so 0x1FF is formatted from 0xFF.
ShortText hex2(std::int32_t value) { return hex_byte(static_cast<std::uint8_t>(value)); }

}  // namespace

// Files are numbered from 1, and table entry n - 1 holds file n.
void dump_debug_files() {
  TraceTextFile out(trace_file_name("file.dat"));
  // The copy is padded to the full table size, and put_file stores nothing past that size, so
  // index n - 1 stays inside the copy for every counted file.
  const std::vector<ShortText> files = copy_debug_file_table();
  for (std::int32_t n = 1; n <= get_debug_file_count(); ++n) {
    out.line((" " + hex2(n) + "  " + files[static_cast<std::size_t>(n - 1)]).view());
  }
}

// Lines come out in list order, which is sorted by unsigned address when each line is inserted.
void dump_debug_lines() {
  TraceTextFile out(trace_file_name("line.dat"));
  for (set_dump_line_cursor(get_debug_database().lines().head); const debug_line_record* r = get_dump_line_cursor();
       set_dump_line_cursor(r->next)) {
    out.line(
        (hex8(r->address) + " " + hex2(r->file) + "/" + left_pad_char(long_to_str(r->line), ' ', line_number_width))
            .view());
  }
}

// The outer walk follows the name list. The inner walk writes every symbol in that name's chain,
// beginning with the member that sits in the list.
void dump_debug_symbols() {
  TraceTextFile out(trace_file_name("symbol.dat"));
  for (set_dump_symbol_cursor(get_debug_database().symbols().head); const debug_symbol_record* member =
                                                                         get_dump_symbol_cursor();
       set_dump_symbol_cursor(member->next)) {
    for (set_dump_same_name_cursor(member); const debug_symbol_record* s = get_dump_same_name_cursor();
         set_dump_same_name_cursor(s->same_name_next)) {
      out.line((hex2(s->attribute) + "-" + hex4(s->type) + " " + hex8(s->scope_start) + "..." + hex8(s->scope_end) +
                " " + hex8(s->address) + " " + s->name)
                   .view());
    }
  }
}

void dump_debug_addresses() {
  TraceTextFile out(trace_file_name("address.dat"));
  for (set_dump_address_cursor(get_debug_database().addresses().head); const debug_address_record* r =
                                                                           get_dump_address_cursor();
       set_dump_address_cursor(r->next)) {
    // A record with no symbol prints the fields of a default-built symbol, so its line keeps the
    // same layout.
    const debug_symbol_record symbol_missing;
    const debug_symbol_record& symbol = r->symbol != nullptr ? *r->symbol : symbol_missing;
    out.line((hex8(r->address) + " " + hex4(symbol.attribute) + "-" + hex4(symbol.type) + " " + symbol.name).view());
  }
}

void dump_debug_types() {
  TraceTextFile out(trace_file_name("type.dat"));
  const auto& types = get_debug_database().types();
  // Types are reached by index in arrival order, not through a linked list.
  for (set_dump_type_cursor(0); get_dump_type_cursor() < types.size(); set_dump_type_cursor(get_dump_type_cursor() + 1)) {
    const debug_type_record& type = *types[get_dump_type_cursor()];
    out.line(("T" + hex4(type.number) + "(" + hex4(type.type_code) + ") " + type.name).view());
    set_dump_more_cursor(type.more.get());
    const debug_more_record& more = *get_dump_more_cursor();
    // Only the lesser of more_length and the raw area's size is printed. An extended type's
    // zero-filled tail is therefore left out.
    out.byte_block(
        std::span<const std::uint8_t>(more.raw.data(), std::min<std::size_t>(more.more_length, more.raw.size())));
  }
}

void dump_object_records() {
  TraceTextFile out(trace_file_name("datalist.dat"));
  const ModuleInterface& module = current_debug_context().module;
  // These totals come from the module interface's record of the last load, not from counting the
  // records listed below.
  out.line(("Total Records = " + long_to_str(module.object_record_count)).view());
  out.line(("Total Bytes = " + long_to_str(module.object_byte_count)).view());
  out.line("");
  for (set_dump_object_cursor(get_object_record_list().head()); const object_record* r = get_dump_object_cursor();
       set_dump_object_cursor(r->next)) {
    out.line(("Address $" + hex8(r->address) + "(length=" + hex4(r->length) + ") :").view());
    out.byte_block(std::span<const std::uint8_t>(r->data(), r->length));
  }
}

// Object records are not part of this dump. dump_object_records writes them separately.
void dump_debug_database() {
  dump_debug_files();
  dump_debug_lines();
  dump_debug_symbols();
  dump_debug_addresses();
  dump_debug_types();
}

}  // namespace vx::loaders
