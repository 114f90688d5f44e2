/*
 * Tests the property rules of TOvcSimpleField through the EntryFieldTest fixture. Its add_field
 * makes a field on a form with a controller and applies an optional callback as settings made
 * while loading. Several tests set a property once in that callback and once at run time, because
 * the two paths can give different results, as MaxLength shows. Others check how options are cut
 * to what the data type allows, how a picture mask change keeps the value, and how the height
 * follows the font, the three-dimensional look and drawn borders. The last checks how stored range
 * cells are read.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "controls/control_messages.h"
#include "controls/exceptions.h"
#include "controls/simple_field.h"
#include "platform/ws/font.h"
#include "tests/controls/entry_field_test_support.h"

namespace vx::controls {
namespace {

using EntryFieldModel = testing_support::EntryFieldTest;

TEST_F(EntryFieldModel, ConstructionGivesTheDefaults) {
  TOvcSimpleField& field = add_field();
  EXPECT_EQ(field.width(), 130);
  EXPECT_TRUE(field.tab_stop());
  EXPECT_TRUE(field.AutoSize());
  EXPECT_EQ(field.BorderStyle(), ws::BorderStyle::single);
  EXPECT_EQ(field.ControlCharColor(), ws::color::red);
  EXPECT_EQ(field.MaxLength(), 15);
  EXPECT_EQ(field.Options(), efoCaretToEnd | efoTrimBlanks);
  EXPECT_EQ(field.PadChar(), ' ');
  EXPECT_EQ(field.PasswordChar(), '*');
  EXPECT_EQ(field.TextMargin(), 2);
  EXPECT_EQ(field.ZeroDisplay(), TZeroDisplay::zdShow);
  EXPECT_EQ(field.Mask(), "X");
  EXPECT_EQ(field.FieldClass(), TFieldClass::simple);
  EXPECT_EQ(field.State(), efsInsertMode | efsAcceptChar);
  // MaxLength 15 plus one count byte gives 16.
  EXPECT_EQ(field.perform(MSG_GET_DATA_SIZE), 16) << "a counted text of MaxLength";
}

struct MaxLengthCase {
  bool loading;
  std::uint16_t set;
  std::uint16_t expected;
};

TEST_F(EntryFieldModel, MaxLengthTakesOnlyLengthsTheTextHasRoomFor) {
  // At load, 0 becomes 1, the length of the default mask X, once the window is made, and 300 is
  // cut to 255. At run time 256 and 0 are refused, so the default 15 stays, while 255 and 4 are
  // taken.
  const MaxLengthCase cases[] = {
      {true, 0, 1},      // becomes the mask's length when the window is made
      {true, 300, 255},  // the edit text has room for 255 only
      {false, 256, 15}, {false, 0, 15}, {false, 255, 255}, {false, 4, 4},
  };
  for (const MaxLengthCase& test : cases) {
    TOvcSimpleField& field = add_field([&](TOvcSimpleField& f) {
      if (test.loading) f.SetMaxLength(test.set);
    });
    if (!test.loading) field.SetMaxLength(test.set);
    EXPECT_EQ(field.MaxLength(), test.expected) << test.set;
  }
  // A MaxLength below the mask's length is refused.
  TOvcSimpleField& address = add_field([](TOvcSimpleField& f) { f.SetMaxLength(4); });
  address.SetAsString("ABCD");
  address.SetMaxLength(2);
  EXPECT_EQ(address.GetAsString(), "AB") << "a shorter MaxLength cuts the text";
}

struct OptionsCase {
  TSimpleDataType type;
  TOvcEntryFieldOptions set;
  TOvcEntryFieldOptions expected;
};

TEST_F(EntryFieldModel, OptionsDropWhatDoesNotFitTheType) {
  // All twelve low option bits set at once.
  constexpr TOvcEntryFieldOptions all = 0x0FFF;
  // For a string, ForceInsert wins over ForceOvertype, and RightJustify alone comes back as
  // TrimBlanks. A char field drops six options. A long integer drops TrimBlanks and RightJustify
  // but keeps ArrowIncDec.
  const OptionsCase cases[] = {
      {TSimpleDataType::sftString, efoForceInsert | efoForceOvertype, efoForceInsert},
      {TSimpleDataType::sftString, efoRightJustify, efoTrimBlanks},
      {TSimpleDataType::sftChar, all,
       all & ~(efoCaretToEnd | efoForceInsert | efoTrimBlanks | efoRightJustify | efoStripLiterals |
               efoForceOvertype)},
      {TSimpleDataType::sftLongInt, efoTrimBlanks | efoRightJustify | efoArrowIncDec, efoArrowIncDec},
  };
  for (const OptionsCase& test : cases) {
    TOvcSimpleField& field = add_field([&](TOvcSimpleField& f) {
      f.SetDataType(test.type);
      f.SetOptions(test.set);
    });
    EXPECT_EQ(field.Options(), test.expected) << static_cast<int>(test.type);
    // Setting the same options again at run time must give the same cut.
    field.SetOptions(test.set);
    EXPECT_EQ(field.Options(), test.expected) << "also when set at run time";
  }
}

TEST_F(EntryFieldModel, AMaskChangeKeepsTheValue) {
  TOvcSimpleField& field = add_field([](TOvcSimpleField& f) { f.SetDataType(TSimpleDataType::sftLongInt); });
  field.SetAsString("255");
  // Picture mask K shows the value in hexadecimal; the stored number is kept, not the text.
  field.SetPictureMask('K');
  EXPECT_EQ(field.GetAsInteger(), 255);
  // 255 is FF, padded with zeros to eight digits.
  EXPECT_EQ(field.GetAsString(), "000000FF") << "shown in hexadecimal now";
  // D is not taken for a long integer field, and the throw leaves the mask at K.
  EXPECT_THROW(field.SetPictureMask('D'), EInvalidPictureMask);
  EXPECT_EQ(field.PictureMask(), 'K');
}

TEST_F(EntryFieldModel, AutoSizeFollowsTheFontUnlessTheFormSetsAHeight) {
  TOvcSimpleField& sized = add_field();
  const int auto_height = sized.height();
  EXPECT_NE(auto_height, 25) << "the height follows the font";
  ws::Font big = sized.font();
  big.height = 20;
  sized.set_font(big);
  // With the default sunken look, an auto-sized height is the font's height plus 8.
  EXPECT_EQ(sized.height(), ws::font_metrics(big).height + 8);
  EXPECT_GT(sized.height(), auto_height);
  EXPECT_TRUE(sized.AutoSize());

  // AutoSize is off and a height of 40 is set while loading, so the font does not change it.
  TOvcSimpleField& fixed = add_field([](TOvcSimpleField& f) {
    f.SetAutoSize(false);
    f.set_bounds(20, 200, 130, 40);
  });
  EXPECT_EQ(fixed.height(), 40);
  fixed.set_bounds(20, 200, 130, 33);
  sized.set_bounds(20, 20, 130, 50);
  EXPECT_FALSE(sized.AutoSize()) << "a new height at run time turns AutoSize off";
}

// A flat look needs less room around the text than a sunken one; borders of the field's own
// make it flat.
TEST_F(EntryFieldModel, TheHeightFollowsTheThreeDimensionalLook) {
  TOvcSimpleField& field = add_field();
  const int font_height = ws::font_metrics(field.font()).height;
  EXPECT_EQ(field.height(), font_height + 8);
  form->set_ctl3d(false);
  // A flat form gives the font height + 6 and AutoSize stays on; turning ctl3d back on gives + 8
  // again.
  EXPECT_EQ(field.height(), font_height + 6);
  EXPECT_TRUE(field.AutoSize());
  form->set_ctl3d(true);
  EXPECT_EQ(field.height(), font_height + 8);

  // Enabling a drawn border turns off the field's 3D look and window border, so the field sizes as
  // flat.
  field.Borders().BottomBorder().SetEnabled(true);
  EXPECT_FALSE(field.ctl3d());
  EXPECT_EQ(field.border_style(), ws::BorderStyle::none);
  EXPECT_EQ(field.height(), font_height + 6);
  field.Borders().BottomBorder().SetEnabled(false);
  EXPECT_TRUE(field.ctl3d());
  EXPECT_EQ(field.height(), font_height + 8);

  TOvcSimpleField& fixed = add_field([](TOvcSimpleField& f) {
    f.SetAutoSize(false);
    f.set_bounds(20, 200, 130, 40);
  });
  form->set_ctl3d(false);
  EXPECT_EQ(fixed.height(), 40) << "a height the form set stays";
}

TEST_F(EntryFieldModel, PropertySettersKeepToTheirSets) {
  TOvcSimpleField& field = add_field();
  field.SetTextMargin(1);
  // A margin of 1 is refused and the default 2 is kept; 5 is taken.
  EXPECT_EQ(field.TextMargin(), 2);
  field.SetTextMargin(5);
  EXPECT_EQ(field.TextMargin(), 5);
  field.SetOptions(efoPasswordMode);
  // A null password character turns password mode off.
  field.SetPasswordChar('\0');
  EXPECT_EQ(field.Options() & efoPasswordMode, 0);
  // 1500 is not taken, so the field reports its controller's epoch; 1900 is taken.
  field.SetEpoch(1500);
  EXPECT_EQ(field.Epoch(), controller->GetEpoch());
  field.SetEpoch(1900);
  EXPECT_EQ(field.Epoch(), 1900);
  field.Borders().RightBorder().SetEnabled(true);
  EXPECT_EQ(field.BorderStyle(), ws::BorderStyle::none) << "drawn borders replace the window border";
  field.Borders().RightBorder().SetEnabled(false);
  EXPECT_EQ(field.BorderStyle(), ws::BorderStyle::single);
}

TEST_F(EntryFieldModel, StoredRangeCellsAreTakenUnchanged) {
  TOvcSimpleField& field = add_field([](TOvcSimpleField& f) {
    f.SetDataType(TSimpleDataType::sftWord);
    // Range cells are raw bytes; for a word field, cells with 10 and 20 in their first byte and
    // zeros elsewhere read back as 10 and 20.
    RangeCell low{};
    RangeCell high{};
    low[0] = std::byte{10};
    high[0] = std::byte{20};
    f.SetRangeCells(low, high);
  });
  EXPECT_EQ(field.RangeLo(), "10");
  EXPECT_EQ(field.RangeHi(), "20");
  EXPECT_EQ(field.GetAsInteger(), 10) << "the default value kept within the range";
}

}  // namespace
}  // namespace vx::controls
