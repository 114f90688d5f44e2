/*
 * Implements an entry field whose picture is one mask character and whose value is a string,
 * character, boolean, yes/no, integer or real type. The type chooses defaults from a table. It
 * also governs how TransferValue converts between text and binary values, how CheckValue validates
 * and normalizes, and how StepValue steps. EditCommand routes commands to TextCommand for strings
 * and numbers, or to CharCommand for one-character types. Handlers tally a counter, 10 per text
 * change and 1 per caret or selection change, marking the field modified at 10 or more and
 * repainting above zero.
 */
#include "controls/simple_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "controls/exceptions.h"
#include "controls/field_copy.h"
#include "controls/field_values.h"
#include "controls/helpers.h"
#include "controls/messages.h"
#include "controls/string_routines.h"
#include "controls/value_steps.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// Per-type defaults, the maximum text length and the mask character, looked up by data type code
// in SetDataType.
struct TypeDefaults {
  std::uint16_t max_length;
  char mask;
};

constexpr std::array<TypeDefaults, 14> type_defaults{{
    {15, 'X'}, {1, 'X'}, {1, 'B'}, {1, 'Y'}, {11, 'i'}, {5, '9'}, {6, 'i'},
    {3, '9'}, {4, 'i'}, {14, '#'}, {14, '#'}, {14, '#'}, {14, '#'}, {14, 'i'},
}};


// Commands after which TextCommand keeps the selection instead of collapsing it to the caret.
bool extends_selection(std::uint16_t command) {
  switch (command) {
    case ccExtendLeft: case ccExtendRight: case ccExtendHome: case ccExtendEnd: case ccExtWordLeft:
    case ccExtWordRight: case ccRestore: case ccMouseMove: case ccDblClk:
      return true;
    default: return false;
  }
}

// Moves left over blanks, and over columns past the end of text, then over the word before them;
// "ab cd" at column 5 gives 3, and at column 3 gives 0.
std::size_t previous_word(const std::string& text, std::size_t column) {
  while (column > 0 && (column - 1 >= text.size() || text[column - 1] == ' ')) --column;
  while (column > 0 && text[column - 1] != ' ') --column;
  return column;
}

// Steps past the rest of the current word and the blanks after it; "ab cd" at column 0 gives 3.
std::size_t next_word(const std::string& text, std::size_t column) {
  if (column < text.size() && text[column] != ' ') ++column;
  while (column < text.size() && text[column] != ' ') ++column;
  while (column < text.size() && text[column] == ' ') ++column;
  return column;
}

}  // namespace

// A new field starts as a string field with mask "X".
TOvcCustomSimpleField::TOvcCustomSimpleField(ws::Window* parent) : TOvcBaseEntryField(parent) {
  SetDataTypeCode(fld::String);
  SetMaskText("X");
  SetFieldClass(TFieldClass::simple);
}

void TOvcCustomSimpleField::SetDataType(TSimpleDataType value) {
  if (value == data_type_) return;
  const auto code = static_cast<std::uint8_t>(value);
  // Codes beyond fld::Comp are rejected before any state changes.
  if (code > fld::Comp) throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  data_type_ = value;
  SetDataTypeCode(code);
  SetOptions(Options() | efoCaretToEnd);
  // Range, length, mask and decimals are reset to the new type's defaults, even while loading.
  SetDefaultRange();
  SetMaxLengthRaw(type_defaults[code].max_length);
  SetMaskText(std::string(1, type_defaults[code].mask));
  SetDecimalPlacesRaw(0);
  // While loading, no window is recreated.
  if (Loading()) return;
  // A new type starts from its default value.
  created_once_ = false;
  RecreateWnd();
}

void TOvcCustomSimpleField::SetPictureMask(char value) {
  // Setting the current single mask character again is a no-op.
  if (Mask().size() == 1 && value == Mask().front()) return;
  if (!IsSimpleMaskChar(value)) throw EInvalidPictureMask(std::string(1, value));
  AssignPictureMask(std::string(1, value));
  RecreateWnd();
}

void TOvcCustomSimpleField::Assign(const TOvcCustomSimpleField& source) {
  copy_field_properties<TFieldClass::simple>(*this, source);
}

// Equal low and high bounds count as an empty range; strings and any other types always count as
// empty.
bool TOvcCustomSimpleField::RangeIsEmpty() const {
  const std::uint8_t type = DataTypeCode();
  const RangeCell& low = RangeLoCell();
  const RangeCell& high = RangeHiCell();
  if (type >= fld::Char && type <= fld::YesNo) return low[0] == high[0];
  if (is_integer_type(type)) return CellInteger(low) == CellInteger(high);
  if (is_real_type(type)) return CellReal(low, type) == CellReal(high, type);
  return true;
}

