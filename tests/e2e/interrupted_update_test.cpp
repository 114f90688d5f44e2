// Firmware updates whose host is killed at a chosen write to the device's own flash
// (the simulator's kill_after_write), each followed by a normal run: the programmer's
// update of a parallel cable, the updater's update of a Universal, and the updater's
// bootloader update of an OSBDM board. The normal run must always leave the device on its
// new firmware and end as a success, and no run may report success while the device's
// flash does not hold the new image. The new image is what an uninterrupted update leaves.
// Then the same programs, sent SIGHUP, SIGTERM or SIGINT while the rows are written, once or twice
// (a closed terminal sends two hang-ups), and the programmer started by a shell whose terminal
// closes: the update finishes, the run ends with 1, and the next run finds the new firmware.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fwupdate/programmer_images.h"
#include "idle_target.h"
#include "loaders/firmware_scrambling.h"
#include "programmer_run.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tools/fwfile/firmware_file.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Fixed, so a failing point can be run again; the points are printed with the counts.
constexpr std::uint32_t sample_seed = 41;
constexpr std::size_t random_points = 16;

// The first and the last write, the path's own turning points, and one point drawn in each of
// equal stretches between them.
std::vector<std::uint32_t> kill_points(std::uint32_t writes, const std::vector<std::uint32_t>& turning_points) {
  std::set<std::uint32_t> points(turning_points.begin(), turning_points.end());
  points.insert({1, writes});
  std::mt19937 random(sample_seed);
  for (std::size_t k = 0; k < random_points; ++k) {
    const auto first = static_cast<std::uint32_t>(1 + k * writes / random_points);
    const auto last = static_cast<std::uint32_t>(std::max<std::size_t>(first, (k + 1) * writes / random_points));
    points.insert(std::uniform_int_distribution<std::uint32_t>(first, last)(random));
  }
  return {points.begin(), points.end()};
}

struct Outcome {
  int exit_code = -1;
  bool killed = false;
  bool says_success = false;  // the run's own words for a successful update
  bool succeeded = false;     // it ended as a successful run
  std::string said;
};

std::string kill_line(std::uint32_t kill_after) {
  return kill_after == 0 ? "" : "kill_after_write = " + std::to_string(kill_after) + "\n";
}

// Lines for the device's section, the bench on the real clock (a held row takes its time), and
// the programmer's windows on the offscreen display (the updater's always are).
struct RunSettings {
  std::string device_lines;
  bool real_time = false;
  bool display = false;
};

std::string on_clock(std::string scenario, bool real_time) {
  if (real_time) scenario.replace(scenario.find("mode = virtual"), 14, "mode = real");
  return scenario;
}

// One device as it leaves the factory (on its old firmware, without a state file) and the
// program that updates it, in a directory of its own.
class UpdatePath {
 public:
  virtual ~UpdatePath() = default;
  // kill_after 0: a normal run.
  std::unique_ptr<test::ChildProcess> start(std::uint32_t kill_after) const {
    return start_with({.device_lines = kill_line(kill_after)});
  }
  virtual std::unique_ptr<test::ChildProcess> start_with(const RunSettings& settings) const = 0;
  // Waits for the run's end.
  virtual Outcome outcome(test::ChildProcess& run) const = 0;
  virtual Bytes device_flash() const = 0;
};

Outcome outcome_of(test::ChildProcess& child, const std::string& success_words) {
  Outcome outcome;
  outcome.exit_code = child.wait_for_exit();
  outcome.killed = child.ending_signal() == SIGKILL;
  outcome.said = child.errors() + child.output();
  outcome.says_success = outcome.said.find(success_words) != std::string::npos;
  outcome.succeeded = outcome.exit_code == 0 && outcome.says_success;
  return outcome;
}

// The target's state file: the interface's flash (its update block and protect byte).
Bytes interface_flash(const std::string& state_file) {
  std::array<std::uint8_t, 0x10000> memory{};
  sim::InterfaceFlash interfaces;
  if (sim::load_flash_state(state_file, sim::default_device(), memory, &interfaces) != sim::StateFileResult::Ok ||
      interfaces.empty()) {
    return {};
  }
  return interfaces.front();
}

