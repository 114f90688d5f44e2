#include "fwupdate/web_pages.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/ws/application.h"
#include "platform/ws/shell.h"
#include "support/scoped_platform.h"
#include "support/temp_dir.h"

namespace vx::fwupdate {
namespace {

// A link label on a desktop whose opener is missing, fails, or opens the page: only the first two
// are told, in an error box that names the page and what the opener gave.
TEST(WebPages, ALinkThatNothingOpensSaysSo) {
  struct Case {
    const char* opener;  // the script's body; nullptr: no opener installed
    std::string told;    // empty: nothing told
  };
  const std::string page = "https://www.velmorix.example/osbdm-osjtag";
  const Case cases[] = {
      {nullptr, "Cannot open the page " + page + ": no web browser could show it (xdg-open gave 2)."},
      {"exit 4", "Cannot open the page " + page + ": no web browser could show it (xdg-open gave 4)."},
      {"exit 0", ""},
  };
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener != nullptr ? c.opener : "no opener");
    const test::TempDir dir;
    if (c.opener != nullptr) {
      std::ofstream(dir.file("xdg-open")) << "#!/bin/sh\n" << c.opener << "\n";
      chmod(dir.file("xdg-open").c_str(), 0700);
    }
    setenv("PATH", dir.path().c_str(), 1);
    ws::set_headless(false);
    test::RecordingResponder user(platform::result_ok);
    open_web_page(page);
    ws::set_headless(true);
    setenv("PATH", old_path.c_str(), 1);
    if (c.told.empty()) {
      EXPECT_TRUE(user.shown.empty());
    } else {
      ASSERT_EQ(user.shown.size(), 1u);
      EXPECT_EQ(user.shown[0].text, c.told);
      EXPECT_EQ(user.shown[0].kind, platform::DialogKind::error);
    }
  }
}

}  // namespace
}  // namespace vx::fwupdate
