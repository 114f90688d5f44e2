/*
 * Checks the message table through MessageText and MessageByNumber and the placeholder filling in
 * fill_placeholders. Known rows must give the same text through both lookups. A full scan of every
 * 16-bit number compares the numbers that have rows with a list of runs. Numbers without a row
 * give "Unknown" from MessageText but an empty string from MessageByNumber.
 */
#include "controls/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vx::controls {
namespace {

// A message number and the exact text it must give.
struct MessageCase {
  std::uint16_t number;
  const char* text;
};

class LookedUpMessage : public ::testing::TestWithParam<MessageCase> {};

// Both lookups must agree on a number that has a row.
TEST_P(LookedUpMessage, HasItsText) {
  EXPECT_EQ(MessageText(GetParam().number), GetParam().text);
  EXPECT_EQ(MessageByNumber(GetParam().number), GetParam().text);
}

// The first and last rows bound the search; the others sit between runs.
INSTANTIATE_TEST_SUITE_P(
    Rows, LookedUpMessage,
    ::testing::Values(MessageCase{30169, "Duplicate command found while adding a new command to the table"},
                      MessageCase{30178, "Duplicate key sequence"},
                      MessageCase{msg::required, "A value is required in this field"},
                      MessageCase{msg::label_not_attached, "Label not attached"},
                      MessageCase{msg::grid_table, "Grid"},
                      MessageCase{msg::false_char, "F"},
                      MessageCase{msg::command_names, "ccNone"},
                      MessageCase{msg::command_names + 7, "ccCtrlChar"},
                      MessageCase{msg::command_names + 41, "ccGotoMarker9"},
                      MessageCase{msg::command_names + 67, "ccSetMarker9"},
                      MessageCase{33843, "ccWordRight"},
                      MessageCase{34068, "String"},
                      MessageCase{34071, "YesNo"},
                      MessageCase{34083, "Time"},
                      MessageCase{30500, "Black"},
                      MessageCase{30521, "Cream"},
                      MessageCase{34484, "1  User 1"},
                      MessageCase{34491, "8  User 8"}));

// Every number of the runs has a row, from the first (30168) to the last (34541), and
// nothing else does.
TEST(MessageTable, HoldsEveryNumberOfItsRunsAndNoOther) {
  // Inclusive first and last numbers of each run of rows.
  const std::pair<unsigned, unsigned> runs[] = {
      {30168, 30228}, {30232, 30239}, {30241, 30266}, {30268, 30283}, {30285, 30337},
      {30368, 30385}, {30387, 30395}, {30400, 30403}, {30500, 30521}, {33768, 33843},
      {34068, 34083}, {34468, 34491}, {34493, 34510}, {34518, 34541}};
  // Counts the numbers inside runs; the runs add up to 375.
  unsigned rows = 0;
  // The counter is unsigned so that 65535 can be included; a uint16_t counter would wrap to 0 and
  // the loop would never end.
  for (unsigned number = 0; number <= 65535; ++number) {
    const bool in_run = std::ranges::any_of(
        runs, [number](const auto& run) { return number >= run.first && number <= run.second; });
    // A number has a non-empty text exactly when it lies inside one of the runs.
    EXPECT_EQ(!MessageByNumber(static_cast<std::uint16_t>(number)).empty(), in_run) << number;
    rows += in_run;
  }
  EXPECT_EQ(rows, 375u);
  // These two rows begin with '#', so they are checked by prefix only.
  EXPECT_TRUE(MessageByNumber(34477).starts_with("#  0-9, -, ."));
  EXPECT_TRUE(MessageByNumber(34499).starts_with("#######.##"));
}

class MissingMessage : public ::testing::TestWithParam<std::uint16_t> {};

// MessageText falls back to "Unknown" where MessageByNumber gives an empty string.
TEST_P(MissingMessage, IsUnknownOrEmpty) {
  EXPECT_EQ(MessageText(GetParam()), "Unknown");
  EXPECT_EQ(MessageByNumber(GetParam()), "");
}

// Between runs, below the first row and above the last.
INSTANTIATE_TEST_SUITE_P(Numbers, MissingMessage,
                         ::testing::Values(30229, 30267, 30499, 0, 30167, 33844, 34542, 65535));

// A text, the values for its placeholders in order, and the expected result.
struct FillCase {
  const char* text;
  std::initializer_list<std::string_view> values;
  const char* filled;
};

TEST(FillPlaceholders, ReplacesLeftToRightAndNeverInsideAValue) {
  // A value holding "%s%d" is put in as it stands and not scanned again; spare placeholders stay,
  // as in "1 and %d"; a '%' followed by neither d nor s is left alone; values beyond the
  // placeholders are ignored.
  const FillCase cases[] = {
      {"between (%d) and (%d)", {"0", "65535"}, "between (0) and (65535)"},
      {"mask: %s", {"%s%d"}, "mask: %s%d"},
      {"%d and %d", {"1"}, "1 and %d"},
      {"100% done %", {"x"}, "100% done %"},
      {"no placeholder", {"x"}, "no placeholder"},
  };
  for (const FillCase& c : cases) {
    EXPECT_EQ(fill_placeholders(c.text, c.values), c.filled) << c.text;
  }
}

}  // namespace
}  // namespace vx::controls