// The programmer beside quorvexens.410 packed from the example's firmware, against the example's
// outdated parallel cable; a run that updated shows "Firmware update successful.", then runs the
// example's script.
class CableUpdate final : public UpdatePath {
 public:
  CableUpdate() {
    const fs::path example = VX_FIRMWARE_UPDATE_EXAMPLE;
    install_.write("update.cfg", test::read_file((example / "update.cfg").string()));
    // The part idles in a wait loop instead of running through erased flash while the cable works.
    scenario_ = test::read_file((example / "bench.ini").string());
    scenario_.insert(scenario_.find("[target]\n") + 9, test::idle_target_lines);
    install_.write("idle.bin", test::idle_target_image());
    std::string error;
    const bool packed = tools::write_firmware_file(test::read_file((example / "firmware.s19").string()),
                                                   install_.dir.path().string(), "quorvexens", "4.10", error)
                            .has_value();
    EXPECT_TRUE(packed) << error;
  }
  std::unique_ptr<test::ChildProcess> start_with(const RunSettings& settings) const override {
    const Launch launch = prepare(settings);
    return std::make_unique<test::ChildProcess>(launch.program, launch.arguments, launch.environment);
  }
  struct Launch {
    std::string program;
    std::vector<std::string> arguments, environment;
  };
  // The bench written for the run, and how the run is started.
  Launch prepare(const RunSettings& settings) const {
    // The example's interface section is its last: the device lines join it.
    install_.write("bench.ini", on_clock(scenario_, settings.real_time) + "\n" + settings.device_lines);
    return {install_.program(), {"NOSCAN", "PORT=1", install_.file("update.cfg")},
            install_.environment(settings.display)};
  }
  Outcome outcome(test::ChildProcess& run) const override {
    Outcome outcome = outcome_of(run, "Firmware update successful.");
    // A run that found the cable already updated only runs its script.
    outcome.succeeded =
        outcome.exit_code == 0 && outcome.said.find("a first remark after the update") != std::string::npos;
    return outcome;
  }
  // The update block without the protect byte after it: a kill between the checksum and that
  // byte leaves a firmware that starts, so no later run updates the cable or writes the byte.
  Bytes device_flash() const override {
    Bytes flash = interface_flash(install_.file("bench.state"));
    if (!flash.empty()) flash.pop_back();
    return flash;
  }

 private:
  test::ProgrammerInstall install_;
  std::string scenario_;
};

// A program built like VXFirmwareUpdater with a user at its window on the offscreen display.
class UpdaterUpdate : public UpdatePath {
 public:
  UpdaterUpdate(const std::string& user_program, const std::string& firmware_file, const std::string& scenario)
      : scenario_(scenario) {
    fs::copy_file(user_program, dir.path() / "user");
    fs::copy_file(fs::path(VX_UPDATER_BINARY).parent_path() / firmware_file, dir.path() / firmware_file);
    fs::create_directory(dir.path() / "run");
    std::ofstream(dir.file("idle.bin"), std::ios::binary) << test::idle_target_image();
  }
  std::unique_ptr<test::ChildProcess> start_with(const RunSettings& settings) const override {
    std::ofstream(dir.file("bench.ini"), std::ios::binary) << on_clock(scenario_, settings.real_time)
                                                           << settings.device_lines;
    return std::make_unique<test::ChildProcess>(
        dir.file("user"), std::vector<std::string>{},
        std::vector<std::string>{"VX_SIM=" + dir.file("bench.ini"), "QT_QPA_PLATFORM=offscreen",
                                 "VX_RUNTIME_DIR=" + dir.file("run"), "VX_REGISTRY_FILE=" + dir.file("registry.ini")});
  }
  Outcome outcome(test::ChildProcess& run) const override {
    return outcome_of(run, "user: result \"Last Result = Success\"");
  }

 protected:
  test::TempDir dir;

 private:
  std::string scenario_;  // ends with the device's section, which the device lines join
};

class UniversalUpdate final : public UpdaterUpdate {
 public:
  UniversalUpdate()
      : UpdaterUpdate(VX_UPDATER_USER_HOST, "usbqxfs20armens.620",
                      std::string("[time]\nmode = virtual\n[target]\ndevice = default\nstate_file = bench.state\n") +
                          test::idle_target_lines +
                          "[interface 1]\nfamily = windriver\n"
                          "information = VLX,USB-QX-UNIV : Quorvex - Universal - ARM (FS) Rev C,UNIV00017,,,,\n"
                          "updated_firmware = 5.10\noriginal_firmware = 5.00\nuniversal = yes\n") {}
  Bytes device_flash() const override { return interface_flash(dir.file("bench.state")); }
};

