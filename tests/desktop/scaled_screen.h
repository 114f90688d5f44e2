#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "desktop/x_session.h"

namespace vx::test::desktop {

// A screen of a size with the programs scaled by a factor (QT_SCALE_FACTOR), as a test's parameter.
struct ScaledScreen {
  ScreenSize size;
  const char* scale;
  const char* name;
};

inline void PrintTo(const ScaledScreen& screen, std::ostream* out) { *out << screen.name; }

inline std::string name_of_screen(const ::testing::TestParamInfo<ScaledScreen>& screen) { return screen.param.name; }

}  // namespace vx::test::desktop
