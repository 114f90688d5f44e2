/*
 * A numeric entry field on top of the picture base. The numeric data type chooses the type code, a
 * default mask and the default range; ComputeWidths then derives the edit length and the room for
 * integer digits from the mask. Values pass between the text and byte buffers of the type's size
 * through TransferValue. CheckValue parses and range-checks the text, writes a valid value back in
 * normal form and reports the result, while StepValue moves the value within its range. Gaining
 * focus loads the number, and losing it clears it unless the exit is incomplete. CreateWnd keeps
 * the value across a recreation of the window by reading it out first and writing it back
 * afterwards.
 */
#include "controls/numeric_field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "controls/exceptions.h"
#include "controls/field_copy.h"
#include "controls/field_values.h"
#include "controls/messages.h"
#include "controls/string_routines.h"
#include "controls/value_steps.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// Adds the enumerator's value to fld::LongInt, so TNumericDataType must keep the order of the fld
// codes from LongInt on.
std::uint8_t type_code(TNumericDataType type) { return static_cast<std::uint8_t>(fld::LongInt + static_cast<int>(type)); }

// 'i' positions also accept a minus and '9' only digits, so the unsigned types use '9'; the signed
// integer masks hold one more position than digits, as "iiiiii" for -32768. The remaining types
// get ten '#' positions.
std::string_view default_mask(TNumericDataType type) {
  switch (type) {
    case TNumericDataType::nftLongInt: return "iiiiiiiiiii";
    case TNumericDataType::nftWord: return "99999";
    case TNumericDataType::nftInteger: return "iiiiii";
    case TNumericDataType::nftByte: return "999";
    case TNumericDataType::nftShortInt: return "iiii";
    case TNumericDataType::nftComp: return "iiiiiiiiii";
    default: return "##########";
  }
}

}  // namespace

TOvcCustomNumericField::TOvcCustomNumericField(ws::Window* parent) : TOvcPictureBase(parent) {
  SetFieldClass(TFieldClass::numeric);
  SetDataTypeCode(fld::LongInt);
  SetMaskText(picture_mask_);
  SetMaxLengthRaw(static_cast<std::uint16_t>(picture_mask_.size()));
  SetDefaultRange();
}

// Every type ordered from nftReal on, Comp included, is read and written as a floating value.
bool TOvcCustomNumericField::IsFloat() const { return data_type_ >= TNumericDataType::nftReal; }

// Setting the current type again changes nothing. A value past nftComp raises the
// invalid-parameter message. Otherwise the range, the decimal places and the mask return to the
// new type's defaults before the window is recreated.
void TOvcCustomNumericField::SetDataType(TNumericDataType value) {
  if (value == data_type_) return;
  if (static_cast<std::uint8_t>(value) > static_cast<std::uint8_t>(TNumericDataType::nftComp)) {
    throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  }
  data_type_ = value;
  SetDataTypeCode(type_code(value));
  SetDefaultRange();
  SetDecimalPlacesRaw(0);
  // A new type starts from its default value.
  if (!Loading()) created_once_ = false;
  SetPictureMask(default_mask(value));
  RecreateWnd();
}

// An empty or unchanged mask is ignored, and a longer one is cut to max_edit_length. While
// loading, only the mask text is stored; widths are not recomputed and the window is not
// recreated.
void TOvcCustomNumericField::SetPictureMask(std::string_view value) {
  if (value.empty() || value == picture_mask_) return;
  picture_mask_ = std::string(value.substr(0, max_edit_length));
  if (Loading()) {
    SetMaskText(picture_mask_);
    return;
  }
  AssignPictureMask(picture_mask_);
  RecreateWnd();
}

// 'p' and 'g' take no position in the edit text, because GetDisplayText inserts their characters,
// so each lowers the length by one, with 1 as the floor. A width_ of 10 with two decimals leaves
// 10 - 2 - 1 = 7 integer positions, since the point takes one.
void TOvcCustomNumericField::ComputeWidths() {
  std::size_t length = Mask().size();
  if (MaskHas('p')) --length;
  if (MaskHas('g')) --length;
  SetMaxLengthRaw(static_cast<std::uint16_t>(std::max<std::size_t>(length, 1)));
  FitTextToLength();
  InitPictureFlags();
  // Floating literals are placed by every merge, never shifted while editing.
  SetFloatingCount(0);
  NumberWidth(width_, decimals_);
  integer_limit_ = decimals_ > 0 ? width_ - decimals_ - 1 : width_;
}

