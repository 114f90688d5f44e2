/*
 * Checks how TOvcIntlSup turns regional settings into separators, currency texts, date literals
 * and date and time masks. Most tests set fields of the fixture's table and take a fresh object
 * from Read, so each case starts from the same settings plus its own changes.
 * ProgramObjectIsMadeOnce covers the shared object from create_intl_support, intl_support and
 * free_intl_support. IntlLocaleTest instead sets LC_ALL and builds the object from the process
 * locale, restoring the environment in its destructor.
 */
#include <locale.h>

#include <cstdlib>
#include <string>

#include "intl_test_support.h"

namespace vx::controls {
namespace {

using IntlSettingsTest = IntlTest;

// One decimal and thousands setting and the two characters expected after reading them.
struct SeparatorCase {
  char decimal_setting;
  const char* thousands_setting;
  char decimal;
  char thousands;
};

// Equal separators cannot both hold: both go back to "." and ",".
TEST_F(IntlSettingsTest, ThousandsSeparatorNeverMeetsTheDecimal) {
  // Equal separators, such as ',' with ",", fall back to '.' and ','; an empty or two-character
  // thousands text also gives ',', except that an empty one beside a ',' decimal gives '.'.
  const SeparatorCase cases[] = {
      {'.', "", '.', ','},        {',', "", ',', '.'},   {',', ",", '.', ','},
      {'.', ".", '.', ','},       {'\'', "'", '.', ','}, {',', "\xA0", ',', '\xA0'},
      {'.', "'", '.', '\''},      {'.', "ab", '.', ','}, {',', " ", ',', ' '},
  };
  for (const SeparatorCase& c : cases) {
    // The decimal separator is set through its own helper, while the thousands text sits in table.
    set_decimal_separator(c.decimal_setting);
    table.thousands_separator = c.thousands_setting;
    const TOvcIntlSup intl = Read();
    // Both settings are streamed into the message to show which row failed.
    EXPECT_EQ(intl.decimal_char, c.decimal) << c.decimal_setting << c.thousands_setting;
    EXPECT_EQ(intl.thousands_char, c.thousands) << c.decimal_setting << c.thousands_setting;
  }
}

// A currency text and position with the left and right texts expected from them.
struct CurrencyCase {
  const char* currency;
  int position;
  const char* left;
  const char* right;
};

TEST_F(IntlSettingsTest, CurrencyTextsKeepTheirBlank) {
  // An empty currency becomes "$"; texts are cut to five characters ("ABCDEFG" gives "ABCDE");
  // position 2 adds a trailing blank on the left text and position 3 a leading blank on the right,
  // while 1 adds none.
  const CurrencyCase cases[] = {
      {"", 0, "$", "$"},
      {"\x80", 3, "\x80", " \x80"},
      {"ABCDE", 2, "ABCDE ", "ABCDE"},
      {"ABCDEFG", 3, "ABCDE", " ABCDE"},
      {"kr", 1, "kr", "kr"},
  };
  for (const CurrencyCase& c : cases) {
    table.currency = c.currency;
    table.currency_position = c.position;
    const TOvcIntlSup intl = Read();
    EXPECT_EQ(intl.LeftCurrency(), c.left) << c.currency;
    EXPECT_EQ(intl.RightCurrency(), c.right) << c.currency;
  }
}

// A longer time separator "::" keeps only its first character, an empty morning text becomes "AM",
// "nachm." is read as "nachm", and an empty date separator becomes '/'.
TEST_F(IntlSettingsTest, OneByteSettingsAndTexts) {
  table.date_separator = ".";
  table.time_separator = "::";
  table.morning = "";
  table.afternoon = "nachm.";
  const TOvcIntlSup dotted = Read();
  EXPECT_EQ(dotted.date_separator, '.');
  EXPECT_EQ(dotted.time_separator, ':');
  EXPECT_EQ(dotted.morning_text, "AM");
  EXPECT_EQ(dotted.afternoon_text, "nachm");
  table.date_separator = "";
  table.time_separator = ".";
  const TOvcIntlSup empty = Read();
  EXPECT_EQ(empty.date_separator, '/');
  EXPECT_EQ(empty.time_separator, '.');
}

// Nothing in table is changed here, so these four characters come from the default settings.
TEST_F(IntlSettingsTest, YesNoTrueFalseFromTheMessages) {
  const TOvcIntlSup intl = Read();
  EXPECT_EQ(intl.yes_char, 'Y');
  EXPECT_EQ(intl.no_char, 'N');
  EXPECT_EQ(intl.true_char, 'T');
  EXPECT_EQ(intl.false_char, 'F');
}

// A long date format and the first three literal texts expected from it.
struct LongDateCase {
  const char* long_date;
  const char* first;
  const char* second;
  const char* third;
};

// Quoted runs become literal texts of at most six characters ('literally' gives "litera"); only
// three are kept, so 'y' is dropped, and an empty pair of quotes or an unclosed quote gives none.
TEST_F(IntlSettingsTest, LiteralTextsHoldSixCharacters) {
  const LongDateCase cases[] = {
      {"", "", "", ""},
      {"dddd 'de' MMMM 'literally' yyyy 'x' 'y'", "de", "litera", "x"},
      {"dddd '' MMMM 'open", "", "", ""},
  };
  for (const LongDateCase& c : cases) {
    table.long_date = c.long_date;
    const TOvcIntlSup intl = Read();
    EXPECT_EQ(intl.literal_texts[0], c.first) << c.long_date;
    EXPECT_EQ(intl.literal_texts[1], c.second) << c.long_date;
    EXPECT_EQ(intl.literal_texts[2], c.third) << c.long_date;
  }
}

struct ShortDateCase {
  const char* short_date;
  const char* date_separator;
  std::string_view two_digit;
  std::string_view four_digit;
};

// Single d and M become DD and MM, doubled ones dd and mm, MMM becomes nnn, and the year is yy or
// yyyy by the argument; '.' and '-' separators become '/', while spaces and commas stay.
TEST_F(IntlSettingsTest, ShortDateMasks) {
  const ShortDateCase cases[] = {
      {"M/d/yy", "/", "MM/DD/yy", "MM/DD/yyyy"},
      {"MM/dd/yyyy", "/", "mm/dd/yyyy", "mm/dd/yyyy"},
      {"dd.MM.yyyy", ".", "dd/mm/yyyy", "dd/mm/yyyy"},
      {"d-M-y", "-", "DD/MM/yy", "DD/MM/yyyy"},
      {"dd MMM yyyy", "/", "dd nnn yyyy", "dd nnn yyyy"},
      {"MMMM d, yyyy", "/", "nnnn DD, yyyy", "nnnn DD, yyyy"},
      {"", "/", "mm/dd/yy", "mm/dd/yyyy"},
      // The mask keeps to 29 characters: runs stop growing at its end.
      {"d/M/y----------------------", "/", "DD/MM/y----------------------", "DD/MM/y----------------------"},
      {"d/M/yy-----------------------------", "/", "D/M/yy-----------------------", "D/M/yy-----------------------"},
  };
  // In the first long row d and M grow by one letter each and reach the 29-character cap, so y is
  // left single.
  for (const ShortDateCase& c : cases) {
    table.short_date = c.short_date;
    table.date_separator = c.date_separator;
    const TOvcIntlSup intl = Read();
    EXPECT_EQ(intl.ShortDateMask(false), c.two_digit) << c.short_date;
    EXPECT_EQ(intl.ShortDateMask(true), c.four_digit) << c.short_date;
    // The four-digit mask is the longer of the two, so bounding it bounds both.
    EXPECT_LE(intl.ShortDateMask(true).size(), 29u);
  }
}

// The am/pm part takes three t positions, matching "PMX", the longer of the two texts.
TEST_F(IntlSettingsTest, TimeMasks) {
  table.twelve_hour_clock = true;
  table.morning = "a";
  table.afternoon = "PMX";
  TOvcIntlSup intl = Read();
  EXPECT_EQ(intl.TimeMask(true), "hh:mm:ss ttt");
  EXPECT_EQ(intl.TimeMask(false), "hh:mm ttt");
  // The read object is changed directly, so TimeMask must derive the mask from these fields on
  // each call.
  intl.time_leading_zero = false;
  EXPECT_EQ(intl.TimeMask(false), "Hh:mm ttt");
  intl.morning_text.clear();
  intl.afternoon_text.clear();
  // With both texts empty the am/pm part is left out even on a twelve-hour clock.
  EXPECT_EQ(intl.TimeMask(false), "Hh:mm");
  intl.twelve_hour_clock = false;
  intl.morning_text = "AM";
  // A twenty-four-hour clock leaves out the am/pm part although morning_text is set again.
  EXPECT_EQ(intl.TimeMask(true), "Hh:mm:ss");
}

TEST_F(IntlSettingsTest, ProgramObjectIsMadeOnce) {
  // The shared object is built from the platform settings, so table is handed over before
  // creation.
  platform::set_regional_settings(table);
  create_intl_support();
  TOvcIntlSup& first = intl_support();
  // A second call must return the same object, not a new one.
  EXPECT_EQ(&intl_support(), &first);
  EXPECT_EQ(first.short_date, "M/d/yy");
  // Freed here so the shared object doesn't outlive the test.
  free_intl_support();
}

// The real locale path, for the locales a machine surely has or when installed.
class IntlLocaleTest : public ::testing::Test {
 protected:
  // Clears LC_ALL and the decimal separator state so later tests don't run under the locale set
  // here.
  ~IntlLocaleTest() override {
    unsetenv("LC_ALL");
    reset_decimal_separator();
  }
  // Sets LC_ALL, updates the decimal separator and relies on the default constructor to read the
  // current locale.
  static TOvcIntlSup ReadLocale(const char* name) {
    setenv("LC_ALL", name, 1);
    init_decimal_separator();
    return TOvcIntlSup();
  }
};

TEST_F(IntlLocaleTest, CLocale) {
  const TOvcIntlSup intl = ReadLocale("C");
  EXPECT_EQ(intl.short_date, "MM/dd/yy");
  EXPECT_EQ(intl.decimal_char, '.');
  EXPECT_EQ(intl.thousands_char, ',');
  EXPECT_EQ(intl.LeftCurrency(), "$");
  EXPECT_EQ(intl.morning_text, "AM");
  EXPECT_EQ(intl.afternoon_text, "PM");
  EXPECT_EQ(intl.month_names[0], "January");
}

// newlocale returns (locale_t)0 when the locale can't be loaded; a loaded one is freed at once,
// since only its presence is tested.
bool LocaleInstalled(const char* name) {
  const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

TEST_F(IntlLocaleTest, FrenchLocaleWhenInstalled) {
  // Skipped instead of failed, since the locale isn't present on every machine.
  if (!LocaleInstalled("fr_FR.UTF-8")) GTEST_SKIP() << "fr_FR.UTF-8 is not installed";
  const TOvcIntlSup intl = ReadLocale("fr_FR.UTF-8");
  EXPECT_EQ(intl.decimal_char, ',');
  EXPECT_EQ(intl.thousands_char, '\xA0');
  EXPECT_EQ(intl.short_date, "dd/MM/yyyy");
  // In this locale the currency goes on the right, with a leading blank.
  EXPECT_EQ(intl.RightCurrency(), " \x80");
}

}  // namespace
}  // namespace vx::controls