// The board starts in debug mode on its old firmware, as a user normally has it; the user fits
// the jumper when asked for bootloader mode and removes it when asked for run mode.
class BoardUpdate final : public UpdaterUpdate {
 public:
  BoardUpdate()
      : UpdaterUpdate(VX_UPDATER_BOARD_HOST, "osbdmens_s08.400",
                      "[time]\nmode = virtual\n[osbdm 1]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\n"
                      "state_file = board.state\n") {}
  Bytes device_flash() const override {
    std::array<std::uint8_t, 0x10000> memory{};
    if (sim::load_flash_state(dir.file("board.state"), sim::default_device(), memory) != sim::StateFileResult::Ok) {
      return {};
    }
    return {memory.begin(), memory.end()};
  }
};

// A stand-alone programmer on firmware 8.18 over its kernel 8.16 and, beside the programmer, only
// the upgrade file of a staged update (no kernel files: 8.18 is past the kernels' versions). Its
// erase of the upgrade blocks leaves the programmer on its kernel until the section table is
// written: a later run must finish the update with the upgrade file alone.
class ProgrammerUpgradeOnly final : public UpdatePath {
 public:
  ProgrammerUpgradeOnly() {
    install_.write("update.cfg", "a remark\nRE\n");
    install_.write("idle.bin", test::idle_target_image());
    const std::string file =
        scrambled(test::s3_records({test::image_at_0x400("8.20", "", upgrade_size)}));
    install_.write("tamberlyproen2.820", file);
  }
  std::unique_ptr<test::ChildProcess> start_with(const RunSettings& settings) const override {
    install_.write("bench.ini", std::string("[time]\nmode = virtual\n[target]\ndevice = default\n"
                                            "state_file = bench.state\n") +
                                    test::idle_target_lines +
                                    "[programmer 1]\nmedium = udp\nversion = 8.18\nkernel_version = 8.16\n"
                                    "device_info = VLX,0,Tamberly Pro,Bench,3,4,Main,Net,Rev. C,00:1B:C5:0A:10:2F,"
                                    "90061,3540,Fw,Bench,AB\n" +
                                    settings.device_lines);
    return std::make_unique<test::ChildProcess>(
        install_.program(),
        std::vector<std::string>{"NOSCAN", "interface=tamberly", "port=127.0.0.1", install_.file("update.cfg")},
        install_.environment(settings.display));
  }
  // A run that found the programmer already on 8.20 only runs its script.
  Outcome outcome(test::ChildProcess& run) const override {
    Outcome outcome = outcome_of(run, "Firmware update successful.");
    outcome.succeeded = outcome.exit_code == 0 && (outcome.says_success || outcome.said.find("Flash Version 8.20") !=
                                                                               std::string::npos);
    return outcome;
  }
  // The programmer's whole flash and its FPGA state.
  Bytes device_flash() const override {
    const std::string flash = test::read_file(install_.file("bench.state.programmer1"));
    return {flash.begin(), flash.end()};
  }

 private:
  static constexpr std::size_t upgrade_size = 0x1200;
  static std::string scrambled(const std::string& text) {
    const std::vector<std::uint8_t> bytes = loaders::scramble_firmware_text(text);
    return {bytes.begin(), bytes.end()};
  }
  test::ProgrammerInstall install_;
};

struct Counts {
  std::size_t kill_points = 0, recoveries = 0, success_without_new_image = 0;
};

using MakePath = std::function<std::unique_ptr<UpdatePath>()>;

// Each run waits on its device's writes reaching the disk, so a few points go at once, each on a
// device of its own: all killed first, then all run normally.
constexpr std::size_t points_at_once = 4;

std::vector<Outcome> run_all(const std::vector<std::unique_ptr<UpdatePath>>& paths,
                             const std::vector<std::uint32_t>& kill_after) {
  std::vector<std::unique_ptr<test::ChildProcess>> runs;
  for (std::size_t i = 0; i < paths.size(); ++i) runs.push_back(paths[i]->start(kill_after[i]));
  std::vector<Outcome> outcomes;
  for (std::size_t i = 0; i < paths.size(); ++i) outcomes.push_back(paths[i]->outcome(*runs[i]));
  return outcomes;
}

