#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_state.h"
#include "interface/connection_settings.h"
#include "interface/byte_protocol.h"
#include "interface/engine_settings.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_reset.h"
#include "interface/interface_speed.h"
#include "interface/link_state.h"
#include "interface/port_table.h"
#include "interface/srecord_download.h"
#include "interface/target_connection.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "platform/ws/application.h"
#include "platform/ws/shell.h"
#include "programmer/startup/command_line.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/script/command_tokens.h"
#include "programmer/script/configuration_commands.h"
#include "programmer/engine/module_state.h"
#include "programmer/startup/connection_settings.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/startup/programmer_units.h"
#include "support/recording_list_view.h"
#include "support/temp_dir.h"

namespace vx::test {

// Fresh programmer state, status output into a recording list, and a
// temporary directory that stands for the program's directory.
class ProgrammerTest : public ::testing::Test {
 protected:
  ProgrammerTest() {
    reset_all();
    in_own_program_folder();
    programmer::LOAD_CONFIGURATION_COMMANDS();
  }
  ~ProgrammerTest() override { reset_all(); }

  static void reset_all() { reset_units(programmer::programmer_units()); }

  // The test's folder stands for the program's: what a run saves beside the program (its desktop
  // file) goes there, never beside the test executable. Again after anything that starts the run
  // state afresh.
  void in_own_program_folder() const {
    run_state().program_directory = dir.path().string();
    run_state().default_directory = dir.path().string();
    run_state().desktop_file_name = dir.file("CQUILLHCS08.DSK");
  }

  // The script result when `step` ended the script; nothing when it returned. Each step is a
  // script of its own: the halt's stop of everything after it is not carried into the next.
  static std::optional<std::int32_t> halt_of(const std::function<void()>& step) {
    try {
      step();
    } catch (const CommandException&) {
      run_state().abort_flag = false;
      return run_state().last_script_result;
    }
    return std::nullopt;
  }

  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<std::string> lines() const { return status.lines(); }

  TempDir dir;
  ScopedStatusOutput status;
};

}  // namespace vx::test
