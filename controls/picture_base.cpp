/*
 * Classifies each mask position as data, floating literal or fixed literal, and uses those flags
 * to find the editable span, measure number widths, move currency and separators out of the text
 * while it is edited, and pad digits around the decimal point. Focus messages drive the cycle. On
 * set_focus the flags are rebuilt and the selection end is recorded. On kill_focus the digits are
 * normalized first, and the floating literals are put back only when the exit completed.
 * AssignPictureMask strips the value under the old mask, installs the new mask and flags, then
 * merges the value back, so the text always matches the current mask.
 */
#include "controls/picture_base.h"

#include <algorithm>

#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// The data characters come from IsPictureDataChar. Only '$' and ',' are floating, and every other
// character, 'c' and 'C' included, counts as a literal.
PictureFlag flag_of_mask_char(char c) {
  if (IsPictureDataChar(c)) return PictureFlag::data;
  return c == '$' || c == ',' ? PictureFlag::floating : PictureFlag::literal;
}

}  // namespace

TOvcPictureBase::TOvcPictureBase(ws::Window* parent) : TOvcBaseEntryField(parent) {}

// A position past the flag vector reads as a literal, so scans that run beyond MaxLength stop
// there instead of indexing out of range.
PictureFlag TOvcPictureBase::FlagAt(std::size_t position) const {
  return position < flags_.size() ? flags_[position] : PictureFlag::literal;
}

// With efsNoLiterals set, every position is data and no mask character is looked at.
// InitPictureFlags clears that state first so the real mask gets classified.
void TOvcPictureBase::BuildPictureFlags() {
  const std::size_t length = MaxLength();
  flags_.assign(length, PictureFlag::data);
  if (HasState(efsNoLiterals)) return;
  for (std::size_t i = 0; i < length; ++i) flags_[i] = flag_of_mask_char(MaskCharAt(i));
}

// The order matters. The state is cleared so the flags reflect the mask, floating positions are
// counted, and then efsNoLiterals is set only when every position is data. A mask with any literal
// or floating position drops right-justify and trim-blanks.
void TOvcPictureBase::InitPictureFlags() {
  SetState(efsNoLiterals, false);
  BuildPictureFlags();
  floating_count_ = static_cast<std::size_t>(std::count(flags_.begin(), flags_.end(), PictureFlag::floating));
  const bool plain = std::all_of(flags_.begin(), flags_.end(), [](PictureFlag f) { return f == PictureFlag::data; });
  SetState(efsNoLiterals, plain);
  if (!plain && (Options() & (efoRightJustify | efoTrimBlanks)) != 0) {
    SetOptions(Options() & ~(efoRightJustify | efoTrimBlanks));
  }
}

// Skips leading fixed literals but never goes past the last position, so a non-empty mask gives an
// index below its length. Floating positions count as data here: for "$,iii" the answer is 0.
std::size_t TOvcPictureBase::FirstDataPos() const {
  const std::size_t length = MaxLength();
  if (length == 0) return 0;
  std::size_t i = 0;
  while (i + 1 < length && IsLiteralAt(i)) ++i;
  return i;
}

std::size_t TOvcPictureBase::FirstEditablePos() const {
  // While focused the floating literals are blanks left of the number.
  return std::min(FirstDataPos() + floating_count_, LastEditablePos() + 1);
}

// Scans down from MaxLength-1 and never tests position 0; a mask that is literal from position 1
// on answers 0. Floating positions count as editable.
std::size_t TOvcPictureBase::LastEditablePos() const {
  for (std::size_t i = MaxLength(); i-- > 1;) {
    if (!IsLiteralAt(i)) return i;
  }
  return 0;
}

// One past the last non-blank data character at or before LastEditablePos, or 0 when there is
// none. Text shorter than the mask counts as blank there.
std::size_t TOvcPictureBase::TextEnd() const {
  const std::string& text = Text();
  for (std::size_t i = LastEditablePos() + 1; i-- > 0;) {
    if (!IsLiteralAt(i) && i < text.size() && text[i] != ' ') return i + 1;
  }
  return 0;
}

bool TOvcPictureBase::IsEmpty() const {
  const std::string& text = Text();
  for (std::size_t i = 0; i < MaxLength(); ++i) {
    if (!IsLiteralAt(i) && i < text.size() && text[i] != ' ') return false;
  }
  return true;
}

