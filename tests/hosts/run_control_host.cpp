// A minimal headless program around the run control, for tests that need a
// real process: its exit code, its output and its signals.
//   run_control_host halt CODE [!|?] [slow-close]
//                                      ends the script with CODE; slow-close: the close a signal
//                                      asks for lasts longer than the signal watchdog's second
//   run_control_host poll              polls for a cancel while a command runs, then claims success
//   run_control_host log FILE          writes two status lines into a log on FILE
//   run_control_host raise NUMBER      sends itself the signal while a command runs
//   run_control_host fault             runs an illegal instruction while a command runs
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/command_exception.h"
#include "foundation/exit_code.h"
#include "foundation/headless_run_view.h"
#include "foundation/headless_status_sink.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "platform/clock.h"
#include "platform/ws/application.h"

namespace {

// A busy machine's close: well over the second the signal watchdog gives.
constexpr std::uint64_t slow_close_us = 1'500'000;
bool slow_close = false;

void run_script(const std::string& action, const char* argument) {
  vx::RunState& run = vx::run_state();
  if (action == "halt") vx::internal_prog_halt(std::atoi(argument));
  if (action == "poll") {
    run.command_running = true;
    std::printf("polling\n");
    std::fflush(stdout);
    // Until the cancel comes, however late: a lost one leaves the test's time limit to end it.
    while (!vx::check_abort()) vx::platform::clock().sleep_microseconds(1000);
    vx::WRITELN_TO_DEBUG("cancel " + vx::long_to_str(vx::run_state().last_key));
    vx::internal_prog_halt(0);
  }
  if (action == "log") {
    if (vx::status_output().log_file.create(argument) == vx::LogFile::Opening::created) run.gui_status->set_log_recording(true);
    vx::WRITE_TO_DEBUG("first");
    vx::WRITELN_TO_DEBUG(" line");
    vx::WRITELN_TO_DEBUG("second line");
    vx::internal_prog_halt(0);
  }
  // A fault's dump is the test's to see, not a core file to leave behind.
  const rlimit no_core{0, 0};
  if (action == "raise" || action == "fault") setrlimit(RLIMIT_CORE, &no_core);
  if (action == "raise") {
    run.command_running = true;
    raise(std::atoi(argument));
  }
  if (action == "fault") {
    run.command_running = true;
    __builtin_trap();
  }
  vx::internal_prog_halt(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  vx::start_run_control();
  vx::HeadlessStatusSink sink;
  vx::status_output().view = &sink;
  vx::HeadlessRunView view;
  vx::run_state().view = &view;
  vx::install_run_signals(
      [] {
        if (slow_close) vx::platform::clock().sleep_microseconds(slow_close_us);
        vx::terminate_program(vx::run_state().last_script_result);
      },
      vx::SignalEnding::script);

  const std::string action = argv[1];
  const char* argument = argc > 2 ? argv[2] : "";
  for (int i = 3; i < argc; ++i) {
    if (argv[i][0] == '!') vx::run_state().exit_only_on_success = true;
    if (argv[i][0] == '?') vx::run_state().never_exit = true;
    if (std::string(argv[i]) == "slow-close") slow_close = true;
  }
  try {
    run_script(action, argument);
  } catch (const vx::CommandException&) {
  }
  try {
    if (!vx::ws::terminated()) vx::ws::run();
  } catch (const vx::CommandException&) {
  }
  vx::finish_open_status_line();
  vx::settle_signal_ending();
  return vx::process_exit_code(vx::run_state().exit_code);
}
