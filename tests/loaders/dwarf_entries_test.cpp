/*
 * Builds small DWARF units by hand and checks the symbol and type records the entry walk produces
 * from them. Each test appends entries to a UnitEntries (add returns the entry's offset,
 * end_children closes the latest open parent), then runs walk, then looks records up by name or by
 * type number. Type numbers are the entry's offset plus 1000. The fixture fixes the image range to
 * 0x8000..0xFFFF so that the unit's code range of 0x8000..0x80FF lies inside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwarf_walk_test_support.h"
#include "loaders/dwarf_walk.h"

namespace vx::loaders {
namespace {

using test_support::analyze_units;
using test_support::block;
using test_support::Bytes;
using test_support::DwarfTest;
using test_support::symbol;
using test_support::type;
using test_support::UnitEntries;
using enum test_support::Code;

// Shared setup for the entry-walk tests: an image range and a walk helper that fails the test on
// any error.
class DwarfEntries : public DwarfTest {
 protected:
  void SetUp() override {
    DwarfTest::SetUp();
    // The image bounds enclose the 0x8000..0x80FF range every unit here declares.
    elf_module().image_lowest = 0x8000;
    elf_module().image_highest = 0xFFFF;
  }
  // Feeds the units through analyze_units, with loc as the location-list bytes (empty by default),
  // and stops before the entry walk if that step set an error. ASSERT_EQ inside a void helper only
  // returns from walk, so callers check the error again where they need to.
  void walk(const std::vector<UnitEntries>& units, std::vector<std::uint8_t> loc = {}) {
    analyze_units(units, std::move(loc));
    ASSERT_EQ(get_debug_dll_error(), 0);
    ANALYZE_DEBUG_ENTRIES();
  }
};

// A unit over 0x8000..0x80FF.
UnitEntries c_unit_entries() {
  // The unit entry's high address 0x8100 is exclusive, so scopes taken from it end at 0x80FF, as
  // the counter test below shows.
  UnitEntries u;
  u.add(Bytes().u8(c_unit).str("main.c").u16(0x8000).u16(0x8100));
  return u;
}

// One tree covers a global, a function, one of its parameters, and a local inside a nested block.
// The three end_children calls close the block, the function and the unit, in that order.
TEST_F(DwarfEntries, FunctionsAndVariablesBecomeSymbols) {
  UnitEntries u = c_unit_entries();
  const std::uint16_t int_type = u.add(Bytes().u8(c_base).str("int").u8(2).u8(5));
  // The location block reads 0x0100 with the two-byte address size, which gives counter the
  // address 0x100.
  u.add(Bytes().u8(c_variable).str("counter").u16(int_type).raw(block({0x03, 0x01, 0x00})));
  // The trailing block {0x71, 0x00} is the function's frame base. Locals that are relative to the
  // frame base carry it along.
  const std::uint16_t function = u.add(Bytes().u8(c_function).str("sum").u16(0x8000).u16(0x8040).raw(block({0x71, 0x00})));
  // A single register operation, so n is held in register 5 rather than at an address.
  u.add(Bytes().u8(c_variable).str("n").u16(int_type).raw(block({0x55})));
  u.add(Bytes().u8(c_block).u16(0x8010).u16(0x8040));
  u.add(Bytes().u8(c_variable).str("total").u16(int_type).raw(block({0x91, 0x7C})));
  u.end_children();
  u.end_children();
  u.end_children();
  walk({u});
  ASSERT_EQ(get_debug_dll_error(), 0);

  const debug_symbol_record* counter = symbol("counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->attribute, 8);
  // The address is the value left on the stack by the location expression.
  EXPECT_EQ(counter->address, 0x100);
  EXPECT_EQ(counter->type, int_type + 1000);
  EXPECT_EQ(counter->scope_start, 0x8000);
  // The scope comes from the unit: 0x8000 up to one below its high address 0x8100.
  EXPECT_EQ(counter->scope_end, 0x80FF);

  const debug_symbol_record* sum = symbol("sum");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->attribute, 4);
  EXPECT_EQ(sum->address, 0x8000);
  EXPECT_EQ(sum->type, function + 1000);
  ASSERT_NE(type(function + 1000), nullptr);
  EXPECT_EQ(type(function + 1000)->type_code, 'X');
  // The function gets a type record of its own, numbered after the function's entry offset.
  EXPECT_EQ(type(function + 1000)->more->extra_value_b, 2);

  const debug_symbol_record* n = symbol("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->attribute, 2);
  EXPECT_EQ(n->address, 5);
  EXPECT_EQ(n->scope_start, 0x8000);
  // n takes its scope from sum, 0x8000..0x8040, which ends one below the high address, at 0x803F.
  EXPECT_EQ(n->scope_end, 0x803F);

  // A local of a lexical block, relative to the frame base of its function.
  const debug_symbol_record* total = symbol("total");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->attribute, 98);
  EXPECT_EQ(total->scope_start, 0x8010);
  EXPECT_EQ(total->scope_end, 0x803F);
  ASSERT_NE(total->more, nullptr);
  // The variable's own expression is kept as raw bytes, and its length is recorded both in
  // more_length and in zero.
  EXPECT_EQ(total->more->raw, (std::vector<std::uint8_t>{0x91, 0x7C}));
  EXPECT_EQ(total->more->more_length, 2);
  EXPECT_EQ(total->more->zero, 2);
  ASSERT_EQ(total->extra_info.size(), 1u);
  // The frame base of the enclosing function (sum) is attached, not anything from the block.
  EXPECT_EQ(total->extra_info[0].bytes, (std::vector<std::uint8_t>{0x71, 0x00}));

  std::vector<std::int32_t> indexed;
  for (const debug_address_record* a = get_debug_database().addresses().head; a != nullptr; a = a->next) {
    indexed.push_back(a->address);
  }
  // The address index lists every recorded address in ascending order, not in the order the
  // entries were declared.
  EXPECT_EQ(indexed, (std::vector<std::int32_t>{0, 5, 0x100, 0x8000}));
}

// Whether a variable lies at unit level or inside a function does not matter here; only its flag
// byte picks the attribute.
TEST_F(DwarfEntries, ExternalFlagChoosesTheAttribute) {
  struct Case {
    const char* name;
    bool nested;
    std::uint8_t flag;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"global external", false, 1, 8},
      {"global not external", false, 0, 1},
      {"local external", true, 1, 8},
      {"local not external", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both resets run before each case so that symbol("v") finds only this case's record.
    reset_all();
    reset_dwarf_state();
    UnitEntries u = c_unit_entries();
    // In the nested cases, v is added after f without a closing end_children, so it becomes f's
    // child.
    if (c.nested) u.add(Bytes().u8(c_plain_function).str("f").u16(0x8000).u16(0x8010));
    // The flag byte comes last, after the location block.
    u.add(Bytes().u8(c_external_variable).str("v").raw(block({0x03, 0x00, 0x80})).u8(c.flag));
    walk({u});
    ASSERT_NE(symbol("v"), nullptr);
    EXPECT_EQ(symbol("v")->attribute, c.attribute);
  }
}

// Every base type declared through the helper records its expected type code and extra_value_b.
// The loop after the walk checks all of them, followed by the pointer, typedef and const cases.
TEST_F(DwarfEntries, TypeRecords) {
  UnitEntries u = c_unit_entries();
  struct Expect {
    std::uint16_t number;
    std::int32_t code;
    std::int32_t b;
  };
  std::vector<Expect> expected;
  // Adds a base entry with the given byte size and encoding. Returns its offset so that later
  // entries can refer to it.
  const auto base = [&](const char* name, unsigned size, unsigned encoding, std::int32_t code, std::int32_t b) {
    const std::uint16_t offset = u.add(Bytes().u8(c_base).str(name).u8(size).u8(encoding));
    expected.push_back({offset, code, b});
    return offset;
  };
  const std::uint16_t uchar = base("unsigned char", 1, 8, 3, 1);
  const std::uint16_t int2 = base("int", 2, 5, 4, 2);
  base("float", 4, 4, 10, 4);
  base("double", 8, 4, 11, 8);
  base("long", 4, 5, 6, 4);
  base("long long", 8, 7, 9, 8);
  base("bool", 1, 2, 150, 1);
  // An address-like base of size 4 ends up with extra_value_b 2 rather than 4.
  base("address", 4, 1, 15, 2);
  // The last two encodings are not mapped to a type and end as code 199 with extra_value_b 0.
  base("complex", 8, 3, 199, 0);
  base("odd", 1, 0x80, 199, 0);
  // A pointer's byte size picks its code: size 2 gives 'O' and size 4 gives 'P'. Size 3 and the
  // void pointer get code 32 instead.
  const std::uint16_t small = u.add(Bytes().u8(c_pointer).u8(2).u16(uchar));
  const std::uint16_t large = u.add(Bytes().u8(c_pointer).u8(4).u16(int2));
  const std::uint16_t odd_pointer = u.add(Bytes().u8(c_pointer).u8(3).u16(int2));
  const std::uint16_t void_pointer = u.add(Bytes().u8(c_void_pointer).u8(2));
  const std::uint16_t word = u.add(Bytes().u8(c_typedef).str("word").u16(int2));
  const std::uint16_t constant = u.add(Bytes().u8(c_const).u16(word));
  walk({u});
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.number);
    ASSERT_NE(type(e.number + 1000), nullptr);
    EXPECT_EQ(type(e.number + 1000)->type_code, e.code);
    EXPECT_EQ(type(e.number + 1000)->more->extra_value_b, e.b);
  }
  EXPECT_EQ(type(small + 1000)->type_code, 'O');
  EXPECT_EQ(type(small + 1000)->more->reference_value, uchar + 1000);
  EXPECT_EQ(type(large + 1000)->type_code, 'P');
  EXPECT_EQ(type(odd_pointer + 1000)->type_code, 32);
  EXPECT_EQ(type(odd_pointer + 1000)->more->extra_value_b, 3);
  EXPECT_EQ(type(void_pointer + 1000)->type_code, 32);
  EXPECT_EQ(type(word + 1000)->type_code, 'T');
  EXPECT_EQ(type(word + 1000)->more->reference_value, int2 + 1000);
  EXPECT_EQ(type(constant + 1000)->type_code, 'n');
  EXPECT_EQ(type(constant + 1000)->name, "");
  // A type with no name of its own is named by its entry offset in decimal. A const keeps an empty
  // name.
  EXPECT_EQ(type(small + 1000)->name, ShortText(std::to_string(small)));
}

// Array sizes are derived from the subrange bounds and the element size. Bounds 2 and 3 give
// counts {3, 4}, and 3 × 4 elements × 2 bytes gives 24.
TEST_F(DwarfEntries, Arrays) {
  UnitEntries u = c_unit_entries();
  const std::uint16_t int2 = u.add(Bytes().u8(c_base).str("int").u8(2).u8(5));
  const std::uint16_t matrix = u.add(Bytes().u8(c_array).u16(int2));
  u.add(Bytes().u8(c_bound).u8(2));
  u.add(Bytes().u8(c_bound).u8(3));
  u.end_children();
  // length must be declared before the variable-bound array that refers to it by offset.
  const std::uint16_t length = u.add(Bytes().u8(c_variable).str("length").u16(int2).raw(block({0x03, 0x00, 0x90})));
  const std::uint16_t flexible = u.add(Bytes().u8(c_array).u16(int2));
  u.add(Bytes().u8(c_variable_bound).u16(length));
  u.end_children();
  // An array of arrays: rows of the matrix.
  const std::uint16_t rows = u.add(Bytes().u8(c_array).u16(matrix));
  u.add(Bytes().u8(c_bound).u8(1));
  u.end_children();
  // An array with no subrange children at all, closed right away.
  const std::uint16_t no_dimension = u.add(Bytes().u8(c_array).u16(int2));
  u.end_children();
  walk({u});

  const debug_type_record* m = type(matrix + 1000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type_code, 'Z');
  // Each upper bound becomes a count one larger than the bound.
  EXPECT_EQ(m->more->member_type_list, (dyn_lw_array{3, 4}));
  EXPECT_EQ(m->more->extra_value_c, 24);
  EXPECT_EQ(m->more->extra_value_b, 2);
  // extra_value_a holds the element's type number.
  EXPECT_EQ(m->more->extra_value_a, int2 + 1000);

  const debug_type_record* f = type(flexible + 1000);
  EXPECT_EQ(f->type_code, 'Z');
  EXPECT_EQ(f->more->flag_list, (dyn_bool_array{true}));
  EXPECT_EQ(f->more->name_list, (string_list{"length"}));
  // A bound given by a variable is not known, so it is flagged, named by that variable, and
  // contributes a size of 0.
  EXPECT_EQ(f->more->extra_value_c, 0);

  const debug_type_record* r = type(rows + 1000);
  EXPECT_EQ(r->type_code, 'Z');
  // Bound 1 gives two rows. The inner array's counts follow, and its size of 24 doubles to 48.
  EXPECT_EQ(r->more->member_type_list, (dyn_lw_array{2, 3, 4}));
  EXPECT_EQ(r->more->extra_value_c, 48);

  // With no dimensions, the array fails and gets code 199.
  EXPECT_EQ(type(no_dimension + 1000)->type_code, 199);
}

TEST_F(DwarfEntries, EnumerationsStructuresAndUnions) {
  UnitEntries u = c_unit_entries();
  const std::uint16_t int2 = u.add(Bytes().u8(c_base).str("int").u8(2).u8(5));
  const std::uint16_t colour = u.add(Bytes().u8(c_enumeration).str("colour").u8(1));
  // Enumerator values are signed LEB128, so -1 is read as a negative value.
  u.add(Bytes().u8(c_enumerator).str("red").sleb(0));
  u.add(Bytes().u8(c_enumerator).str("none").sleb(-1));
  u.end_children();
  // This entry has no children. The walk logs the two status lines checked below and gives it code
  // 199.
  const std::uint16_t empty = u.add(Bytes().u8(c_empty_enumeration).str("empty").u8(1));
  const std::uint16_t point = u.add(Bytes().u8(c_structure).str("point").u8(4));
  u.add(Bytes().u8(c_member).str("x").u16(int2).raw(block({0x23, 0x00})));
  u.add(Bytes().u8(c_member).str("y").u16(int2).raw(block({0x23, 0x02})));
  u.end_children();
  const std::uint16_t hollow = u.add(Bytes().u8(c_structure).str("hollow").u8(4));
  // A member without a location block inside a structure makes the whole structure fail with code
  // 199.
  u.add(Bytes().u8(c_union_member).str("x").u16(int2));
  u.end_children();
  const std::uint16_t number = u.add(Bytes().u8(c_union).str("number").u8(2));
  u.add(Bytes().u8(c_union_member).str("whole").u16(int2));
  u.add(Bytes().u8(c_union_member).str("half").u16(int2));
  u.end_children();
  walk({u});

  const debug_type_record* c = type(colour + 1000);
  EXPECT_EQ(c->type_code, 'N');
  EXPECT_EQ(c->more->extra_value_b, 1);
  EXPECT_EQ(c->more->name_list, (string_list{"red", "none"}));
  // -1 is stored in an unsigned 32-bit array as 0xFFFFFFFF.
  EXPECT_EQ(c->more->value_list, (dyn_lw_array{0, 0xFFFFFFFF}));

  EXPECT_EQ(type(empty + 1000)->type_code, 199);
  const std::vector<std::string> lines = status_lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"Error - Enumeration type specifies no enumerators.",
                                             "Ignoring type and continuing to load"}));

  const debug_type_record* p = type(point + 1000);
  EXPECT_EQ(p->type_code, 'S');
  // Each member's location block is kept whole as its member list.
  EXPECT_EQ(p->more->member_lists, (array_dyn_lw_array{{0x23, 0x00}, {0x23, 0x02}}));
  EXPECT_EQ(p->more->member_type_list, (dyn_lw_array{int2 + 1000u, int2 + 1000u}));
  EXPECT_EQ(p->more->name_list, (string_list{"x", "y"}));
  EXPECT_EQ(p->more->extra_value_b, 4);

  EXPECT_EQ(type(hollow + 1000)->type_code, 199);
  EXPECT_EQ(type(number + 1000)->type_code, 'U');
  EXPECT_EQ(type(number + 1000)->more->name_list, (string_list{"whole", "half"}));
}

// A structure declared inside a function must still resolve when a unit-level variable declared
// after that function uses it.
TEST_F(DwarfEntries, TypesInsideFunctionsAndGlobalsAfterThem) {
  UnitEntries u = c_unit_entries();
  const std::uint16_t int2 = u.add(Bytes().u8(c_base).str("int").u8(2).u8(5));
  u.add(Bytes().u8(c_plain_function).str("f").u16(0x8000).u16(0x8010));
  const std::uint16_t inner = u.add(Bytes().u8(c_structure).str("inner").u8(2));
  u.add(Bytes().u8(c_member).str("a").u16(int2).raw(block({0x23, 0x00})));
  u.end_children();
  // The first end_children closes the structure and the second closes f, so after is a child of
  // the unit.
  u.end_children();
  u.add(Bytes().u8(c_variable).str("after").u16(inner).raw(block({0x03, 0x00, 0x60})));
  walk({u});
  EXPECT_EQ(type(inner + 1000)->type_code, 'S');
  ASSERT_NE(symbol("after"), nullptr);
  EXPECT_EQ(symbol("after")->type, inner + 1000);
}

// Type numbers use offsets within the whole section, so the second unit's entries are shifted by
// the first unit's length.
TEST_F(DwarfEntries, TypesOfAnotherUnitResolve) {
  UnitEntries first = c_unit_entries();
  const std::uint16_t int2 = first.add(Bytes().u8(c_base).str("int").u8(2).u8(5));
  UnitEntries second = c_unit_entries();
  // The second unit starts after the first unit's 11 header bytes and its entries. The assertion
  // below checks this against the walk's unit_offset.
  const std::uint32_t second_start = 11 + static_cast<std::uint32_t>(first.bytes.size());
  // DW_FORM_ref_addr takes the address size: 2 bytes here.
  second.add(Bytes().u8(c_far_variable).str("far").u16(int2).raw(block({0x03, 0x00, 0x70})));
  // Reference 0 is relative to this unit, so it resolves to second_start, the second unit's own
  // first entry.
  const std::uint16_t pointer = second.add(Bytes().u8(c_pointer).u8(2).u16(0));
  // The pointer's reference is relative to its unit: it names the second unit's own header entry.
  walk({first, second});
  ASSERT_NE(symbol("far"), nullptr);
  // The section-wide reference resolves to int2 because the first unit starts at offset 0.
  EXPECT_EQ(symbol("far")->type, int2 + 1000);
  EXPECT_EQ(dwarf_state().units.at(1).unit_offset, static_cast<std::int32_t>(second_start));
  EXPECT_EQ(type(static_cast<std::int32_t>(second_start) + pointer + 1000)->more->reference_value,
            static_cast<std::int32_t>(second_start) + 1000);
}

// References to offsets no unit holds and chains that come back do not end the walk.
TEST_F(DwarfEntries, BrokenReferencesAndCyclesFailTheirType) {
  UnitEntries u = c_unit_entries();
  // An array of a typedef of the same array.
  const std::uint16_t array_offset = u.next();
  // The array entry takes 3 bytes (code and reference) and its bound takes 2, and end_children
  // adds 1, so the typedef lands right after them.
  const std::uint16_t typedef_offset = static_cast<std::uint16_t>(array_offset + 3 + 2 + 1);
  u.add(Bytes().u8(c_array).u16(typedef_offset));
  u.add(Bytes().u8(c_bound).u8(1));
  u.end_children();
  // This checks that the computed offset matches the one the typedef was actually given.
  ASSERT_EQ(u.add(Bytes().u8(c_typedef).str("t").u16(array_offset)), typedef_offset);
  const std::uint16_t self = u.next();
  u.add(Bytes().u8(c_array).u16(self));
  u.add(Bytes().u8(c_bound).u8(1));
  u.end_children();
  // No entry lives at 0x7000, so this array's element reference dangles.
  const std::uint16_t dangling = u.add(Bytes().u8(c_array).u16(0x7000));
  u.add(Bytes().u8(c_bound).u8(1));
  u.end_children();
  u.add(Bytes().u8(c_variable).str("lost").u16(0x7000).raw(block({0x03, 0x00, 0x60})));
  walk({u});
  EXPECT_EQ(type(array_offset + 1000)->type_code, 199);
  EXPECT_EQ(type(self + 1000)->type_code, 199);
  EXPECT_EQ(type(dangling + 1000)->type_code, 199);
  // A symbol keeps its unresolved type number. Only arrays whose chain fails get code 199.
  EXPECT_EQ(symbol("lost")->type, 0x7000 + 1000);
  // An offset with no entry is named by its decimal value: 0x7000 is 28672.
  EXPECT_EQ(GET_ENTRY_NAME(0x7000), "28672");
}

}  // namespace
}  // namespace vx::loaders
