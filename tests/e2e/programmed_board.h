#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "production_run.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/unprivileged_child.h"

namespace vx::test {

// A board the production example has programmed once, with what a run under test must leave as
// it is.
struct ProgrammedBoard {
  ProductionRun bench;
  std::string state;
  std::string serial;

  void keep() {
    state = bench.text("production.state");
    serial = bench.text("board.ser");
  }
  // The part secured, as FFBF=FF leaves it after its next reset; the interface's flash kept.
  void secure() {
    const std::string file = bench.install.file("production.state");
    Flash flash{};
    sim::InterfaceFlash interfaces;
    ASSERT_EQ(sim::load_flash_state(file, sim::default_device(), flash, &interfaces), sim::StateFileResult::Ok);
    flash[sim::default_device().nvopt] = 0xFF;
    ASSERT_EQ(sim::save_flash_state(file, sim::default_device(), flash, interfaces), sim::StateFileResult::Ok);
  }
};

inline std::vector<std::unique_ptr<ProgrammedBoard>> programmed_boards(std::size_t count) {
  std::vector<std::unique_ptr<ProgrammedBoard>> boards;
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < count; ++i) {
    ProgrammedBoard& board = *boards.emplace_back(std::make_unique<ProgrammedBoard>());
    launches.push_back({&board.bench.install, board.bench.arguments(board.bench.example_script())});
  }
  for (const ProgrammerResult& result : run_programmers(launches)) EXPECT_EQ(result.exit_code, 0) << result.output;
  return boards;
}

// The program directory handed to a normal user (the tests run as root, whom no permission
// refuses), as a user's own installation is.
inline void hand_to_normal_user(const ProductionRun& bench) {
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(bench.install.dir.path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), unprivileged_id, unprivileged_id), 0);
  }
  ASSERT_EQ(lchown(bench.install.dir.path().c_str(), unprivileged_id, unprivileged_id), 0);
}

inline ProgrammerResult run_as_normal_user(ProductionRun& bench, const std::string& script) {
  const std::vector<std::string> arguments = bench.arguments(script);
  const std::string answer = in_unprivileged_child([&] {
    ChildProcess child(bench.install.program(), arguments, bench.install.environment());
    const int code = child.wait_for_exit();
    return std::to_string(code) + "\n" + child.output();
  });
  ProgrammerResult result;
  const std::size_t end = answer.find('\n');
  EXPECT_NE(end, std::string::npos) << answer;
  if (end == std::string::npos) return result;
  result.exit_code = std::stoi(answer.substr(0, end));
  result.output = answer.substr(end + 1);
  return result;
}

}  // namespace vx::test