// Numeric if it has floating literals, is a numeric field, or its mask uses any of K, O, b, '.', c
// or C.
bool TOvcPictureBase::IsNumericPicture() const {
  return floating_count_ > 0 || FieldClass() == TFieldClass::numeric ||
         Mask().find_first_of("KOb.cC") != std::string::npos;
}

std::ptrdiff_t TOvcPictureBase::DecimalPosition() const {
  const auto point = Mask().find('.');
  return point == std::string::npos ? -1 : static_cast<std::ptrdiff_t>(point);
}

char TOvcPictureBase::ThousandsChar() const { return Intl().thousands_char != '\0' ? Intl().thousands_char : ','; }

// The decimals are the data positions right after '.', or DecimalPlaces() when the mask has no
// point. The width counts data positions from the first one, skips ',' and stops at any other
// non-data position, then adds the decimals plus one for the point. Example: data,data,comma,three
// data, then the point and two data positions gives 5 + 3 = 8.
void TOvcPictureBase::NumberWidth(int& width, int& decimals) const {
  const std::size_t length = MaxLength();
  const std::ptrdiff_t point = DecimalPosition();
  decimals = 0;
  if (point >= 0) {
    for (auto i = static_cast<std::size_t>(point) + 1; i < length && FlagAt(i) == PictureFlag::data; ++i) ++decimals;
  } else {
    decimals = DecimalPlaces();
  }
  width = 0;
  std::size_t i = 0;
  while (i < length && FlagAt(i) != PictureFlag::data) ++i;
  for (; i < length; ++i) {
    if (FlagAt(i) == PictureFlag::data) {
      ++width;
    } else if (MaskCharAt(i) != ',') {
      break;
    }
  }
  if (decimals > 0) width += decimals + 1;
}

// Positions a longer mask adds take its literals, so a text saved under the shorter mask
// comes back with every literal in place.
void TOvcPictureBase::FitTextToLength() {
  std::string& text = Text();
  const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(MaxLength()));
  text.resize(MaxLength(), ' ');
  for (std::size_t i = kept; i < text.size(); ++i) {
    const char mask_char = MaskCharAt(i);
    // 'c' and 'C' are classed as literals but left blank, since they are not fixed text.
    if (flag_of_mask_char(mask_char) == PictureFlag::literal && mask_char != 'c' && mask_char != 'C') {
      text[i] = mask_char;
    }
  }
}

// Counts from the mask characters, not from flags_, so the count holds even while efsNoLiterals
// has made every flag data.
std::size_t TOvcPictureBase::LiteralCount() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < MaxLength(); ++i) {
    if (flag_of_mask_char(MaskCharAt(i)) == PictureFlag::literal) ++count;
  }
  return count;
}

// Masks with K, O or b but no floating positions only set the removed state, so
// RestoreFloatingLiterals reformats them later; their text is untouched.
bool TOvcPictureBase::RemoveFloatingLiterals() {
  if (floating_count_ == 0) {
    if (MaskHas('K') || MaskHas('O') || MaskHas('b')) SetState(efsLiteralsRemoved, true);
    return false;
  }
  SetState(efsLiteralsRemoved, true);
  std::string& text = Text();
  const std::string before = text;
  // Each erase is matched by an insert of blanks at blanks_at, so the length stays the same and
  // the digits shift right. With "$" as the left currency, "$1,234" becomes " 1,234" and then "
  // 1234".
  std::size_t blanks_at = FirstDataPos();
  const std::string_view currency = Intl().LeftCurrency();
  if (MaskHas('$') && !currency.empty()) {
    if (const auto at = text.find(currency); at != std::string::npos && at >= blanks_at) {
      text.erase(at, currency.size());
      text.insert(blanks_at, currency.size(), ' ');
      blanks_at += currency.size();
    }
  }
  if (MaskHas(',')) {
    const char separator = ThousandsChar();
    // After an erase at i and an insert at blanks_at (at most i), the positions after i are
    // unchanged, so the loop simply goes on at i+1.
    for (std::size_t i = blanks_at, last = LastEditablePos(); i <= last && i < text.size(); ++i) {
      if (text[i] != separator) continue;
      text.erase(i, 1);
      text.insert(blanks_at, 1, ' ');
      ++blanks_at;
    }
  }
  return text != before;
}

