/*
 * Moves an entry field's value between its text, typed byte buffers and range cells, and runs the
 * field's validation and focus handling. GetValue and SetValue check the buffer size and data
 * type, then hand the bytes to TransferValue. The string, integer and range helpers convert text
 * to and from those bytes. Several steps mark themselves in state_ through StateScope (reading,
 * internal change, validating), and AfterValueWritten reads those flags to decide whether to move
 * the caret, select all or clear the invalid mark. ValidateField and ValidateSelf go through
 * ComputeCode to CheckValue, and the controller's ErrorPending and ErrorText link FocusLeft, the
 * posted error report and the next FocusEntered.
 */
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "controls/control_messages.h"
#include "controls/entry_field.h"
#include "controls/exceptions.h"
#include "controls/field_values.h"
#include "controls/messages.h"
#include "controls/string_routines.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// The value as a field of the type holds it.
long double as_type(std::uint8_t type, long double value) {
  // Ten bytes hold the widest type, Extended; writing and reading back rounds the value as the
  // field's type would, so a Single turns 0.1 into the nearest float.
  std::array<std::byte, 10> bytes{};
  WriteReal(bytes, type, value);
  return ReadReal(bytes, type);
}

// The value printed with "%.*Lf" or "%.*LE" and `digits`, its surplus zeros dropped.
std::string spelled(bool exponent, int digits, long double value) {
  const char* format = exponent ? "%.*LE" : "%.*Lf";
  // A first call with no buffer measures the text; one more byte holds the terminator.
  std::vector<char> buffer(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, digits, value)) + 1);
  std::snprintf(buffer.data(), buffer.size(), format, digits, value);
  if (exponent) {
    TrimExponentZeros(buffer);
  } else {
    TrimFractionZeros(buffer);
  }
  return std::string(text_in(buffer));
}

// Clears the flag when the scope ends, also by an exception.
class StateScope {
 public:
  StateScope(std::uint32_t& state, std::uint32_t flag) : state_(state), flag_(flag) { state_ |= flag_; }
  ~StateScope() { state_ &= ~flag_; }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  std::uint32_t& state_;
  std::uint32_t flag_;
};

}  // namespace

std::size_t TOvcBaseEntryField::TransferValue(std::span<std::byte>, TransferDirection) {
  // Gives the value's byte size for the field's type, e.g. 21 for a String with max_length_ 20
  // (count byte plus characters).
  return ValueSize(data_type_, max_length_);
}

std::uint16_t TOvcBaseEntryField::GetValue(std::span<std::byte> buffer) {
  // The buffer must hold the whole value; a longer one is accepted and only its first DataSize()
  // bytes are filled.
  if (buffer.size() < DataSize()) throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  // The reading flag stays set through CheckValue and the transfer, so AfterValueWritten, if
  // reached during this read, does not select all the text.
  const StateScope reading(state_, efsReadingValue);
  // A nonzero check code is returned as it is and the buffer is left unfilled.
  if (const std::uint16_t code = CheckValue(); code != 0) return code;
  // Only types up to Time are transferred; a larger type code is rejected after the check.
  if (data_type_ > fld::Time) throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  TransferValue(buffer.first(DataSize()), TransferDirection::read);
  return 0;
}

void TOvcBaseEntryField::SetValue(std::span<const std::byte> buffer) {
  if (buffer.size() < DataSize() || data_type_ > fld::Time) {
    throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  }
  // Marks the write as an internal change for as long as the transfer runs.
  const StateScope internal(state_, efsInternalChange);
  // TransferValue takes a writable span, so DataSize() of the caller's const bytes are copied
  // first.
  std::vector<std::byte> value(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(DataSize()));
  TransferValue(value, TransferDirection::write);
}