void TOvcCustomSimpleField::CreateWnd() {
  std::vector<std::byte> saved;
  const bool recreated = created_once_;
  // On recreation the value is read out before the base class rebuilds the window, then written
  // back after the reset to defaults, so only a first creation or a type change keeps the default
  // value.
  if (recreated) {
    saved.resize(TransferValue({}, TransferDirection::size));
    TransferValue(saved, TransferDirection::read);
  }
  TOvcBaseEntryField::CreateWnd();
  if (RangeIsEmpty()) SetDefaultRange();
  ResetToDefaultValue();
  if (recreated) {
    // The buffer is grown to the size now needed; the added bytes are zero.
    saved.resize(std::max(saved.size(), TransferValue({}, TransferDirection::size)));
    TransferValue(saved, TransferDirection::write);
  }
  created_once_ = true;
}

std::string TOvcCustomSimpleField::GetDisplayText() const {
  std::string display = TOvcBaseEntryField::GetDisplayText();
  if (display.empty()) return display;
  // An uninitialized field shows blanks of the same width until it has focus.
  if (Uninitialized() && !HasState(efsFocused)) return std::string(display.size(), ' ');
  if ((Options() & efoPasswordMode) != 0) display.assign(display.size(), PasswordChar());
  // A non-blank pad character fills the display out to MaxLength.
  if (PadChar() != ' ' && display.size() < MaxLength()) display.resize(MaxLength(), PadChar());
  return display;
}

std::size_t TOvcCustomSimpleField::TransferValue(std::span<std::byte> buffer, TransferDirection direction) {
  const std::size_t size = TOvcBaseEntryField::TransferValue(buffer, direction);
  // Size queries and empty buffers only report the base size.
  if (buffer.empty() || direction == TransferDirection::size) return size;
  // The buffer is clipped to the size the base class reports.
  buffer = buffer.first(std::min(buffer.size(), size));
  const std::uint8_t type = DataTypeCode();
  const TOvcIntlSup& intl = Intl();
  std::string& text = Text();
  if (direction == TransferDirection::read) {
    // Empty text reads as a zero character.
    const char first = text.empty() ? '\0' : text.front();
    if (type == fld::String) {
      WriteCounted(buffer, text);
    } else if (type == fld::Char) {
      buffer[0] = static_cast<std::byte>(first);
    } else if (type == fld::Boolean || type == fld::YesNo) {
      const char yes = type == fld::Boolean ? intl.true_char : intl.yes_char;
      // Stored as 1 only when the first character, upper-cased, equals the locale's true or yes
      // character; anything else is 0.
      buffer[0] = static_cast<std::byte>(UpperChar(first) == yes ? 1 : 0);
    } else if (is_integer_type(type)) {
      std::int32_t value = 0;
      // Unparseable integer text stores 0.
      if (!ParseInteger(text, value)) value = 0;
      WriteInteger(buffer, type, value);
    } else if (is_real_type(type)) {
      // At most 80 characters are parsed, with the locale decimal character turned into '.'; text
      // that fails to parse or does not fit the type stores 0.
      std::string number = text.substr(0, 80);
      std::replace(number.begin(), number.end(), intl.decimal_char, '.');
      long double value = 0;
      if (!ParseReal(number, value) || !RealFitsType(type, value)) value = 0;
      WriteReal(buffer, type, value);
    }
    return size;
  }
  const std::size_t max_length = MaxLength();
  bool had_room = true;
  if (type == fld::String) {
    SetEditText(ReadCounted(buffer));
    // Each character of a written string is case-forced by the picture mask.
    for (char& c : text) ForceMaskCase(PictureMask(), c, no_previous_char);
  } else if (type == fld::Char) {
    const auto c = static_cast<char>(buffer[0]);
    // A zero byte gives empty text.
    text = c == '\0' ? std::string() : std::string(1, c);
  } else if (type == fld::Boolean) {
    text = std::string(1, buffer[0] != std::byte{0} ? intl.true_char : intl.false_char);
  } else if (type == fld::YesNo) {
    text = std::string(1, buffer[0] != std::byte{0} ? intl.yes_char : intl.no_char);
  } else if (is_number_type(type)) {
    // A number too long for the field is never cut into another number.
    const std::optional<std::string> number = NumberText(buffer);
    // When the number has no room, the text becomes MaxLength '*' characters and AfterValueWritten
    // is told so.
    had_room = number.has_value();
    text = number.value_or(std::string(max_length, '*'));
  }
  AfterValueWritten(had_room);
  return size;
}