// The uninterrupted update first (its last write must be `writes`), whose device's flash is the
// new image; then each kill point, followed by a normal run.
Counts kill_and_recover(const MakePath& make, std::uint32_t writes, const std::vector<std::uint32_t>& points) {
  Counts counts;
  const std::unique_ptr<UpdatePath> reference = make();
  const Outcome whole = reference->outcome(*reference->start(writes + 1));
  EXPECT_FALSE(whole.killed) << "the update makes more than " << writes << " writes";
  EXPECT_TRUE(whole.succeeded) << whole.said;
  const Bytes new_image = reference->device_flash();
  EXPECT_FALSE(new_image.empty());

  for (std::size_t first = 0; first < points.size(); first += points_at_once) {
    const std::vector<std::uint32_t> wave(points.begin() + static_cast<std::ptrdiff_t>(first),
                                          points.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(points.size(), first + points_at_once)));
    std::vector<std::unique_ptr<UpdatePath>> paths;
    for (std::size_t i = 0; i < wave.size(); ++i) paths.push_back(make());
    const std::vector<Outcome> killed = run_all(paths, wave);
    for (std::size_t i = 0; i < wave.size(); ++i) {
      EXPECT_TRUE(killed[i].killed) << "write " << wave[i] << "\n" << killed[i].said;
      if (killed[i].says_success && paths[i]->device_flash() != new_image) ++counts.success_without_new_image;
    }
    const std::vector<std::uint32_t> no_kill(wave.size());
    const std::vector<Outcome> normal = run_all(paths, no_kill);
    for (std::size_t i = 0; i < wave.size(); ++i) {
      SCOPED_TRACE("killed at write " + std::to_string(wave[i]));
      ++counts.kill_points;
      const bool holds_new_image = paths[i]->device_flash() == new_image;
      if (normal[i].says_success && !holds_new_image) ++counts.success_without_new_image;
      if (normal[i].succeeded && holds_new_image) {
        ++counts.recoveries;
      } else {
        ADD_FAILURE() << "not recovered (new image " << holds_new_image << ")\n" << normal[i].said;
      }
    }
  }
  std::string points_text;
  for (const std::uint32_t n : points) points_text += " " + std::to_string(n);
  std::cout << "kill points (seed " << sample_seed << "):" << points_text << "\nkill points " << counts.kill_points
            << ", recoveries " << counts.recoveries << ", runs showing success without the new image "
            << counts.success_without_new_image << "\n";
  return counts;
}

struct PathCase {
  const char* name;
  MakePath make;
  std::uint32_t writes;  // in one whole update
  std::vector<std::uint32_t> turning_points;
};

const PathCase path_cases[] = {
    // The block erase, 256 rows, the key, the checksum, the block-protect byte.
    {"ProgrammersCableUpdate", [] { return std::make_unique<CableUpdate>(); }, 260, {1, 2, 257, 258, 259}},
    // 32 block erases, the range erase, 256 rows, the key, the checksum.
    {"UpdatersUniversalUpdate", [] { return std::make_unique<UniversalUpdate>(); }, 291, {32, 33, 34, 289, 290}},
    // 118 erases of the window (blank after the last: the board runs its bootloader), then the
    // example image's 31 blocks.
    {"UpdatersBoardUpdate", [] { return std::make_unique<BoardUpdate>(); }, 149, {117, 118, 119}},
    // 13 block erases (11-23; the programmer is on its kernel from the erase of block 16, write 6),
    // 18 records of two writes each, the section table (the new firmware starts), the FPGA design.
    {"ProgrammersUpgradeOnlyStagedUpdate", [] { return std::make_unique<ProgrammerUpgradeOnly>(); }, 51,
     {5, 6, 7, 13, 14, 48, 49, 50, 51}},
};