void TOvcBaseEntryField::AfterValueWritten(bool had_room) {
  // A value that did not fit the field leaves it marked invalid with the invalid error code.
  if (!had_room) {
    last_error_ = efe::invalid;
    state_ |= efsInvalid;
  }
  // Inside a validation check nothing below runs: caret, selection and the modified flags keep
  // their state.
  if (HasState(efsValidating)) return;
  state_ &= ~efsExitIncomplete;
  if (HasState(efsFocused)) {
    PlaceCaretOnEntry();
    PositionCaret(true);
    // Selecting all is skipped while a value is being read, so GetValue leaves the user's
    // selection alone.
    if (!HasState(efsReadingValue)) SetSelection(0, max_edit_length);
  } else if (had_room) {
    state_ &= ~efsInvalid;
  }
  // A freshly written value counts as unedited.
  state_ &= ~(efsModified | efsEverModified);
  invalidate();
}

std::int32_t TOvcBaseEntryField::GetAsInteger() {
  // Only integer types are read here; any other type throws instead of returning a code.
  if (!is_integer_type(data_type_)) throw EInvalidDataType();
  std::vector<std::byte> value(DataSize());
  last_error_ = GetValue(value);
  // On a check error the result is 0 and the code stays in last_error_, which is how a caller
  // tells a real 0 from a failure.
  return last_error_ != 0 ? 0 : ReadInteger(value, data_type_);
}

std::string TOvcBaseEntryField::GetAsString() {
  // Every type but String answers with its text, checked but not converted.
  if (data_type_ != fld::String) {
    // The text as it stands, with the error a reading of it answers (stars are no value).
    const StateScope reading(state_, efsReadingValue);
    last_error_ = CheckValue();
    // With efoTrimBlanks, blanks at both ends are dropped, so "  12 " gives "12".
    return (options_ & efoTrimBlanks) != 0 ? TrimmedBlanks(text_) : text_;
  }
  std::vector<std::byte> value(DataSize());
  last_error_ = GetValue(value);
  // A failed check gives an empty string, with the code in last_error_.
  return last_error_ != 0 ? std::string() : ReadCounted(value);
}

void TOvcBaseEntryField::SetAsString(std::string_view text) {
  std::vector<std::byte> value(DataSize());
  const std::uint8_t type = data_type_;
  if (type == fld::String) {
    WriteCounted(value, text);
  } else if (type == fld::Boolean || type == fld::YesNo) {
    // Only the first character counts, compared in upper case: with yes_char 'Y', "yes" and "y"
    // give 1, and an empty text gives 0.
    const char first = text.empty() ? '\0' : UpperChar(text.front());
    const bool yes = !text.empty() && (first == Intl().true_char || first == Intl().yes_char);
    value[0] = static_cast<std::byte>(yes ? 1 : 0);
  } else {
    RangeCell cell{};
    // Text that does not parse, or does not fit the type, throws before anything is written.
    if (!TextToValue(text, cell)) throw EEntryFieldError(std::string(MessageText(msg::invalid_number)));
    if (is_integer_type(type) || type == fld::Date || type == fld::Time) {
      // Dates and times are held as four-byte LongInt numbers.
      WriteInteger(value, type == fld::Date || type == fld::Time ? fld::LongInt : type, CellInteger(cell));
    } else if (is_real_type(type)) {
      WriteReal(value, type, CellReal(cell, type));
    } else {
      // What remains is Char (types past Time are turned away by SetValue), whose single byte is
      // copied from the cell.
      value[0] = cell[0];
    }
  }
  SetValue(value);
}

void TOvcBaseEntryField::ClearContents() {
  // Nothing is cleared while the field is loading.
  if (Loading()) return;
  const StateScope internal(state_, efsInternalChange);
  const TOvcEntryFieldOptions kept = options_;
  // Read-only is lifted for the set_text message alone and the saved options are put back, so code
  // can clear a read-only field.
  options_ &= ~efoReadOnly;
  perform(ws::msg::set_text, 0, reinterpret_cast<ws::LParam>(""));
  options_ = kept;
}

