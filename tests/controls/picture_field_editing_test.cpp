/*
 * Drives picture fields by keys and clipboard to check editing around a decimal point, a full
 * field, the first position, selections, pasting, a one-position char field, and restoring saved
 * text after the mask changed. trim_field builds a ten-position extended field with a point, and
 * address_field a fifteen-position string field. The fixture forces '.' and ',' as separators and
 * puts the saved settings back afterwards. EditedPicture makes the raw editing text readable,
 * blanks included, so each step can be compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "controls/intl_support.h"
#include "controls/picture_field.h"
#include "platform/ws/clipboard.h"
#include "platform/ws/messages.h"
#include "platform/ws/shell.h"
#include "tests/controls/entry_field_test_support.h"

namespace vx::controls {
namespace {

using testing_support::keys;
using testing_support::typed;

// Re-exports the protected Text, the editing text with its blanks, which GetDisplayText would not
// show as is.
class EditedPicture : public TOvcPictureField {
 public:
  using TOvcPictureField::TOvcPictureField;
  using TOvcBaseEntryField::Text;
};

class PictureEditing : public testing_support::EntryFieldTest {
 protected:
  // Saves the shared settings and then fixes the separators, so the '.' in the masks and the ','
  // pasted below behave alike under any locale.
  void SetUp() override {
    EntryFieldTest::SetUp();
    saved_ = intl_support();
    intl_support().decimal_char = '.';
    intl_support().thousands_char = ',';
  }
  // Settings are put back after the base teardown, so nothing that runs there sees them changed.
  void TearDown() override {
    EntryFieldTest::TearDown();
    intl_support() = saved_;
  }

  // Ten positions with the point at column 7 and two fraction digits; efoCaretToEnd is set.
  EditedPicture& trim_field() {
    return add<EditedPicture>([](EditedPicture& f) {
      f.SetDataType(TPictureDataType::pftExtended);
      f.SetPictureMask("#######.##");
      f.SetMaxLength(10);
      f.SetOptions(efoCaretToEnd);
    });
  }
  // Fifteen input positions with no literals, with zero display set to hide.
  EditedPicture& address_field() {
    return add<EditedPicture>([](EditedPicture& f) {
      f.SetDataType(TPictureDataType::pftString);
      f.SetPictureMask("###############");
      f.SetMaxLength(15);
      f.SetZeroDisplay(TZeroDisplay::zdHide);
    });
  }
  // Puts the text on the clipboard and sends Ctrl+V.
  void paste(std::string_view text) {
    ws::set_clipboard_text(text);
    keys('V', ws::shift_ctrl);
  }

 private:
  TOvcIntlSup saved_;
};

TEST_F(PictureEditing, TheDecimalCharacterClosesTheDigitsUpAgainstThePoint) {
  // Typing at home fills from the left; the decimal character then pushes the integer digits right
  // against the point and moves the caret to column 8.
  EditedPicture& field = trim_field();
  field.set_focus();
  keys(ws::vk::home);
  typed("12");
  EXPECT_EQ(field.Text(), "12     .00");
  typed(".");
  EXPECT_EQ(field.Text(), "     12.00");
  EXPECT_EQ(field.CaretColumn(), 8u) << "on the first fraction position";

  // An empty value leaves the integer part blank, so typing "." yields the "0".
  field.SetAsString("");
  keys(ws::vk::home);
  typed(".");
  EXPECT_EQ(field.Text(), "      0.00") << "a blank integer part becomes 0";
}

TEST_F(PictureEditing, CrossingThePointNormalisesTheSideLeft) {
  // From column 2 five Right presses reach 3, 4, 5, 6 and then 8, skipping the point at 7;
  // crossing it already right-aligns "12".
  EditedPicture& field = trim_field();
  field.set_focus();
  keys(ws::vk::home);
  typed("12");
  for (int i = 0; i < 5; ++i) keys(ws::vk::right);
  EXPECT_EQ(field.CaretColumn(), 8u) << "the caret skips the point";
  EXPECT_EQ(field.Text(), "     12.00");
  // Two deletes on the fraction leave blanks, which Left turns back into zeros as the caret
  // crosses to column 6.
  keys(ws::vk::del);
  keys(ws::vk::del);
  EXPECT_EQ(field.Text(), "     12.  ");
  keys(ws::vk::left);
  EXPECT_EQ(field.CaretColumn(), 6u);
  EXPECT_EQ(field.Text(), "     12.00") << "the fraction's trailing blanks become zeros";
}

TEST_F(PictureEditing, AFullRunRefusesInsertionButTakesOverwriting) {
  // With efoInsertPushes cleared, inserting into a full field is refused with one beep and no
  // change.
  controller->EntryOptions &= ~efoInsertPushes;
  EditedPicture& field = address_field();
  field.SetAsString("123456789012345");
  field.set_focus();
  keys(ws::vk::home);
  const unsigned beeps = ws::beep_count();
  typed("9");
  EXPECT_EQ(ws::beep_count(), beeps + 1);
  EXPECT_EQ(field.Text(), "123456789012345");
  // After the Insert key, typing overwrites the first character and moves the caret to column 1.
  keys(ws::vk::insert);
  typed("9");
  EXPECT_EQ(field.Text(), "923456789012345");
  EXPECT_EQ(field.CaretColumn(), 1u);
}

TEST_F(PictureEditing, AtTheFirstPositionBackspaceDoesNothingAndLeftAdvancesOnlyWhenAsked) {
  // A field is added first, to receive the focus when Left advances.
  EditedPicture& before = address_field();
  EditedPicture& field = address_field();
  field.SetAsString("10.0.0.1");
  field.set_focus();
  keys(ws::vk::home);
  // Backspace at column 0 changes nothing, and Left keeps the focus until efoAutoAdvanceLeftRight
  // is set.
  keys(ws::vk::back);
  EXPECT_EQ(field.Text(), "10.0.0.1       ");
  keys(ws::vk::left);
  EXPECT_TRUE(field.focused());
  controller->EntryOptions |= efoAutoAdvanceLeftRight;
  keys(ws::vk::left);
  EXPECT_TRUE(before.focused());
}

TEST_F(PictureEditing, PastingOverTheWholeTextKeepsTheDigitsTheMaskTakes) {
  // The second field gives Tab somewhere to move the focus.
  EditedPicture& field = trim_field();
  add<EditedPicture>();
  field.SetAsString("5");
  field.set_focus();
  field.SetSelection(0, 10);
  // The ',' is dropped and the four digits are placed from the left; leaving the field
  // right-aligns them against the point.
  paste("1,234");
  EXPECT_EQ(field.Text(), "1234   .00");
  keys(ws::vk::tab);
  EXPECT_EQ(field.Text(), "   1234.00");
}

TEST_F(PictureEditing, SelectionsNeverEndPastTheText) {
  EditedPicture& field = address_field();
  field.SetAsString("10.0.0.1");
  field.set_focus();
  keys(ws::vk::home);
  // Shift+Left at column 0 selects nothing; Shift+End selects all 15 positions, and further
  // Shift+Right or Shift+Ctrl+Right can't extend the selection past the end.
  keys(ws::vk::left, ws::shift_shift);
  EXPECT_EQ(field.SelectionLength(), 0u) << "extending left of 0 is refused";
  keys(ws::vk::end, ws::shift_shift);
  EXPECT_EQ(field.SelectionStart(), 0u);
  EXPECT_EQ(field.SelectionEnd(), 15u);
  keys(ws::vk::right, ws::shift_shift);
  keys(ws::vk::right, ws::shift_shift | ws::shift_ctrl);
  EXPECT_EQ(field.SelectionEnd(), 15u);
  // The copy keeps the trailing blanks of the selected text.
  keys('C', ws::shift_ctrl);
  EXPECT_EQ(ws::clipboard_text(), "10.0.0.1       ");
}

TEST_F(PictureEditing, PastingFifteenDigitsIsAChange) {
  // A paste that exactly fills the field counts as one change and marks the field modified.
  EditedPicture& field = address_field();
  int changes = 0;
  field.OnChange = [&changes](TOvcBaseEntryField&) { ++changes; };
  field.set_focus();
  keys(ws::vk::home);
  paste("123456789012345");
  EXPECT_EQ(field.Text(), "123456789012345");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(field.HasState(efsModified));
}

TEST_F(PictureEditing, ACharFieldKeepsItsCaretOnItsOnePosition) {
  // A char field has one position, so every navigation key and typing leave the caret on column 0.
  EditedPicture& field = add<EditedPicture>([](EditedPicture& f) { f.SetDataType(TPictureDataType::pftChar); });
  field.set_focus();
  for (const std::uint16_t key : {ws::vk::end, ws::vk::right, ws::vk::home, ws::vk::left}) {
    keys(key);
    EXPECT_EQ(field.CaretColumn(), 0u) << key;
  }
  typed("q");
  EXPECT_EQ(field.Text(), "q");
  EXPECT_EQ(field.CaretColumn(), 0u);
}

// Restore puts back the text saved on entry, fitted to the field as it is now.
TEST_F(PictureEditing, RestoreAfterTheMaskGrewOrShrankFitsTheField) {
  // The text saved on entry is "12345" under a five-digit mask; the mask then grows to nine digits
  // with MaxLength 12.
  EditedPicture& field = add<EditedPicture>([](EditedPicture& f) { f.SetDataType(TPictureDataType::pftString); });
  field.SetPictureMask("99999");
  field.SetAsString("12345");
  field.set_focus();
  field.SetPictureMask("999999999");
  field.SetMaxLength(12);
  // Ctrl+Z pads the restored text to the new 12 positions, so typing at the end goes on after it.
  keys('Z', ws::shift_ctrl);
  EXPECT_EQ(field.Text(), "12345       ");
  keys(ws::vk::end);
  typed("67");
  EXPECT_EQ(field.Text(), "1234567     ");
  EXPECT_TRUE(shown_errors().empty()) << shown_errors().front();

  // Shrinking the mask to three positions sets MaxLength to 3, so the restored text is cut to
  // "123" and typing at the end can't lengthen it.
  field.SetPictureMask("999");
  ASSERT_EQ(field.MaxLength(), 3);
  keys('Z', ws::shift_ctrl);
  EXPECT_EQ(field.Text(), "123");
  keys(ws::vk::end);
  typed("4");
  EXPECT_EQ(field.Text().size(), 3u);
  EXPECT_TRUE(shown_errors().empty()) << shown_errors().front();
}

// Positions the longer mask adds keep its literals.
TEST_F(PictureEditing, RestoreAfterTheMaskGrewKeepsItsLiterals) {
  // Each row gives the value set before entry, the text expected after restoring, and the text
  // after typing "77" at the end.
  struct Case {
    const char* value_before_entry;
    const char* restored;
    const char* typed_at_end;
  };
  const Case cases[] = {
      {"", "(   )    -    ", "(77 )    -    "},
      {"123456", "(123) 456-    ", "(123) 456-77  "},
  };
  for (const Case& c : cases) {
    EditedPicture& field = add<EditedPicture>([](EditedPicture& f) { f.SetDataType(TPictureDataType::pftString); });
    field.SetPictureMask("(999) 999");
    field.SetAsString(c.value_before_entry);
    field.set_focus();
    // These digits are typed after entry, so restoring throws them away in favour of the value set
    // before entry.
    typed("123456");
    field.SetPictureMask("(999) 999-9999");
    field.SetMaxLength(14);
    // Alt+Backspace restores here, after the mask grew by "-9999".
    keys(ws::vk::back, ws::shift_alt);
    EXPECT_EQ(field.Text(), c.restored) << c.value_before_entry;
    // With nothing restored End stops at the first input position, so "77" fills "(77 )"; after
    // "123456" it stops past the 6 and the digits land after the dash.
    keys(ws::vk::end);
    typed("77");
    EXPECT_EQ(field.Text(), c.typed_at_end) << c.value_before_entry;
  }
  EXPECT_TRUE(shown_errors().empty()) << shown_errors().front();
}

}  // namespace
}  // namespace vx::controls
