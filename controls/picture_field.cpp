/*
 * Implements a picture-masked entry field that converts its text to and from a binary value of the
 * type chosen in data_type_. SetDataType sets the field type code, default range and default mask,
 * then rebuilds the window. CreateWnd applies the mask, and on a rebuild it saves the current
 * value through TransferValue first and writes it back afterwards. TransferValue reports the value
 * size or dispatches to ReadValue (text to bytes) or WriteValue (bytes to text), and both branch
 * on data_type_. CheckValue validates the text for each type and may rewrite it into normal form
 * while focused, then raises user validation once, guarded by efsUserValidating.
 */
#include "controls/picture_field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "controls/exceptions.h"
#include "controls/field_copy.h"
#include "controls/field_values.h"
#include "controls/mask_text.h"
#include "controls/messages.h"
#include "controls/picture_editor.h"
#include "controls/string_routines.h"

namespace vx::controls {
namespace {

using enum TPictureDataType;

// Relies on the enum order: the range covers LongInt, Word, Integer, Byte and ShortInt.
bool is_integer_picture(TPictureDataType type) { return type >= pftLongInt && type <= pftShortInt; }
// Covers Real, Extended, Double, Single and Comp, plus DateTime, because a date-and-time is stored
// as a Double.
bool is_real_picture(TPictureDataType type) { return (type >= pftReal && type <= pftComp) || type == pftDateTime; }

// The type whose bytes a value has: a date-and-time is held as a Double.
std::uint8_t value_type(TPictureDataType type) {
  return type == pftDateTime ? fld::Double : static_cast<std::uint8_t>(type);
}

// DateTime reports fld::Date as its field type code while its bytes stay Double. Every other type
// is cast directly, so those enum values must equal their fld codes.
std::uint8_t field_type_code(TPictureDataType type) {
  return type == pftDateTime ? fld::Date : static_cast<std::uint8_t>(type);
}

}  // namespace

// Starts as a string field with the fifteen-character default mask, so the maximum length is 15.
TOvcCustomPictureField::TOvcCustomPictureField(ws::Window* parent) : TOvcPictureBase(parent) {
  SetFieldClass(TFieldClass::picture);
  SetDataTypeCode(fld::String);
  SetMaskText(picture_mask_);
  SetMaxLengthRaw(static_cast<std::uint16_t>(picture_mask_.size()));
}

void TOvcCustomPictureField::SetDataType(TPictureDataType value) {
  if (value == data_type_) return;
  // Any value past pftDateTime is rejected. The cast is needed because the enum is scoped.
  if (static_cast<std::uint8_t>(value) > static_cast<std::uint8_t>(pftDateTime)) {
    throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  }
  data_type_ = value;
  SetDataTypeCode(field_type_code(value));
  SetOptions(Options() | efoCaretToEnd);
  SetDefaultRange();
  SetDefaultMask();
  // While loading, the window is not rebuilt and created_once_ keeps its value.
  if (Loading()) return;
  // A new type starts from its default value.
  created_once_ = false;
  // Because created_once_ is now false, CreateWnd skips its save and restore. Without that, bytes
  // laid out for the old type would be written back under the new type.
  RecreateWnd();
}

void TOvcCustomPictureField::SetDefaultMask() {
  std::string mask;
  switch (data_type_) {
    case pftString: mask = "XXXXXXXXXXXXXXX"; break;
    case pftChar: mask = "X"; break;
    case pftBoolean: mask = "B"; break;
    case pftYesNo: mask = "Y"; break;
    case pftLongInt: mask = "iiiiiiiiiii"; break;
    case pftWord: mask = "99999"; break;
    case pftInteger: mask = "iiiiii"; break;
    case pftByte: mask = "999"; break;
    case pftShortInt: mask = "iiii"; break;
    case pftComp: mask = "iiiiiiiiii"; break;
    case pftDate:
    case pftTime:
    case pftDateTime: {
      // A four-digit year is chosen only when the short date format contains "yyyy".
      const bool four_digits = Intl().short_date.find("yyyy") != std::string::npos;
      const std::string date(Intl().ShortDateMask(four_digits).view());
      const std::string time(Intl().TimeMask(false).view());
      // A date-and-time joins the date mask and the time mask with one space.
      mask = data_type_ == pftDate ? date : data_type_ == pftTime ? time : date + " " + time;
      break;
    }
    // Reached by Real, Extended, Double and Single, which get ten '#' positions.
    default: mask = "##########"; break;
  }
  // Every default mask is cut to max_edit_length before it becomes the mask and sets the maximum
  // length.
  picture_mask_ = mask.substr(0, max_edit_length);
  SetMaskText(picture_mask_);
  SetMaxLengthRaw(static_cast<std::uint16_t>(picture_mask_.size()));
  SetDecimalPlacesRaw(0);
  // Clearing the text keeps text written for the previous type out of the new mask.
  Text().clear();
}

void TOvcCustomPictureField::SetPictureMask(std::string_view value) {
  // An empty mask is ignored, and an unchanged mask does nothing.
  if (value.empty() || value == picture_mask_) return;
  picture_mask_ = std::string(value.substr(0, max_edit_length));
  // While loading, the mask is only stored; CreateWnd later applies picture_mask_ again.
  if (Loading()) {
    SetMaskText(picture_mask_);
    return;
  }
  AssignPictureMask(picture_mask_);
  // The maximum length follows the mask as assigned, not the string that was passed in.
  SetMaxLengthRaw(static_cast<std::uint16_t>(Mask().size()));
  FitTextToLength();
  InitPictureFlags();
  RecreateWnd();
}

void TOvcCustomPictureField::SetInitDateTime(bool value) {
  init_date_time_ = value;
  if (Loading()) return;
  // Only Date and Time act here, not DateTime. The flag is still stored, so CreateWnd can use it
  // at first creation.
  if (data_type_ != pftDate && data_type_ != pftTime) return;
  if (value) {
    SetAsDateTime(platform::local_time());
  } else {
    // Turning the flag off drops the field back to its default value.
    ResetToDefaultValue();
  }
}

void TOvcCustomPictureField::Assign(const TOvcCustomPictureField& source) {
  copy_field_properties<TFieldClass::picture>(*this, source);
}

void TOvcCustomPictureField::SetAsString(std::string_view text) {
  // All types other than Date and Time use the base handling.
  if (data_type_ != pftDate && data_type_ != pftTime) {
    TOvcBaseEntryField::SetAsString(text);
    return;
  }
  // Returns without change while the user-validation notification is running.
  if (HasState(efsUserValidating)) return;
  // A text whose length differs from the mask is never parsed and writes -1, which CheckDateTime
  // treats as a bad date or time. For example, mask "MM/dd/yy" (8) with text "1/2/24" (6) stores
  // -1.
  std::int32_t value = -1;
  if (text.size() == Mask().size()) {
    const ShortText mask(Mask());
    const ShortText typed{std::string(text)};
    value = data_type_ == pftDate ? Intl().DateFromText(mask, typed, Epoch()) : Intl().TimeFromText(mask, typed);
  }
  std::vector<std::byte> bytes(DataSize());
  WriteAs(bytes, value);
  SetValue(bytes);
}

// A range whose low and high are equal counts as empty and gets the default range. String and
// DateTime match no branch, so their range is always reset.
void TOvcCustomPictureField::EnsureRange() {
  const RangeCell& low = RangeLoCell();
  const RangeCell& high = RangeHiCell();
  bool empty = true;
  if (data_type_ >= pftChar && data_type_ <= pftYesNo) {
    empty = low[0] == high[0];
  } else if (is_integer_picture(data_type_) || data_type_ == pftDate || data_type_ == pftTime) {
    empty = CellInteger(low) == CellInteger(high);
  } else if (data_type_ >= pftReal && data_type_ <= pftComp) {
    empty = CellReal(low, DataTypeCode()) == CellReal(high, DataTypeCode());
  }
  if (empty) SetDefaultRange();
}

void TOvcCustomPictureField::CreateWnd() {
  std::vector<std::byte> saved;
  const bool recreated = created_once_;
  if (recreated) {
    // Passing an empty span with the size direction returns the value size without touching any
    // buffer.
    saved.resize(TransferValue({}, TransferDirection::size));
    TransferValue(saved, TransferDirection::read);
  }
  SetMaskText(picture_mask_);
  SetActiveEnd(0);
  // The maximum length grows to the mask length but is never shrunk here.
  if (MaxLength() < Mask().size()) SetMaxLengthRaw(static_cast<std::uint16_t>(Mask().size()));
  FitTextToLength();
  TOvcPictureBase::CreateWnd();
  InitPictureFlags();
  EnsureRange();
  // On a rebuild, the default set here is overwritten by the saved value below.
  ResetToDefaultValue();
  // The current date or time is applied only at first creation.
  if (!recreated && init_date_time_) SetInitDateTime(true);
  if (recreated) {
    // The buffer grows if the value is now larger, for example a longer string mask, so the write
    // has room. The extra bytes stay zero.
    saved.resize(std::max(saved.size(), TransferValue({}, TransferDirection::size)));
    TransferValue(saved, TransferDirection::write);
  }
  created_once_ = true;
}

void TOvcCustomPictureField::EditCommand(ws::Message& message, std::uint16_t command) {
  PictureEditor editor(*this, message, command);
  // Char, Boolean and YesNo edit a single position.
  if (data_type_ >= pftChar && data_type_ <= pftYesNo) {
    editor.OnePositionCommand();
  } else {
    editor.FullCommand();
  }
}

bool TOvcCustomPictureField::ReadReal(long double& value) const {
  // At most 80 stripped characters are used. The locale decimal char becomes '.', so with ',' as
  // the decimal char "3,5" parses as 3.5. RealFitsType then checks that the value fits the stored
  // type.
  std::string number = StripPicture(Text()).substr(0, 80);
  std::replace(number.begin(), number.end(), Intl().decimal_char, '.');
  return ParseReal(number, value) && RealFitsType(value_type(data_type_), value);
}

std::uint8_t TOvcCustomPictureField::DeclaredDataType() const { return static_cast<std::uint8_t>(data_type_); }

std::size_t TOvcCustomPictureField::TransferValue(std::span<std::byte> buffer, TransferDirection direction) {
  // With literals stripped, a string's size drops by the literal count. For example, a
  // 10-character mask with 2 literals gives a size for 8 characters.
  const bool stripped = data_type_ == pftString && (Options() & efoStripLiterals) != 0;
  const std::size_t size = ValueSize(value_type(data_type_), MaxLength() - (stripped ? LiteralCount() : 0));
  // An empty buffer, or the size direction, only reports the size.
  if (buffer.empty() || direction == TransferDirection::size) return size;
  // A longer buffer is cut to the value size, and a shorter one limits how many bytes are read or
  // written.
  buffer = buffer.first(std::min(buffer.size(), size));
  if (direction == TransferDirection::read) {
    ReadValue(buffer);
  } else {
    // AfterValueWritten receives whether a number had room in the picture.
    AfterValueWritten(WriteValue(buffer));
  }
  return size;
}

void TOvcCustomPictureField::ReadValue(std::span<std::byte> buffer) {
  const std::string stripped = StripPicture(Text());
  // An empty text gives '\0', so a Char field stores 0.
  const char first = stripped.empty() ? '\0' : stripped.front();
  const TOvcIntlSup& intl = Intl();
  const std::uint8_t type = value_type(data_type_);
  if (data_type_ == pftString) {
    const bool trim = (Options() & efoTrimBlanks) != 0;
    std::string text = (Options() & efoStripLiterals) != 0 ? StripLiterals(Text()) : Text();
    // A field that reports IsEmpty is stored as an empty string.
    if (trim) text = IsEmpty() ? std::string() : TrimmedBlanks(text);
    WriteCounted(buffer, text);
  } else if (data_type_ == pftChar) {
    buffer[0] = static_cast<std::byte>(first);
  } else if (data_type_ == pftBoolean || data_type_ == pftYesNo) {
    const char yes = data_type_ == pftBoolean ? intl.true_char : intl.yes_char;
    // Only the upper-cased first char equal to true_char or yes_char gives 1; anything else gives
    // 0.
    buffer[0] = static_cast<std::byte>(UpperChar(first) == yes ? 1 : 0);
  } else if (is_integer_picture(data_type_)) {
    std::int32_t value = 0;
    // Text that does not parse is stored as 0.
    if (!ParseInteger(stripped, value)) value = 0;
    WriteInteger(buffer, type, value);
  } else if (is_real_picture(data_type_)) {
    long double value = 0;
    if (!ReadReal(value)) value = 0;
    // Comp holds whole numbers; roundl rounds half away from zero, so 2.5 is stored as 3.
    if (data_type_ == pftComp) value = std::roundl(value);
    WriteReal(buffer, type, value);
  } else if (data_type_ == pftDate) {
    WriteAs(buffer, Intl().DateFromText(ShortText(Mask()), ShortText(Text()), Epoch()));
  } else if (data_type_ == pftTime) {
    WriteAs(buffer, Intl().TimeFromText(ShortText(Mask()), ShortText(Text())));
  }
}

bool TOvcCustomPictureField::WriteValue(std::span<const std::byte> buffer) {
  const TOvcIntlSup& intl = Intl();
  std::string& text = Text();
  bool had_room = true;
  if (data_type_ == pftString) {
    const std::string value = ReadCounted(buffer);
    // A string exactly MaxLength long is used as is. Any other string is cut to MaxLength and
    // merged into the picture.
    text = value.size() == MaxLength() ? value : MergeIntoPicture(value.substr(0, MaxLength()));
  } else if (data_type_ == pftChar) {
    const auto c = static_cast<char>(buffer[0]);
    // A zero char merges an empty string, which leaves the picture blank.
    text = MergeIntoPicture(c == '\0' ? std::string() : std::string(1, c));
  } else if (data_type_ == pftBoolean) {
    text = MergeIntoPicture(std::string(1, buffer[0] != std::byte{0} ? intl.true_char : intl.false_char));
  } else if (data_type_ == pftYesNo) {
    text = MergeIntoPicture(std::string(1, buffer[0] != std::byte{0} ? intl.yes_char : intl.no_char));
  } else if (is_integer_picture(data_type_) || is_real_picture(data_type_)) {
    had_room = Merge(text, NumberValueText(buffer, value_type(data_type_)));
  } else if (data_type_ == pftDate) {
    text = std::string(intl.FormatDate(ShortText(Mask()), ReadAs<std::int32_t>(buffer), false).view());
  } else if (data_type_ == pftTime) {
    text = std::string(intl.FormatTime(ShortText(Mask()), ReadAs<std::int32_t>(buffer), false).view());
  }
  // Every branch ends by fitting the text to the maximum length.
  FitTextToLength();
  return had_room;
}

std::uint16_t TOvcCustomPictureField::CheckValue() {
  // The text is rewritten only while the field has focus and is not reading its value.
  const bool rewrite = HasState(efsFocused) && !HasState(efsReadingValue);
  std::uint16_t code = 0;
  const TOvcIntlSup& intl = Intl();
  const std::string stripped = StripPicture(Text());
  // An empty text counts as ' ', so a Char range of 'A'..'Z' rejects it, since 32 < 'A'.
  const char first = stripped.empty() ? ' ' : stripped.front();
  if (data_type_ == pftString) {
    if (rewrite && (Options() & efoTrimBlanks) != 0) {
      const std::string merged = MergeIntoPicture(TrimmedBlanks(Text()));
      // The field is repainted only when trimming actually changed the text.
      if (merged != Text()) {
        Text() = merged;
        invalidate();
      }
    }
  } else if (data_type_ == pftChar) {
    const auto c = static_cast<unsigned char>(first);
    const auto low = std::to_integer<unsigned char>(RangeLoCell()[0]);
    const auto high = std::to_integer<unsigned char>(RangeHiCell()[0]);
    // Equal bounds mean no range, so any char passes.
    if (low != high && (c < low || c > high)) code = efe::range;
  } else if (data_type_ == pftBoolean || data_type_ == pftYesNo) {
    const char upper = UpperChar(first);
    const bool known = data_type_ == pftBoolean ? (upper == intl.true_char || upper == intl.false_char)
                                                : (upper == intl.yes_char || upper == intl.no_char);
    if (!known) code = efe::range;
  } else if (is_integer_picture(data_type_) || is_real_picture(data_type_)) {
    code = CheckNumber(rewrite);
  } else {
    code = CheckDateTime(rewrite);
  }
  // The state guard stops NotifyUserValidation from re-entering; SetAsString checks the same
  // state.
  if (!HasState(efsUserValidating)) {
    SetState(efsUserValidating, true);
    NotifyUserValidation(code);
    SetState(efsUserValidating, false);
  }
  return code;
}

std::uint16_t TOvcCustomPictureField::CheckNumber(bool rewrite) {
  const std::uint8_t type = value_type(data_type_);
  std::vector<std::byte> value(ValueSize(type, MaxLength()));
  if (is_integer_picture(data_type_)) {
    std::int32_t number = 0;
    // Text that does not parse as an integer is invalid rather than zero.
    if (!ParseInteger(StripPicture(Text()), number)) return efe::invalid;
    // Both bounds are inclusive.
    if (number < CellInteger(RangeLoCell()) || number > CellInteger(RangeHiCell())) return efe::range;
    WriteInteger(value, type, number);
  } else {
    long double real = 0;
    if (!ReadReal(real)) return efe::invalid;
    if (data_type_ == pftComp) real = std::roundl(real);
    // Narrowing to double before the range test checks the value at the precision it is stored
    // with.
    if (data_type_ == pftReal) real = static_cast<double>(real);
    // A date-and-time has no range of its own.
    const bool ranged = data_type_ != pftDateTime;
    if (ranged && (real < CellReal(RangeLoCell(), type) || real > CellReal(RangeHiCell(), type))) return efe::range;
    WriteReal(value, type, real);
  }
  // A text whose normal form has no room stays as typed: it is the value.
  if (rewrite && FitIntoPicture(NumberValueText(value, type))) {
    // Writing goes through WriteValue, so the shown text becomes the normal form of the checked
    // value.
    TransferValue(value, TransferDirection::write);
    invalidate();
  }
  return 0;
}

// Text counts as blank when every hour, minute and second run is spaces. Seconds also count when
// all zeros, so "  :  :00" is blank but "00:  :  " is not.
bool TOvcCustomPictureField::TimeTextBlank() const {
  const std::string& text = Text();
  for (const MaskRun& run : MaskRuns(Mask())) {
    if (run.letter != 'h' && run.letter != 'm' && run.letter != 's') continue;
    const std::string part = TrimmedBlanks(text.substr(run.start, run.length));
    const bool blank = part.empty() || (run.letter == 's' && part.find_first_not_of('0') == std::string::npos);
    if (!blank) return false;
  }
  return true;
}

std::uint16_t TOvcCustomPictureField::CheckDateTime(bool rewrite) {
  const ShortText mask(Mask());
  const ShortText text(Text());
  std::int32_t value = 0;
  if (data_type_ == pftDate) {
    // A blank date is accepted as-is, with no rewrite.
    if (Intl().DateTextBlank(mask, text)) return 0;
    value = Intl().DateFromText(mask, text, Epoch());
    if (value == -1) return efe::bad_date;
  } else {
    if (TimeTextBlank()) return 0;
    value = Intl().TimeFromText(mask, text);
    if (value == -1) return efe::bad_time;
  }
  const std::int32_t high = CellInteger(RangeHiCell());
  // A high bound of 0 means no range, and only then is the low bound skipped.
  if (high != 0 && (value < CellInteger(RangeLoCell()) || value > high)) return efe::range;
  if (rewrite) {
    std::vector<std::byte> bytes(sizeof value);
    WriteAs(bytes, value);
    TransferValue(bytes, TransferDirection::write);
    invalidate();
  }
  return 0;
}

}  // namespace vx::controls
