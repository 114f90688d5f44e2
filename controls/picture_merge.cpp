/*
 * Merges a value into the field's picture mask to build the edit text, and strips edit text back
 * to a value. Merge starts from the mask, cut or padded to MaxLength. It writes the left currency
 * right-aligned into the first 'c' run and the right currency left-aligned into the first 'C' run.
 * It then hands off to MergeNumeric or MergePlain by picture kind. MergeIntoPicture keeps the text
 * even when the value has no room, while FitIntoPicture returns nothing then. StripPicture and
 * StripLiterals go the other way, keeping the characters at non-literal positions.
 */
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "controls/field_values.h"
#include "controls/picture_base.h"
#include "controls/string_routines.h"

namespace vx::controls {
namespace {

// Counts equal characters from start onward, stopping at limit or the mask end; for mask "cc999"
// with start 0 and limit 5 the result is 2.
std::size_t run_length(const std::string& mask, std::size_t start, std::size_t limit) {
  std::size_t end = start;
  while (end < mask.size() && end < limit && mask[end] == mask[start]) ++end;
  return end - start;
}

}  // namespace

std::string TOvcPictureBase::MergeIntoPicture(std::string_view value) const {
  std::string text;
  Merge(text, value);
  return text;
}

std::optional<std::string> TOvcPictureBase::FitIntoPicture(std::string_view value) const {
  std::string text;
  if (!Merge(text, value)) return std::nullopt;
  return text;
}

bool TOvcPictureBase::Merge(std::string& text, std::string_view value) const {
  const std::size_t length = MaxLength();
  text = Mask().substr(0, length);
  // A mask shorter than MaxLength is extended by repeating its last character.
  if (text.size() < length) text.resize(length, Mask().back());
  // Currency texts never reach beyond their run.
  if (const auto c = Mask().find('c'); c != std::string::npos && c < length) {
    const std::size_t run = run_length(Mask(), c, length);
    const std::string_view currency = Intl().LeftCurrency().substr(0, run);
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(c), run, ' ');
    // The run is blanked first, so a currency shorter than the run sits at its right end: a
    // three-column run with "$" becomes two blanks then "$".
    std::copy(currency.begin(), currency.end(), text.begin() + static_cast<std::ptrdiff_t>(c + run - currency.size()));
  }
  if (const auto c = Mask().find('C'); c != std::string::npos && c < length) {
    const std::size_t run = run_length(Mask(), c, length);
    const std::string_view currency = Intl().RightCurrency().substr(0, run);
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(c), run, ' ');
    // Unlike the left currency, the right currency starts at the run's first column, leaving
    // blanks after it.
    std::copy(currency.begin(), currency.end(), text.begin() + static_cast<std::ptrdiff_t>(c));
  }
  const bool fits = IsNumericPicture() ? MergeNumeric(text, value) : MergePlain(text, value);
  // Forces the result back to exactly MaxLength characters, padding with blanks.
  text.resize(length, ' ');
  return fits;
}

