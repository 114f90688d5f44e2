#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "desktop/desktop_programs.h"
#include "desktop/x_session.h"

// RESET_DELAY 20000 on a real desktop: CM's reset is timed by the interface, and Esc or Abort
// made while it waits is taken as the interface answers: CM goes no further and the run ends 1
// with "Canceled by user.".
namespace vx::test::desktop {
namespace {

enum class Cancel { escape, abort };

struct DelayCase {
  Cancel cancel;
  // How long after CM's line the user acts: at several points of the interface's 20 s.
  int point_ms;
};

std::string case_name(const testing::TestParamInfo<DelayCase>& info) {
  return std::string(info.param.cancel == Cancel::escape ? "Escape" : "Abort") + "At" +
         std::to_string(info.param.point_ms) + "ms";
}

class ResetDelayOnTheDesktop : public testing::TestWithParam<DelayCase> {
 protected:
  XSession x;
  ProgrammerInstall install;
};

TEST_P(ResetDelayOnTheDesktop, ACancelDuringTheInterfacesWaitEndsTheRunWhenItAnswers) {
  use_real_time(install);
  const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nSM 9100 9110\n";
  ChildProcess program(install.program(),
                       {"NOSCAN", "RESET_DELAY", "20000", install.write("script.cfg", script), "USB1"},
                       desktop_environment(install));
  const XWindow main = x.wait_for_window(program.pid(), "9S08JM60 Programmer", 60);
  ASSERT_NE(main, 0u) << program.errors();
  // The start-up's own reset waits 20 s first.
  ASSERT_TRUE(program.wait_for_output("CMD>CM", 60'000)) << program.output() << program.errors();
  // A point inside the interface's wait, which lasts far longer: the act waits in the display's
  // queue while the program waits for the interface.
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
  EXPECT_EQ(output.find("Loading programming algorithm"), std::string::npos) << output;
  EXPECT_EQ(output.find("CMD>SM"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Points, ResetDelayOnTheDesktop,
                         testing::Values(DelayCase{Cancel::escape, 1'000}, DelayCase{Cancel::escape, 5'000},
                                         DelayCase{Cancel::abort, 1'000}, DelayCase{Cancel::abort, 5'000}),
                         case_name);

}  // namespace
}  // namespace vx::test::desktop
