// A target routine that never stops, in each routine slot that a command uses: the command ends
// with the target's fault, on a line of its own and with a result that no success and no cancel
// gives, and nothing after it acts as if the routine had finished.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "runaway_algorithm.h"
#include "support/text_contains.h"

namespace vx::test::runaway_routines {
namespace {


constexpr int routine_overrun = 46;
const std::string overrun_line = "Error - The target routine did not stop within 60 seconds.";

std::string algorithm_path(const std::string& name) { return std::string(VX_ALGORITHMS) + "/" + name; }

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// `count` bytes of a counting pattern from `first`, 32 to a record.
std::string pattern_records(std::uint32_t first, std::uint32_t count) {
  std::ostringstream text;
  text << std::uppercase << std::hex << std::setfill('0');
  for (std::uint32_t at = first; at < first + count; at += 32) {
    const std::uint32_t length = std::min<std::uint32_t>(32, first + count - at);
    std::uint32_t sum = length + 3 + (at >> 8) + (at & 0xFF);
    text << "S1" << std::setw(2) << length + 3 << std::setw(4) << at;
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t byte = (at + i) * 7 & 0xFF;
      text << std::setw(2) << byte;
      sum += byte;
    }
    text << std::setw(2) << (~sum & 0xFF) << "\n";
  }
  return text.str() + "S9030000FC\n";
}

struct Slot {
  std::string name;
  std::string algorithm;  // the file's text, as ALG.S8P
  std::string script;     // after CM
};

Slot runaway(const std::string& name, const std::string& file, std::size_t entry, const std::string& script,
             bool short_table = false) {
  return {name, runaway_algorithm(algorithm_path(file), entry, short_table), script};
}

// The algorithm's header leaves the watchdog running: it resets the part in the middle of a
// checksum over the module, and the part then runs from its reset vector instead of stopping.
Slot watchdog_reset(const std::string& name, const std::string& script) {
  std::string text = read_text(algorithm_path("SIM60_BYTE.S8P"));
  const std::string watchdog_off = "WRITE_BYTE=03/00001802/\r\n";
  text.erase(text.find(watchdog_off), watchdog_off.size());
  text = text.substr(0, text.find('\x1A'));
  const tools::PackedFile packed = tools::pack_s8p({text});
  return {name, std::string(packed.bytes.begin(), packed.bytes.end()), script};
}

class Runs {
 public:
  explicit Runs(const std::vector<Slot>& slots) {
    std::vector<ProgrammerLaunch> launches;
    for (const Slot& slot : slots) {
      auto install = std::make_unique<ProgrammerInstall>();
      install->write("ALG.S8P", slot.algorithm);
      install->write("app.s19", read_text(std::string(VX_PROGRAMMING_FIXTURES) + "/pattern.s19"));
      install->write("large.s19", pattern_records(0x9000, 0x2000));
      const std::string dir = install->dir.path().string() + "/";
      std::string script;
      for (const char c : "CM @ALG.S8P 10B0\n" + slot.script) script += c == '@' ? dir : std::string(1, c);
      launches.push_back({install.get(), {"NOSCAN", install->write("script.cfg", script), "USB1"}});
      installs_.push_back(std::move(install));
    }
    results_ = run_programmers(launches);
  }
  const ProgrammerResult& result(std::size_t i) const { return results_.at(i); }