void TOvcBaseEntryField::SetDefaultRange() {
  // Both bounds start zeroed, which is also the range of any type the switch skips.
  range_lo_.fill(std::byte{0});
  range_hi_.fill(std::byte{0});
  const std::uint8_t type = data_type_;
  const auto set_integers = [this](std::int32_t low, std::int32_t high) {
    WriteAs(range_lo_, low);
    WriteAs(range_hi_, high);
  };
  // Real types get a range symmetric about zero.
  const auto set_reals = [this, type](long double bound) {
    SetCellReal(range_lo_, type, -bound);
    SetCellReal(range_hi_, type, bound);
  };
  switch (type) {
    case fld::Char:
      // Equal Char bounds; ResetToDefaultValue treats low == high as no limit.
      range_lo_[0] = range_hi_[0] = static_cast<std::byte>(' ');
      break;
    case fld::LongInt: set_integers(INT32_MIN, INT32_MAX); break;
    case fld::Word: set_integers(0, 65535); break;
    case fld::Integer: set_integers(-32768, 32767); break;
    case fld::Byte: set_integers(0, 255); break;
    case fld::ShortInt: set_integers(-128, 127); break;
    case fld::Real: set_reals(1.7e38L); break;
    case fld::Extended: set_reals(1.1e4932L); break;
    case fld::Double: set_reals(1.7e308L); break;
    case fld::Single: set_reals(3.4e38L); break;
    case fld::Comp: set_reals(9.2e18L); break;
    case fld::Date: set_integers(0, 876581); break;
    // 0 to 86399, one less than 24 × 3600.
    case fld::Time: set_integers(0, 86399); break;
    default: break;
  }
}

void TOvcBaseEntryField::ResetToDefaultValue() {
  std::vector<std::byte> value(DataSize());
  const std::uint8_t type = data_type_;
  if (type == fld::Char) {
    const char low = static_cast<char>(range_lo_[0]);
    const char high = static_cast<char>(range_hi_[0]);
    // A space is used unless the bounds differ and leave it out; then the low bound is used, so
    // 'A'..'Z' gives 'A'.
    const bool excluded = low != high && (static_cast<unsigned char>(' ') < static_cast<unsigned char>(low) ||
                                          static_cast<unsigned char>(' ') > static_cast<unsigned char>(high));
    value[0] = static_cast<std::byte>(excluded ? low : ' ');
  } else if (is_integer_type(type)) {
    const std::int32_t low = CellInteger(range_lo_);
    const std::int32_t high = CellInteger(range_hi_);
    // Zero if the range holds it, else the low bound: 10..100 gives 10, -5..5 gives 0, -20..-10
    // gives -20.
    WriteInteger(value, type, low > 0 || high < 0 ? low : 0);
  } else if (is_real_type(type)) {
    const long double low = CellReal(range_lo_, type);
    const long double high = CellReal(range_hi_, type);
    WriteReal(value, type, low > 0 || high < 0 ? low : 0);
  } else if (type == fld::Date || type == fld::Time) {
    // Dates and times reset to -1, the empty value that RangeToText shows as nothing.
    WriteAs<std::int32_t>(value, -1);
  }
  // The flag is set only for the transfer, after the value is built.
  const StateScope internal(state_, efsInternalChange);
  TransferValue(value, TransferDirection::write);
}

int TOvcBaseEntryField::RangePlaces() const {
  // Decimal places come from the mask when it has a point, else from decimal_places_.
  const auto point = mask_.find('.');
  if (point == std::string::npos) return decimal_places_;
  int places = 0;
  // Counts mask characters after the first point, up to max_length_, stopping at the first one not
  // in the list: "###.##" gives 2, and "##.##-" gives 2 as well.
  for (std::size_t i = point + 1; i < mask_.size() && i < max_length_; ++i) {
    const char c = mask_[i];
    if (std::string_view("!#123456789ABDEHKLMNOSXYabdhilmnstxy").find(c) == std::string_view::npos) break;
    ++places;
  }
  return places;
}