std::optional<std::string> TOvcCustomSimpleField::NumberText(std::span<const std::byte> value) const {
  const std::uint8_t type = DataTypeCode();
  const std::size_t max_length = MaxLength();
  if (is_integer_type(type)) {
    const std::string padded = IntegerToText(ReadInteger(value, type));
    // Integer text is passed through WithoutSurplusZeros with the field length; if it is still
    // longer, there is no text.
    const std::string_view number = WithoutSurplusZeros(padded, max_length);
    if (number.size() > max_length) return std::nullopt;
    return std::string(number);
  }
  // Real text comes from RealInRoom with the field's decimal places, then shows the locale decimal
  // character.
  std::optional<std::string> number = RealInRoom(ReadReal(value, type), DecimalPlaces());
  if (number) std::replace(number->begin(), number->end(), '.', Intl().decimal_char);
  return number;
}

std::uint16_t TOvcCustomSimpleField::CheckValue() {
  const std::uint8_t type = DataTypeCode();
  const TOvcIntlSup& intl = Intl();
  std::string& text = Text();
  // Text is normalized only while focused and not while the value is being read.
  const bool rewrite = HasState(efsFocused) && !HasState(efsReadingValue);
  std::uint16_t code = 0;
  const char first = text.empty() ? ' ' : text.front();
  if (type == fld::String) {
    // Blank trimming applies only with efoTrimBlanks; the caret is clamped to the shortened text.
    if (rewrite && (Options() & efoTrimBlanks) != 0) {
      const std::string before = text;
      text = TrimmedBlanks(text);
      if (text != before) {
        SetCaret(std::min(CaretColumn(), text.size()));
        invalidate();
      }
    }
  } else if (type == fld::Char) {
    const auto c = static_cast<unsigned char>(first);
    const auto low = std::to_integer<unsigned char>(RangeLoCell()[0]);
    const auto high = std::to_integer<unsigned char>(RangeHiCell()[0]);
    // A range with equal bounds is no range; characters compare as unsigned codes, so bytes above
    // 127 sort high.
    if (low != high && (c < low || c > high)) code = efe::range;
  } else if (type == fld::Boolean || type == fld::YesNo) {
    const char upper = UpperChar(first);
    const bool known = type == fld::Boolean ? (upper == intl.true_char || upper == intl.false_char)
                                            : (upper == intl.yes_char || upper == intl.no_char);
    // Text must start with one of the two locale characters for its type, compared upper-cased;
    // empty text counts as a blank and fails.
    if (!known) code = efe::range;
  } else if (is_number_type(type)) {
    std::vector<std::byte> value(TOvcBaseEntryField::TransferValue({}, TransferDirection::size));
    if (is_integer_type(type)) {
      std::int32_t number = 0;
      if (!ParseInteger(text, number)) {
        // Unparseable text is invalid; a parsed number outside the inclusive range is a range
        // error.
        code = efe::invalid;
      } else if (number < CellInteger(RangeLoCell()) || number > CellInteger(RangeHiCell())) {
        code = efe::range;
      } else {
        WriteInteger(value, type, number);
      }
    } else {
      std::string number = text.substr(0, 80);
      std::replace(number.begin(), number.end(), intl.decimal_char, '.');
      long double real = 0;
      if (!ParseReal(number, real) || !RealFitsType(type, real)) {
        code = efe::invalid;
      } else {
        // Comp values are rounded and Real values narrowed to double before the range test, so the
        // value compared is the value stored.
        if (type == fld::Comp) real = std::roundl(real);
        if (type == fld::Real) real = static_cast<double>(real);
        if (real < CellReal(RangeLoCell(), type) || real > CellReal(RangeHiCell(), type)) {
          code = efe::range;
        } else {
          WriteReal(value, type, real);
        }
      }
    }
    // A text whose normal form has no room stays as typed: it is the value.
    if (code == 0 && rewrite && NumberText(value)) {
      TransferValue(value, TransferDirection::write);
      invalidate();
    }
  }
  // The efsUserValidating flag keeps a validation handler that calls back into CheckValue from
  // being notified again.
  if (!HasState(efsUserValidating)) {
    SetState(efsUserValidating, true);
    NotifyUserValidation(code);
    SetState(efsUserValidating, false);
  }
  // Zero means valid; otherwise the code is efe::invalid or efe::range.
  return code;
}

// Shared by the stepping methods: writes the value, repaints and marks the field modified.
void TOvcCustomSimpleField::WriteValue(std::span<std::byte> value) {
  TransferValue(value, TransferDirection::write);
  invalidate();
  MarkModified();
}

