/*
 * Checks that a number leaving an entry field comes back either as itself, at the decimals the
 * field keeps, or together with the field's error. A LeavingField describes one field; make builds
 * it, and set and get carry values through the same ten-byte layout that held and as_kept use to
 * model what the field should give back. expect_itself_or_error holds the rule for one reading:
 * success means the same value, no stars and no error state, and failure means GetValue, LastError
 * and the field's colours or shown errors all agree. Three tests use it: a table of named cases, a
 * typed exponent number too long for its normal form, and a sweep over every type, mask and
 * length. Each value's fields are cleared before the next, so every check starts from a fresh pair
 * of fields.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controls/field_values.h"
#include "controls/intl_support.h"
#include "controls/messages.h"
#include "controls/numeric_field.h"
#include "controls/picture_field.h"
#include "controls/simple_field.h"
#include "platform/ws/messages.h"
#include "tests/controls/entry_field_test_support.h"

// A value leaves a field (focus leaving, GetValue, AsString) as itself, or shown with the
// field's error and answered with that error: never as stars or as another number without one.
namespace vx::controls {
namespace {

using testing_support::keys;
using testing_support::typed;

// describe indexes its name array by this enum's value, so the two must keep the same order.
enum class LeavingKind { simple, picture, numeric };

// One field to build; make uses mask and places for simple and picture fields, length only for
// simple fields, and only type and mask for numeric fields.
struct LeavingField {
  LeavingKind kind;
  std::uint8_t type;
  std::string mask;  // a simple field's one character, repeated to its length
  std::uint16_t length;
  // Zero unless a case sets it; the sweep uses 2 only for real types with a mask other than "E".
  std::uint8_t places = 0;
};

std::string describe(const LeavingField& f) {
  // Indexed by the LeavingKind value cast to size_t, so the entries follow the enum's order.
  static constexpr std::array<const char*, 3> kinds = {"simple", "picture", "numeric"};
  return std::string(kinds[static_cast<std::size_t>(f.kind)]) + " type " + std::to_string(f.type) + " mask \"" +
         f.mask + "\" length " + std::to_string(f.length) + " places " + std::to_string(f.places);
}

// Treats every type code from fld::Real through fld::Comp as real and all others as integer, so it
// depends on the real codes being contiguous.
bool is_real(std::uint8_t type) { return type >= fld::Real && type <= fld::Comp; }

// The value as a field of the type holds it.
long double held(std::uint8_t type, long double value) {
  // Writes the value in the type's own layout and reads it back, so the result is exactly what a
  // field of that type can store.
  std::array<std::byte, 10> bytes{};
  if (is_real(type)) {
    WriteReal(bytes, type, value);
    return ReadReal(bytes, type);
  }
  // Integer types go through int32_t first, so any fraction is cut toward zero before the type's
  // own write: 9.99 becomes 9.
  WriteInteger(bytes, type, static_cast<std::int32_t>(value));
  return ReadInteger(bytes, type);
}

// The decimals a field keeps: the mask's after its ".", else DecimalPlaces; none for an exponent mask.
int kept_decimals(const LeavingField& f) {
  // An exponent mask returns -1, which as_kept reads as "keep the value unrounded".
  if (f.mask.find('E') != std::string::npos) return -1;
  // For "#.##" the point is at 1 in a mask of 4, giving 2 decimals; ".99" gives 2 and "$#,###.##"
  // gives 2. A one-character simple mask has no point, so DecimalPlaces decides.
  const auto point = f.mask.find('.');
  if (point == std::string::npos) return f.places;
  return static_cast<int>(f.mask.size() - point - 1);
}

// The value a field holding `value` gives back: itself, at the field's decimals.
long double as_kept(const LeavingField& f, long double value) {
  const int decimals = kept_decimals(f);
  // Integer types and exponent masks are not rounded here; held alone gives what they keep.
  if (!is_real(f.type) || decimals < 0) return held(f.type, value);
  char text[400];
  // Rounds through printf at the kept decimals: 9.99 in a "##.#" field prints as "10.0" and is
  // expected back as 10.
  std::snprintf(text, sizeof text, "%.*Lf", decimals, value);
  return held(f.type, std::strtold(text, nullptr));
}

class ValuesLeavingFields : public testing_support::EntryFieldTest {
 protected:
  // Fixes the currency, decimal and thousands characters so masks such as "$#,###.##" and the
  // expected texts do not depend on the machine's settings; the old settings are kept in saved_.
  void SetUp() override {
    EntryFieldTest::SetUp();
    saved_ = intl_support();
    intl_support().left_currency = "$";
    intl_support().decimal_char = '.';
    intl_support().thousands_char = ',';
  }
  void TearDown() override {
    EntryFieldTest::TearDown();
    // Restored after the base teardown, so the next test starts from the settings SetUp found.
    intl_support() = saved_;
  }

  // Builds a field of the described kind and registers it through add; a simple field takes only
  // the mask's first character, and a numeric field's data type is the fld code counted from
  // fld::LongInt.
  TOvcBaseEntryField& make(const LeavingField& f) {
    switch (f.kind) {
      case LeavingKind::simple:
        return add<TOvcSimpleField>([&](TOvcSimpleField& s) {
          s.SetDataType(static_cast<TSimpleDataType>(f.type));
          s.SetPictureMask(f.mask.front());
          s.SetMaxLength(f.length);
          s.SetDecimalPlaces(f.places);
        });
      case LeavingKind::picture: {
        auto& field = add<TOvcPictureField>(
            [&](TOvcPictureField& p) { p.SetDataType(static_cast<TPictureDataType>(f.type)); });
        field.SetPictureMask(f.mask);
        field.SetDecimalPlaces(f.places);
        // The picture field's mask and decimal places are set after add returns, outside the
        // configure callback.
        return field;
      }
      case LeavingKind::numeric:
        return add<TOvcNumericField>([&](TOvcNumericField& n) {
          n.SetDataType(static_cast<TNumericDataType>(f.type - fld::LongInt));
          n.SetPictureMask(f.mask);
        });
    }
    // Reached only by a value outside the three enumerators; the throw gives every path a result.
    throw std::logic_error("no such field kind");
  }

  // Encodes the value exactly as held does, so a field that keeps it reads back the same bytes
  // that held predicts.
  static void set(TOvcBaseEntryField& field, std::uint8_t type, long double value) {
    std::array<std::byte, 10> bytes{};
    if (is_real(type)) {
      WriteReal(bytes, type, value);
    } else {
      WriteInteger(bytes, type, static_cast<std::int32_t>(value));
    }
    field.SetValue(bytes);
  }

  // GetValue's code, and the value it read.
  static std::uint16_t get(TOvcBaseEntryField& field, std::uint8_t type, long double& value) {
    std::array<std::byte, 10> bytes{};
    const std::uint16_t code = field.GetValue(bytes);
    // The bytes are decoded even when the code is not zero; callers look at the value only when it
    // is.
    value = is_real(type) ? ReadReal(bytes, type) : ReadInteger(bytes, type);
    return code;
  }

  // The value leaves as `expected`, or with the field's error, which GetValue and AsString answer.
  void expect_itself_or_error(TOvcBaseEntryField& field, const LeavingField& f, long double expected,
                              std::size_t errors_before, const std::string& what) {
    long double read = 0;
    const std::uint16_t code = get(field, f.type, read);
    // Read after GetValue, so in the failure branch LastError shows that AsString gave the same
    // error code.
    const std::string text = field.GetAsString();
    // Success: the value matches, the text has no '*', LastError is 0 and the field is not marked
    // invalid. Failure: LastError equals GetValue's code, and the field is marked invalid or
    // showed a new error since errors_before.
    if (code == 0) {
      EXPECT_EQ(read, expected) << what;
      EXPECT_EQ(text.find('*'), std::string::npos) << what << ": " << text;
      EXPECT_EQ(field.LastError(), 0) << what;
      EXPECT_FALSE(field.HasState(efsInvalid)) << what;
    } else {
      EXPECT_EQ(field.LastError(), code) << what << ": AsString " << text;
      EXPECT_TRUE(field.HasState(efsInvalid) || shown_errors().size() > errors_before) << what << ": " << text;
    }
  }

  // Set, then entered and left by Tab: the check on leaving writes the text's normal form.
  void set_and_leave(const LeavingField& f, long double value) {
    TOvcBaseEntryField& field = make(f);
    // The second field gives Tab a place to go: focus reaching it means the field accepted its
    // text.
    TOvcSimpleField& next = add_field();
    const std::string what = describe(f) + " value " + std::to_string(static_cast<double>(value));
    // Only errors shown after this point count against this value.
    const std::size_t errors_before = shown_errors().size();
    set(field, f.type, value);
    expect_itself_or_error(field, f, as_kept(f, value), errors_before, what + " set");
    field.set_focus();
    // Processes the focus change before Tab, so the key reaches the field.
    ws::process_messages();
    keys(ws::vk::tab);
    // Either focus left with no new error and the value still reads as kept, or focus stayed and
    // an error was shown.
    if (next.focused()) {
      EXPECT_EQ(shown_errors().size(), errors_before) << what << ": left with an error shown";
      expect_itself_or_error(field, f, as_kept(f, value), errors_before, what + " left");
    } else {
      EXPECT_GT(shown_errors().size(), errors_before) << what << ": kept the focus without an error";
    }
    fields.clear();
    // A refused Tab can leave the controller's error pending; clearing it keeps that error from
    // affecting the next value's field.
    controller->ErrorPending = false;
  }

 private:
  TOvcIntlSup saved_;
};

// The cases the re-audit found, each with what it must now show and read.
struct NamedCase {
  LeavingField field;
  const char* typed;  // typed into the field, then Tab; empty: set through SetValue
  long double value;
  const char* shown;  // the display text; "" leaves it unchecked
  // The code GetValue should answer; a nonzero code also requires the invalid state and the same
  // LastError after AsString.
  std::uint16_t code;
};

TEST_F(ValuesLeavingFields, TheAuditsCasesLeaveAsThemselvesOrWithTheirError) {
  using K = LeavingKind;
  // Traced cases: ".99" typed "25" reads 0.25; a "#" Double with 2 places needs 8 positions for
  // 49842.25, so at length 6 it shows stars with efe::invalid and at length 8 it shows the value;
  // Integer -5 in hex is the 16-bit two's complement "FFFB", in octal "177773", and ShortInt -5 is
  // "FB".
  const NamedCase cases[] = {
      {{K::picture, fld::Double, "#.##", 4}, "-.5", -0.5L, "-.50", 0},
      {{K::picture, fld::Double, ".99", 3}, "25", 0.25L, ".25", 0},
      {{K::picture, fld::Double, "#.##", 4}, "", -0.5L, "-.50", 0},
      {{K::picture, fld::Extended, ".##", 3}, "", 0, ".00", 0},
      {{K::numeric, fld::Double, "#.##", 4}, "", -0.5L, "-.50", 0},
      {{K::simple, fld::Extended, "E", 2}, "51", 51, "51", 0},
      {{K::simple, fld::Extended, "E", 5}, "51", 51, "51", 0},
      {{K::simple, fld::Extended, "E", 3}, "", 51, "51", 0},
      {{K::simple, fld::Extended, "E", 14}, "", 51, "5.1E+1", 0},
      {{K::simple, fld::Double, "#", 6, 2}, "", 49842.25L, "******", efe::invalid},
      {{K::simple, fld::Comp, "i", 6}, "", 1234567, "******", efe::invalid},
      {{K::simple, fld::Double, "#", 8, 2}, "", 49842.25L, "49842.25", 0},
      {{K::simple, fld::Integer, "K", 4}, "", -5, "FFFB", 0},
      {{K::simple, fld::ShortInt, "K", 2}, "", -5, "FB", 0},
      {{K::simple, fld::Integer, "O", 6}, "", -5, "177773", 0},
      {{K::simple, fld::ShortInt, "b", 8}, "", -5, "11111011", 0},
      {{K::simple, fld::Integer, "K", 4}, "fffb", -5, "FFFB", 0},
      {{K::picture, fld::Integer, "KKKK", 4}, "", -32768, "8000", 0},
      {{K::picture, fld::ShortInt, "OOOO", 4}, "", -128, "0200", 0},
      {{K::numeric, fld::Integer, "bbbbbbbbbbbbbbbb", 16}, "", -2, "1111111111111110", 0},
      {{K::numeric, fld::ShortInt, "KK", 2}, "", -1, "FF", 0},
  };
  for (const NamedCase& test : cases) {
    // The typed text is added to the failure message only when the case types something.
    const std::string what = describe(test.field) + (*test.typed != '\0' ? " typed " + std::string(test.typed) : "");
    TOvcBaseEntryField& field = make(test.field);
    TOvcSimpleField& next = add_field();
    // A typed case goes through focus, typing and Tab, and must be accepted, with focus reaching
    // the next field.
    if (*test.typed != '\0') {
      field.set_focus();
      ws::process_messages();
      typed(test.typed);
      keys(ws::vk::tab);
      EXPECT_TRUE(next.focused()) << what;
    } else {
      set(field, test.field.type, test.value);
    }
    if (*test.shown != '\0') {
      EXPECT_EQ(field.GetDisplayText(), test.shown) << what;
    }
    long double read = 0;
    EXPECT_EQ(get(field, test.field.type, read), test.code) << what;
    // A value read without error must be what the type stores for the case's value.
    if (test.code == 0) {
      EXPECT_EQ(read, held(test.field.type, test.value)) << what;
    } else {
      EXPECT_TRUE(field.HasState(efsInvalid)) << what << ": shown in the error colours";
      // Called only so that LastError shows the error that AsString answers.
      field.GetAsString();
      EXPECT_EQ(field.LastError(), test.code) << what << ": AsString answers the error";
    }
    fields.clear();
  }
  // Even the cases answered with an error show no error message: their errors appear only in the
  // codes and the state.
  EXPECT_TRUE(shown_errors().empty());
}

// A number typed into a field whose normal form would not fit stays as typed.
TEST_F(ValuesLeavingFields, ATypedNumberWithoutRoomForItsNormalFormStaysAsTyped) {
  TOvcSimpleField& field = add_field([](TOvcSimpleField& f) {
    f.SetDataType(TSimpleDataType::sftExtended);
    f.SetPictureMask('E');
    // Three positions: "1E9" fills the field, so the check on leaving cannot replace it with a
    // longer normal form.
    f.SetMaxLength(3);
  });
  TOvcSimpleField& next = add_field();
  field.set_focus();
  ws::process_messages();
  typed("1E9");
  keys(ws::vk::tab);
  EXPECT_TRUE(next.focused());
  EXPECT_EQ(field.GetDisplayText(), "1E9");
  long double read = 0;
  EXPECT_EQ(get(field, fld::Extended, read), 0);
  // The text as typed still reads as 1e9 with no error.
  EXPECT_EQ(read, 1e9L);
  EXPECT_TRUE(shown_errors().empty());
}

// Every field class, number type and mask kind, at lengths from one position to the type's
// default, with values that fit and values that do not.
TEST_F(ValuesLeavingFields, EveryTypeAndMaskLeavesNoStarsOrOtherNumberWithoutAnError) {
  // Whole values from 0 up to the int32 limits; in_type drops those an integer type cannot hold,
  // and real types take them all.
  const std::vector<long double> whole = {0, -7, 51, -128, 255, 65535, 1234567, -2147483647, 2147483647};
  const std::vector<long double> fractions = {0.5L, -0.25L, 49842.25L, -0.5L, 0.75L, 9.99L};
  const auto in_type = [](std::uint8_t type, long double value) {
    // The int64 cast keeps ±2147483647 exact when it is checked against the integer type's range.
    return is_real(type) || IntegerFitsType(type, static_cast<std::int64_t>(value));
  };
  std::vector<LeavingField> fields_to_try;
  // Goes through every type code from LongInt to Comp, integer and real alike.
  for (std::uint8_t type = fld::LongInt; type <= fld::Comp; ++type) {
    const bool real = is_real(type);
    // Real types try the "#", "E" and "i" simple masks, integer types "i", "9", "K", "O" and "b".
    const std::string simple_masks = real ? "#Ei" : "i9KOb";
    for (const char mask : simple_masks) {
      for (const std::uint16_t length : {1, 2, 4, 6, 11, 14}) {
        for (const std::uint8_t places : {0, 2}) {
          // Decimal places are tried only with a real type and a mask other than "E"; every other
          // combination uses 0.
          if (places > 0 && (!real || mask == 'E')) continue;
          fields_to_try.push_back({LeavingKind::simple, type, std::string(1, mask), length, places});
        }
      }
    }
    std::vector<std::string> masks = {"i", "iii", "iiiiii", "99999", "KKKK", "OOOOOO", "bbbbbbbb"};
    // Picture and numeric fields take a mask's length from the mask and its decimals from any ".",
    // since places stays 0.
    if (real) masks = {"#", "###", "##########", "#.##", ".99", "##.#", "#####.##", "iiiiiiiiii", "$#,###.##"};
    for (const std::string& mask : masks) {
      for (const LeavingKind kind : {LeavingKind::picture, LeavingKind::numeric}) {
        fields_to_try.push_back({kind, type, mask, static_cast<std::uint16_t>(mask.size())});
      }
    }
  }
  // An exponent mask holds two significant digits up to ten positions.
  const std::vector<long double> two_digits = {0, 7, -7, 51, -1200000, 0.5L, -0.25L, 0.75L, -0.0051L};
  for (const LeavingField& f : fields_to_try) {
    // Only a simple field's one-character mask can be "E"; those fields try just the two-digit
    // values.
    if (f.mask == "E") {
      for (const long double value : two_digits) set_and_leave(f, value);
      continue;
    }
    for (const long double value : whole) {
      if (in_type(f.type, value)) set_and_leave(f, value);
    }
    // Fractions are tried only where a real field keeps decimals: "##.#" expects 9.99 back as 10,
    // while "#" with no decimals is skipped.
    if (is_real(f.type) && kept_decimals(f) > 0) {
      for (const long double value : fractions) set_and_leave(f, value);
    }
  }
}

}  // namespace
}  // namespace vx::controls