void TOvcCustomNumericField::AssignPictureMask(std::string_view mask) {
  TOvcPictureBase::AssignPictureMask(mask);
  ComputeWidths();
}

void TOvcCustomNumericField::Assign(const TOvcCustomNumericField& source) {
  copy_field_properties<TFieldClass::numeric>(*this, source);
}

// The size query returns the size before a buffer of it is read; when a type change has cleared
// created_once_, the old value is not kept. Equal low and high cells count as an unset range and
// are replaced by the default.
void TOvcCustomNumericField::CreateWnd() {
  std::vector<std::byte> saved;
  const bool recreated = created_once_;
  if (recreated) {
    saved.resize(TransferValue({}, TransferDirection::size));
    TransferValue(saved, TransferDirection::read);
  }
  SetMaskText(picture_mask_);
  number_.clear();
  negative_ = false;
  TOvcPictureBase::CreateWnd();
  ComputeWidths();
  const RangeCell& low = RangeLoCell();
  const RangeCell& high = RangeHiCell();
  const bool empty = IsFloat() ? CellReal(low, DataTypeCode()) == CellReal(high, DataTypeCode())
                               : CellInteger(low) == CellInteger(high);
  if (empty) SetDefaultRange();
  ResetToDefaultValue();
  if (recreated) {
    // The buffer only grows, padded with zeros, for a larger new type; TransferValue reads no more
    // than its own size from a larger one.
    saved.resize(std::max(saved.size(), TransferValue({}, TransferDirection::size)));
    TransferValue(saved, TransferDirection::write);
  }
  created_once_ = true;
}

// The caret goes just past the last editable position, but no further than MaxLength.
void TOvcCustomNumericField::CaretToEnd() { SetCaret(std::min<std::size_t>(LastEditablePos() + 1, MaxLength())); }

// Runs the base's start handling, then moves the caret to the end.
void TOvcCustomNumericField::CaretToStart() {
  TOvcBaseEntryField::CaretToStart();
  CaretToEnd();
}

// Marks the literals as removed only for hexadecimal, octal and binary masks and clears the mark
// otherwise; returns false whatever the mask.
bool TOvcCustomNumericField::RemoveFloatingLiterals() {
  SetState(efsLiteralsRemoved, HasState(efsHexMask | efsOctalMask | efsBinaryMask));
  return false;
}

// An uninitialised field without focus shows the base text unchanged. With mask "#####p" and
// display "  -12", the minus becomes '(' and a ')' is put at the p position, and trimming gives
// "(12)"; a 'g' blanks the minus and puts '-' at its position. Positions past the end are clamped
// to it.
std::string TOvcCustomNumericField::GetDisplayText() const {
  std::string display = TOvcPictureBase::GetDisplayText();
  if (Uninitialized() && !HasState(efsFocused)) return display;
  const auto minus = display.find('-');
  const bool negative = minus != std::string::npos;
  if (const auto p = Mask().find('p'); p != std::string::npos) {
    if (negative) display[minus] = '(';
    display.insert(std::min(p, display.size()), 1, negative ? ')' : ' ');
  }
  if (const auto g = Mask().find('g'); g != std::string::npos) {
    if (negative) display[minus] = ' ';
    display.insert(std::min(g, display.size()), 1, negative ? '-' : ' ');
  }
  return TrimmedBlanks(display);
}

ws::LResult TOvcCustomNumericField::window_proc(ws::Message& message) {
  // The base handles the focus first; only then is the number loaded and the caret placed. While
  // loading, both focus messages go straight to the base.
  if (message.id == ws::msg::set_focus && !Loading()) {
    const ws::LResult result = TOvcPictureBase::window_proc(message);
    LoadNumber();
    PlaceCaretOnEntry();
    PositionCaret(true);
    return result;
  }
  if (message.id == ws::msg::kill_focus && !Loading()) {
    const ws::LResult result = TOvcPictureBase::window_proc(message);
    if (!HasState(efsExitIncomplete)) ClearNumber();
    return result;
  }
  return TOvcPictureBase::window_proc(message);
}

// "1,5" with ',' as decimal becomes "1.5". False when the text does not parse or lies outside the
// type's bounds; only 80 characters of the stripped text are read.
bool TOvcCustomNumericField::ReadNumber(long double& value) const {
  std::string number = StripPicture(Text()).substr(0, 80);
  std::replace(number.begin(), number.end(), Intl().decimal_char, '.');
  return ParseReal(number, value) && RealFitsType(DataTypeCode(), value);
}

