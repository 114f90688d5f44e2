#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/ws/shell.h"
#include "support/scoped_environment.h"
#include "support/stand_in_text_viewer.h"
#include "support/temp_dir.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using ShellTest = testing_support::WindowSystemTest;

TEST_F(ShellTest, BeepHelpAndScreenHeadless) {
  beep();
  beep();
  EXPECT_EQ(beep_count(), 2u);
  std::optional<bool> opened;
  show_help("Status_Window", [&](bool answer) { opened = answer; });
  EXPECT_EQ(opened, false) << "no help file: told at once";
  EXPECT_EQ(help_requests(), (std::vector<std::string>{"Status_Window"}));
  EXPECT_EQ(screen_width(), 1280);
  EXPECT_EQ(screen_height(), 1024);
  EXPECT_EQ(screen_pixels_per_inch(), 96);
}

TEST_F(ShellTest, WebAddressIsOnlyRecordedHeadless) {
  EXPECT_EQ(open_url("https://example.invalid/quorvex"), 0);
  EXPECT_EQ(opened_urls(), (std::vector<std::string>{"https://example.invalid/quorvex"}));
}

TEST_F(ShellTest, WithADisplayTheAddressGoesToXdgOpenAsOneArgument) {
  char pattern[] = "/tmp/vx-shell-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path directory = pattern;
  const std::filesystem::path opener = directory / "xdg-open";
  const std::filesystem::path record = directory / "opened";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record.string() << ".tmp\"\nmv \""
                        << record.string() << ".tmp\" \"" << record.string() << "\"\n";
  chmod(opener.c_str(), 0700);
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (directory.string() + ":" + old_path).c_str(), 1);
  set_headless(false);

  const std::string address = "https://example.invalid/a b;$(touch pwned)";
  EXPECT_EQ(open_url(address), 0);
  platform::MonotonicClock real;
  for (int round = 0; round < 5'000 && !std::filesystem::exists(record); ++round) real.sleep_microseconds(1'000);
  std::ifstream opened(record);
  const std::string got((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, address);
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(directory);
}

// The opener's outcome is the answer: 2 when there is none on PATH, else its exit code.
TEST_F(ShellTest, AnOpenerThatIsMissingOrFailsIsTold) {
  char pattern[] = "/tmp/vx-shell-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path directory = pattern;
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", directory.c_str(), 1);
  set_headless(false);
  EXPECT_EQ(open_url("https://example.invalid/none"), 2);

  const std::filesystem::path opener = directory / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexit 3\n";
  chmod(opener.c_str(), 0700);
  EXPECT_EQ(open_url("https://example.invalid/failing"), 3);
  EXPECT_EQ(opened_urls().size(), 2u);

  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(directory);
}

// Help opens the help file, named *.doc but a text, with the desktop's application for plain text
// (asked by that type, not by the extension that the opener would go by), under its own name,
// without waiting for it: told from the loop, true once the viewer ended well. No help file, no
// query, no application for text, one that cannot start and a viewer that fails tell false.
TEST_F(ShellTest, HelpOpensTheHelpFileWithTheApplicationForPlainText) {
  test::TempDir dir;
  const std::string record = dir.file("opened");
  const std::string help = dir.file("cquill.doc");
  test::StandInTextViewer desktop(dir.path(), "");
  // The opener would open the file by its extension: it must not be asked.
  desktop.write_program("xdg-open", "printf '%s' \"$1\" > '" + record + "'\n");
  const std::string records = "printf '%s' \"$1\" > '" + record + "'\n";
  struct Case {
    const char* what;
    std::string help_file, query, viewer;  // an empty program is none
    bool viewer_started, opened;
  };
  const std::string answer = test::StandInTextViewer::query_script();
  const Case cases[] = {{"opened", help, answer, records + "exit 0\n", true, true},
                        {"the viewer fails", help, answer, records + "exit 3\n", true, false},
                        {"no query", help, "", records, false, false},
                        {"no application for text", help, "exit 0\n", records, false, false},
                        {"the query fails", help, answer + "exit 4\n", records, false, false},
                        {"no viewer where its entry says", help, answer, "", false, false},
                        {"no help file", "", answer, records, false, false}};
  std::vector<std::unique_ptr<test::ScopedEnvironment>> environment;
  for (const auto& [name, value] : desktop.variables()) {
    // No program of the machine's own stands in for one the case leaves out.
    const std::string set = name == "PATH" ? desktop.tools() : value;
    environment.push_back(std::make_unique<test::ScopedEnvironment>(name.c_str(), set.c_str()));
  }
  set_headless(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(record);
    desktop.write_program("xdg-mime", c.query);
    desktop.write_program("text viewer", c.viewer);
    set_help_file(c.help_file);
    std::optional<bool> told;
    show_help("Status_Window", [&](bool opened) { told = opened; });
    const bool queried = !c.query.empty() && !c.help_file.empty();
    EXPECT_EQ(told.has_value(), !queried) << "a query that started is not waited for";
    platform::MonotonicClock real;
    for (int round = 0; round < 5'000 && !told; ++round) {
      process_messages();
      real.sleep_microseconds(1'000);
    }
    EXPECT_EQ(told, c.opened);
    std::ifstream opened(record);
    const std::string got((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, c.viewer_started ? help : "");
  }
  EXPECT_EQ(help_requests().size(), std::size(cases));
}

}  // namespace
}  // namespace vx::ws
