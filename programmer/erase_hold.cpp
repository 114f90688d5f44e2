/*
 * For its lifetime, EraseHold marks an erase as under way. hold_close_during_erase turns a close
 * during that time into a cancel and a remembered close, which the destructor posts to the main
 * window once the erase ends.
 */
#include "programmer/erase_hold.h"

#include "foundation/run_state.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"
#include "programmer/main_window.h"
#include "programmer/program_windows.h"
#include "programmer/programmer_run.h"

namespace vx::programmer {

EraseHold::EraseHold(std::function<void()> not_written_back) : note_(std::move(not_written_back)) {
  programmer_run().erase_under_way = true;
}

EraseHold::~EraseHold() {
  ProgrammerRun& run = programmer_run();
  run.erase_under_way = false;
  if (!run.close_held_by_erase) return;
  run.close_held_by_erase = false;
  if (TMainWin1* main = program_windows().MainWin1.get()) ws::post_message(main->handle(), ws::msg::close);
}

bool hold_close_during_erase() {
  ProgrammerRun& run = programmer_run();
  if (!run.erase_under_way) return false;
  run.close_held_by_erase = true;
  RunState& state = run_state();
  // The close cancels the erase: the abort flag is raised and the script result is set to
  // cancelled.
  state.abort_flag = true;
  state.last_script_result = result::cancelled.code;
  return true;
}

}  // namespace vx::programmer
