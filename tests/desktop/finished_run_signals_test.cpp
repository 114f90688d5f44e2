#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/result_panel.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// The programmer on a real desktop, left open after its script ("?" always, "!" after a failure)
// and then ended by signals, once or twice in a row: the script's result stands, and the line
// says the signal came after the script ended.
namespace vx::test::desktop {
namespace {

struct OpenAfterItsScript {
  const char* what;
  const char* option;
  const char* script_tail;
  const char* last_line;
  int result;
  // The result panel's text, shown once the script has ended: a success's last line comes before
  // the end, and a signal then would come before it.
  bool (*result_text)(unsigned pixel);
};

struct SignalsSent {
  const char* what;
  std::vector<int> numbers;
};

// Before, two signals ended a finished run with 1 and "ended by a signal before the script
// completed", and one signal after a failed script said the same line over the script's result.
TEST(FinishedRunOnTheDesktop, SignalsAfterTheScriptKeepItsResult) {
  const OpenAfterItsScript runs[] = {
      {"a success", "?", "PB 9000 11\n", " All programming steps completed.\n", 0, navy_text},
      {"a failure", "!", "SS missing.s19\n", "ERROR 16 during script!\n", 16, maroon_text},
  };
  // Two different signals: a standard one sent twice may arrive once.
  const SignalsSent signal_sets[] = {{"SIGTERM", {SIGTERM}}, {"SIGTERM and SIGHUP", {SIGTERM, SIGHUP}}};
  XSession x;
  ProgrammerInstall install;
  const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n";
  for (const OpenAfterItsScript& run : runs) {
    for (const SignalsSent& signals : signal_sets) {
      SCOPED_TRACE(std::string(run.what) + ", " + signals.what);
      const std::string log = install.file("run.log");
      ChildProcess program(install.program(),
                           {"/LOGFILE", log, run.option, "NOSCAN", install.write("script.cfg", script + run.script_tail),
                            "USB1"},
                           desktop_environment(install));
      const XWindow window = x.wait_for_window(program.pid(), "9S08JM60 Programmer");
      ASSERT_NE(window, 0u) << program.errors();
      ASSERT_TRUE(program.wait_for_output(run.last_line, 60'000)) << program.output() << program.errors();
      const WindowPlace at = x.place(window);
      const int panel_bottom = at.client_y + at.client_height;
      const Area panel_text_area{at.client_x + 20, panel_bottom - result_panel_height + 8, at.client_x + at.client_width - 20,
                                 panel_bottom - 8};
      ASSERT_TRUE(x.wait_until([&] { return holds_pixel(x.pixels(), panel_text_area, run.result_text); }, 60))
          << program.output();
      for (const int number : signals.numbers) program.signal(number);
      EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(run.result))
          << program.output() << program.errors();
      EXPECT_NE(program.errors().find("CQUILLHCS08: ended by a signal after its script ended.\n"), std::string::npos)
          << program.errors();
      for (const std::string& said : {program.errors(), read_file(log)}) {
        EXPECT_EQ(said.find("before the script completed"), std::string::npos) << said;
      }
    }
  }
}

}  // namespace
}  // namespace vx::test::desktop
