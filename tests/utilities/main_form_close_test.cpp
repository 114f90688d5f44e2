/*
 * Checks, for the fwrescue, fwscout and updater main forms, that closing one while it is idle ends
 * the run with exit code 0. Each case starts from fresh run state and window system in headless
 * mode, builds its form, registers it as the main form, closes it, and checks `terminated()`,
 * `program_ending` and `exit_code`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/run_state.h"
#include "fwupdate/firmware_selection_form.h"
#include "fwupdate/update_progress_form.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "support/temp_dir.h"
#include "tests/platform/ws_test_support.h"
#include "utilities/fwscout_form.h"
#include "utilities/osbdm_update_firmware_form.h"

// The main window of each program that is not a programmer, idle: its close ends the run at the
// gate (exit_application), the one place that ends the loop.
namespace vx::utilities {
namespace {

class MainFormClose : public ws::testing_support::WindowSystemTest {
 protected:
  // Clears the global main form and run state so the next test starts without them.
  void TearDown() override {
    ws::set_main_form(nullptr);
    reset_run_state();
    WindowSystemTest::TearDown();
  }

  // Gives fwrescue's form its directory, with a trailing "/", and the updater's form its path.
  test::TempDir dir_;
};

TEST_F(MainFormClose, AnIdleMainWindowsCloseEndsTheRunAtTheGate) {
  // The updater's form takes this by reference, so it is declared before the cases and outlives
  // every form.
  fwupdate::Taskupdate_bdmquorvex1 progress;
  const struct {
    const char* program;
    std::function<std::unique_ptr<ws::Form>()> make;
  } cases[] = {
      {"fwrescue", [&] { return std::make_unique<TForm1>(dir_.path().string() + "/"); }},
      {"fwscout", [] { return std::make_unique<fwscout_form::TForm1>(); }},
      {"updater", [&] { return std::make_unique<updater::Tupdatefirmwareselectionform>(ShortText(dir_.path().string()), progress); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // Each case resets, because the previous case's close left the run ended.
    reset_run_state();
    ws::reset_window_system();
    ws::set_headless(true);
    // The main-form registration keeps only this raw pointer, so it is cleared before the form is
    // destroyed at the end of the iteration.
    const std::unique_ptr<ws::Form> window = c.make();
    ws::set_main_form(window.get());
    window->close();
    EXPECT_TRUE(ws::terminated());
    EXPECT_TRUE(run_state().program_ending) << "the loop ended at the gate";
    EXPECT_EQ(run_state().exit_code, 0);
    ws::set_main_form(nullptr);
  }
}

}  // namespace
}  // namespace vx::utilities