void TOvcCustomSimpleField::StepValue(bool wrap, double delta) {
  // Stepping happens only with focus.
  if (!HasState(efsFocused)) return;
  const std::uint8_t type = DataTypeCode();
  if (type > fld::Comp) throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  if (type == fld::Char) {
    StepChar(wrap, delta);
  } else if (type == fld::Boolean || type == fld::YesNo) {
    const char yes = type == fld::Boolean ? Intl().true_char : Intl().yes_char;
    const bool now = !Text().empty() && UpperChar(Text().front()) == yes;
    // Boolean and yes/no fields toggle regardless of wrap and delta.
    std::array<std::byte, 1> value{static_cast<std::byte>(now ? 0 : 1)};
    WriteValue(value);
  } else if (is_number_type(type)) {
    StepNumber(wrap, delta);
  }
  PositionCaret(false);
}

void TOvcCustomSimpleField::StepChar(bool wrap, double delta) {
  int low = std::to_integer<int>(RangeLoCell()[0]);
  int high = std::to_integer<int>(RangeHiCell()[0]);
  // Equal bounds mean no range, so stepping covers codes 1 through 255.
  if (low == high) {
    low = 1;
    high = 255;
  }
  const int code = Text().empty() ? ' ' : static_cast<unsigned char>(Text().front());
  // Steps up only when delta is exactly 1; a candidate code is accepted only if case-forcing
  // leaves it unchanged and it fits the mask.
  const auto next = StepCharCode(code, low, high, delta == 1, wrap, [this](char c) {
    char forced = c;
    ForceMaskCase(PictureMask(), forced, no_previous_char);
    return forced == c && CharFitsMask(PictureMask(), c, false, no_previous_char);
  });
  // When no code is acceptable, the value stays unchanged.
  if (!next) return;
  std::array<std::byte, 1> value{static_cast<std::byte>(*next)};
  WriteValue(value);
}

void TOvcCustomSimpleField::StepNumber(bool wrap, double delta) {
  const std::uint8_t type = DataTypeCode();
  std::vector<std::byte> value(TOvcBaseEntryField::TransferValue({}, TransferDirection::size));
  if (is_integer_type(type)) {
    std::int32_t number = 0;
    // Text that does not parse is not stepped.
    if (!ParseInteger(Text(), number)) return;
    const auto result = StepInteger(number, CellInteger(RangeLoCell()), CellInteger(RangeHiCell()), delta, wrap);
    if (!result) return;
    WriteInteger(value, type, *result);
  } else {
    std::string text = Text().substr(0, 80);
    std::replace(text.begin(), text.end(), Intl().decimal_char, '.');
    long double number = 0;
    if (!ParseReal(text, number)) return;
    auto result = StepReal(number, CellReal(RangeLoCell(), type), CellReal(RangeHiCell(), type), delta, wrap);
    if (!result) return;
    // A stepped Comp value is rounded to a whole number.
    if (type == fld::Comp) *result = std::roundl(*result);
    WriteReal(value, type, *result);
  }
  WriteValue(value);
}

void TOvcCustomSimpleField::EditCommand(ws::Message& message, std::uint16_t command) {
  const std::uint8_t type = DataTypeCode();
  // Other type codes ignore editing commands.
  if (type == fld::String || is_number_type(type)) {
    TextCommand(message, command);
  } else if (type >= fld::Char && type <= fld::YesNo) {
    CharCommand(message, command);
  }
}

void TOvcCustomSimpleField::ExtendTo(std::size_t column) {
  const std::size_t old = CaretColumn();
  std::size_t start = SelectionStart();
  std::size_t end = SelectionEnd();
  // With no selection the anchor is the old caret.
  if (start == end) {
    start = end = old;
  }
  // The selection end at the caret moves to the column while the other end stays: with selection
  // 2..5 and caret 5, extending to 3 gives 2..3; with caret 2, extending to 6 gives 5..6.
  if (end == old) {
    end = column;
  } else {
    start = column;
  }
  if (start > end) std::swap(start, end);
  SetCaret(column);
  SetRawSelection(start, end);
}

void TOvcCustomSimpleField::DeleteSelection() {
  // The caret and an empty selection land where the selection began.
  const std::size_t start = SelectionStart();
  Text().erase(start, SelectionLength());
  SetCaret(start);
  SetRawSelection(start, start);
}