// A path and a half of its kill points: each half is a test of its own, so that two run at once.
class InterruptedUpdate : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(InterruptedUpdate, RecoversFromAKillAtAnyWrite) {
  const auto [path, half] = GetParam();
  const PathCase& c = path_cases[path];
  const std::vector<std::uint32_t> points = kill_points(c.writes, c.turning_points);
  EXPECT_GE(points.size(), 20u);
  const std::size_t middle = points.size() / 2;
  std::vector<std::uint32_t> mine;
  for (std::size_t i = half == 0 ? 0 : middle; i < (half == 0 ? middle : points.size()); ++i) mine.push_back(points[i]);
  const Counts counts = kill_and_recover(c.make, c.writes, mine);
  EXPECT_EQ(counts.recoveries, counts.kill_points);
  EXPECT_EQ(counts.success_without_new_image, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, InterruptedUpdate,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(path_cases)),
                                            ::testing::Values<std::size_t>(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& param_info) {
                           return std::string(path_cases[std::get<0>(param_info.param)].name) +
                                  (std::get<1>(param_info.param) == 0 ? "FirstHalf" : "SecondHalf");
                         });

// The interface's rows: an update holds at a row drawn from the seed, long enough for both
// signals to arrive there.
constexpr std::uint32_t row_size = 64, rows = 256, key_offset = 0x3FFE;
constexpr std::uint32_t signal_hold_ms = 1500;
constexpr std::size_t rows_per_signal = 1;
constexpr auto between_signals = std::chrono::milliseconds(500);

// The rows up to `row` hold the new image and the key is still erased: the update is at that row.
bool held_at_row(const Bytes& flash, const Bytes& new_image, std::uint32_t row) {
  return flash.size() > key_offset && new_image.size() > key_offset && flash[key_offset] == 0xFF &&
         std::equal(flash.begin(), flash.begin() + row * row_size, new_image.begin());
}

// A signal at the row, and a second one (0: none) half a second later.
struct SignalledRun {
  int signal, second;
  std::uint32_t row;
};

std::vector<SignalledRun> signalled_runs() {
  std::mt19937 random(sample_seed);
  std::vector<SignalledRun> runs;
  const std::pair<int, int> signals[] = {{SIGHUP, 0},       {SIGTERM, 0},      {SIGINT, 0},
                                         {SIGHUP, SIGHUP},  {SIGTERM, SIGINT}, {SIGINT, SIGTERM}};
  for (const auto& [signal, second] : signals) {
    for (std::size_t k = 0; k < rows_per_signal; ++k) {
      runs.push_back({signal, second, std::uniform_int_distribution<std::uint32_t>(2, rows - 2)(random)});
    }
  }
  return runs;
}

struct SignalPathCase {
  const char* name;
  MakePath make;
  bool display;
  const char* ending;  // what the run says a signal cut short
};

const SignalPathCase signal_path_cases[] = {
    {"ProgrammersCableUpdate", [] { return std::make_unique<CableUpdate>(); }, true,
     "CQUILLHCS08: ended by a signal before the script completed."},
    {"ProgrammersHeadlessCableUpdate", [] { return std::make_unique<CableUpdate>(); }, false,
     "CQUILLHCS08: ended by a signal before the script completed."},
    {"UpdatersUniversalUpdate", [] { return std::make_unique<UniversalUpdate>(); }, true,
     "user: ended by a signal; its window was closed."},
};

class SignalledUpdate : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SignalledUpdate, FinishesTheUpdateThenEndsWithOne) {
  const SignalPathCase& c = signal_path_cases[GetParam()];
  const std::unique_ptr<UpdatePath> reference = c.make();
  EXPECT_TRUE(reference->outcome(*reference->start(0)).succeeded);
  const Bytes new_image = reference->device_flash();
  ASSERT_GT(new_image.size(), key_offset);