 private:
  std::vector<std::unique_ptr<ProgrammerInstall>> installs_;
  std::vector<ProgrammerResult> results_;
};

TEST(RunawayRoutine, EachSlotEndsItsCommandWithTheTargetsFault) {
  const std::vector<Slot> slots{
      runaway("module enable: CM", "SIM60_BYTE.S8P", 14, ""),
      runaway("page select: SM", "SIM60_PAGE_ROUTINES.S8P", 16, "SM 9000 900F\n"),
      runaway("page select: PB", "SIM60_PAGE_ROUTINES.S8P", 16, "PB 9000 01 02 03\n"),
      runaway("page select: VM", "SIM60_PAGE_ROUTINES.S8P", 16, "SS @app.s19\nVM\n"),
      runaway("page select: UM", "SIM60_PAGE_ROUTINES.S8P", 16, "UM @up.s19\n"),
      runaway("page restore: SM", "SIM60_PAGE_ROUTINES.S8P", 17, "SM 9000 900F\n"),
      runaway("page restore: UR", "SIM60_PAGE_ROUTINES.S8P", 17, "UR 9000 900F @up.s19\n"),
      runaway("program bytes: PM", "SIM60_BYTE.S8P", 10, "SS @app.s19\nPM\n"),
      runaway("program bytes: PB", "SIM60_BYTE.S8P", 10, "PB 9000 01 02\n"),
      runaway("program words: PW", "SIM60_WORD.S8P", 11, "PW 9000 0102 0304\n", true),
      runaway("page select: VR", "SIM60_PAGE_ROUTINES.S8P", 16, "SS @app.s19\nVR 9000 90FF\n"),
      runaway("erase module: EM", "SIM60_BYTE.S8P", 9, "EM\n"),
      runaway("erase byte range: EB", "SIM60_BYTE.S8P", 7, "EB 9000 91FF\n"),
      runaway("erase word range: EW", "SIM60_WORD.S8P", 8, "EW 9000 91FE\n", true),
      runaway("blank check bytes: BM", "SIM60_BYTE.S8P", 5, "BM\n"),
      runaway("blank check bytes: BR", "SIM60_BYTE.S8P", 5, "BR 9000 90FF\n"),
      runaway("blank check bytes: EN", "SIM60_BYTE.S8P", 5, "EN\n"),
      runaway("blank check words: BM", "SIM60_WORD.S8P", 6, "BM\n", true),
      runaway("user command: EP", "SIM60_USER_PARAM.S8P", 18, "EP 0\n"),
      watchdog_reset("checksum: SC", "SC\n"),
      watchdog_reset("checksum: VV", "VV 1234\n"),
      watchdog_reset("checksum: VC", "SS @large.s19\nVC\n"),
  };
  const Runs runs(slots);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(slots[i].name);
    const ProgrammerResult& result = runs.result(i);
    EXPECT_EQ(result.exit_code, routine_overrun) << result.output;
    // The line, then only the script's end: nothing read, written or cancelled after it.
    const std::size_t at = result.output.find(overrun_line);
    EXPECT_NE(at, std::string::npos) << result.output;
    if (at != std::string::npos) {
      EXPECT_EQ(result.output.substr(at + overrun_line.size()), "\nERROR 46 during script!\n") << result.output;
    }
    EXPECT_FALSE(contains(result.output, "SUCCESS")) << result.output;
    EXPECT_FALSE(contains(result.output, "anceled")) << result.output;
  }
}

// Esc (SIGINT while a command runs) during a blank check whose routine is still running: the
// user's cancel, with the cancel's result; no address is named as not erased, and EN erases
// nothing after it.
TEST(RunawayRoutine, ACancelDuringABlankCheckIsTheUsersCancel) {
  struct Case {
    const char* name;
    const char* file;
    std::size_t entry;
    bool short_table;
    const char* script;
  };
  const Case cases[] = {
      {"BM", "SIM60_BYTE.S8P", 5, false, "BM\n"},
      {"BR", "SIM60_BYTE.S8P", 5, false, "BR 9000 90FF\n"},
      {"EN", "SIM60_BYTE.S8P", 5, false, "EN\n"},
      {"BM with word routines", "SIM60_WORD.S8P", 6, true, "BM\n"},
      {"EN with word routines", "SIM60_WORD.S8P", 6, true, "EN\n"},
  };
  std::vector<std::unique_ptr<ProgrammerInstall>> installs;
  std::vector<ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    auto install = std::make_unique<ProgrammerInstall>();
    install->write("ALG.S8P", runaway_algorithm(algorithm_path(c.file), c.entry, c.short_table));
    // The simulator sends the signal itself, at a command of the blank check's wait: CM takes
    // fewer, the minute's polls many more.
    std::string scenario = read_text(install->file("bench.ini"));
    scenario.insert(scenario.find("[target]\n") + 9, "signal_after_bdc_command = 5000\nsignal = int\n");
    install->write("bench.ini", scenario);
    const std::string script = install->write("script.cfg", "CM " + install->file("ALG.S8P") + " 10B0\n" + c.script);
    launches.push_back({install.get(), {"NOSCAN", script, "USB1"}});
    installs.push_back(std::move(install));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].exit_code, 1) << results[i].output;
    const std::string& output = results[i].output;
    EXPECT_TRUE(contains(output, "Blank Checking ... Canceled by user.\n")) << output;
    EXPECT_TRUE(contains(output, "ERROR 1 during script!")) << output;
    EXPECT_FALSE(contains(output, "not erased")) << output;
    EXPECT_FALSE(contains(output, "Erasing.")) << output;
    EXPECT_FALSE(contains(output, overrun_line)) << output;
  }
}

}  // namespace
}  // namespace vx::test::runaway_routines