bool TOvcCustomSimpleField::AutoAdvance(int target, std::uint16_t command) {
  // Uses the controller's entry options, not the field's own.
  const TOvcBaseEFOptions options = GetController().EntryOptions;
  // A negative target means leaving past the start, which moves to the previous field only with
  // efoAutoAdvanceLeftRight.
  if (target < 0) {
    if ((options & efoAutoAdvanceLeftRight) == 0) return false;
    MoveToPreviousField();
    return true;
  }
  // Targets inside the field never advance; at or past MaxLength, typed characters need
  // efoAutoAdvanceChar and other commands need efoAutoAdvanceLeftRight. Returns whether the focus
  // moved.
  if (target < MaxLength()) return false;
  const bool moves = command == ccChar ? (options & efoAutoAdvanceChar) != 0 : (options & efoAutoAdvanceLeftRight) != 0;
  if (moves) MoveToNextField();
  return moves;
}

bool TOvcCustomSimpleField::TypedCharFits(char& c, char previous) {
  // Only characters flagged as keyboard input are accepted.
  if (!HasState(efsKeyboardChar)) return false;
  if (is_number_type(DataTypeCode())) {
    // In numbers the locale decimal character is checked as '.', and a typed '.' that is not the
    // decimal character is refused.
    if (c == Intl().decimal_char) {
      c = '.';
    } else if (c == '.') {
      return false;
    }
  }
  // Control characters pass only after ccCtrlChar has set efsLiteralChar.
  if (is_control(c) && !HasState(efsLiteralChar)) return false;
  return CharFitsMask(MaskCharAt(CaretColumn()), c, true, previous);
}

void TOvcCustomSimpleField::TypeChar(char typed, std::uint16_t command, int& counter) {
  std::string& text = Text();
  std::size_t caret = CaretColumn();
  char c = typed;
  // The character before the caret is passed for case rules; a blank is used at the start or past
  // the end.
  if (!TypedCharFits(c, caret > 0 && caret <= text.size() ? text[caret - 1] : ' ')) {
    SetState(efsLiteralChar, false);
    // Rejected characters clear the literal flag, and they beep only when typed.
    if (HasState(efsKeyboardChar)) Beep();
    return;
  }
  SetState(efsLiteralChar | efsKeyboardChar, false);
  // A selection is deleted first, and the character is case-forced again against the new previous
  // character, except for a numeric '.'.
  if (SelectionLength() > 0) {
    DeleteSelection();
    counter += 10;
    caret = CaretColumn();
    const char previous = caret > 0 ? text[caret - 1] : ' ';
    if (c != '.' || !is_number_type(DataTypeCode())) ForceMaskCase(PictureMask(), c, previous);
  }
  // The decimal point is stored as the locale decimal character.
  if (c == '.' && is_number_type(DataTypeCode())) c = Intl().decimal_char;
  const std::size_t max_length = MaxLength();
  if (HasState(efsInsertMode)) {
    // In insert mode a full text drops its last character to make room when efoInsertPushes is set
    // and the caret is not at the end: "abc" with length 3, caret 1 and typed 'x' becomes "axb".
    if (text.size() == max_length && caret < text.size() &&
        (GetController().EntryOptions & efoInsertPushes) != 0) {
      text.pop_back();
    }
    if (text.size() < max_length) {
      text.insert(caret, 1, c);
      SetCaret(caret + 1);
      counter += 10;
      // Reaching MaxLength after an insert may move to the next field.
      AutoAdvance(static_cast<int>(caret + 1), command);
    } else if (!AutoAdvance(static_cast<int>(caret), command)) {
      Beep();
    }
    return;
  }
  // In overwrite mode, a caret at MaxLength advances or beeps; otherwise the character replaces
  // the one at the caret or is appended at the end.
  if (caret >= max_length) {
    if (!AutoAdvance(static_cast<int>(caret), command)) Beep();
    return;
  }
  if (caret < text.size()) {
    text[caret] = c;
  } else {
    text.push_back(c);
  }
  SetCaret(caret + 1);
  counter += 10;
  AutoAdvance(static_cast<int>(caret + 1), command);
}

void TOvcCustomSimpleField::InsertText(const char* inserted, int& counter) {
  if (SelectionLength() > 0) {
    DeleteSelection();
    counter += 10;
  }
  // A null paste only removes the selection.
  if (inserted == nullptr) return;
  std::string& text = Text();
  const bool number = is_number_type(DataTypeCode());
  const bool pushes = (GetController().EntryOptions & efoInsertPushes) != 0;
  for (const char* p = inserted; *p != '\0'; ++p) {
    char c = *p;
    if (number) {
      if (c == Intl().decimal_char) {
        c = '.';
      } else if (c == '.' || c == ' ') {
        continue;
      }
    }
    const std::size_t caret = CaretColumn();
    // Characters that do not fit the mask at the caret are skipped silently, unlike typed ones.
    if (!CharFitsMask(MaskCharAt(caret), c, true, no_previous_char)) continue;
    if (number && c == '.') c = Intl().decimal_char;
    if (text.size() == MaxLength() && caret < text.size() && pushes) text.pop_back();
    // When the text is full and pushing is off, the character is dropped and the loop goes on.
    if (text.size() < MaxLength()) {
      text.insert(caret, 1, c);
      SetCaret(caret + 1);
      counter += 10;
    }
  }
}