  const std::vector<SignalledRun> runs = signalled_runs();
  std::vector<std::unique_ptr<UpdatePath>> paths;
  std::vector<std::unique_ptr<test::ChildProcess>> children;
  std::string rows_text;
  for (const SignalledRun& run : runs) {
    paths.push_back(c.make());
    const std::string hold = "hold_row = " + std::to_string(run.row) + "\nhold_ms = " + std::to_string(signal_hold_ms) + "\n";
    children.push_back(paths.back()->start_with({.device_lines = hold, .real_time = true, .display = c.display}));
    rows_text += " " + std::to_string(run.row);
  }
  std::cout << "signal rows (seed " << sample_seed << "):" << rows_text << "\n";
  using Clock = std::chrono::steady_clock;
  std::vector<std::optional<Clock::time_point>> signalled(runs.size());
  std::vector<bool> done(runs.size());
  // Each run holds its row for well over the time between two looks and the two signals; the
  // bound only keeps a run that never gets there from hanging the test on a loaded machine.
  const auto deadline = Clock::now() + std::chrono::minutes(5);
  while (std::count(done.begin(), done.end(), false) > 0 && Clock::now() < deadline) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (done[i]) continue;
      if (!signalled[i]) {
        if (!held_at_row(paths[i]->device_flash(), new_image, runs[i].row)) continue;
        children[i]->signal(runs[i].signal);
        signalled[i] = Clock::now();
        done[i] = runs[i].second == 0;
      } else if (Clock::now() >= *signalled[i] + between_signals) {
        children[i]->signal(runs[i].second);
        done[i] = true;
      }
    }
    platform::clock().sleep_microseconds(20'000);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("signal " + std::to_string(runs[i].signal) + " then " + std::to_string(runs[i].second) +
                 " at row " + std::to_string(runs[i].row));
    EXPECT_TRUE(done[i]) << "the update never reached its row";
    const Outcome ended = outcome_of(*children[i], "");
    EXPECT_EQ(ended.exit_code, 1) << "ended by signal " << children[i]->ending_signal() << "\n" << ended.said;
    EXPECT_NE(ended.said.find(c.ending), std::string::npos) << ended.said;
    EXPECT_EQ(paths[i]->device_flash(), new_image) << "the update finished before the run ended";
  }
  std::vector<std::unique_ptr<test::ChildProcess>> next_runs;
  for (const std::unique_ptr<UpdatePath>& path : paths) next_runs.push_back(path->start(0));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("the run after signal " + std::to_string(runs[i].signal) + " at row " + std::to_string(runs[i].row));
    const Outcome next = paths[i]->outcome(*next_runs[i]);
    EXPECT_EQ(next.exit_code, 0) << next.said;
    EXPECT_EQ(paths[i]->device_flash(), new_image);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SignalledUpdate, ::testing::Range<std::size_t>(0, std::size(signal_path_cases)),
                         [](const ::testing::TestParamInfo<std::size_t>& param_info) {
                           return std::string(signal_path_cases[param_info.param].name);
                         });

// SIGINT and SIGHUP a millisecond apart, as a closing terminal sends them, at drawn times from the
// programmer's start (before, at and during its start-up update, which holds a row), many runs at
// once on a machine they keep busy: a signal that came before the script is never dropped, so no
// run runs its script or ends as a success.
TEST(SignalledStartUpdate, ASignalBeforeTheScriptNeverLetsItRunOrSucceed) {
  constexpr std::size_t runs_at_once = 16;
  std::mt19937 random(sample_seed);
  std::vector<std::unique_ptr<UpdatePath>> paths;
  std::vector<std::unique_ptr<test::ChildProcess>> children;
  std::vector<std::chrono::milliseconds> after;
  std::string times_text;
  for (std::size_t i = 0; i < runs_at_once; ++i) {
    paths.push_back(std::make_unique<CableUpdate>());
    const std::uint32_t row = std::uniform_int_distribution<std::uint32_t>(2, 40)(random);
    const std::string hold = "hold_row = " + std::to_string(row) + "\nhold_ms = 400\n";
    children.push_back(paths.back()->start_with({.device_lines = hold, .real_time = true, .display = i % 2 == 0}));
    after.emplace_back(std::uniform_int_distribution<int>(60, 900)(random));
    times_text += " " + std::to_string(after.back().count());
  }
  std::cout << "signal times in ms (seed " << sample_seed << "):" << times_text << "\n";
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::vector<bool> signalled(runs_at_once);
  while (std::count(signalled.begin(), signalled.end(), false) > 0) {
    for (std::size_t i = 0; i < runs_at_once; ++i) {
      if (signalled[i] || Clock::now() < start + after[i]) continue;
      children[i]->signal(SIGINT);
      platform::clock().sleep_microseconds(1000);
      children[i]->signal(SIGHUP);
      signalled[i] = true;
    }
    platform::clock().sleep_microseconds(1000);
  }
  for (std::size_t i = 0; i < runs_at_once; ++i) {
    SCOPED_TRACE("signals " + std::to_string(after[i].count()) + " ms after the start");
    const Outcome ended = outcome_of(*children[i], "");
    EXPECT_NE(ended.exit_code, 0) << ended.said;
    // Killed by the first signal before the run had its handlers is no script run either.
    if (children[i]->ending_signal() == 0) {
      EXPECT_EQ(ended.exit_code, 1) << ended.said;
    }
    EXPECT_EQ(ended.said.find("REM>"), std::string::npos) << ended.said;
    EXPECT_EQ(ended.said.find("CMD>"), std::string::npos) << ended.said;
    EXPECT_EQ(ended.said.find("SUCCESS"), std::string::npos) << ended.said;
  }
}

