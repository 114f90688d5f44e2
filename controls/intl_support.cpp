/*
 * Builds the program's one set of international settings from the regional settings and the
 * current date, and derives date and time edit masks from it. The constructor records this year
 * and month, then ReadWindowsSettings copies separators, currency forms, morning and afternoon
 * texts, the short date picture, the long date's quoted literals and the month and day names.
 * Empty or malformed entries fall back to defaults, and texts are cut to fixed rooms.
 * ShortDateMask and TimeMask read only the stored members. intl_support() builds the object on
 * first use; after free_intl_support() the next call builds a fresh one and rereads the settings.
 */
#include "controls/intl_support.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "controls/messages.h"
#include "foundation/kstring.h"
#include "platform/local_time.h"

namespace vx::controls {
namespace {

// Currency symbols and the morning and afternoon texts are cut to this many characters.
constexpr std::size_t kTextRoom = 5;
constexpr std::size_t kLiteralRoom = 6;
// Room of the short date picture; ShortDateMask also grows its runs only within it.
constexpr std::size_t kShortDateRoom = 29;
// The long date is cut to this before its literals are taken, so quotes beyond it are not seen.
constexpr std::size_t kLongDateRoom = 39;

std::string Cut(std::string_view text, std::size_t room) { return std::string(text.substr(0, room)); }

std::string OrDefault(std::string_view text, std::string_view fallback) {
  return std::string(text.empty() ? fallback : text);
}

// A setting that must be one byte; anything else gives the default.
char OneChar(std::string_view text, char fallback) { return text.size() == 1 ? text[0] : fallback; }

// The first six characters between each of the first three pairs of quotes.
std::array<std::string, 3> LiteralTexts(std::string_view long_date) {
  // Entries past the last complete pair of quotes stay empty: "dddd 'de' MMMM" gives {"de", "",
  // ""}.
  std::array<std::string, 3> texts;
  std::size_t from = 0;
  for (std::string& text : texts) {
    const std::size_t open = long_date.find('\'', from);
    if (open == std::string_view::npos) break;
    const std::size_t close = long_date.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    text = Cut(long_date.substr(open + 1, close - open - 1), kLiteralRoom);
    from = close + 1;
  }
  return texts;
}

// A month of three letters or more is its name.
void MonthNamesToPicture(std::string& date) {
  // Walks runs of one repeated character; "dd-MMM-yy" becomes "dd-nnn-yy", while a run "MM" and a
  // lower-case "mmm" stay as they are.
  for (std::size_t start = 0; start < date.size();) {
    std::size_t end = start;
    while (end < date.size() && date[end] == date[start]) ++end;
    if (date[start] == 'M' && end - start >= 3) std::fill(date.begin() + start, date.begin() + end, 'n');
    start = end;
  }
}

bool SameLetter(char c, char letter) {
  return std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(letter));
}

// Built on demand by intl_support() and dropped by free_intl_support().
std::unique_ptr<TOvcIntlSup> program_object;

}  // namespace

TOvcIntlSup::TOvcIntlSup() {
  const platform::LocalTime now = platform::local_time();
  current_year = now.year;
  current_month = now.month;
  ReadWindowsSettings(platform::regional_settings());
}