bool TOvcPictureBase::MergeNumeric(std::string& text, std::string_view value) const {
  const std::size_t length = text.size();
  const std::string& mask = Mask();
  const std::string_view left_currency = Intl().LeftCurrency();
  const auto first_dollar = mask.find('$');
  // Only as many leading currency characters as both the '$' run and the currency text allow are
  // laid.
  std::size_t currency_count = 0;
  if (first_dollar != std::string::npos) {
    currency_count = std::min(run_length(mask, first_dollar, mask.size()), left_currency.size());
  }
  // With no '$' the marker is -1, so the p > dollar test in takes_digit never excludes a column.
  const std::ptrdiff_t dollar = first_dollar == std::string::npos ? -1 : static_cast<std::ptrdiff_t>(first_dollar);

  // Surrounding blanks and one leading minus are removed; the sign is put back while laying
  // digits.
  std::string number = TrimmedBlanks(value);
  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.erase(0, 1);

  const auto point_in_value = number.find('.');
  const std::string fraction = point_in_value == std::string::npos ? std::string() : number.substr(point_in_value + 1);
  const std::ptrdiff_t point = DecimalPosition();
  // Integer digits are laid leftward from the decimal point column, or from the last column when
  // there is no point; a point beyond the field is clipped to the last column.
  const std::ptrdiff_t start = point >= 0 ? std::min<std::ptrdiff_t>(point, static_cast<std::ptrdiff_t>(length) - 1)
                                          : static_cast<std::ptrdiff_t>(length) - 1;
  // A column takes a digit when it is not literal, is not a floating literal unless it is '$', and
  // lies right of the first '$'; with mask "$$$99.99", column 0 holds currency while columns 1 and
  // 2 may take digits.
  const auto takes_digit = [&](std::ptrdiff_t p) {
    const auto position = static_cast<std::size_t>(p);
    return !IsLiteralAt(position) && (!IsFloatingLiteralAt(position) || MaskCharAt(position) == '$') && p > dollar;
  };
  std::size_t room = 0;
  // room counts the digit columns from the start leftward, the most integer digits that can be
  // shown.
  for (std::ptrdiff_t p = start; p >= 0; --p) room += takes_digit(p) ? 1 : 0;
  const std::string integer(WithoutSurplusZeros(std::string_view(number).substr(0, point_in_value), room));

  // The fraction fills the run after the point; what it lacks is zeros, what
  // the picture has no room for is dropped.
  std::size_t taken = 0;
  // With mask "999.99" and value "3.5" the loop writes '5' then '0' into the two columns after the
  // point; without a point it starts at length and writes nothing.
  for (std::size_t i = point >= 0 ? static_cast<std::size_t>(point) + 1 : length; i < length && !IsLiteralAt(i); ++i) {
    text[i] = taken < fraction.size() ? fraction[taken++] : '0';
  }

  // Columns left over after the digits are filled with '0' when the mask has 'K', 'O' or 'b',
  // otherwise with blanks.
  const bool zero_fill = MaskHas('K') || MaskHas('O') || MaskHas('b');
  // Lays the integer digits, currency and sign right to left from the point; false when some have no room.
  const auto lay_integer = [&](std::string& laid, std::string_view digits) {
    std::string_view currency = left_currency.substr(0, currency_count);
    // An empty number gets no currency.
    bool currency_pending = !number.empty() && currency_count > 0;
    std::size_t remaining = digits.size();
    bool minus_pending = negative;
    for (std::ptrdiff_t p = start; p >= 0; --p) {
      const auto position = static_cast<std::size_t>(p);
      const char mask_char = MaskCharAt(position);
      // Literal columns keep their mask character, except that a '.' becomes the locale decimal
      // character.
      if (IsLiteralAt(position)) {
        if (mask_char == '.') laid[position] = Intl().decimal_char;
      } else if (takes_digit(p) && remaining > 0) {
        laid[position] = digits[--remaining];
      } else if (mask_char == ',' && remaining > 0) {
        laid[position] = ThousandsChar();
      } else if (currency_pending) {
        laid[position] = currency.back();
        currency.remove_suffix(1);
        currency_pending = !currency.empty();
      } else if (minus_pending) {
        laid[position] = '-';
        minus_pending = false;
      } else {
        laid[position] = zero_fill ? '0' : ' ';
      }
    }
    // Tracing mask "999.99" with "-12.5", where only '.' is literal: column 3 gets the decimal
    // character, columns 2 and 1 get '2' and '1', column 0 gets '-', and the result fits.
    return remaining == 0 && !minus_pending;
  };
  // Digits are laid on a copy so a failed attempt can be retried from the fraction-filled text.
  std::string laid = text;
  bool fits = lay_integer(laid, integer);
  // A number below one is whole without its "0" (".25", "-.50") where that digit has no room.
  if (!fits && integer == "0" && !fraction.empty()) {
    laid = text;
    fits = lay_integer(laid, "");
  }
  const auto before_point = static_cast<std::size_t>(point) - 1;
  // When anything has no room, every non-literal column shows '*'; otherwise a blank just left of
  // the point becomes '0', so " .25" reads "0.25".
  if (!fits) {
    for (std::size_t i = 0; i < length; ++i) {
      if (!IsLiteralAt(i)) laid[i] = '*';
    }
  } else if (point > 0 && before_point + 1 < length && laid[before_point] == ' ') {
    laid[before_point] = '0';
  }
  text = std::move(laid);
  return fits;
}