void TOvcPictureBase::RestoreFloatingLiterals() {
  // Runs only after a removal and clears the state first, so a second kill_focus does not reformat
  // again.
  if (!HasState(efsLiteralsRemoved)) return;
  SetState(efsLiteralsRemoved, false);
  std::string value = StripPicture(Text());
  // The locale's decimal character becomes '.' before the merge, which reads the point as '.'.
  std::replace(value.begin(), value.end(), Intl().decimal_char, '.');
  // A number with no room for its currency and separators stays as edited: it is the value.
  if (std::optional<std::string> merged = FitIntoPicture(value)) Text() = *std::move(merged);
  invalidate();
}

void TOvcPictureBase::NormalizeAroundDecimal(std::ptrdiff_t point, std::size_t first, std::size_t last, bool fix_left,
                                             bool fix_right) {
  std::string& text = Text();
  // Does nothing unless the text is exactly the mask's length and last lies within it.
  if (text.size() != MaxLength() || last >= text.size()) return;
  // The run that ends just before the point (or at last when there is no point) gets its blanks
  // squeezed out and is right-aligned. An empty run gets a '0' in its last place: "1 2 " becomes "
  // 12" and "    " becomes "   0".
  if (fix_left) {
    const std::ptrdiff_t end = point >= 0 ? point - 1 : static_cast<std::ptrdiff_t>(last);
    if (end >= static_cast<std::ptrdiff_t>(first) && !IsLiteralAt(static_cast<std::size_t>(end))) {
      auto start = static_cast<std::size_t>(end);
      while (start > first && !IsLiteralAt(start - 1)) --start;
      const auto stop = static_cast<std::size_t>(end) + 1;
      std::string digits;
      for (std::size_t i = start; i < stop; ++i) {
        if (text[i] != ' ') digits += text[i];
      }
      const std::size_t width = stop - start;
      text.replace(start, width, std::string(width - digits.size(), ' ') + digits);
      if (text[stop - 1] == ' ') text[stop - 1] = '0';
    }
  }
  // The run after the point is left-aligned and padded with zeros, so " 5 " becomes "500".
  if (fix_right && point >= 0) {
    const auto start = static_cast<std::size_t>(point) + 1;
    if (start <= last && !IsLiteralAt(start)) {
      std::size_t stop = start;
      while (stop <= last && !IsLiteralAt(stop)) ++stop;
      std::string digits;
      for (std::size_t i = start; i < stop; ++i) {
        if (text[i] != ' ') digits += text[i];
      }
      text.replace(start, stop - start, digits + std::string(stop - start - digits.size(), '0'));
    }
  }
}

void TOvcPictureBase::NormalizeOnLeaving() {
  // Applies only to picture-class fields that were modified, still hold focus and have a '.' in
  // the mask.
  const bool applies = FieldClass() == TFieldClass::picture && HasState(efsModified) && HasState(efsFocused) &&
                       DecimalPosition() >= 0;
  if (applies) NormalizeAroundDecimal(DecimalPosition(), FirstEditablePos(), LastEditablePos(), true, true);
}

bool TOvcPictureBase::ValidateField(bool soft) {
  // Normalizing first lets the base validation see padded digits rather than what was typed.
  NormalizeOnLeaving();
  return TOvcBaseEntryField::ValidateField(soft);
}

std::uint16_t TOvcPictureBase::ValidateSelf(bool report) {
  NormalizeOnLeaving();
  return TOvcBaseEntryField::ValidateSelf(report);
}

void TOvcPictureBase::CaretToEnd() {
  std::size_t caret = TextEnd();
  const std::size_t last = LastEditablePos();
  while (caret < last && IsLiteralAt(caret)) ++caret;
  SetCaret(caret);
}

void TOvcPictureBase::CaretToStart() {
  // The base moves the caret first; it is then placed past the floating-literal blanks.
  TOvcBaseEntryField::CaretToStart();
  SetCaret(FirstEditablePos());
}

std::string TOvcPictureBase::GetDisplayText() const {
  std::string display = TOvcBaseEntryField::GetDisplayText();
  // An uninitialized value shows as blanks except while focused.
  if (Uninitialized() && !HasState(efsFocused)) return std::string(MaxLength(), ' ');
  const bool password = (Options() & efoPasswordMode) != 0;
  if (!password && PadChar() == ' ') return display;
  // Only non-literal positions change, floating ones included. In password mode blanks still take
  // the pad character and every other character is masked.
  for (std::size_t i = 0; i < display.size(); ++i) {
    if (IsLiteralAt(i)) continue;
    if (display[i] == ' ') {
      display[i] = PadChar();
    } else if (password) {
      display[i] = PasswordChar();
    }
  }
  return display;
}

