/*
 * Checks that simple, picture and numeric entry fields with hexadecimal ('K'), octal ('O') or
 * binary ('b') masks show each integer type's value as the expected digits and give it back
 * unchanged. Each row of radix_cases describes one field, and the fixture's make builds that field
 * for each kind. The first test writes the value into a byte buffer, sets it, compares the display
 * text and reads the value back. Rows whose digits don't fit show stars and must make GetValue
 * return a nonzero code. The second test types digits, tabs away, and checks that the rewritten
 * text and the integer survive.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "controls/field_values.h"
#include "controls/numeric_field.h"
#include "controls/picture_field.h"
#include "controls/simple_field.h"
#include "platform/ws/messages.h"
#include "tests/controls/entry_field_test_support.h"

// Hexadecimal, octal and binary masks on every integer type and field class:
// a value with room in the field is shown and read back unchanged.
namespace vx::controls {
namespace {

using testing_support::keys;
using testing_support::typed;

// Selects which field class make builds; the order of the enumerators must match kind_names in
// name, which is indexed by the enum's value.
enum class Kind { simple, picture, numeric };

// One field setup and its expected texts; simple fields show the digits only, while picture and
// numeric fields pad to the whole mask, e.g. Word 65535 at length 5 shows "FFFF" simple but
// "0FFFF" in a picture field.
struct RadixCase {
  // A fld data-type code, cast straight to the simple and picture data-type enums and shifted by
  // fld::LongInt for numeric fields.
  std::uint8_t type;
  // The mask character; a simple field takes it alone, the other kinds get it repeated length
  // times.
  char radix;
  std::uint16_t length;  // the type's default MaxLength or a tight one
  // Written into a 4-byte buffer by WriteInteger with type, so it must fit the type named by type.
  std::int32_t value;
  // A '*' here marks a row whose value has no room; the test then expects GetValue to fail instead
  // of reading the value back.
  const char* simple_text;
  const char* picture_text;  // picture and numeric fields fill their mask
};

// Default MaxLengths: LongInt 11, Word 5, Integer 6, Byte 3, ShortInt 4.
constexpr RadixCase radix_cases[] = {
    {fld::LongInt, 'K', 11, 31, "0000001F", "0000000001F"},
    {fld::LongInt, 'K', 4, 31, "001F", "001F"},
    {fld::LongInt, 'K', 8, 2147483647, "7FFFFFFF", "7FFFFFFF"},
    {fld::LongInt, 'O', 11, 8, "00000000010", "00000000010"},
    {fld::LongInt, 'O', 11, 2147483647, "17777777777", "17777777777"},
    {fld::LongInt, 'O', 3, 8, "010", "010"},
    {fld::LongInt, 'b', 11, 5, "00000000101", "00000000101"},
    {fld::LongInt, 'b', 3, 5, "101", "101"},
    {fld::LongInt, 'b', 31, 2147483647, "1111111111111111111111111111111", "1111111111111111111111111111111"},
    {fld::Word, 'K', 5, 65535, "FFFF", "0FFFF"},
    {fld::Word, 'K', 3, 0xABC, "ABC", "ABC"},
    {fld::Word, 'O', 5, 8, "00010", "00010"},
    {fld::Word, 'O', 6, 65535, "177777", "177777"},
    {fld::Word, 'b', 5, 5, "00101", "00101"},
    {fld::Word, 'b', 16, 65535, "1111111111111111", "1111111111111111"},
    {fld::Integer, 'K', 6, 32767, "7FFF", "007FFF"},
    {fld::Integer, 'K', 2, 0x12, "12", "12"},
    {fld::Integer, 'O', 6, 32767, "077777", "077777"},
    {fld::Integer, 'O', 5, 32767, "77777", "77777"},
    {fld::Integer, 'b', 6, 33, "100001", "100001"},
    {fld::Integer, 'b', 15, 32767, "111111111111111", "111111111111111"},
    {fld::Byte, 'K', 3, 255, "FF", "0FF"},
    {fld::Byte, 'K', 1, 10, "A", "A"},
    {fld::Byte, 'O', 3, 1, "001", "001"},
    {fld::Byte, 'O', 3, 255, "377", "377"},
    {fld::Byte, 'b', 3, 5, "101", "101"},
    {fld::Byte, 'b', 8, 255, "11111111", "11111111"},
    {fld::ShortInt, 'K', 4, 127, "7F", "007F"},
    {fld::ShortInt, 'K', 2, 127, "7F", "7F"},
    {fld::ShortInt, 'O', 4, 100, "0144", "0144"},
    {fld::ShortInt, 'O', 3, 127, "177", "177"},
    {fld::ShortInt, 'b', 4, 9, "1001", "1001"},
    {fld::ShortInt, 'b', 7, 127, "1111111", "1111111"},
    // Digits without room are still never cut into another number.
    {fld::Byte, 'b', 3, 8, "***", "***"},
    {fld::Word, 'K', 2, 0x100, "**", "**"},
    {fld::LongInt, 'O', 2, 64, "**", "**"},
};

class IntegerRadixFields : public testing_support::EntryFieldTest {
 protected:
  // Builds one field of the given kind on the fixture and returns it; the first test's MaxLength
  // assertion relies on the picture and numeric masks of length characters setting MaxLength,
  // because only the simple field has it set explicitly.
  TOvcBaseEntryField& make(Kind kind, const RadixCase& test) {
    // For radix 'O' and length 3 this gives "OOO".
    const std::string mask(test.length, test.radix);
    switch (kind) {
      case Kind::simple:
        return add<TOvcSimpleField>([&](TOvcSimpleField& f) {
          f.SetDataType(static_cast<TSimpleDataType>(test.type));
          f.SetPictureMask(test.radix);
          f.SetMaxLength(test.length);
        });
      case Kind::picture: {
        auto& field = add<TOvcPictureField>([&](TOvcPictureField& f) {
          f.SetDataType(static_cast<TPictureDataType>(test.type));
        });
        // The picture field gets its mask only after its data type has been set inside add.
        field.SetPictureMask(mask);
        return field;
      }
      case Kind::numeric:
        return add<TOvcNumericField>([&](TOvcNumericField& f) {
          // Subtracting fld::LongInt maps the shared code onto the numeric enum, so LongInt
          // becomes 0.
          f.SetDataType(static_cast<TNumericDataType>(test.type - fld::LongInt));
          f.SetPictureMask(mask);
        });
    }
    // Reached only for a value outside the three enumerators, since every case of the switch
    // returns.
    throw std::logic_error("no such field kind");
  }

  // Picks simple_text for simple fields and picture_text for both mask-filling kinds.
  static std::string expected_text(Kind kind, const RadixCase& test) {
    return kind == Kind::simple ? test.simple_text : test.picture_text;
  }

  // Builds the failure label, e.g. "simple type <code> mask b length 3 value 5", so a failing row
  // and kind can be found in the loop.
  static std::string name(Kind kind, const RadixCase& test) {
    static constexpr std::array<const char*, 3> kind_names = {"simple", "picture", "numeric"};
    return std::string(kind_names[static_cast<std::size_t>(kind)]) + " type " + std::to_string(test.type) + " mask " +
           test.radix + " length " + std::to_string(test.length) + " value " + std::to_string(test.value);
  }
};

// Every row is run against all three kinds.
constexpr std::array<Kind, 3> radix_field_kinds = {Kind::simple, Kind::picture, Kind::numeric};

TEST_F(IntegerRadixFields, AValueWithRoomIsShownAndReadBack) {
  for (const RadixCase& test : radix_cases) {
    for (const Kind kind : radix_field_kinds) {
      TOvcBaseEntryField& field = make(kind, test);
      // ASSERT ends the test here, since the text checks below depend on the field width.
      ASSERT_EQ(field.MaxLength(), test.length) << name(kind, test);
      // Zero-filled, so the bytes past a narrow type's width stay zero.
      std::array<std::byte, 4> value{};
      WriteInteger(value, test.type, test.value);
      field.SetValue(value);
      EXPECT_EQ(field.GetDisplayText(), expected_text(kind, test)) << name(kind, test);

      std::array<std::byte, 4> back{};
      const std::uint16_t code = field.GetValue(back);
      // Rows with stars must be refused; all others must read back exactly, e.g. LongInt 'K'
      // length 4 gives 31 back from "001F".
      if (std::string_view(test.simple_text).find('*') == std::string_view::npos) {
        EXPECT_EQ(code, 0) << name(kind, test);
        EXPECT_EQ(ReadInteger(back, test.type), test.value) << name(kind, test);
      } else {
        EXPECT_NE(code, 0) << name(kind, test);
      }
    }
  }
}

// Typed digits survive the check that rewrites the text as the focus leaves.
TEST_F(IntegerRadixFields, TypedDigitsKeepTheirValueWhenTheFocusLeaves) {
  // Each row pairs a field with the lowercase or unpadded digits typed into it, e.g. "1f" must end
  // as "001F" and 31.
  const struct {
    RadixCase field;
    const char* typed;
  } cases[] = {
      {{fld::LongInt, 'K', 4, 31, "001F", "001F"}, "1f"},
      {{fld::Byte, 'O', 3, 1, "001", "001"}, "1"},
      {{fld::Word, 'b', 5, 5, "00101", "00101"}, "101"},
      {{fld::LongInt, 'b', 11, 6, "00000000110", "00000000110"}, "110"},
  };
  for (const auto& test : cases) {
    // Picture fields aren't covered by this test.
    for (const Kind kind : {Kind::simple, Kind::numeric}) {
      TOvcBaseEntryField& field = make(kind, test.field);
      TOvcSimpleField& next = add_field();
      // The queued messages are handled so the field holds the focus before any key arrives.
      field.set_focus();
      ws::process_messages();
      typed(test.typed);
      // Tab moves the focus to next, which runs the check that rewrites the text.
      keys(ws::vk::tab);
      EXPECT_TRUE(next.focused()) << name(kind, test.field);
      EXPECT_EQ(field.GetDisplayText(), expected_text(kind, test.field)) << name(kind, test.field);
      EXPECT_EQ(field.GetAsInteger(), test.field.value) << name(kind, test.field);
    }
  }
  // No error message may have been shown in any case, so an accepted but rewritten value is not
  // enough.
  EXPECT_TRUE(shown_errors().empty());
}

}  // namespace
}  // namespace vx::controls