std::size_t TOvcCustomNumericField::TransferValue(std::span<std::byte> buffer, TransferDirection direction) {
  const std::size_t size = ValueSize(DataTypeCode(), MaxLength());
  // An empty buffer or a size query returns the size and touches nothing.
  if (buffer.empty() || direction == TransferDirection::size) return size;
  buffer = buffer.first(std::min(buffer.size(), size));
  if (direction == TransferDirection::write) {
    // The buffer's bytes become number text, which is merged into the picture.
    AfterValueWritten(Merge(Text(), NumberValueText(buffer, DataTypeCode())));
    return size;
  }
  if (IsFloat()) {
    long double value = 0;
    // A text that does not parse or exceeds the type's bounds is read as 0, and Comp is rounded to
    // a whole number.
    if (!ReadNumber(value)) value = 0;
    if (data_type_ == TNumericDataType::nftComp) value = std::roundl(value);
    WriteReal(buffer, DataTypeCode(), value);
  } else {
    std::int32_t value = 0;
    if (!ParseInteger(StripPicture(Text()), value)) value = 0;
    WriteInteger(buffer, DataTypeCode(), value);
  }
  return size;
}

// Returns 0 for a valid value, efe::invalid when the text does not parse and efe::range when it
// lies outside the range cells. A Real is narrowed to double before the comparison.
std::uint16_t TOvcCustomNumericField::CheckValue() {
  std::uint16_t code = 0;
  std::vector<std::byte> value(ValueSize(DataTypeCode(), MaxLength()));
  if (IsFloat()) {
    long double real = 0;
    if (!ReadNumber(real)) {
      code = efe::invalid;
    } else {
      if (data_type_ == TNumericDataType::nftComp) real = std::roundl(real);
      if (data_type_ == TNumericDataType::nftReal) real = static_cast<double>(real);
      if (real < CellReal(RangeLoCell(), DataTypeCode()) || real > CellReal(RangeHiCell(), DataTypeCode())) {
        code = efe::range;
      }
      WriteReal(value, DataTypeCode(), real);
    }
  } else {
    std::int32_t number = 0;
    if (!ParseInteger(StripPicture(Text()), number)) {
      code = efe::invalid;
    } else if (number < CellInteger(RangeLoCell()) || number > CellInteger(RangeHiCell())) {
      code = efe::range;
    }
    WriteInteger(value, DataTypeCode(), number);
  }
  // A number whose normal form has no room stays as typed: it is the value.
  const bool rewrite = code == 0 && HasState(efsFocused) && !HasState(efsReadingValue);
  // Writing back reformats the text, reloads the number and repaints; it happens only for a valid
  // value while focused and not during a value read.
  if (rewrite && FitIntoPicture(NumberValueText(value, DataTypeCode()))) {
    TransferValue(value, TransferDirection::write);
    LoadNumber();
    invalidate();
  }
  // The flag keeps a validation started from the notification from notifying again.
  if (!HasState(efsUserValidating)) {
    SetState(efsUserValidating, true);
    NotifyUserValidation(code);
    SetState(efsUserValidating, false);
  }
  return code;
}

// Does nothing without focus, on text that does not parse, or when the step routine returns no
// value. Otherwise the stepped value, rounded for Comp, is written, reloaded, repainted and marked
// modified.
void TOvcCustomNumericField::StepValue(bool wrap, double delta) {
  if (!HasState(efsFocused)) return;
  std::vector<std::byte> value(ValueSize(DataTypeCode(), MaxLength()));
  if (IsFloat()) {
    long double number = 0;
    if (!ReadNumber(number)) return;
    auto result = StepReal(number, CellReal(RangeLoCell(), DataTypeCode()), CellReal(RangeHiCell(), DataTypeCode()),
                           delta, wrap);
    if (!result) return;
    if (data_type_ == TNumericDataType::nftComp) *result = std::roundl(*result);
    WriteReal(value, DataTypeCode(), *result);
  } else {
    std::int32_t number = 0;
    if (!ParseInteger(StripPicture(Text()), number)) return;
    const auto result = StepInteger(number, CellInteger(RangeLoCell()), CellInteger(RangeHiCell()), delta, wrap);
    if (!result) return;
    WriteInteger(value, DataTypeCode(), *result);
  }
  TransferValue(value, TransferDirection::write);
  LoadNumber();
  invalidate();
  MarkModified();
  PositionCaret(false);
}

}  // namespace vx::controls
