/*
 * Checks the address-range tests of the command engine against a module window: starts and ends
 * inside the window, erase ranges, show ranges, the largest routine size, and how a long span is
 * cut into device pieces. Each check returns a RangeCheck that is empty when the range is accepted
 * and otherwise holds a result code and a message. For erase ranges the start check runs first,
 * and the end check runs only when the start passes.
 */
#include "programmer/engine/command_ranges.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::programmer {
namespace {

// The window covers 0x8000 to 0xFFFF, so 0x7FFF is one below it and 0x10000 is one past its end.
ModuleWindow window_8000() {
  ModuleWindow window;
  window.cm_base = 0x8000;
  window.module_start = 0x8000;
  window.module_size = 0x8000;
  return window;
}

// An accepted range, which is an empty check, reads as result 0.
std::int32_t result_of(const RangeCheck& check) { return check ? check->result.code : 0; }

TEST(CommandRanges, WindowStartAndEnd) {
  const ModuleWindow window = window_8000();
  EXPECT_EQ(result_of(check_window_start(window, 0x8000)), 0);
  EXPECT_EQ(result_of(check_window_start(window, 0x7FFF)), 6);
  EXPECT_EQ(result_of(check_window_start(window, 0x10000)), 6);
  EXPECT_EQ(result_of(check_window_end(window, 0x9000, 0x9000)), 0);
  // An end inside the module but below the start is refused with 7, the same result as an end past
  // the module.
  EXPECT_EQ(result_of(check_window_end(window, 0x9000, 0x8FFF)), 7);
  EXPECT_EQ(result_of(check_window_end(window, 0x9000, 0x10000)), 7);
  EXPECT_EQ(check_window_end(window, 0x9000, 0x8FFF)->message,
            "Ending address is not in module or is less than starting address.");
}

TEST(CommandRanges, EraseRangeTestsInTheirOrder) {
  ModuleWindow window = window_8000();
  window.module_ranges = {{0x0000, 0x0FFF}, {0x2000, 0x2FFF}};
  struct Case {
    std::int32_t start, end;
    bool word;
    std::int32_t result;
    const char* message;
  };
  const std::vector<Case> cases{
      {0x8000, 0x8FFF, false, 0, ""},
      {0x8101, 0x8200, true, 28, "Word erase starting address must be even."},
      {0x8100, 0x8201, true, 29, "Word erase ending address must be even."},
      {0x8101, 0x8100, true, 28, "Word erase starting address must be even."},
      {0x9000, 0xA000, false, 6, "Address range not in module."},
      {0x8000, 0x9000, false, 7, "Address range not in module."},
      {0x8F00, 0xA100, false, 7, "Erase range is not contiguous memory."},
      {0x7000, 0x8000, false, 6, "Starting address is not in module."},
  };
  for (const Case& c : cases) {
    RangeCheck check = check_erase_start(window, c.start, c.word);
    // The end is checked only when the start passed, as the command itself orders the tests.
    if (!check) check = check_erase_end(window, c.start, c.end, c.word);
    EXPECT_EQ(result_of(check), c.result) << std::hex << c.start << "-" << c.end;
    if (check) {
      EXPECT_EQ(check->message, c.message);
    }
  }
}

// Up to 0xFFFF bytes stay one call; beyond, the module ranges are cut at each page and window end.
TEST(CommandRanges, RoutinePiecesOfALargeSpan) {
  ModuleWindow window;
  window.cm_base = 0x10B0;
  window.module_start = 0x10B0;
  // A span of 0xEF50 bytes is under 0xFFFF, so it stays one piece even though page ends 0x8000 and
  // 0xC000 fall inside it.
  EXPECT_EQ(routine_pieces(window, 0x10B0, 0xEF50, {0x8000, 0xC000}), (std::vector<DevicePiece>{{0x10B0, 0xEF50}}));
  // With no module ranges, 0x12000 bytes from 0xF000 are cut at 0x10000 and 0x20000, giving
  // 0x1000, 0x10000 and 0x1000 bytes.
  EXPECT_EQ(routine_pieces(window, 0xF000, 0x12000, {}),
            (std::vector<DevicePiece>{{0xF000, 0x1000}, {0x10000, 0x10000}, {0x20000, 0x1000}}));
  // Module ranges given out of order, one of them outside the span.
  window.module_ranges = {{0x16F50, 0x1AF4F}, {0, 0x74F}, {0x8B0, 0xEF4F}, {0x30000, 0x30010}};
  // Ranges sit at cm_base 0x10B0 plus their offsets: 0 to 0x74F becomes 0x10B0 to 0x17FF, and
  // 0x8B0 to 0xEF4F is cut at 0x8000, 0xC000 and 0x10000. The range at 0x30000 lies past the
  // span's end at 0x1C000 and gives no piece.
  EXPECT_EQ(routine_pieces(window, 0x10B0, 0x1AF50, {0x8000, 0xC000}),
            (std::vector<DevicePiece>{{0x10B0, 0x750}, {0x1960, 0x66A0}, {0x8000, 0x4000}, {0xC000, 0x4000},
                                      {0x18000, 0x4000}}));
}

TEST(CommandRanges, ShowRangeAllowsAWindowBelowTheModuleStartOnlyAboveDeviceZero) {
  ModuleWindow window;
  window.cm_base = 0x1000;
  window.module_start = 0x0800;
  window.module_size = 0x100;
  EXPECT_EQ(result_of(check_show_range(window, 0x1000, 0x10FF)), 0);
  EXPECT_EQ(result_of(check_show_range(window, 0x0800, 0x10FF)), 0);
  // 0x07FF is one below module_start, so the start is refused with 6.
  EXPECT_EQ(result_of(check_show_range(window, 0x07FF, 0x10FF)), 6);
  // The end may reach cm_base plus module_size minus one, which is 0x10FF, so 0x1100 is refused.
  EXPECT_EQ(result_of(check_show_range(window, 0x1000, 0x1100)), 7);
  EXPECT_EQ(result_of(check_show_range(window, 0x1010, 0x100F)), 7);
}

TEST(CommandRanges, RoutineSizesFromSixtyFourKilobytesAreRefused) {
  EXPECT_EQ(result_of(check_routine_size(0xFFFF)), 0);
  const RangeCheck refused = check_routine_size(0x10000);
  EXPECT_EQ(result_of(refused), 63);
  // The size is printed as $ with eight hex digits.
  EXPECT_EQ(refused->message, "Range of $00010000 bytes is larger than the algorithm routines can take.");
}

}  // namespace
}  // namespace vx::programmer