void TOvcPictureBase::AdjustOptionsForType() {
  if (Loading()) return;
  TOvcBaseEntryField::AdjustOptionsForType();
  // Here floating positions count as literals too.
  const bool literals = std::any_of(flags_.begin(), flags_.end(), [](PictureFlag f) { return f != PictureFlag::data; });
  if (FieldClass() == TFieldClass::picture && DataTypeCode() == fld::String && literals &&
      (Options() & (efoRightJustify | efoTrimBlanks)) != 0) {
    SetOptions(Options() & ~(efoRightJustify | efoTrimBlanks));
  }
}

// Ignored while unfocused. Columns left of the span go to its first position and columns right of
// it to one past its end. A column on a literal steps left to data: with data at 4 and a literal
// at 5, column 5 gives 4.
void TOvcPictureBase::SetCaretColumn(int column) {
  if (!HasState(efsFocused)) return;
  const std::size_t first = FirstEditablePos();
  const std::size_t last = LastEditablePos();
  std::size_t caret = 0;
  if (column < static_cast<int>(first)) {
    caret = first;
  } else if (column > static_cast<int>(last)) {
    caret = last + 1;
  } else {
    caret = static_cast<std::size_t>(column);
    while (caret > first && IsLiteralAt(caret)) --caret;
  }
  SetCaret(caret);
  PositionCaret(true);
}

void TOvcPictureBase::AssignPictureMask(std::string_view mask) {
  // The value is stripped under the old mask before the mask changes, otherwise its literals would
  // be read wrongly.
  const std::string value = StripPicture(Text());
  std::string stored(mask.substr(0, max_edit_length));
  if (FieldClass() != TFieldClass::numeric) {
    // Outside numeric fields the first 'p' and the first 'g' are removed, one of each at most.
    for (const char c : {'p', 'g'}) {
      if (const auto at = stored.find(c); at != std::string::npos) stored.erase(at, 1);
    }
  }
  // An empty mask is ignored and the field keeps its old mask and text.
  if (stored.empty()) return;
  SetMaskText(stored);
  // A numeric field's length always follows its mask; other fields only grow. The length is not
  // changed while loading.
  const bool resize = MaxLength() < stored.size() || (FieldClass() == TFieldClass::numeric && MaxLength() != stored.size());
  if (resize && !Loading()) SetMaxLengthRaw(static_cast<std::uint16_t>(stored.size()));
  Text().clear();
  InitPictureFlags();
  Text() = MergeIntoPicture(value);
}

void TOvcPictureBase::CreateWnd() {
  // Flags come before the base creation, which may read them.
  BuildPictureFlags();
  TOvcBaseEntryField::CreateWnd();
  if (is_real_type(DataTypeCode())) {
    SetState(efsFloatType, true);
    // A mask with '.' already fixes the decimals, and NumberWidth reads DecimalPlaces only when
    // there is no point.
    if (MaskHas('.')) SetDecimalPlacesRaw(0);
  }
}

ws::LResult TOvcPictureBase::window_proc(ws::Message& message) {
  if (message.id == ws::msg::set_focus && !Loading()) {
    const bool returning = HasState(efsExitIncomplete);
    BuildPictureFlags();
    const ws::LResult result = TOvcBaseEntryField::window_proc(message);
    // Returning after an incomplete exit keeps the earlier active end instead of taking the new
    // selection end.
    if (!returning) active_end_ = static_cast<std::int32_t>(SelectionEnd());
    return result;
  }
  if (message.id == ws::msg::kill_focus && !Loading()) {
    // Normalization runs before the base handler, while the focus state still applies.
    NormalizeOnLeaving();
    const ws::LResult result = TOvcBaseEntryField::window_proc(message);
    // After an incomplete exit the text stays in its edited form, without currency or separators.
    if (!HasState(efsExitIncomplete)) RestoreFloatingLiterals();
    return result;
  }
  return TOvcBaseEntryField::window_proc(message);
}

}  // namespace vx::controls
