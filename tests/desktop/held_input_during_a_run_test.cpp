#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/x_session.h"
#include "support/stand_in_text_viewer.h"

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

// Help chosen from the status list's menu during a delay, with a stand-in viewer that stays open
// until told: the delay ends meanwhile (before, the run waited for the viewer), and the viewer's
// failure is told when it ends.
TEST_F(RunWithTheUserBusy, TheRunGoesOnWhileTheHelpViewerIsOpen) {
  const std::string reference = install.write("cquill.doc", "CQUILLHCS08\n");
  const std::string opened = install.file("opened"), release = install.file("release");
  // Gives up after 20 s, so that a failed test leaves nothing running.
  const StandInTextViewer desktop(install.file("desktop"), "printf '%s\\n' \"$1\" >> '" + opened +
                                                               "'\nfor i in $(seq 400); do [ -e '" + release +
                                                               "' ] && exit 3; sleep 0.05; done\nexit 3\n");
  ASSERT_NO_FATAL_FAILURE(start({"?", "NOSCAN", "USB1"}, desktop.environment()));
  const int x_at = place.client_x + 200, y_at = place.client_y + second_row_y;
  const std::size_t windows = shown_windows_of(program->pid());
  x.click(x_at, y_at, 3);
  ASSERT_TRUE(x.wait_until([&] { return shown_windows_of(program->pid()) > windows; })) << "the menu is open";
  // Its one item, "Help...", lies just below the pointer.
  x.click(x_at + 20, y_at + 10);
  ASSERT_TRUE(x.wait_until([&] { return !read_file(opened).empty(); })) << "the viewer started";
  ASSERT_EQ(program->output().find("Delaying.  Done."), std::string::npos) << "the viewer started during the delay";

  EXPECT_TRUE(program->wait_for_output("Delaying.  Done.", 6000)) << "the delay ended with the viewer open\n"
                                                                   << program->output();
  x.screenshot("status-help-viewer-open-through-a-run");
  EXPECT_EQ(program->output().find("Error opening Help File"), std::string::npos) << "the viewer still runs";
  install.write("release", "");
  EXPECT_TRUE(program->wait_for_output("Error opening Help File " + reference, 10000)) << program->output();
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0) << program->output();
}

}  // namespace
}  // namespace vx::test::desktop