void TOvcIntlSup::ReadWindowsSettings(const platform::RegionalSettings& settings) {
  // The decimal separator comes from decimal_separator(), not from the settings passed in.
  decimal_char = decimal_separator();
  // A separator that is not exactly one character counts as unset and is replaced by the one that
  // differs from the decimal: ',' as decimal gives '.', any other decimal gives ','.
  thousands_char = OneChar(settings.thousands_separator, '\0');
  if (thousands_char == '\0') {
    thousands_char = decimal_char == ',' ? '.' : ',';
  } else if (thousands_char == decimal_char) {
    // One character cannot mean both: neither setting can be trusted.
    decimal_char = '.';
    thousands_char = ',';
  }
  // Both currency forms start from the same symbol cut to five characters; position 2 adds a blank
  // after the left form and position 3 one before the right form, so "€" with position 3 gives
  // left "€" and right " €".
  left_currency = Cut(OrDefault(settings.currency, "$"), kTextRoom);
  right_currency = left_currency;
  if (settings.currency_position == 2) left_currency += ' ';
  if (settings.currency_position == 3) right_currency.insert(0, 1, ' ');
  time_leading_zero = settings.time_leading_zero;
  twelve_hour_clock = settings.twelve_hour_clock;
  time_separator = OneChar(settings.time_separator, ':');
  date_separator = OneChar(settings.date_separator, '/');
  morning_text = Cut(OrDefault(settings.morning, "AM"), kTextRoom);
  afternoon_text = Cut(OrDefault(settings.afternoon, "PM"), kTextRoom);

  short_date = Cut(OrDefault(settings.short_date, "MM/dd/yy"), kShortDateRoom);
  // The picture is cut before the separator is replaced, so "dd.MM.yyyy" with '.' as separator is
  // stored as "dd/MM/yyyy"; this runs before MonthNamesToPicture.
  std::replace(short_date.begin(), short_date.end(), date_separator, '/');
  literal_texts = LiteralTexts(Cut(OrDefault(settings.long_date, "dddd, MMMM dd, yyyy"), kLongDateRoom));
  MonthNamesToPicture(short_date);
  month_names = settings.month_names;
  day_names = settings.day_names;

  // A message that is not one character, "Unknown" for a missing one included, leaves the member
  // at the value it already had.
  yes_char = OneChar(MessageText(msg::yes_char), yes_char);
  no_char = OneChar(MessageText(msg::no_char), no_char);
  true_char = OneChar(MessageText(msg::true_char), true_char);
  false_char = OneChar(MessageText(msg::false_char), false_char);
}

// Only the first run of each letter, matched without case, is changed: runs never shrink, and 'd'
// and 'M' grow to two and 'y' to two or four, as far as the room allows. Single letters turn into
// "DD" or "MM" and double ones into "dd" or "mm". "M/d/yy" gives "MM/DD/yy", or "MM/DD/yyyy" for
// four-digit years.
ShortText TOvcIntlSup::ShortDateMask(bool four_digit_year) const {
  std::string mask = short_date;
  for (const char letter : {'d', 'M', 'y'}) {
    const auto first = std::find_if(mask.begin(), mask.end(), [letter](char c) { return SameLetter(c, letter); });
    if (first == mask.end()) continue;
    const auto start = static_cast<std::size_t>(first - mask.begin());
    std::size_t length = 0;
    while (start + length < mask.size() && SameLetter(mask[start + length], letter)) ++length;
    const std::size_t wanted = letter == 'y' && four_digit_year ? 4 : 2;
    // The mask keeps to its room; a run that cannot grow stays shorter.
    const std::size_t grown = std::max(length, std::min(wanted, length + kShortDateRoom - mask.size()));
    char fill = mask[start];
    if (letter != 'y' && length == 1) fill = letter == 'd' ? 'D' : 'M';
    if (letter != 'y' && length == 2) fill = letter == 'd' ? 'd' : 'm';
    mask.replace(start, length, grown, fill);
  }
  return ShortText(mask);
}

// The separator is always ':', whatever time_separator holds. Without leading zeros the hour
// becomes 'H'; on a twelve-hour clock one 't' is added per character of the longer marker text, so
// "AM" and "PM" give "hh:mm tt".
ShortText TOvcIntlSup::TimeMask(bool with_seconds) const {
  std::string mask = with_seconds ? "hh:mm:ss" : "hh:mm";
  if (!time_leading_zero) mask[0] = 'H';
  const std::size_t marker = std::max(morning_text.size(), afternoon_text.size());
  if (twelve_hour_clock && marker > 0) mask += ' ' + std::string(marker, 't');
  return ShortText(mask);
}

void create_intl_support() { program_object = std::make_unique<TOvcIntlSup>(); }

void free_intl_support() { program_object.reset(); }

// Builds the object on the first call, so callers need not call create_intl_support() first.
TOvcIntlSup& intl_support() {
  if (!program_object) create_intl_support();
  return *program_object;
}

}  // namespace vx::controls