std::string TOvcBaseEntryField::RealToText(long double value, int places) const {
  char buffer[400];
  // A mask with 'E' always uses the exponent form; otherwise fixed notation is tried first.
  if (mask_.find('E') == std::string::npos) {
    std::snprintf(buffer, sizeof buffer, "%.*Lf", places, value);
    TrimFractionZeros(buffer);
    const std::string plain(text_in(buffer));
    // Fixed text is kept only when it fits max_length_.
    if (plain.size() <= max_length_) return plain;
  }
  // Width is places + 9 when places is positive and that stays under max_length_, else max_length_
  // itself: with max_length_ 15 and places 2, width is 11 and the mantissa gets 2 digits.
  const int width = places > 0 && places + 9 < max_length_ ? places + 9 : max_length_;
  // The mantissa's digits after the point: what the width leaves beside sign,
  // first digit, point and a four-digit exponent.
  const int digits = std::max(width - 9, 1);
  std::snprintf(buffer, sizeof buffer, "%.*LE", digits, value);
  // Blanks are dropped and surplus exponent zeros trimmed, so the text can come out shorter than
  // width.
  TrimBlanks(buffer);
  TrimExponentZeros(buffer);
  return std::string(text_in(buffer));
}

std::optional<std::string> TOvcBaseEntryField::RealInRoom(long double value, int places) const {
  const std::uint8_t type = data_type_;
  // The usual spelling comes first; it is returned if it fits and reads back as the same stored
  // value.
  const std::string normal = RealToText(value, places);
  // What the field holds of the value: its decimals, or the digits of its exponent form.
  const std::string kept = mask_.find('E') != std::string::npos ? normal : spelled(false, places, value);
  long double held = 0;
  // A value whose kept text does not parse has no spelling, and the result is empty.
  if (!ParseReal(kept, held)) return std::nullopt;
  // Rounded through the field's type, so every comparison below is made in the type's precision.
  held = as_type(type, held);
  const auto holds = [&](const std::string& text) {
    long double read = 0;
    // A spelling holds when it fits max_length_ and parsing and rounding it through the type gives
    // the held value.
    return text.size() <= max_length_ && ParseReal(text, read) && as_type(type, read) == held;
  };
  if (holds(normal)) return normal;
  // A shorter spelling of the same number: fewer decimals, or an exponent ("51" for "5.1E+1").
  for (int digits = 0; digits <= LDBL_DIG; ++digits) {
    // Shortest first: for each digit count the fixed form is tried before the exponent form, and
    // past LDBL_DIG digits the search gives up.
    for (const bool exponent : {false, true}) {
      std::string text = spelled(exponent, digits, held);
      if (holds(text)) return text;
    }
  }
  return std::nullopt;
}

std::string TOvcBaseEntryField::RangeToText(const RangeCell& cell) const {
  const std::uint8_t type = data_type_;
  std::string text;
  if (type == fld::Char) {
    const auto code = std::to_integer<unsigned>(cell[0]);
    // Codes above 32 are shown as the character, others as "#" and the code, so a space gives
    // "#32", the form TextToValue reads back.
    return code > 32 ? std::string(1, static_cast<char>(code)) : "#" + std::to_string(code);
  }
  if (is_integer_type(type)) return IntegerToText(CellInteger(cell));
  if (is_real_type(type)) {
    text = RealToText(CellReal(cell, type), RangePlaces());
    // The point becomes the locale's decimal character, which TextToValue turns back into a point.
    std::replace(text.begin(), text.end(), '.', Intl().decimal_char);
    return text;
  }
  const std::int32_t number = CellInteger(cell);
  // -1 is the empty date or time and shows as an empty string.
  if (type == fld::Date) return number == -1 ? "" : Intl().FormatDate(Intl().ShortDateMask(true), number, false).str();
  if (type == fld::Time) return number == -1 ? "" : Intl().FormatTime(Intl().TimeMask(true), number, false).str();
  return {};
}

