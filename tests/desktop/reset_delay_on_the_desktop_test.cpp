#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "desktop/desktop_programs.h"
#include "desktop/x_session.h"

// RESET_DELAY 20000 on a real desktop: Esc or Abort made during the start-up's reset, which the
// program waits itself, ends the run at its next look; made during CM's, which the interface
// times, it is taken as the interface answers and CM goes no further. Either way the run ends 1
// with "Canceled by user.".
namespace vx::test::desktop {
namespace {

enum class Cancel { escape, abort };

// The start-up's reset, whose delay the program waits itself, or CM's, which the interface times.
enum class Wait { start_up, cm };

struct DelayCase {
  Cancel cancel;
  Wait wait;
  // How long after the wait's mark the user acts: at points of its 20 s.
  int point_ms;
};

std::string case_name(const testing::TestParamInfo<DelayCase>& info) {
  return std::string(info.param.cancel == Cancel::escape ? "Escape" : "Abort") +
         (info.param.wait == Wait::start_up ? "InTheStartUpWaitAt" : "InCmsWaitAt") +
         std::to_string(info.param.point_ms) + "ms";
}

class ResetDelayOnTheDesktop : public testing::TestWithParam<DelayCase> {
 protected:
  XSession x;
  ProgrammerInstall install;
};

TEST_P(ResetDelayOnTheDesktop, ACancelDuringTheResetDelayEndsTheRun) {
  use_real_time(install);
  const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nSM 9100 9110\n";
  ChildProcess program(install.program(),
                       {"NOSCAN", "RESET_DELAY", "20000", install.write("script.cfg", script), "USB1"},
                       desktop_environment(install));
  const XWindow main = x.wait_for_window(program.pid(), "9S08JM60 Programmer", 60);
  ASSERT_NE(main, 0u) << program.errors();
  // The start-up's reset follows the interface's line; CM's reset, its line. A point inside the
  // wait, which lasts far longer: the program takes the act at its next look, or, while the
  // interface times the wait, once the interface answers. An act made before the wait begins is
  // taken at its first look the same way.
  const bool in_cm = GetParam().wait == Wait::cm;
  ASSERT_TRUE(program.wait_for_output(in_cm ? "CMD>CM" : "detected - Flash Version", 60'000))
      << program.output() << program.errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().point_ms));
  if (GetParam().cancel == Cancel::escape) {
    x.activate(main);
    x.key("Escape");
  } else {
    const WindowPlace place = x.place(main);
    x.click(place.client_x + 45, place.client_y + 20);
  }
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(1)) << program.output() << program.errors();
  const std::string output = program.output();
  EXPECT_NE(output.find("Canceled by user.\nERROR 1 during script!"), std::string::npos) << output;
  EXPECT_EQ(output.find(in_cm ? "Loading programming algorithm" : "CMD>"), std::string::npos) << output;
  EXPECT_EQ(output.find("CMD>SM"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Points, ResetDelayOnTheDesktop,
                         testing::Values(DelayCase{Cancel::escape, Wait::start_up, 1'000},
                                         DelayCase{Cancel::abort, Wait::start_up, 5'000},
                                         DelayCase{Cancel::escape, Wait::cm, 5'000},
                                         DelayCase{Cancel::abort, Wait::cm, 1'000}),
                         case_name);

}  // namespace
}  // namespace vx::test::desktop