void TOvcCustomSimpleField::TextCommand(ws::Message& message, std::uint16_t command) {
  // ccCtrlChar arms the literal flag for the next character; any command other than ccChar and
  // ccNoCommand disarms it.
  if (command == ccCtrlChar) {
    SetState(efsLiteralChar, true);
  } else if (command != ccChar && command != ccNoCommand) {
    SetState(efsLiteralChar, false);
  }
  SetState(efsAcceptChar, false);
  // Starts at 1 when a selection exists, so collapsing it repaints.
  int counter = SelectionLength() > 0 ? 1 : 0;
  switch (command) {
    case ccBack: case ccDel: case ccDelBol: case ccDelEol: case ccDelLine: case ccDelWord: case ccCut:
      DeleteCommand(command, counter);
      break;
    case ccLeft: case ccRight: case ccWordLeft: case ccWordRight: case ccHome: case ccEnd: case ccUp: case ccDown:
      CaretCommand(command);
      break;
    case ccExtendLeft: case ccExtendRight: case ccExtendHome: case ccExtendEnd: case ccExtWordLeft:
    case ccExtWordRight:
      ExtendCommand(command, counter);
      break;
    case ccMouse: case ccMouseMove: case ccDblClk: MouseCommand(message, command); break;
    case ccCopy: CopySelectionToClipboard(); break;
    // For paste, lparam carries a null-terminated string.
    case ccPaste: InsertText(reinterpret_cast<const char*>(message.lparam), counter); break;
    case ccInc: IncreaseValue(true, 1); break;
    case ccDec: DecreaseValue(true, 1); break;
    case ccIns:
      SetState(efsInsertMode, !HasState(efsInsertMode));
      Carets().SetInsertMode(HasState(efsInsertMode));
      break;
    case ccRestore: RestoreContents(); break;
    case ccChar: TypeChar(static_cast<char>(message.wparam & 0xFF), command, counter); break;
    // Returns early with efsAcceptChar and efsKeyboardChar set, so the following character is
    // handled as typed.
    case ccNoCommand:
      SetState(efsAcceptChar | efsKeyboardChar, true);
      return;
    case ccCtrlChar:
    case ccSequenceBroken:
    case ccSequencePending: break;
    // Commands not handled here set efsAcceptChar.
    default: SetState(efsAcceptChar, true); break;
  }
  SetState(efsKeyboardChar, false);
  const bool shift_click = command == ccMouse && (message.wparam & ws::mk::shift) != 0;
  // Extending commands and shift-clicks keep the selection and count a repaint; copy, cut and
  // paste leave it; every other command collapses it to the caret.
  if (extends_selection(command) || shift_click) {
    // An ExtendCommand that could not move sets the counter to -1, which this makes 0, so there is
    // no repaint.
    ++counter;
  } else if (command != ccCopy && command != ccCut && command != ccPaste) {
    SetRawSelection(CaretColumn(), CaretColumn());
  }
  if (PositionCaret(true)) ++counter;
  // Only text changes add 10, so only they mark the field modified.
  if (counter >= 10) MarkModified();
  if (counter > 0) invalidate();
}

void TOvcCustomSimpleField::DeleteCommand(std::uint16_t command, int& counter) {
  std::string& text = Text();
  const std::size_t caret = CaretColumn();
  const std::size_t length = text.size();
  // Backspace, delete, delete word and cut remove a selection first; the line and line-end deletes
  // ignore it.
  const bool takes_selection = command == ccBack || command == ccDel || command == ccDelWord || command == ccCut;
  if (takes_selection && SelectionLength() > 0) {
    DeleteSelection();
    counter += 10;
    return;
  }
  switch (command) {
    case ccBack:
      // Backspace at the start, or with the caret past the text, does nothing.
      if (caret == 0 || caret > length) return;
      text.erase(caret - 1, 1);
      SetCaret(caret - 1);
      break;
    case ccDel:
      if (caret >= length) return;
      text.erase(caret, 1);
      break;
    case ccDelBol:
      if (text.empty()) return;
      // Deletes from the start up to the caret, at most the whole text.
      text.erase(0, std::min(caret, length));
      SetCaret(0);
      break;
    case ccDelEol:
      if (caret >= length) return;
      text.resize(caret);
      break;
    case ccDelLine:
      if (text.empty()) return;
      text.clear();
      SetCaret(0);
      break;
    case ccDelWord: {
      if (caret >= length) return;
      std::size_t end = caret;
      // Deletes the word from the caret and the blanks after it: "ab  cd" at column 0 leaves "cd";
      // from a blank, only blanks go.
      if (text[end] != ' ') {
        while (end < length && text[end] != ' ') ++end;
      }
      while (end < length && text[end] == ' ') ++end;
      text.erase(caret, end - caret);
      break;
    }
    default: return;  // a cut without a selection
  }
  counter += 10;
}