bool TOvcPictureBase::MergePlain(std::string& text, std::string_view value) const {
  const std::size_t length = text.size();
  const std::uint8_t type = DataTypeCode();
  std::string source(value);
  // A real too long for the field first loses trailing fraction zeros and a bare point: "12.500"
  // becomes "12.5".
  if (is_real_type(type) && source.size() > length && source.find('.') != std::string::npos) {
    while (!source.empty() && source.back() == '0') source.pop_back();
    if (!source.empty() && source.back() == '.') source.pop_back();
  }
  // positions lists the non-literal columns, the only places the value's characters go.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < length; ++i) {
    if (!IsLiteralAt(i)) positions.push_back(i);
  }
  for (const std::size_t p : positions) text[p] = ' ';
  // A number cut to the field would be another number.
  if (is_number_type(type) && source.size() > positions.size()) {
    for (const std::size_t p : positions) text[p] = '*';
    return false;
  }
  // Longer strings are cut to the available columns and still count as fitting.
  const std::size_t count = std::min(source.size(), positions.size());
  const bool right = (Options() & efoRightJustify) != 0;
  for (std::size_t k = 0; k < count; ++k) {
    // With efoRightJustify both the columns and the source are walked from their ends, so "ab" in
    // four columns lands in the last two.
    const std::size_t p = right ? positions[positions.size() - 1 - k] : positions[k];
    char c = right ? source[source.size() - 1 - k] : source[k];
    ForceMaskCase(MaskCharAt(p), c, no_previous_char);
    text[p] = c;
  }
  // Reals are built with '.' and only then switched to the locale decimal character.
  if (is_real_type(type)) PointToDecimalChar(text);
  return true;
}

std::string TOvcPictureBase::NumberValueText(std::span<const std::byte> value, std::uint8_t type) const {
  // Integer type codes from LongInt through ShortInt bypass the picture's width and decimals.
  if (type >= fld::LongInt && type <= fld::ShortInt) return IntegerToText(ReadInteger(value, type));
  int width = 0;
  int decimals = 0;
  NumberWidth(width, decimals);
  char formatted[400];
  // Width and decimals are capped at 255 and 60 before formatting; snprintf cuts anything past the
  // 400-byte buffer.
  std::snprintf(formatted, sizeof formatted, "%*.*Lf", std::min(width, 255), std::min(decimals, 60),
                ReadReal(value, type));
  // Fraction zeros are trimmed only when the field has decimal places.
  if (DecimalPlaces() > 0) TrimFractionZeros(formatted);
  TrimBlanks(formatted);
  return std::string(text_in(formatted));
}

std::string TOvcPictureBase::StripPicture(std::string_view edit_text) const {
  // Text that is not exactly MaxLength long is returned unchanged.
  if (edit_text.size() != MaxLength()) return std::string(edit_text);
  const std::ptrdiff_t point = DecimalPosition();
  std::string value;
  for (std::size_t i = 0; i < edit_text.size(); ++i) {
    // The character in the decimal point column is kept even though that column is literal.
    if (!IsLiteralAt(i) || static_cast<std::ptrdiff_t>(i) == point) value += edit_text[i];
  }
  const std::string& mask = Mask();
  if (const auto dollar = mask.find('$'); dollar != std::string::npos) {
    // Only the first occurrence of the left currency, cut to the '$' run, is removed.
    const std::string_view currency = Intl().LeftCurrency().substr(0, run_length(mask, dollar, mask.size()));
    if (const auto at = value.find(currency); !currency.empty() && at != std::string::npos) {
      value.erase(at, currency.size());
    }
  }
  // Every thousands character is removed when the mask has a ',' column; then the first locale
  // decimal character becomes '.', leaving a plain number.
  if (MaskHas(',')) std::erase(value, ThousandsChar());
  if (point >= 0) {
    if (const auto at = value.find(Intl().decimal_char); at != std::string::npos) value[at] = '.';
  }
  return value;
}

// Unlike StripPicture, keeps every non-literal character with no length check and no currency,
// separator or decimal handling.
std::string TOvcPictureBase::StripLiterals(std::string_view edit_text) const {
  std::string value;
  for (std::size_t i = 0; i < edit_text.size(); ++i) {
    if (!IsLiteralAt(i)) value += edit_text[i];
  }
  return value;
}

void TOvcPictureBase::PointToDecimalChar(std::string& text) const {
  if (const auto at = text.find('.'); at != std::string::npos) text[at] = Intl().decimal_char;
}

}  // namespace vx::controls
