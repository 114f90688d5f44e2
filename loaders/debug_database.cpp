/*
 * Stores the debug records a load produces. Source files go in a bounded table, types in arrival
 * order, and line, symbol and address records in linked lists kept sorted as each record arrives.
 * Every store first checks the shared record limit through may_allocate, and counts the record
 * only once it is stored. Lines are sorted by unsigned address and addresses by signed address,
 * both inserted from the list cursor. Symbols are sorted by name, and equal names form a chain
 * ordered by scope length behind a single list member. clear releases everything and sets the
 * count back to zero.
 */
#include "loaders/debug_database.h"

#include <algorithm>
#include <new>

#include "foundation/loader_trace.h"
#include "foundation/status_output.h"
#include "loaders/debug_type_codes.h"

namespace vx::loaders {
namespace {

bool unsigned_less(const debug_line_record& a, const debug_line_record& b) {
  // Compared as unsigned, 0x80000000 sorts after 0x7FFFFFFF. signed_less below puts the same pair
  // the other way round.
  return static_cast<std::uint32_t>(a.address) < static_cast<std::uint32_t>(b.address);
}

bool signed_less(const debug_address_record& a, const debug_address_record& b) { return a.address < b.address; }

// Each list member owns its same-name chain, so releasing the member frees every symbol behind it.
void release_symbol_chain(debug_symbol_record* member) {
  while (member != nullptr) {
    debug_symbol_record* next = member->same_name_next;
    delete member;
    member = next;
  }
}

// The extended fields a type code keeps; all others stay zero or empty.
void fill_extended(debug_more_record& more, std::int32_t type_code, const array_dyn_lw_array& member_lists,
                   const dyn_bool_array& flag_list, const dyn_lw_array& member_type_list, std::int32_t extra_value_c,
                   std::int32_t extra_value_b, std::int32_t extra_value_a, const string_list& name_list,
                   const dyn_lw_array& value_list, std::int32_t reference_value) {
  // Set for every code first. Only a qualifier or a type name clears it back to zero.
  more.extra_value_b = extra_value_b;
  switch (type_code) {
    case code_enumeration:
      more.value_list = value_list;
      more.name_list = name_list;
      break;
    case code_array:
      more.extra_value_a = extra_value_a;
      more.member_type_list = member_type_list;
      more.flag_list = flag_list;
      more.name_list = name_list;
      more.extra_value_c = extra_value_c;
      break;
    case code_structure:
      more.name_list = name_list;
      more.member_type_list = member_type_list;
      more.member_lists = member_lists;
      break;
    case code_union:
      more.name_list = name_list;
      more.member_type_list = member_type_list;
      break;
    case code_small_pointer:
    case code_large_pointer:
      more.reference_value = reference_value;
      break;
    case code_qualifier:
    case code_type_name:
      more.reference_value = reference_value;
      more.extra_value_b = 0;
      break;
    default:
      break;
  }
}

}  // namespace

bool DebugDatabase::may_allocate(const char* failure_text) {
  // One limit covers the total of files, types, lines, symbols and addresses together.
  if (record_count_ < record_limit_) return true;
  debugtext_line(failure_text);
  return false;
}

bool DebugDatabase::store_type(std::unique_ptr<debug_type_record> type) {
  try {
    types_.push_back(std::move(type));
  } catch (const std::bad_alloc&) {
    debugtext_line("Error - During Memory Allocation of debug_type_new.");
    return false;
  }
  // Counted only after push_back succeeds, so a failed store leaves the count unchanged.
  ++record_count_;
  return true;
}

bool DebugDatabase::put_type(const ShortText& name, std::int32_t number, std::int32_t type_code,
                             std::span<const std::uint8_t> more_bytes) {
  if (!may_allocate("Error - During Memory Allocation of debug_type_new.")) return false;
  try {
    auto type = std::make_unique<debug_type_record>();
    type->more = std::make_unique<debug_more_record>();
    type->number = number;
    type->type_code = type_code;
    type->name = name;
    // The length is kept in 16 bits while raw keeps every byte. A 70000-byte span gives a length
    // of 4464, and the dump then prints only 4464 bytes.
    type->more->more_length = static_cast<std::uint16_t>(more_bytes.size());
    type->more->raw.assign(more_bytes.begin(), more_bytes.end());
    return store_type(std::move(type));
  } catch (const std::bad_alloc&) {
    debugtext_line("Error - During Memory Allocation of debug_more_new.");
    return false;
  }
}

bool DebugDatabase::put_type_ex(const ShortText& name, std::int32_t number, std::int32_t type_code,
                                const array_dyn_lw_array& member_lists, const dyn_bool_array& flag_list,
                                const dyn_lw_array& member_type_list, std::int32_t extra_value_c,
                                std::int32_t extra_value_b, std::int32_t extra_value_a, const string_list& name_list,
                                const dyn_lw_array& value_list, std::int32_t reference_value,
                                std::span<const std::uint8_t> more_bytes) {
  if (!may_allocate("Error - During Memory Allocation of debug_type_new.")) return false;
  try {
    auto type = std::make_unique<debug_type_record>();
    type->more = std::make_unique<debug_more_record>();
    type->number = number;
    type->type_code = type_code;
    type->name = name;
    debug_more_record& more = *type->more;
    more.extended = true;
    // The raw area is fixed; writers pass no more than it holds.
    const std::size_t kept = std::min(more_bytes.size(), debug_more_record::extended_raw_size);
    more.more_length = static_cast<std::uint16_t>(kept);
    more.raw.assign(debug_more_record::extended_raw_size, 0);
    std::copy_n(more_bytes.begin(), kept, more.raw.begin());
    fill_extended(more, type_code, member_lists, flag_list, member_type_list, extra_value_c, extra_value_b,
                  extra_value_a, name_list, value_list, reference_value);
    return store_type(std::move(type));
  } catch (const std::bad_alloc&) {
    // Any allocation failure here, including inside fill_extended or store_type, is reported as
    // this single message.
    WRITELN_TO_DEBUG("ERROR - Out of Memory");
    return false;
  }
}

bool DebugDatabase::put_file(const ShortText& name) {
  // A full table refuses before the limit check, so nothing is counted and no message is written.
  if (files_.size() >= file_table_size_) return false;
  if (!may_allocate("Error during debug_file_new memory allocation.")) return false;
  ShortText stored = name;
  // Slashes become backslashes, so "src/main.c" is stored as "src\main.c".
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '/') stored[i] = '\\';
  }
  try {
    files_.push_back(stored);
  } catch (const std::bad_alloc&) {
    debugtext_line("Error during debug_file_new memory allocation.");
    return false;
  }
  ++record_count_;
  return true;
}