void TOvcCustomSimpleField::CaretLeft(std::uint16_t command) {
  if (CaretColumn() > 0) {
    SetCaret(CaretColumn() - 1);
  } else {
    // At the left edge, AutoAdvance may move to the previous field.
    AutoAdvance(-1, command);
  }
}

void TOvcCustomSimpleField::CaretRight(std::uint16_t command) {
  if (CaretColumn() < Text().size()) {
    SetCaret(CaretColumn() + 1);
  } else {
    // At the text end, passing MaxLength as the target lets AutoAdvance move to the next field.
    AutoAdvance(MaxLength(), command);
  }
}

void TOvcCustomSimpleField::CaretCommand(std::uint16_t command) {
  const std::string& text = Text();
  const std::size_t caret = CaretColumn();
  switch (command) {
    case ccLeft: CaretLeft(command); break;
    case ccRight: CaretRight(command); break;
    case ccWordLeft:
      if (caret == 0) {
        AutoAdvance(-1, command);
      } else {
        SetCaret(previous_word(text, caret));
      }
      break;
    case ccWordRight:
      if (caret < text.size()) {
        SetCaret(next_word(text, caret));
      } else {
        AutoAdvance(MaxLength(), command);
      }
      break;
    case ccHome: SetCaret(0); break;
    case ccEnd: SetCaret(text.size()); break;
    case ccUp:
      // Up and Down act as Left and Right unless UpDownLeavesOrSteps reports that it handled them.
      if (!UpDownLeavesOrSteps(true)) CaretLeft(command);
      break;
    case ccDown:
      if (!UpDownLeavesOrSteps(false)) CaretRight(command);
      break;
    default: break;
  }
}

void TOvcCustomSimpleField::ExtendCommand(std::uint16_t command, int& counter) {
  const std::string& text = Text();
  const std::size_t caret = CaretColumn();
  // Nothing to extend past either end: no repaint.
  switch (command) {
    case ccExtendLeft:
      if (caret > 0) {
        ExtendTo(caret - 1);
      } else {
        counter = -1;
      }
      break;
    case ccExtendRight:
      if (caret < text.size()) {
        ExtendTo(caret + 1);
      } else {
        counter = -1;
      }
      break;
    case ccExtendHome: ExtendTo(0); break;
    case ccExtendEnd: ExtendTo(text.size()); break;
    case ccExtWordLeft:
      if (caret > 0) {
        ExtendTo(previous_word(text, caret));
      } else {
        counter = -1;
      }
      break;
    case ccExtWordRight:
      if (caret < text.size()) {
        ExtendTo(next_word(text, caret));
      } else {
        counter = -1;
      }
      break;
    default: break;
  }
}

void TOvcCustomSimpleField::MouseCommand(ws::Message& message, std::uint16_t command) {
  const std::string& text = Text();
  // Mouse commands on empty text do nothing.
  if (text.empty()) return;
  // The clicked column is clamped to the text length.
  const std::size_t column = std::min<std::size_t>(
      static_cast<std::size_t>(ColumnFromX(ws::point_from_lparam(message.lparam).x)), text.size());
  if (command == ccMouseMove) {
    ExtendTo(column);
  } else if (command == ccDblClk) {
    SelectWordAt(column);
  } else if ((message.wparam & ws::mk::shift) != 0) {
    ShiftClick(column);
  } else {
    // A plain click places the caret and collapses the selection.
    SetCaret(column);
    SetRawSelection(column, column);
    PositionCaret(false);
  }
}

void TOvcCustomSimpleField::ShiftClick(std::size_t column) {
  const std::size_t caret = CaretColumn();
  // With no selection, shift-click selects between caret and click; otherwise the click moves the
  // end on its side of the start.
  if (SelectionLength() == 0) {
    SetRawSelection(std::min(caret, column), std::max(caret, column));
  } else if (SelectionStart() < column) {
    SetRawSelection(SelectionStart(), column);
  } else {
    SetRawSelection(column, SelectionEnd());
  }
  SetCaret(column);
}

