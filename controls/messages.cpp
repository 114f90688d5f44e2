/*
 * Maps message numbers to fixed texts through one table built at compile time. message_number_runs
 * lists every number that has a row, message_texts holds the rows that have their own words, and
 * message_rows joins them: each number of each run gets its own text or the shared absent-control
 * text. MessageByNumber binary-searches message_rows and returns an empty view for numbers outside
 * the runs; MessageText turns that into "Unknown". fill_placeholders then puts caller-supplied
 * strings in place of a message's %s and %d markers. The static_asserts keep the tables ordered
 * and consistent, so a mistake in them stops the build.
 */
#include "controls/messages.h"

#include <algorithm>
#include <array>

namespace vx::controls {
namespace {

// One number and its text; every text is a literal, so the views returned from these rows never
// dangle.
struct MessageRow {
  std::uint16_t number;
  std::string_view text;
};

// Every message number the table holds, as runs of consecutive numbers.
struct NumberRun {
  // Both bounds belong to the run: {30400, 30403} covers four numbers.
  std::uint16_t first;
  std::uint16_t last;
};
// Must ascend without overlap, because the rows are laid out run after run and then
// binary-searched. A number in a gap, such as one between two runs, has no row at all.
constexpr std::array message_number_runs{
    NumberRun{30168, 30228}, NumberRun{30232, 30239}, NumberRun{30241, 30266},
    NumberRun{30268, 30283}, NumberRun{30285, 30337}, NumberRun{30368, 30385},
    NumberRun{30387, 30395}, NumberRun{30400, 30403}, NumberRun{30500, 30521},
    NumberRun{33768, 33843}, NumberRun{34068, 34083}, NumberRun{34468, 34491},
    NumberRun{34493, 34510}, NumberRun{34518, 34541},
};

// The rows of the runs that belong to controls this program does not contain (editors,
// notebooks, tables, viewers and the like) all read this.
constexpr std::string_view absent_control_text = "Message of a control not in this program";

// The texts of the rows that have their own, in ascending order of number.
constexpr std::array message_texts{
    MessageRow{30169, "Duplicate command found while adding a new command to the table"},
    MessageRow{30170, "Command table not found or command table index out of range"},
    MessageRow{30178, "Duplicate key sequence"},
    MessageRow{30179, "Value is not within required range"},
    MessageRow{30180, "Value is not valid for this field type"},
    MessageRow{30181, "A value is required in this field"},
    MessageRow{30182, "Value is not a valid date"},
    MessageRow{30183, "Value is not a valid time"},
    MessageRow{30184, "This field should contain no blanks"},
    MessageRow{30185, "This field should be either empty or completely full"},
    MessageRow{30188, "Parameter value is invalid"},
    MessageRow{30189, "No Window's timers are available"},
    MessageRow{30192, "OnSelect event is not assigned"},
    MessageRow{30194, "Invalid data type for this field"},
    MessageRow{30202, "Invalid picture mask: %s"},
    MessageRow{30203, "Invalid range. Enter a value between (%d) and (%d)"},
    MessageRow{30204, "Invalid range. Enter a value between (-1.7e+38) and (+1.7e+38)"},
    MessageRow{30205, "Invalid range. Enter a value between (-1.1e+4932) and (+1.1e+4932)"},
    MessageRow{30206, "Invalid range. Enter a value between (-1.7e+308) and (+1.7e+308)"},
    MessageRow{30207, "Invalid range. Enter a value between (-3.4e+38) and (+3.4e+38)"},
    MessageRow{30208, "Invalid range. Enter a value between (-9.2e+18) and (+9.2e+18)"},
    MessageRow{30209, "Invalid date range. Enter a value using '%s' as the format"},
    MessageRow{30210, "Invalid time range. Enter a value using '%s' as the format"},
    MessageRow{30211, "Invalid range value"},
    MessageRow{30226, "OnIsSelected event is not assigned"},
    MessageRow{30244, "Label not attached"},
    MessageRow{30266, "Grid"},
    MessageRow{30275, "Default"},
    MessageRow{30276, "WordStar"},
    MessageRow{30277, "(Unknown)"},
    MessageRow{30278, "Entry Error"},
    MessageRow{30279, "%d. *** Warning *** OnGetItem not assigned!"},
    MessageRow{30280, "%d. - Sample virtual list box item"},
    MessageRow{30281, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    MessageRow{30282, "Wy"},
    MessageRow{30287, "&Restore"},
    MessageRow{30288, "Cu&t"},
    MessageRow{30289, "&Copy"},
    MessageRow{30290, "&Paste"},
    MessageRow{30291, "&Delete"},
    MessageRow{30292, "Select &All"},
    MessageRow{30368, "Y"},
    MessageRow{30369, "N"},
    MessageRow{30370, "T"},
    MessageRow{30371, "F"},
    MessageRow{30500, "Black"},
    MessageRow{30501, "Maroon"},
    MessageRow{30502, "Green"},
    MessageRow{30503, "Olive"},
    MessageRow{30504, "Navy"},
    MessageRow{30505, "Purple"},
    MessageRow{30506, "Teal"},
    MessageRow{30507, "Gray"},
    MessageRow{30508, "Silver"},
    MessageRow{30509, "Red"},
    MessageRow{30510, "Lime"},
    MessageRow{30511, "Yellow"},
    MessageRow{30512, "Blue"},
    MessageRow{30513, "Fuchsia"},
    MessageRow{30514, "Aqua"},
    MessageRow{30515, "White"},
    MessageRow{30516, "Money Green"},
    MessageRow{30517, "Sky Blue"},
    MessageRow{30518, "Light Gray"},
    MessageRow{30519, "Medium Gray"},
    MessageRow{30520, "Dark Gray"},
    MessageRow{30521, "Cream"},
    MessageRow{33768, "ccNone"},
    MessageRow{33769, "ccBack"},
    MessageRow{33770, "ccBotOfPage"},
    MessageRow{33771, "ccBotRightCell"},
    MessageRow{33772, "ccCompleteDate"},
    MessageRow{33773, "ccCompleteTime"},
    MessageRow{33774, "ccCopy"},
    MessageRow{33775, "ccCtrlChar"},
    MessageRow{33776, "ccCut"},
    MessageRow{33777, "ccDec"},
    MessageRow{33778, "ccDel"},
    MessageRow{33779, "ccDelBol"},
    MessageRow{33780, "ccDelEol"},
    MessageRow{33781, "ccDelLine"},
    MessageRow{33782, "ccDelWord"},
    MessageRow{33783, "ccDown"},
    MessageRow{33784, "ccEnd"},
    MessageRow{33785, "ccExtendDown"},
    MessageRow{33786, "ccExtendEnd"},
    MessageRow{33787, "ccExtendHome"},
    MessageRow{33788, "ccExtendLeft"},
    MessageRow{33789, "ccExtendPgDn"},
    MessageRow{33790, "ccExtendPgUp"},
    MessageRow{33791, "ccExtendRight"},
    MessageRow{33792, "ccExtendUp"},
    MessageRow{33793, "ccExtBotOfPage"},
    MessageRow{33794, "ccExtFirstPage"},
    MessageRow{33795, "ccExtLastPage"},
    MessageRow{33796, "ccExtTopOfPage"},
    MessageRow{33797, "ccExtWordLeft"},
    MessageRow{33798, "ccExtWordRight"},
    MessageRow{33799, "ccFirstPage"},
    MessageRow{33800, "ccGotoMarker0"},
    MessageRow{33801, "ccGotoMarker1"},
    MessageRow{33802, "ccGotoMarker2"},
    MessageRow{33803, "ccGotoMarker3"},
    MessageRow{33804, "ccGotoMarker4"},
    MessageRow{33805, "ccGotoMarker5"},
    MessageRow{33806, "ccGotoMarker6"},
    MessageRow{33807, "ccGotoMarker7"},
    MessageRow{33808, "ccGotoMarker8"},
    MessageRow{33809, "ccGotoMarker9"},
    MessageRow{33810, "ccHome"},
    MessageRow{33811, "ccInc"},
    MessageRow{33812, "ccIns"},
    MessageRow{33813, "ccLastPage"},
    MessageRow{33814, "ccLeft"},
    MessageRow{33815, "ccNewLine"},
    MessageRow{33816, "ccNextPage"},
    MessageRow{33817, "ccPageLeft"},
    MessageRow{33818, "ccPageRight"},
    MessageRow{33819, "ccPaste"},
    MessageRow{33820, "ccPrevPage"},
    MessageRow{33821, "ccRedo"},
    MessageRow{33822, "ccRestore"},
    MessageRow{33823, "ccRight"},
    MessageRow{33824, "ccScrollDown"},
    MessageRow{33825, "ccScrollUp"},
    MessageRow{33826, "ccSetMarker0"},
    MessageRow{33827, "ccSetMarker1"},
    MessageRow{33828, "ccSetMarker2"},
    MessageRow{33829, "ccSetMarker3"},
    MessageRow{33830, "ccSetMarker4"},
    MessageRow{33831, "ccSetMarker5"},
    MessageRow{33832, "ccSetMarker6"},
    MessageRow{33833, "ccSetMarker7"},
    MessageRow{33834, "ccSetMarker8"},
    MessageRow{33835, "ccSetMarker9"},
    MessageRow{33836, "ccTab"},
    MessageRow{33837, "ccTableEdit"},
    MessageRow{33838, "ccTopLeftCell"},
    MessageRow{33839, "ccTopOfPage"},
    MessageRow{33840, "ccUndo"},
    MessageRow{33841, "ccUp"},
    MessageRow{33842, "ccWordLeft"},
    MessageRow{33843, "ccWordRight"},
    MessageRow{34068, "String"},
    MessageRow{34069, "Char"},
    MessageRow{34070, "Boolean"},
    MessageRow{34071, "YesNo"},
    MessageRow{34072, "LongInt"},
    MessageRow{34073, "Word"},
    MessageRow{34074, "SmallInt"},
    MessageRow{34075, "Byte"},
    MessageRow{34076, "ShortInt"},
    MessageRow{34077, "Real"},
    MessageRow{34078, "Extended"},
    MessageRow{34079, "Double"},
    MessageRow{34080, "Single"},
    MessageRow{34081, "Comp"},
    MessageRow{34082, "Date"},
    MessageRow{34083, "Time"},
    MessageRow{34468, "X  any character"},
    MessageRow{34469, "!  any character, upper case"},
    MessageRow{34470, "L  any character, lower case"},
    MessageRow{34471, "x  any character, capitalised words"},
    MessageRow{34472, "a  letters"},
    MessageRow{34473, "A  letters, upper case"},
    MessageRow{34474, "l  letters, lower case"},
    MessageRow{34475, "9  0-9"},
    MessageRow{34476, "i  0-9, -"},
    MessageRow{34477, "#  0-9, -, ."},
    MessageRow{34478, "E  0-9, -, ., +, E"},
    MessageRow{34479, "K  0-9, A-F"},
    MessageRow{34480, "O  0-7"},
    MessageRow{34481, "b  0, 1"},
    MessageRow{34482, "B  True or False"},
    MessageRow{34483, "Y  Yes or No"},
    MessageRow{34484, "1  User 1"},
    MessageRow{34485, "2  User 2"},
    MessageRow{34486, "3  User 3"},
    MessageRow{34487, "4  User 4"},
    MessageRow{34488, "5  User 5"},
    MessageRow{34489, "6  User 6"},
    MessageRow{34490, "7  User 7"},
    MessageRow{34491, "8  User 8"},
    MessageRow{34493, "XXXXXXXXXX  Allows entry of any character"},
    MessageRow{34494, "!!!!!!!!!!  Allows entry of any character Forced to upper case"},
    MessageRow{34495, "LLLLLLLLLL  Allows entry of any character Forced to lower case"},
    MessageRow{34496, "xxxxxxxxxx  Allows entry of any character First letter of each word in upper case"},
    MessageRow{34497, "aaaaaaaaaa  Allows entry of letters only"},
    MessageRow{34498, "AAAAAAAAAA  Allows entry of letters only Forced to upper case"},
    MessageRow{34499, "#######.##  Allows entry of 0 through 9, space, minus, and period Fixed decimal position"},
    MessageRow{34500, "llllllllll  Allows entry of letters only Forced to lower case"},
    MessageRow{34501, "9999999999  Allows entry of 0 through 9 and space"},
    MessageRow{34502, "iiiiiiiiii  Allows entry of 0 through 9, space, and minus"},
    MessageRow{34503, "##########  Allows entry of 0 through 9, space, minus, and period"},
    MessageRow{34504, "EEEEEEEEEE  Allows entry of numbers in scientific notation"},
    MessageRow{34505, "KKKKKKKK  Allows entry of hexadecimal digits Forced to upper case"},
    MessageRow{34506, "OOOOOOOOOOO  Allows entry of octal digits"},
    MessageRow{34507, "bbbbbbbbbbbbbbbb  Allows entry of binary digits"},
    MessageRow{34508, "B  Allows entry of the true or false character"},
    MessageRow{34509, "Y  Allows entry of the yes or no character"},
    MessageRow{34510, "999-99-9999  Nine digits in three groups"},
    MessageRow{34518, "(999) 999-9999  Telephone number with area code"},
    MessageRow{34519, "999-9999  Telephone number without area code"},
    MessageRow{34520, "99999-9999  Nine-digit postal code"},
    MessageRow{34521, "$###,###.##  Currency with thousands separators"},
    MessageRow{34522, "###,###,###  Whole number with thousands separators"},
    MessageRow{34523, "##.##%  Percentage with two decimal places"},
    MessageRow{34524, "mm/dd/yy  Date, month first, two-digit year"},
    MessageRow{34525, "mm/dd/yyyy  Date, month first, four-digit year"},
    MessageRow{34526, "dd/mm/yy  Date, day first, two-digit year"},
    MessageRow{34527, "dd/mm/yyyy  Date, day first, four-digit year"},
    MessageRow{34528, "yyyy-mm-dd  Date, year first"},
    MessageRow{34529, "dd nnn yyyy  Date with the month's name"},
    MessageRow{34530, "DD NNN yyyy  Date with the month's name in capitals"},
    MessageRow{34531, "www dd nnn yyyy  Date with the weekday's name"},
    MessageRow{34532, "hh:mm  Time, 24-hour clock"},
    MessageRow{34533, "hh:mm:ss  Time with seconds, 24-hour clock"},
    MessageRow{34534, "hh:mm tt  Time, 12-hour clock"},
    MessageRow{34535, "hh:mm:ss tt  Time with seconds, 12-hour clock"},
    MessageRow{34536, "HH:MM  Time, hours padded with blanks"},
    MessageRow{34537, "KK:KK:KK:KK:KK:KK  Six hexadecimal bytes"},
    MessageRow{34538, "999.999.999.999  Four numbers of up to three digits"},
    MessageRow{34539, "!XXXXXXXXX  Any text, first character in upper case"},
    MessageRow{34540, "AA-9999  Two letters and four digits"},
    MessageRow{34541, "1111  User character set 1"},
};

// Sums the run lengths with both ends counted; the first run gives 30228 - 30168 + 1 = 61, and all
// fourteen runs give 375.
constexpr std::size_t row_count = [] {
  std::size_t count = 0;
  for (const NumberRun& run : message_number_runs) count += run.last - run.first + 1u;
  return count;
}();

// Used only while building message_rows: an exact match in message_texts gives its own text, and
// any other number gives absent_control_text, so 30168, which lies in a run but has no text of its
// own, reads as the absent-control message.
constexpr std::string_view listed_text(std::uint16_t number) {
  const auto own = std::ranges::lower_bound(message_texts, number, {}, &MessageRow::number);
  return own != message_texts.end() && own->number == number ? own->text : absent_control_text;
}

// In ascending order of number: the lookup is a binary search.
constexpr std::array<MessageRow, row_count> message_rows = [] {
  // Fills exactly row_count entries, because it walks the same runs that row_count summed; rows
  // come out in run order, which ascends only as long as the runs do.
  std::array<MessageRow, row_count> table{};
  std::size_t next = 0;
  for (const NumberRun& run : message_number_runs) {
    // The counter is unsigned int rather than 16-bit, so the loop still ends for a run whose last
    // number is 65535 instead of wrapping to 0.
    for (unsigned number = run.first; number <= run.last; ++number) {
      table[next++] = MessageRow{static_cast<std::uint16_t>(number), listed_text(static_cast<std::uint16_t>(number))};
    }
  }
  return table;
}();

// True only when every number is strictly greater than the one before it, so a repeated number
// fails as well as a misplaced one.
constexpr bool ascending(const auto& table) {
  return std::ranges::adjacent_find(table, [](const MessageRow& a, const MessageRow& b) {
           return a.number >= b.number;
         }) == table.end();
}
// The lower_bound searches in listed_text and MessageByNumber give correct answers only on
// strictly ascending tables.
static_assert(ascending(message_texts) && ascending(message_rows), "message numbers must ascend");
// Adding, removing or resizing a run changes this count, and the assertion has to be changed with
// it.
static_assert(row_count == 375);
// A text whose number lies in no run would never be found by MessageByNumber; this catches one
// listed in a gap.
static_assert(std::ranges::all_of(message_texts, [](const MessageRow& own) {
                return std::ranges::binary_search(message_rows, own.number, {}, &MessageRow::number);
              }),
              "every text belongs to a row of the runs");

}  // namespace

// Returns an empty view for any number outside the runs; numbers inside them always give a
// non-empty text.
std::string_view MessageByNumber(std::uint16_t number) {
  const auto row = std::ranges::lower_bound(message_rows, number, {}, &MessageRow::number);
  return row != message_rows.end() && row->number == number ? row->text : std::string_view();
}

// Only numbers outside every run give "Unknown"; numbers in a run without their own words give the
// absent-control text instead.
std::string_view MessageText(std::uint16_t number) {
  const std::string_view text = MessageByNumber(number);
  return text.empty() ? std::string_view("Unknown") : text;
}

// Values are inserted as they are, without formatting, so a %d needs an already formatted number:
// "between (%d) and (%d)" with {"1", "10"} gives "between (1) and (10)". Values beyond the last
// marker are ignored.
std::string fill_placeholders(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string result;
  const std::string_view* next = values.begin();
  std::size_t position = 0;
  while (position < text.size()) {
    // Only %s and %d are markers; a '%' before any other character, or at the very end, is copied.
    // "%%d" copies the first '%' and replaces the "%d" that follows.
    const bool placeholder = text[position] == '%' && position + 1 < text.size() &&
                             (text[position + 1] == 's' || text[position + 1] == 'd');
    // Once the values run out, any further markers are copied unchanged.
    if (placeholder && next != values.end()) {
      // The inserted value is not scanned again, so a value containing "%s" stays as it is.
      result += *next++;
      position += 2;
    } else {
      result += text[position++];
    }
  }
  return result;
}

}  // namespace vx::controls
