#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/x_session.h"

// What a user does in the programmer's window while a command runs, held for as long as the user
// likes: the run waits for none of it.
namespace vx::test::desktop {
namespace {

// The status list's second row in the default desktop (the status window maximised below the
// button bar): its caption bar, its border, then rows of 16 pixels.
constexpr int second_row_y = 41 + 18 + 2 + 16 + 8;

class RunWithTheUserBusy : public ::testing::Test {
 protected:
  // A delay of three seconds in real time.
  void start(const std::vector<std::string>& words, const std::vector<std::string>& extra_environment = {}) {
    use_real_time(install);
    std::vector<std::string> arguments = words;
    arguments.insert(arguments.begin() + (words.empty() ? 0 : 1), install.write("delay.cfg", "DE 3000\n"));
    std::vector<std::string> environment = desktop_environment(install);
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    program.emplace(install.program(), arguments, environment);
    main = x.wait_for_window(program->pid(), "Programmer");
    ASSERT_NE(main, 0u) << program->errors();
    ASSERT_TRUE(program->wait_for_output("CMD>DE", 30000)) << program->output();
    place = x.place(main);
  }

  XSession x;
  ProgrammerInstall install;
  std::optional<ChildProcess> program;
  XWindow main = 0;
  WindowPlace place;
};

// The left button held down on the status list during a delay: before, the list followed the held
// button in a loop of its own, above the running command, and the delay waited for the release.
TEST_F(RunWithTheUserBusy, TheRunEndsWhileTheButtonIsHeldOnTheStatusList) {
  ASSERT_NO_FATAL_FAILURE(start({"NOSCAN"}));
  const int x_at = place.client_x + 100;
  run_tool({"xdotool", "mousemove", "--sync", std::to_string(x_at), std::to_string(place.client_y + second_row_y),
            "mousedown", "1", "mousemove", "--sync", std::to_string(x_at),
            std::to_string(place.client_y + second_row_y - 16)});
  ASSERT_EQ(program->output().find("Delaying.  Done."), std::string::npos) << "the button was pressed during the delay";
  x.screenshot("status-list-button-held-during-a-run");
  const std::optional<int> ended = program->wait_for_exit_within(8000);
  run_tool({"xdotool", "mouseup", "1"});
  EXPECT_EQ(ended, 0) << "the run ended with the button held\n" << program->output();
  EXPECT_NE(program->output().find("Delaying.  Done."), std::string::npos) << program->output();
}

}  // namespace
}  // namespace vx::test::desktop