bool TOvcBaseEntryField::TextToValue(std::string_view text, RangeCell& cell) {
  // The cell is zeroed first, so a type with nothing to parse returns true with an all-zero cell.
  cell.fill(std::byte{0});
  const std::uint8_t type = data_type_;
  if (type == fld::Char) {
    char c = ' ';
    // A lone "#" is taken as the character '#' itself.
    if (text.size() > 1 && text.front() == '#') {
      // A code beyond one byte is no character.
      const std::string_view digits = text.substr(1);
      int code = 0;
      // Up to three decimal digits after "#": "#65" gives code 65, while "#999", "#1234" or "#6a"
      // leave a space.
      const bool readable = digits.size() <= 3 &&
                            std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; });
      if (readable) {
        for (const char d : digits) code = code * 10 + (d - '0');
      }
      if (readable && code <= 255) c = static_cast<char>(code);
    } else if (!text.empty()) {
      // Otherwise the first character is the value; empty text gives a space.
      c = text.front();
    }
    cell[0] = static_cast<std::byte>(c);
    return true;
  }
  if (is_integer_type(type)) {
    std::int32_t value = 0;
    // Parsed text must also fit the type, so 300 fails for a Byte.
    if (!ParseInteger(text, value) || !IntegerFitsType(type, value)) return false;
    WriteAs(cell, value);
    return true;
  }
  if (is_real_type(type)) {
    std::string number(text);
    // The locale's decimal character is turned into '.' before parsing.
    std::replace(number.begin(), number.end(), Intl().decimal_char, '.');
    long double value = 0;
    if (!ParseReal(number, value)) return false;
    // A Real is stored as a double, so a value past the largest double is refused even though a
    // long double could hold it.
    if (type == fld::Real && std::fabs(value) > 1.7976931348623157e308L) return false;
    if (!RealFitsType(type, value)) return false;
    SetCellReal(cell, type, value);
    return true;
  }
  if (type == fld::Date || type == fld::Time) {
    const ShortText mask = type == fld::Date ? Intl().ShortDateMask(true) : Intl().TimeMask(true);
    // Date and time text must be exactly as long as its mask.
    if (text.size() != mask.size()) return false;
    const std::string copy(text);
    const std::int32_t value = type == fld::Date ? Intl().DateFromText(mask, ShortText(copy), Epoch())
                                                 : Intl().TimeFromText(mask, ShortText(copy));
    // -1 from the conversion means the text did not read as a date or time.
    if (value == -1) return false;
    WriteAs(cell, value);
    return true;
  }
  return true;
}

bool TOvcBaseEntryField::ParseInteger(std::string_view text, std::int32_t& value) const {
  const auto first = text.find_first_not_of(" \t");
  value = 0;
  // Blank or empty text is zero and is accepted.
  if (first == std::string_view::npos) return true;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (HasState(efsBinaryMask)) {
    std::uint32_t bits = 0;
    // Digits are read from the right, bit i from the i-th digit: "101" gives 5; leading zeros of
    // any count are allowed, but a 1 past bit 31 fails.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[text.size() - 1 - i];
      if (c != '0' && c != '1') return false;
      if (c == '1') {
        if (i >= 32) return false;
        bits |= 1u << i;
      }
    }
    value = FromTwosComplement(static_cast<std::int32_t>(bits));
    return true;
  }
  if (HasState(efsOctalMask)) {
    // Only octal digits: a blank or an 8 is no digit of the number.
    std::uint32_t bits = 0;
    for (const char c : text) {
      // Before each shift the value must be under 2^29 so three more bits still fit in 32: leading
      // zeros aside, at most 11 digits, the first no more than 3.
      if (c < '0' || c > '7' || bits >= (1u << 29)) return false;
      bits = (bits << 3) | static_cast<std::uint32_t>(c - '0');
    }
    // The bits are read as two's complement for the type, so "177777" in an Integer gives -1.
    value = FromTwosComplement(static_cast<std::int32_t>(bits));
    return true;
  }
  std::string number(text);
  // Hex text gets a '$' prefix unless a '$' already appears in it.
  if (HasState(efsHexMask) && number.find('$') == std::string::npos) number.insert(0, "$");
  // The lowest LongInt is matched as text and set directly, without TextToLong.
  if (number == "-2147483648") {
    value = INT32_MIN;
    return true;
  }
  if (!TextToLong(number, value)) return false;
  // Hex digits are read as two's complement too, so "FFFB" in an Integer gives -5.
  if (HasState(efsHexMask)) value = FromTwosComplement(value);
  return true;
}