// A shell on a terminal of its own, as a user has one: the session leader, its terminal the pty's
// far end, which the test drains and closes.
class TerminalShell {
 public:
  explicit TerminalShell(const std::vector<std::string>& environment)
      : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) return;
    const std::string slave = ptsname(master_);
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(127);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(terminal, fd);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  ~TerminalShell() {
    close_terminal();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TerminalShell(const TerminalShell&) = delete;
  TerminalShell& operator=(const TerminalShell&) = delete;

  bool started() const { return pid_ > 0; }
  void type(const std::string& line) const {
    if (write(master_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ADD_FAILURE() << "typing";
  }
  // What the shell echoes is read and dropped, so that the terminal never fills.
  void drain() const {
    char buffer[4096];
    while (master_ >= 0 && read(master_, buffer, sizeof buffer) > 0) {
    }
  }
  void close_terminal() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_;
  pid_t pid_ = -1;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The programmer's exit code: the shell's job, left to the test when the shell has gone.
std::optional<int> reaped_exit(pid_t pid, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    platform::clock().sleep_microseconds(10'000);
  }
  return std::nullopt;
}

// The user's shell starts the programmer, which updates its cable; at a row the terminal closes:
// the kernel hangs up the programmer, and so does the shell as it ends.
TEST(ClosedTerminal, TheUpdateFinishesAndTheNextRunFindsTheNewFirmware) {
  const CableUpdate reference;
  EXPECT_TRUE(reference.outcome(*reference.start(0)).succeeded);
  const Bytes new_image = reference.device_flash();
  ASSERT_GT(new_image.size(), key_offset);

  // The programmer is the orphan the test waits for once the shell has ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const CableUpdate path;
  const std::uint32_t row = 100;
  const CableUpdate::Launch launch = path.prepare(
      {.device_lines = "hold_row = " + std::to_string(row) + "\nhold_ms = " + std::to_string(signal_hold_ms) + "\n",
       .real_time = true,
       .display = true});
  const test::TempDir files;
  TerminalShell shell(launch.environment);
  ASSERT_TRUE(shell.started());
  std::string command = "sh -c 'echo $$ >" + files.file("pid") + "; exec \"$0\" \"$@\"' " + quoted(launch.program);
  for (const std::string& argument : launch.arguments) command += " " + quoted(argument);
  shell.type(command + " >" + files.file("out") + " 2>" + files.file("err") + "\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  bool at_row = false;
  while (!at_row && std::chrono::steady_clock::now() < deadline) {
    shell.drain();
    at_row = held_at_row(path.device_flash(), new_image, row);
    platform::clock().sleep_microseconds(20'000);
  }
  ASSERT_TRUE(at_row) << test::read_file(files.file("err"));
  shell.close_terminal();
  const pid_t programmer = std::stoi(test::read_file(files.file("pid")));
  const std::optional<int> exit_code = reaped_exit(programmer, 60'000);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  const std::string said = test::read_file(files.file("err"));
  EXPECT_EQ(exit_code, std::optional<int>(1)) << said;
  EXPECT_NE(said.find("CQUILLHCS08: ended by a signal before the script completed."), std::string::npos) << said;
  EXPECT_EQ(path.device_flash(), new_image) << "the update finished before the run ended";
  const Outcome next = path.outcome(*path.start(0));
  EXPECT_EQ(next.exit_code, 0) << next.said;
  EXPECT_EQ(next.said.find("Firmware update successful."), std::string::npos) << "updated again\n" << next.said;
}

}  // namespace
}  // namespace vx
