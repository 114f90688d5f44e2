#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/ws/shell.h"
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

// Help opens the help file with the links' opener without waiting for it: told from the loop,
// true once the opener opened it; no help file, an opener that fails and no opener at all tell false.
TEST_F(ShellTest, HelpOpensTheHelpFileWithTheOpener) {
  char pattern[] = "/tmp/vx-shell-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path directory = pattern;
  const std::filesystem::path record = directory / "opened";
  const std::string help = (directory / "cquill.doc").string();
  struct Case {
    const char* help_file;
    const char* opener;  // the script's exit; nullptr: none on PATH
    bool opened;
  };
  const Case cases[] = {{help.c_str(), "exit 0", true},
                        {help.c_str(), "exit 3", false},
                        {help.c_str(), nullptr, false},
                        {"", "exit 0", false}};
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", directory.c_str(), 1);
  set_headless(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.help_file) + (c.opener != nullptr ? c.opener : " no opener"));
    std::filesystem::remove(record);
    std::filesystem::remove(directory / "xdg-open");
    if (c.opener != nullptr) {
      std::ofstream(directory / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record.string() << "\"\n"
                                             << c.opener << "\n";
      chmod((directory / "xdg-open").c_str(), 0700);
    }
    set_help_file(c.help_file);
    std::optional<bool> told;
    show_help("Status_Window", [&](bool opened) { told = opened; });
    const bool started = c.opener != nullptr && *c.help_file != 0;
    EXPECT_EQ(told.has_value(), !started) << "an opener that started is not waited for";
    platform::MonotonicClock real;
    for (int round = 0; round < 5'000 && !told; ++round) {
      process_messages();
      real.sleep_microseconds(1'000);
    }
    EXPECT_EQ(told, c.opened);
    std::ifstream opened(record);
    const std::string got((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, c.opener != nullptr && *c.help_file != 0 ? help : "");
  }
  EXPECT_EQ(help_requests().size(), std::size(cases));
  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vx::ws