std::int32_t TOvcBaseEntryField::FromTwosComplement(std::int32_t digits) const {
  // A signed type narrower than the digits' 32 bits: its top bit is the sign.
  const int bits = data_type_ == fld::Integer ? 16 : data_type_ == fld::ShortInt ? 8 : 32;
  // Only digits in [2^(bits-1), 2^bits) are shifted down: in an Integer, 65531 (FFFB) gives -5,
  // while 70000 or -3 come back unchanged; 32-bit types are never changed.
  if (bits == 32 || digits < (1 << (bits - 1)) || digits >= (1 << bits)) return digits;
  return digits - (1 << bits);
}

std::string TOvcBaseEntryField::IntegerToText(std::int32_t value) const {
  const std::size_t size = ValueSize(data_type_, max_length_);
  // A negative value shows its two's complement in the type's width (FFFB for -5 in an Integer).
  const std::uint32_t bits = size < 4 ? static_cast<std::uint32_t>(value) & ((1u << (8 * size)) - 1)
                                      : static_cast<std::uint32_t>(value);
  char buffer[40];
  if (HasState(efsHexMask)) {
    HexLongDigits(buffer, bits);
    // Keeps the last 2 × size digits of the eight-digit hex text, four for an Integer.
    return std::string(text_in(buffer).substr(8 - std::min<std::size_t>(8, 2 * size)));
  }
  if (HasState(efsOctalMask)) {
    OctalDigits(buffer, bits);
    // For one- and two-byte types the first 12 − 4 × size characters are skipped: 8 for a Byte, 4
    // for an Integer.
    return std::string(text_in(buffer).substr(size < 4 ? 12 - 4 * size : 0));
  }
  if (HasState(efsBinaryMask)) {
    BinaryDigits(buffer, bits);
    // For types under four bytes the first 32 − 8 × size characters are skipped, 24 for a Byte.
    return std::string(text_in(buffer).substr(size < 4 ? 32 - 8 * size : 0));
  }
  // Without a radix mask the value is plain decimal, sign included.
  return std::to_string(value);
}

std::uint16_t TOvcBaseEntryField::ComputeCode() {
  std::uint16_t code = 0;
  if ((options_ & efoInputRequired) != 0 && !IsReadOnly() &&
      (IsEmpty() || (uninitialized_ && !HasState(efsModified)))) {
    code = efe::required;
  } else {
    const StateScope validating(state_, efsValidating);
    // CheckValue runs with the validating flag, so a value it writes back does not move the caret
    // or selection, because AfterValueWritten returns early.
    code = CheckValue();
  }
  // The check may have rewritten the text shorter.
  caret_ = std::min(caret_, text_.size());
  sel_end_ = std::min(sel_end_, text_.size());
  sel_start_ = std::min(sel_start_, sel_end_);
  last_error_ = code;
  return code;
}

