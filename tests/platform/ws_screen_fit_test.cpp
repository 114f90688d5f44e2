/*
 * Table-driven tests of fitted_on_screen against a fixed frame and a work area below a 30-pixel
 * panel. Each case gives an asked rect and a minimum size, then checks the rect the window opens
 * with. The asked rect's width and height exclude the frame, whose 8 extra pixels across and 28
 * down must also fit. In the "moved back" case, a 200×200 window pushed to 632+8=640 and
 * 484+28=512 sits at 432,284.
 */
#include <gtest/gtest.h>

#include "platform/ws/screen_fit.h"

namespace vx::ws {
namespace {

// A frame of 4 pixels with a caption bar of 20, on a screen of 640x512 whose top 30 pixels a
// panel takes.
constexpr Insets frame{4, 24, 4, 4};
// Left, top, right and bottom of the area windows may use; a rect fills it when it runs from 0,30
// to 632,484.
constexpr Rect available{0, 30, 640, 512};

struct FitCase {
  const char* what;
  Rect asked;
  Size minimum;
  Rect fitted;
};

class ScreenFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScreenFit, TheWindowOpensAsFitted) {
  const FitCase& c = GetParam();
  // The case's label is printed when a fit differs.
  EXPECT_EQ(fitted_on_screen(c.asked, c.minimum, frame, available), c.fitted) << c.what;
}

// Cases are named by their index, Case0 to Case9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFit,
    ::testing::Values(
        FitCase{"inside: as asked", {100, 50, 300, 250}, {100, 100}, {100, 50, 300, 250}},
        FitCase{"whole room: as asked", {0, 30, 632, 484}, {100, 100}, {0, 30, 632, 484}},
        FitCase{"left of and above the area: moved in", {-26, -30, 174, 170}, {100, 100}, {0, 30, 200, 230}},
        FitCase{"past the right and bottom: moved back", {600, 400, 800, 600}, {100, 100}, {432, 284, 632, 484}},
        FitCase{"larger: the room less the frame", {0, 0, 800, 600}, {100, 100}, {0, 30, 632, 484}},
        FitCase{"larger, centred off the screen", {-115, 14, 755, 498}, {600, 300}, {0, 30, 632, 484}},
        FitCase{"no smaller than the minimum that fits", {0, 0, 800, 600}, {632, 454}, {0, 30, 632, 484}},
        FitCase{"wider at its minimum: the right end on the screen", {-26, 40, 643, 240}, {669, 100},
                {-37, 40, 632, 240}},
        FitCase{"taller at its minimum: the top on the screen", {20, -30, 220, 553}, {100, 523}, {20, 30, 220, 553}},
        FitCase{"smaller than its minimum: left so", {10, 40, 60, 90}, {100, 100}, {10, 40, 60, 90}}),
    [](const ::testing::TestParamInfo<FitCase>& fit) { return "Case" + std::to_string(fit.index); });

}  // namespace
}  // namespace vx::ws
