#pragma once

#include <string>
#include <vector>

#include "foundation/short_text.h"
#include "fwupdate/update_progress.h"

namespace vx::test {

// The progress window as the engine drives it: how often it was shown, its status lines and the
// messages it closed with.
struct RecordingProgress final : fwupdate::UpdateProgressView {
  void show_update_window() override { ++shown; }
  void show_update_status(const ShortText& text) override { lines.push_back(text.str()); }
  void close_update_window(const ShortText& message, const ShortText&) override { endings.push_back(message.str()); }
  int shown = 0;
  std::vector<std::string> lines;
  std::vector<std::string> endings;
};

}  // namespace vx::test
