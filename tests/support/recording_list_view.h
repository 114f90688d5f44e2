/*
 * Test doubles for the status list. RecordingListView implements StatusListView by keeping every
 * value it is given in public fields that a test can read or preset. ScopedStatusOutput plugs such
 * a view into the status output for one test's lifetime. It resets the status output and the run
 * state both when built and when destroyed, so each test starts and ends from the same state. It
 * also installs a fresh gui_status before pointing the output at its view.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/run_state.h"
#include "foundation/status_output.h"
#include "foundation/status_view.h"

namespace vx::test {

// A list box that remembers what it was told.
class RecordingListView final : public StatusListView {
 public:
  void begin_update() override { ++update_depth; }
  void end_update() override { --update_depth; }
  void repaint_now() override {}
  std::int32_t item_count() const override { return count; }
  void set_num_items(std::int32_t n) override {
    // Throws before count changes, so the count stays at its previous value.
    if (throw_on_set_num_items) throw std::runtime_error("list box gone");
    count = n;
  }
  std::int32_t top_index() const override { return top; }
  void set_top_index(std::int32_t index) override { top = index; }
  void redraw_item(std::int32_t index) override { redrawn.push_back(index); }
  std::int32_t item_index() const override { return selected; }
  void set_item_index(std::int32_t index) override { selected = index; }
  // Row height 16 and client height 160 are fixed, so 160 / 16 = 10 rows fit at once.
  std::int32_t row_height() const override { return 16; }
  std::int32_t client_height() const override { return 160; }
  void line_finished(const std::string& text) override {
    finished.push_back(text);
    if (on_line_finished) on_line_finished(text);
  }

  int update_depth = 0;
  std::int32_t count = 0;
  std::int32_t top = 0;
  // Starts at -1 until a caller sets an index.
  std::int32_t selected = -1;
  bool throw_on_set_num_items = false;
  std::vector<std::int32_t> redrawn;
  std::vector<std::string> finished;
  // What a test does as a line ends: a user acting while lines stream.
  std::function<void(const std::string&)> on_line_finished;
};

// Status output into a RecordingListView for the life of a test.
class ScopedStatusOutput {
 public:
  ScopedStatusOutput() {
    reset_status_output();
    reset_run_state();
    run_state().gui_status = std::make_unique<Tgui_status>();
    status_output().view = &view;
  }
  ~ScopedStatusOutput() {
    reset_status_output();
    reset_run_state();
  }
  ScopedStatusOutput(const ScopedStatusOutput&) = delete;
  ScopedStatusOutput& operator=(const ScopedStatusOutput&) = delete;

  std::vector<std::string> lines() const {
    return {status_output().lines.begin(), status_output().lines.end()};
  }

  RecordingListView view;
};

}  // namespace vx::test
