// A board whose script stops or ends after EM, run again: the data EM keeps is still on it. The
// erase leaves the security byte erased, which a reset turns into a secured part that the next CM
// erases whole; EM programs it unsecured first, so no ending after it leaves the part so.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "production_run.h"
#include "srecord_lines.h"
#include "support/text_contains.h"

namespace vx::test::preserved_over_cancel {
namespace {

// The calibration data the module keeps over EM, in two ranges at its ends.
struct KeptRange {
  std::uint32_t first;
  std::uint32_t last;
};
constexpr KeptRange kept_ranges[] = {{0x10B0, 0x10BF}, {0xFFC0, 0xFFCF}};

std::uint8_t calibration_byte(std::uint32_t address) { return static_cast<std::uint8_t>(address * 5 + 0x21); }

// The target's flash writes of the script below on a calibrated board: EM's erase, the security
// byte, the 32 preserved bytes, PM's 77 bytes, PT's trim and PS's three digits.
constexpr std::uint32_t erase_write = 1, last_write_back = 34, first_program_write = 35, last_program_write = 111;

// The production example with the two ranges preserved, and EM in place of EN.
class PreservedBoard {
 public:
  explicit PreservedBoard(std::uint8_t security_byte = 0xFE) {
    const std::string module = bench.text("SIM60_PRODUCTION.S8P");
    // Relative to the module's start, 10B0.
    bench.install.write("PRESERVING.S8P",
                        "PRESERVE_RANGE=00000000/0000000F/\r\nPRESERVE_RANGE=0000EF10/0000EF1F/\r\n" + module);
    std::string calibration;
    for (const KeptRange& range : kept_ranges) {
      std::vector<std::uint8_t> data;
      for (std::uint32_t at = range.first; at <= range.last; ++at) data.push_back(calibration_byte(at));
      calibration += srecord_line(range.first, data);
    }
    calibration += srecord_line(0xFFBF, {security_byte}) + "S9030000FC\r\n";
    bench.install.write("calibration.s19", calibration);
  }

  // The run that leaves the board as calibration does: its data in the ranges, its security byte as given.
  ProgrammerLaunch calibration() {
    return {&bench.install, bench.arguments("CM @SIM60_PRODUCTION.S8P\nEM\nSS @calibration.s19\nPM\n")};
  }
  ::testing::AssertionResult calibrate() {
    const ProgrammerResult result = run_programmers({calibration()}).front();
    if (result.exit_code == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.output << result.errors;
  }

  std::string script() const {
    std::string text = bench.example_script();
    text.replace(text.find("SIM60_PRODUCTION.S8P"), 20, "PRESERVING.S8P");
    text.replace(text.find("\nEN\n"), 4, "\nEM\n");
    return text;
  }

  // The bench with `lines` in its target's section.
  void set_target(const std::string& lines) {
    std::string text = read_file(bench.install.file("production.ini"));
    text.insert(text.find("[target]\n") + 9, lines);
    bench.install.write("bench.ini", text);
  }

  // Empty when every preserved byte is as calibration left it.
  std::string lost_bytes() const {
    const Flash flash = bench.flash();
    std::string lost;
    for (const KeptRange& range : kept_ranges) {
      for (std::uint32_t at = range.first; at <= range.last; ++at) {
        if (flash[at] != calibration_byte(at)) lost += " " + std::to_string(at);
      }
    }
    return lost;
  }

  ProductionRun bench;
};

struct StopPoint {
  const char* how;  // the simulator's `signal`, or "kill"
  std::uint32_t write;
};

std::string name(const StopPoint& point) { return std::string(point.how) + " at write " + std::to_string(point.write); }

// Stopped between EM's erase and PM's end, then run again: every preserved byte is still there
// and the new run ends 0. A signal waits for the write-back; a kill cuts it, so kills come after it.
TEST(PreservedOverCancel, ABoardStoppedAfterEmKeepsItsPreservedDataOnTheNextRun) {
  const StopPoint points[] = {
      {"int", erase_write},         {"term", erase_write},         {"int", 20},
      {"hup", last_write_back},     {"int", first_program_write},  {"term", 70},
      {"int", last_program_write},  {"kill", last_write_back},     {"kill", first_program_write},
      {"kill", 90},                 {"kill", last_program_write},
  };
  std::vector<PreservedBoard> boards(std::size(points));
  std::vector<ProgrammerLaunch> launches;
  for (PreservedBoard& board : boards) launches.push_back(board.calibration());
  for (const ProgrammerResult& calibrated : run_programmers(launches)) ASSERT_EQ(calibrated.exit_code, 0) << calibrated.output;
  launches.clear();
  for (std::size_t i = 0; i < std::size(points); ++i) {
    const std::string at = std::to_string(points[i].write);
    boards[i].set_target(std::string(points[i].how) == "kill"
                             ? "kill_after_write = " + at + "\n"
                             : "signal_after_write = " + at + "\nsignal = " + points[i].how + "\n");
    launches.push_back({&boards[i].bench.install, boards[i].bench.arguments(boards[i].script())});
  }
  const std::vector<ProgrammerResult> stopped = run_programmers(launches);
  launches.clear();
  for (std::size_t i = 0; i < std::size(points); ++i) {
    SCOPED_TRACE(name(points[i]));
    EXPECT_NE(stopped[i].exit_code, 0) << stopped[i].output;
    EXPECT_TRUE(contains(stopped[i].output, "CMD>EM")) << stopped[i].output;
    boards[i].set_target("");
    launches.push_back({&boards[i].bench.install, boards[i].bench.arguments(boards[i].script())});
  }
  const std::vector<ProgrammerResult> again = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(points); ++i) {
    SCOPED_TRACE(name(points[i]));
    EXPECT_EQ(again[i].exit_code, 0) << again[i].output;
    EXPECT_FALSE(contains(again[i].output, "Device is secured")) << again[i].output;
    EXPECT_EQ(boards[i].lost_bytes(), "") << again[i].output;
  }
}

// A script that ends after EM, with or without a later step that writes: the next run keeps the data.
TEST(PreservedOverCancel, AScriptThatEndsAfterEmLeavesThePartUnsecured) {
  const char* scripts[] = {
      "CM @PRESERVING.S8P\nEM\nQU\n",
      "CM @PRESERVING.S8P\nEM\nUR 10B0 10BF @upload.s19\nQU\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    PreservedBoard board;
    ASSERT_TRUE(board.calibrate());
    const ProgrammerResult ended = board.bench.run(script);
    ASSERT_EQ(ended.exit_code, 0) << ended.output;
    const ProgrammerResult again = board.bench.run(board.script());
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_FALSE(contains(again.output, "Device is secured")) << again.output;
    EXPECT_EQ(board.lost_bytes(), "") << again.output;
  }
}

// A part that arrives secured (its security byte programmed so) is still erased whole by CM,
// which names the preserved ranges whose data goes with it.
TEST(PreservedOverCancel, CmOnASecuredPartNamesThePreservedRangesItCannotKeep) {
  PreservedBoard board(0xFC);
  ASSERT_TRUE(board.calibrate());
  const ProgrammerResult result = board.bench.run(board.script());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output,
                       "WARNING - Device is secured: preserved data range $000010B0-$000010BF cannot be kept.\n"
                       "WARNING - Device is secured: preserved data range $0000FFC0-$0000FFCF cannot be kept.\n\n"
                       "Device is secured. Erasing ... Done."))
      << result.output;
  EXPECT_NE(board.lost_bytes(), "");
}

}  // namespace
}  // namespace vx::test::preserved_over_cancel