bool DebugDatabase::put_line(std::int32_t address, std::int32_t file, std::int32_t line) {
  if (!may_allocate("Error during debug_line_new memory allocation.")) return false;
  // The record belongs to the list from the insert on, and clear deletes it.
  auto* record = new (std::nothrow) debug_line_record{};
  if (record == nullptr) {
    debugtext_line("Error during debug_line_new memory allocation.");
    return false;
  }
  record->address = address;
  record->file = file;
  record->line = line;
  lines_.insert_from_cursor(record, unsigned_less);
  ++record_count_;
  return true;
}

bool DebugDatabase::put_symbol(std::uint8_t attribute, std::int32_t type, std::unique_ptr<debug_more_record> more,
                               std::int32_t scope_start, std::int32_t scope_end, std::int32_t address,
                               const ShortText& name, std::vector<debug_extra_info_block> extra_info) {
  if (!may_allocate("Error during debug_symbol_new memory allocation.")) return false;
  auto* symbol = new (std::nothrow) debug_symbol_record{};
  if (symbol == nullptr) {
    debugtext_line("Error during debug_symbol_new memory allocation.");
    return false;
  }
  symbol->attribute = attribute;
  symbol->type = type;
  symbol->more = std::move(more);
  symbol->scope_start = scope_start;
  symbol->scope_end = scope_end;
  symbol->address = address;
  symbol->extra_info = std::move(extra_info);
  symbol->name = name;
  // Set and counted before linking. Every path below links the symbol, so the count stays right.
  last_symbol_ = symbol;
  ++record_count_;

  DebugList<debug_symbol_record>& list = symbols_;
  // The name walk below follows the previous and next links, so the list is flattened first.
  list.flatten_tree();
  if (list.head == nullptr) {
    list.head = list.tail = list.cursor = symbol;
    return true;
  }
  const std::string_view new_name = symbol->name.view();
  debug_symbol_record* at = list.cursor;
  // The search starts at the cursor and walks backward if the new name sorts before the cursor's
  // name, forward otherwise. With the cursor at "m" and the new name "c", it walks back past names
  // above "c". At "b" the symbol goes after it; at "c" it joins that chain.
  if (new_name < at->name.view()) {
    while (at != nullptr && new_name < at->name.view()) at = at->previous;
    if (at == nullptr) {
      list.push_front(symbol);
    } else if (at->name.view() != new_name) {
      list.insert_after(at, symbol);
    } else {
      insert_same_name(at, symbol);
      return true;
    }
  } else {
    while (at != nullptr && new_name > at->name.view()) at = at->next;
    if (at == nullptr) {
      list.push_back(symbol);
    } else if (at->name.view() != new_name) {
      list.insert_before(at, symbol);
    } else {
      insert_same_name(at, symbol);
      return true;
    }
  }
  // Leaving the cursor on the new symbol shortens the next walk when names arrive in nearly sorted
  // order.
  list.cursor = symbol;
  return true;
}