void TOvcCustomSimpleField::SelectWordAt(std::size_t column) {
  const std::string& text = Text();
  // Selects the word around the column plus its trailing blanks, with the caret at the end; "ab
  // cd" at column 1 selects 0..3.
  std::size_t start = column;
  while (start > 0 && text[start - 1] != ' ') --start;
  std::size_t end = start;
  while (end < text.size() && text[end] != ' ') ++end;
  while (end < text.size() && text[end] == ' ') ++end;
  SetCaret(end);
  SetRawSelection(start, end);
}

// Handles the one-character types: the caret stays at column 0, and the selection is either the
// whole character or nothing.
void TOvcCustomSimpleField::CharCommand(ws::Message& message, std::uint16_t command) {
  SetState(efsAcceptChar, false);
  int counter = SelectionLength() > 0 ? 1 : 0;
  const TOvcBaseEFOptions entry_options = GetController().EntryOptions;
  std::string& text = Text();
  // Selects the character, or nothing when the text is empty.
  const auto select_char = [&] { SetRawSelection(0, std::min<std::size_t>(1, text.size())); };
  switch (command) {
    case ccCopy: CopySelectionToClipboard(); break;
    case ccInc: IncreaseValue(true, 1); break;
    case ccDec: DecreaseValue(true, 1); break;
    case ccRestore: RestoreContents(); break;
    case ccNoCommand:
      SetState(efsAcceptChar | efsKeyboardChar, true);
      return;
    case ccUp:
    case ccLeft:
    case ccWordLeft:
      // With efoAutoAdvanceUpDown, Up and Down move between fields directly; otherwise they behave
      // like Left and Right through AutoAdvance.
      if (command == ccUp && (entry_options & efoAutoAdvanceUpDown) != 0) {
        MoveToPreviousField();
      } else {
        AutoAdvance(-1, command);
      }
      break;
    case ccDown:
    case ccRight:
    case ccWordRight:
      if (command == ccDown && (entry_options & efoAutoAdvanceUpDown) != 0) {
        MoveToNextField();
      } else {
        AutoAdvance(MaxLength(), command);
      }
      break;
    case ccExtendEnd:
    case ccExtendRight:
    case ccExtWordRight:
    case ccDblClk: select_char(); break;
    case ccMouseMove:
      // Dragging past column 0 selects the character; otherwise the selection clears.
      if (ColumnFromX(ws::point_from_lparam(message.lparam).x) > 0) {
        select_char();
      } else {
        SetRawSelection(0, 0);
      }
      break;
    case ccPaste:
      if (const char* inserted = reinterpret_cast<const char*>(message.lparam); inserted != nullptr) {
        // Paste keeps only the first character that fits the mask.
        for (const char* p = inserted; *p != '\0'; ++p) {
          char c = *p;
          if (CharFitsMask(PictureMask(), c, true, no_previous_char)) {
            text.assign(1, c);
            counter += 10;
            break;
          }
        }
      }
      break;
    case ccChar: {
      char c = static_cast<char>(message.wparam & 0xFF);
      const bool keyboard = HasState(efsKeyboardChar);
      // A keyboard character fits if it is not a control character, unless literal, and fits the
      // mask with a blank as the previous character; it then replaces the text, and AutoAdvance is
      // asked at column 1.
      const bool fits = keyboard && (!is_control(c) || HasState(efsLiteralChar)) &&
                        CharFitsMask(PictureMask(), c, true, ' ');
      if (fits) {
        text.assign(1, c);
        counter += 10;
        AutoAdvance(1, command);
      } else if (keyboard) {
        Beep();
      }
      SetState(efsLiteralChar | efsKeyboardChar, false);
      break;
    }
    // ccCtrlChar also sets efsAcceptChar by falling through.
    case ccCtrlChar: SetState(efsLiteralChar, true); [[fallthrough]];
    default: SetState(efsAcceptChar, true); break;
  }
  SetState(efsKeyboardChar, false);
  SetCaret(0);
  // These commands keep the selection; all others clear it.
  const bool keeps = command == ccExtendEnd || command == ccExtendRight || command == ccExtWordRight ||
                     command == ccRestore || command == ccMouseMove || command == ccDblClk;
  if (keeps) {
    ++counter;
  } else {
    SetRawSelection(0, 0);
  }
  if (PositionCaret(true)) ++counter;
  if (counter >= 10) MarkModified();
  if (counter > 0) invalidate();
}

}  // namespace vx::controls
