/*
 * Parses IEEE-695 object-module records one byte at a time, working on the shared module state
 * that ieee695_module() returns. advance() keeps a one-byte lookahead in current, and
 * current_valid turns false once the file runs out. read_number and read_name stop on the last
 * byte they read, so read_value and the record readers call advance() afterwards to reach the next
 * item. Record readers check or step over their record byte and store selected fields in the
 * module: address descriptor, type, block, ATN and ATI data. They return false on input they
 * cannot read.
 */
#include "loaders/ieee695_records.h"

#include <algorithm>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "loaders/debug_context.h"
#include "loaders/loader_trace_lines.h"

namespace vx::loaders::ieee695 {
namespace {

Ieee695Module& record_module() { return ieee695_module(); }

// Records the code as the debug DLL error and returns false, so a reader can report and fail in
// one statement. Only read_plain_number and read_name set a code this way; the other readers
// return false without one.
bool fail(std::uint8_t code) {
  set_debug_dll_error(code);
  return false;
}

// A number of up to four bytes, or a bracketed one's first term.
bool read_plain_number(std::uint32_t& value) {
  Ieee695Module& m = record_module();
  if (!m.current_valid) return fail(ieee695_invalid_number);
  const std::uint8_t first = m.current;
  // A byte below 0x80 is the whole number, so 0x41 reads as 0x41 and current stays on it.
  if (first < 0x80) {
    value = first;
    return true;
  }
  // Bytes 0x80 to 0x84 hold in their low nibble the count of big-endian bytes that follow. For
  // example, 0x82 0x12 0x34 reads as 0x1234 and leaves current on 0x34, while 0x80 alone reads as
  // 0.
  if (first <= 0x84) {
    std::uint32_t result = 0;
    for (int i = 0; i < (first & 0x0F); ++i) {
      advance();
      if (!m.current_valid) return fail(ieee695_invalid_number);
      result = result << 8 | m.current;
    }
    value = result;
    return true;
  }
  // Bytes 0x85 to 0x88 announce more than four bytes, which a 32-bit value cannot hold; any other
  // byte cannot start a plain number.
  return fail(first <= 0x88 ? ieee695_number_too_large : ieee695_invalid_number);
}

// Index and name of an NN, NI or NX record.
bool read_indexed_name(std::uint8_t record) {
  Ieee695Module& m = record_module();
  std::uint32_t index = 0;
  // When the record byte differs, this returns false before consuming anything, so a caller can
  // try another reader. The index is read but not kept; only the name is stored, in last_name.
  if (!current_is(record)) return false;
  advance();
  if (!read_number(index)) return false;
  advance();
  if (!read_name(m.last_name)) return false;
  // Leaves current on the byte after the name.
  advance();
  return true;
}

// Reads one value and adds it to the ATN's values while keeping value_count within max_atn_values.
bool read_atn_value() {
  Ieee695Module::Atn& atn = record_module().atn;
  std::uint32_t value = 0;
  if (!read_value(value)) return false;
  // A value beyond the last slot overwrites it.
  atn.values[std::min(atn.value_count, Ieee695Module::max_atn_values - 1)] = value;
  // The count stops at max_atn_values, so it stays a valid bound for values.
  atn.value_count = std::min(atn.value_count + 1, Ieee695Module::max_atn_values);
  return true;
}

// Stops at the first failure; the values read before it stay stored.
bool read_atn_values(int count) {
  for (int i = 0; i < count; ++i) {
    if (!read_atn_value()) return false;
  }
  return true;
}

// Appends one raw byte of a type record's trailing numbers to more_bytes; read_type resets
// more_length before the first call.
void keep_more_byte(std::uint8_t byte) {
  Ieee695Module& m = record_module();
  // A full buffer starts over near its end rather than grow past it.
  if (m.more_length == Ieee695Module::more_bytes_capacity) m.more_length = Ieee695Module::more_bytes_wrap;
  m.more_bytes[m.more_length++] = byte;
}

}  // namespace

// Loads the next file byte into current. At end of file, current becomes 0 and current_valid
// false, and every reader checks that flag before using current.
void advance() {
  Ieee695Module& m = record_module();
  m.current_valid = !m.file.at_end();
  m.current = m.current_valid ? m.file.read_u8() : 0;
}

// Positions the file and loads the byte at offset as current, so a reader can start on a record
// byte right away.
void seek(std::uint32_t offset) {
  trace_value([&] { return "Seeking to IEEE File byte location $" + hex_long(offset); });
  record_module().file.seek(offset);
  advance();
}

// The file position is already one past current, because advance() consumed that byte. For
// example, after seek(0x40) the position is 0x41 and this returns 0x40.
std::uint32_t current_offset() { return static_cast<std::uint32_t>(record_module().file.position() - 1); }

bool current_is(std::uint8_t byte) { return record_module().current_valid && record_module().current == byte; }

// Accepts every byte that read_plain_number could start on, including 0x85 to 0x88, which then
// fail as too large. It also accepts the opening bracket of a bracketed number.
bool starts_number(std::uint8_t byte) { return byte < 0x89 || byte == open_bracket; }

// A bracketed number keeps its first term and skips every byte up to the closing bracket, leaving
// current on that bracket. An unbracketed number leaves current on its last byte. Either way, the
// value is also saved in last_number.
bool read_number(std::uint32_t& value) {
  Ieee695Module& m = record_module();
  if (current_is(open_bracket)) {
    advance();
    if (!read_plain_number(value)) return false;
    do {
      advance();
    } while (m.current_valid && m.current != close_bracket);
  } else if (!read_plain_number(value)) {
    return false;
  }
  trace_value([&] { return "Get_HexNumber: $" + hex_long(value); });
  m.last_number = value;
  return true;
}

// A length byte below 0x80 is followed by that many characters. name is rebuilt from them, and
// current ends on the last one, or on the length byte when the length is 0. Running out of file
// partway fails with ieee695_invalid_string.
bool read_name(ShortText& name) {
  Ieee695Module& m = record_module();
  if (!m.current_valid || m.current >= 0x80) return fail(ieee695_invalid_string);
  const std::uint8_t length = m.current;
  name = ShortText();
  for (std::uint8_t i = 0; i < length; ++i) {
    advance();
    if (!m.current_valid) return fail(ieee695_invalid_string);
    name += static_cast<char>(m.current);
  }
  trace_value([&] { return "Get_str: " + name; });
  return true;
}

// Reads a field the usual way: the number, then a step onto the byte after it.
bool read_value(std::uint32_t& value) {
  if (!read_number(value)) return false;
  advance();
  return true;
}

// Reads and drops values until current cannot start a number, which consumes a record's remaining
// operands. An empty run, or end of file, returns true.
bool skip_numbers() {
  Ieee695Module& m = record_module();
  std::uint32_t value = 0;
  while (m.current_valid && starts_number(m.current)) {
    if (!read_value(value)) return false;
  }
  return true;
}

// The MB record byte itself is not examined.
bool read_module_begin() {
  const TracedRoutine traced("Get_mb: Get Module Begin Info");
  Ieee695Module& m = record_module();
  ShortText name;
  advance();
  if (!read_name(name)) return false;
  advance();
  // Current starts on the MB byte and the first name follows it. A second name is read only when
  // the next byte is below 0x80, that is, a name length. Neither name is kept.
  if (m.current_valid && m.current < 0x80) {
    if (!read_name(name)) return false;
    advance();
  }
  return true;
}

// The AD record byte itself is not examined.
bool read_address_descriptor() {
  const TracedRoutine traced("GET_AD: Get Address Descriptor Info");
  Ieee695Module& m = record_module();
  // These defaults stand for any field the record leaves out: 8 bits per MAU, one MAU per address,
  // most significant first.
  m.bits_per_mau = 8;
  m.maus_per_address = 1;
  m.most_significant_first = true;
  advance();
  if (!read_value(m.bits_per_mau)) return false;
  // A byte of 0x89 or more, or end of file, means only the MAU size was given, so the remaining
  // defaults stay.
  if (!m.current_valid || m.current >= 0x89) return true;
  if (!read_value(m.maus_per_address)) return false;
  // An optional order letter may follow: M keeps most-significant-first, and L selects
  // least-significant-first.
  if (current_is(letter('L')) || current_is(letter('M'))) {
    m.most_significant_first = m.current == letter('M');
    advance();
  }
  trace_value([&] { return "Bits per MAU = $" + hex_long(m.bits_per_mau) + ", MAUs per address = $" +
                           hex_long(m.maus_per_address); });
  return true;
}

// Checks the assign byte, takes the byte after it as the kind, and reads that kind's operands. A
// mismatch or end of file returns false before any operand is read.
bool read_assign() {
  Ieee695Module& m = record_module();
  if (!current_is(assign)) return false;
  advance();
  if (!m.current_valid) return false;
  const std::uint8_t kind = m.current;
  advance();
  return read_assign_value(kind);
}

bool read_assign_value(std::uint8_t kind) {
  ShortText entry = "GET_AS: Reading AS";
  // The trace names the kind by its byte less 0x80.
  entry += static_cast<char>(kind - 0x80);
  entry += "...";
  const TracedRoutine traced(entry.view());
  Ieee695Module& m = record_module();
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  switch (kind) {
    case letter('A'):
    case letter('B'):
    case letter('F'):
    case letter('L'):
    case letter('M'):
    case letter('R'):
    case letter('X'):
      // These kinds are read only to step past their operands.
      return skip_numbers();
    case letter('G'):
      if (!read_value(first)) return false;
      // A start address clears go_on; the address itself is only reported.
      m.go_on = false;
      WRITELN_TO_DEBUG("Note - Execution start record found. Start address = $" + hex_long(first));
      return true;
    case letter('I'):
    case letter('N'):
      if (!read_value(first) || !read_value(second)) return false;
      // Only the second value is kept.
      m.assigned_value = second;
      return true;
    case letter('P'):
      if (!read_value(m.section_index) || !read_value(second)) return false;
      // The first value becomes section_index, and the second becomes the block address through
      // set_block_address.
      set_block_address(static_cast<std::int32_t>(second));
      return true;
    case letter('S'):
      return read_value(first) && read_value(second);
    case letter('W'):
      // The first value indexes part. An index at or past part.size() returns false before any
      // write.
      if (!read_value(first) || !read_value(second) || first >= m.part.size()) return false;
      trace_value([&] { return "W" + long_to_str(static_cast<std::int32_t>(first)) + " = $" + hex_long(second); });
      m.part[first] = second;
      return true;
    default:
      // An unknown kind still consumes its operands, so the reader stays in step with the bytes,
      // and then reports failure.
      skip_numbers();
      return false;
  }
}

// Works like read_assign but accepts only the given kind; skip_miscellaneous_records uses it for
// ASN records.
bool read_assign_of(std::uint8_t kind) {
  if (!current_is(assign)) return false;
  advance();
  if (!current_is(kind)) return false;
  advance();
  return read_assign_value(kind);
}

bool read_local_name() { return read_indexed_name(local_name); }

bool read_public_name() { return read_indexed_name(public_name); }

bool read_external_name() { return read_indexed_name(external_name); }

// Letters with their symbol index, the type index, then the attribute and
// its values when they follow.
bool read_header_attribute() {
  const TracedRoutine traced("GET_AT: Reading Attribute record...");
  Ieee695Module& m = record_module();
  std::uint32_t value = 0;
  // Reset first, so a record without an attribute leaves 0.
  m.header_attribute = 0;
  advance();
  // Bytes 0xC0 to 0xDF are letters; each letter is stepped over and its value is read.
  while (m.current_valid && m.current >= 0xC0 && m.current <= 0xDF) {
    advance();
    if (!read_value(value)) return false;
  }
  if (!read_value(value)) return false;
  // A following byte above 0x88, or end of file, means there is no attribute. Otherwise the
  // attribute goes to header_attribute, and any further values up to 0x88 are dropped.
  if (!m.current_valid || m.current > 0x88) return true;
  if (!read_value(m.header_attribute)) return false;
  while (m.current_valid && m.current <= 0x88) {
    if (!read_value(value)) return false;
  }
  return true;
}

// Reads a TY record: the index, the N letter, the name index and the type code. It then keeps the
// raw bytes of the remaining short numbers in more_bytes.
bool read_type() {
  const TracedRoutine traced("GET_TY: Reading Type record...");
  Ieee695Module& m = record_module();
  std::uint32_t index = 0;
  std::uint32_t name_index = 0;
  std::uint32_t code = 0;
  if (!current_is(type)) return false;
  advance();
  if (!read_value(index) || !current_is(letter('N'))) return false;
  advance();
  if (!read_value(name_index) || !read_value(code)) return false;
  // Both fields hold 16 bits, so wider values are truncated.
  m.type_index = static_cast<std::uint16_t>(index);
  m.type_code = static_cast<std::uint16_t>(code);
  trace_value([&] { return "Type index = $" + hex_long(index) + ", type code = $" + hex_long(code); });
  m.more_length = 0;
  // Each number under 0x85 is copied byte for byte; for example, 0x82 0x01 0x00 stores three
  // bytes. A byte of 0x85 or more ends the list.
  while (m.current_valid && m.current < 0x85) {
    const std::uint8_t first = m.current;
    keep_more_byte(first);
    for (int i = 0; first >= 0x80 && i < (first & 0x0F); ++i) {
      advance();
      // End of file inside a number returns false and keeps whatever was copied so far.
      if (!m.current_valid) return false;
      keep_more_byte(m.current);
    }
    advance();
  }
  return true;
}

// Reads a BB record's block type, length and name, truncates the type to 8 bits, and leaves
// current after the name.
bool read_block_begin() {
  const TracedRoutine traced("GET_BB: Reading Block type ... ");
  Ieee695Module& m = record_module();
  std::uint32_t block_type = 0;
  if (!current_is(block_begin)) return false;
  advance();
  if (!read_value(block_type) || !read_value(m.block_length) || !read_name(m.block_name)) return false;
  m.block_type = static_cast<std::uint8_t>(block_type);
  trace_value([&] { return "Block type = $" + hex_long(block_type) + ", length = $" + hex_long(m.block_length) +
                           ", name = " + m.block_name; });
  advance();
  return true;
}

// Steps over the BE byte; any other byte returns false and consumes nothing.
bool read_block_end() {
  const TracedRoutine traced("GET_BE: Reading Block End...");
  if (!current_is(block_end)) return false;
  advance();
  return true;
}

// Reads the ATN fields after the N letter: name index, type index and attribute number, then
// whatever values that attribute takes.
bool read_atn_fields() {
  const TracedRoutine traced("get_atn: Reading ATN record...");
  Ieee695Module::Atn& atn = record_module().atn;
  std::uint32_t name_index = 0;
  std::uint32_t type_index = 0;
  std::uint32_t attribute_number = 0;
  advance();
  if (!read_value(name_index) || !read_value(type_index) || !read_value(attribute_number)) return false;
  atn.name_index = static_cast<std::uint16_t>(name_index);
  atn.type_index = static_cast<std::uint16_t>(type_index);
  atn.attribute = static_cast<std::uint16_t>(attribute_number);
  trace_value([&] { return "Name index = $" + hex_long(name_index) + ", type index = $" + hex_long(type_index) +
                           ", attribute = $" + hex_long(attribute_number); });
  // The counts reset for each record, so values from an earlier ATN never carry over.
  atn.value_count = 0;
  atn.miscellaneous_count = 0;
  ShortText ignored;
  switch (attribute_number) {
    // Attributes 1 and 2 take one value; 10 takes one value and drops the rest; 7 takes two; 3, 4
    // and 8 take none.
    case 1:
    case 2:
      return read_atn_values(1);
    case 10:
      return read_atn_values(1) && skip_numbers();
    case 7:
      return read_atn_values(2);
    case 3:
    case 4:
    case 8:
      return true;
    case 62:
    case 63:
    case 64:
      if (!read_atn_values(2)) return false;
      // For attributes 62 to 64, the second value counts the ATN and ASN records that follow and
      // belong to this one; skip_miscellaneous_records consumes that many.
      atn.miscellaneous_count = atn.values[1];
      return true;
    case 65:
      // Attribute 65 carries a name, which is read and dropped.
      if (!read_name(ignored)) return false;
      advance();
      return true;
    default:
      // Any other attribute keeps every following value, clamped as in read_atn_value.
      while (record_module().current_valid && starts_number(record_module().current)) {
        if (!read_atn_value()) return false;
      }
      return true;
  }
}

// Stores an ATI record's index, type index and attribute in ati, truncated to 16 bits, and drops
// its remaining values.
bool read_ati_fields() {
  const TracedRoutine traced("get_ati: Reading ATI record...");
  Ieee695Module::Ati& ati = record_module().ati;
  std::uint32_t index = 0;
  std::uint32_t type_index = 0;
  std::uint32_t attribute_number = 0;
  advance();
  if (!read_value(index) || !read_value(type_index) || !read_value(attribute_number)) return false;
  ati = {static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(type_index),
         static_cast<std::uint16_t>(attribute_number)};
  return skip_numbers();
}

// Checks the attribute byte and the N letter; read_atn_fields then steps over the N itself.
bool read_atn() {
  if (!current_is(attribute)) return false;
  advance();
  if (!current_is(letter('N'))) return false;
  return read_atn_fields();
}

// ATN and ASN records that belong to an ATN of attribute 62 to 64.
bool skip_miscellaneous_records(std::uint32_t count) {
  const TracedRoutine traced("skip_miscellaneous_records: $" + hex_long(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    // A record that starts with the attribute byte is read as an ATN; otherwise it must be an ASN,
    // and anything else returns false.
    if (current_is(attribute)) {
      if (!read_atn()) return false;
    } else if (!read_assign_of(letter('N'))) {
      return false;
    }
  }
  return true;
}

}  // namespace vx::loaders::ieee695