bool TOvcBaseEntryField::ValidateField(bool soft) {
  // Hidden, disabled or loading fields pass without a check.
  if (!visible() || !enabled() || Loading()) return true;
  const std::uint16_t code = ComputeCode();
  if (code == 0) {
    state_ &= ~efsInvalid;
    return true;
  }
  const bool soft_validation = (options_ & efoSoftValidation) != 0;
  // Soft validation on a soft call marks the field invalid but still lets the focus move.
  if (soft && soft_validation) {
    state_ |= efsInvalid;
    return true;
  }
  if (soft_validation) state_ |= efsInvalid;
  state_ |= efsErrorPosted;
  if (focused()) state_ |= efsExitIncomplete;
  TOvcController& controller = GetController();
  // The controller is asked, through its message window, to put the focus back on this field.
  ws::post_message(controller.MessageWindow(), MSG_FOCUS_CONTROL, 0, static_cast<ws::LParam>(handle()));
  // A report is posted only when no error is pending, so a second failure before the first is
  // handled posts no second report.
  if (!controller.ErrorPending) ws::post_message(handle(), MSG_REPORT_ERROR, code);
  controller.ErrorPending = true;
  return false;
}

std::uint16_t TOvcBaseEntryField::ValidateSelf(bool report) {
  // Returns 0 without a check when the field or its parent is hidden or disabled, or when it has
  // no parent.
  if (!visible() || !enabled() || parent() == nullptr || !parent()->visible() || !parent()->enabled()) return 0;
  const std::uint16_t code = ComputeCode();
  // The report is posted whatever the soft setting, before the state change below.
  if (report && code != 0) ws::post_message(handle(), MSG_REPORT_ERROR, code);
  const bool was_invalid = HasState(efsInvalid);
  if (code == 0) {
    state_ &= ~efsInvalid;
  } else if ((options_ & efoSoftValidation) != 0) {
    // The invalid mark is set only under soft validation; otherwise an existing mark stays as it
    // is.
    state_ |= efsInvalid;
  }
  // Repaints only when the invalid mark changed.
  if (was_invalid != HasState(efsInvalid)) invalidate();
  return code;
}

void TOvcBaseEntryField::ReportErrorCode(std::uint16_t code) {
  if (code == 0) return;
  TOvcController& controller = GetController();
  std::string text;
  // Codes from efe::range to efe::partial map in order onto messages starting at msg::range_error,
  // so efe::range + 2 gives msg::range_error + 2.
  if (code >= efe::range && code <= efe::partial) {
    text = MessageText(static_cast<std::uint16_t>(msg::range_error + (code - efe::range)));
  } else if (code >= 0x8000) {
    // Codes from 0x8000 up keep the text already in controller.ErrorText.
    text = controller.ErrorText;
  } else {
    text = MessageText(msg::entry_error);
  }
  if (text != controller.ErrorText) controller.ErrorText = text;
  NotifyError(code, text);
}