// The chain's first member is the one in the name list; a symbol with a
// smaller scope length than it takes its place there.
void DebugDatabase::insert_same_name(debug_symbol_record* member, debug_symbol_record* symbol) {
  DebugList<debug_symbol_record>& list = symbols_;
  debug_symbol_record* before = nullptr;
  debug_symbol_record* at = member;
  // Stops at the first symbol with a larger scope length. Equal lengths go after those already
  // there, so ties keep their arrival order.
  while (at != nullptr && at->scope_length() <= symbol->scope_length()) {
    before = at;
    at = at->same_name_next;
  }
  // The new symbol is shorter than the list member, so it takes over the member's place and links,
  // and the old member moves behind it in the chain.
  if (at == member) {
    symbol->previous = member->previous;
    symbol->next = member->next;
    if (member->previous != nullptr) {
      member->previous->next = symbol;
    } else {
      list.head = symbol;
    }
    if (member->next != nullptr) {
      member->next->previous = symbol;
    } else {
      list.tail = symbol;
    }
    member->previous = member->next = nullptr;
    symbol->same_name_next = member;
    list.cursor = symbol;
    return;
  }
  // Otherwise the symbol is spliced inside the chain: with lengths 4 and 10, a new 6 goes between
  // them. The member in the list is unchanged.
  before->same_name_next = symbol;
  symbol->same_name_next = at;
  list.cursor = member;
}

bool DebugDatabase::put_address(std::int32_t address, debug_symbol_record* symbol) {
  if (!may_allocate("Error during debug_address_new memory allocation.")) return false;
  auto* record = new (std::nothrow) debug_address_record{};
  if (record == nullptr) {
    debugtext_line("Error during debug_address_new memory allocation.");
    return false;
  }
  record->address = address;
  record->symbol = symbol;
  // Addresses are ordered as signed values, unlike line records.
  addresses_.insert_from_cursor(record, signed_less);
  ++record_count_;
  return true;
}

void DebugDatabase::clear() {
  files_.clear();
  types_.clear();
  lines_.release_all([](debug_line_record* record) { delete record; });
  // Symbols use release_symbol_chain, because each list member carries its same-name chain.
  symbols_.release_all(release_symbol_chain);
  addresses_.release_all([](debug_address_record* record) { delete record; });
  last_symbol_ = nullptr;
  record_count_ = 0;
}

void DebugDatabase::build_trees() {
  lines_.build_tree();
  symbols_.build_tree();
  addresses_.build_tree();
}

}  // namespace vx::loaders