void TOvcBaseEntryField::FocusEntered(ws::Message& message) {
  if (Loading()) return;
  TOvcController& controller = GetController();
  state_ |= efsFocused;
  controller.EntryCommands().ResetCommandProcessor();
  const auto losing = static_cast<ws::WindowHandle>(message.wparam);
  if (HasState(efsReenter)) {
    // End a click or drag that the window losing the focus had begun.
    if (ws::Window* other = ws::find_window(losing); other != nullptr && other != this) {
      other->perform(ws::msg::cancel_mode);
      other->perform(ws::msg::left_button_up);
    }
    show();
  }
  const bool forced = (options_ & (efoForceInsert | efoForceOvertype)) != 0;
  // Insert or overtype follows the controller's last mode unless the options force one, which is
  // applied after the base handler below.
  if (!forced) SetState(efsInsertMode, controller.InsertMode);
  bool error_return = false;
  bool select_all = false;
  if (!HasState(efsExitIncomplete)) {
    // Focus coming back while the controller has a pending error and this field holds one is an
    // error return: the modified flag and saved text are kept and nothing is selected.
    error_return = controller.ErrorPending && last_error_ != 0;
    if (!error_return) {
      // A field left with efsReenter set keeps its modified flag.
      if (!HasState(efsReenter)) state_ &= ~efsModified;
      controller.DelayPreEdit(*this, ws::find_window(losing));
      // saved_text_ holds the text as it was on entry.
      saved_text_ = text_;
    }
    // On a mouse entry the caret is not placed here and nothing is selected.
    if (!HasState(efsMouseEntry)) {
      PlaceCaretOnEntry();
      select_all = !error_return;
    }
  }
  // An error return is remembered only without soft validation; FocusLeft reads it.
  SetState(efsErrorReturn, error_return && (options_ & efoSoftValidation) == 0);
  // The one-entry flags are cleared before the base handler runs.
  state_ &= ~(efsErrorPosted | efsExitIncomplete | efsMouseEntry | efsReenter);
  // The pending error is cleared unless this entry is the error return itself.
  if (!error_return) controller.ErrorPending = false;
  TOvcCustomControlEx::window_proc(message);
  if ((options_ & efoForceInsert) != 0) {
    state_ |= efsInsertMode;
  } else if ((options_ & efoForceOvertype) != 0) {
    state_ &= ~efsInsertMode;
  }
  // The caret follows the final insert mode and is shown.
  carets_->SetInsertMode(HasState(efsInsertMode));
  carets_->SetLinked(true);
  carets_->SetVisible(true);
  PositionCaret(true);
  // Select-all needs a non-mouse, non-error entry and efoAutoSelect in the controller's options.
  if (select_all && (controller.EntryOptions & efoAutoSelect) != 0) SetSelection(0, max_edit_length);
  invalidate();
}

void TOvcBaseEntryField::FocusLeft(ws::Message& message) {
  // While the window is being destroyed, only the caret is unlinked.
  if (destroying_) {
    carets_->SetLinked(false);
    return;
  }
  TOvcController& controller = GetController();
  ws::Window* gaining = ws::find_window(static_cast<ws::WindowHandle>(message.wparam));
  // Focus counts as moving within the form only when it goes to another window of this field's
  // form; otherwise the exit is incomplete.
  const bool target = gaining != nullptr && gaining != this && form() != nullptr && gaining->form() == form();
  SetState(efsExitIncomplete, !target);
  carets_->SetLinked(false);
  if (has_capture()) release_capture();
  TOvcCustomControlEx::window_proc(message);
  // The insert mode is handed to the controller for the next field unless this field forces its
  // own.
  if ((options_ & (efoForceInsert | efoForceOvertype)) == 0) controller.InsertMode = HasState(efsInsertMode);
  if (HasState(efsErrorPosted | efsErrorReturn)) {
    // After an error, reentry is expected only if an error was posted.
    SetState(efsReenter, HasState(efsErrorPosted));
  } else {
    state_ |= efsReenter;
    if (target) {
      // An edit counts as giving the field a value.
      if (HasState(efsModified)) uninitialized_ = false;
      // A special control takes the focus after only a check and no error posting; any other
      // target gets a soft validation, which may post an error and ask for the focus back.
      if (controller.IsSpecialControl(gaining->handle())) {
        const StateScope validating(state_, efsValidating);
        CheckValue();
      } else {
        ValidateField(true);
        SetState(efsReenter, HasState(efsErrorPosted));
      }
    }
  }
  state_ &= ~efsFocused;
  // Post-edit runs only for a complete move within the form without an error return.
  if (target && !HasState(efsExitIncomplete | efsErrorReturn)) controller.DelayPostEdit(*this, gaining);
  state_ &= ~efsErrorReturn;
  // The caret goes back to the start unless the exit was incomplete.
  if (!HasState(efsExitIncomplete)) CaretToStart();
  invalidate();
}

}  // namespace vx::controls
