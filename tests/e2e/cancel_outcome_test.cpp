// The user's cancel (SIGINT while a command runs is Esc) and the signals, sent by the simulator at
// chosen background debug commands of a command: wherever one lands, the script ends with the
// cancel's 1, never as a success or as another failure, no later command starts, and an erase
// that started puts the preserved ranges back on the part first.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "signal_ending.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/temp_dir.h"
#include "support/text_contains.h"

namespace vx::test::cancel_outcome {
namespace {

std::string algorithm(const std::string& name) { return std::string(VX_ALGORITHMS) + "/" + name; }

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// `count` values from 1 up, each `digits` hexadecimal digits wide.
std::string values(int count, int digits) {
  std::ostringstream text;
  text << std::uppercase << std::hex << std::setfill('0');
  for (int i = 1; i <= count; ++i) text << " " << std::setw(digits) << (digits == 2 ? i : i * 0x101);
  return text.str();
}

struct Point {
  std::uint32_t command;
  const char* signal;  // int (Esc while a command runs), term, hup or another the bench names
  const char* then = nullptr;  // a second signal right after it: two in a row
};

std::vector<Point> sweep(std::uint32_t first, std::uint32_t last, std::uint32_t step, const char* signal) {
  std::vector<Point> points;
  for (std::uint32_t command = first; command <= last; command += step) points.push_back({command, signal});
  return points;
}

std::string name(const Point& point) {
  return std::string(point.signal) + (point.then != nullptr ? std::string(" and ") + point.then : "") + " at command " +
         std::to_string(point.command);
}

// One install per point, each run once with the script; then, when asked, once more without a
// signal with the script that shows what the part holds. `target` adds lines to the bench's
// target for the signalled runs, in place of the bench's own; `files` are written beside each.
// The signalled runs write their log to run.log.
class SignalledRuns {
 public:
  SignalledRuns(const std::string& script, const std::vector<Point>& points, const std::string& target = "",
                const std::map<std::string, std::string>& files = {}) {
    std::vector<ProgrammerLaunch> launches;
    for (const Point& point : points) {
      auto install = std::make_unique<ProgrammerInstall>();
      install->write("app.s19", read_text(std::string(VX_PROGRAMMING_FIXTURES) + "/pattern.s19"));
      for (const auto& [name, text] : files) install->write(name, text);
      const std::string bench = read_text(install->file("bench.ini"));
      std::string signalled = bench;
      signalled.insert(signalled.find("[target]\n") + 9,
                       "signal_after_bdc_command = " + std::to_string(point.command) + "\nsignal = " + point.signal +
                           "\n" + (point.then != nullptr ? std::string("then_signal = ") + point.then + "\n" : ""));
      // After the bench's own target lines, so that they take their place.
      signalled.insert(signalled.find("\n[interface") + 1, target);
      install->write("bench.ini", signalled);
      launches.push_back({install.get(),
                          {"NOSCAN", "/LOGFILE", install->file("run.log"),
                           install->write("script.cfg", with_paths(*install, script)), "USB1"}});
      benches_.push_back(bench);
      installs_.push_back(std::move(install));
    }
    results_ = run_programmers(launches);
  }

  const ProgrammerResult& result(std::size_t i) const { return results_.at(i); }
  const ProgrammerInstall& install(std::size_t i) const { return *installs_.at(i); }

  // The same installs, their bench without the signal, each running `script`.
  std::vector<ProgrammerResult> then_run(const std::string& script) const {
    std::vector<ProgrammerLaunch> launches;
    for (std::size_t i = 0; i < installs_.size(); ++i) {
      installs_[i]->write("bench.ini", benches_[i]);
      launches.push_back({installs_[i].get(), {"NOSCAN", installs_[i]->write("check.cfg", with_paths(*installs_[i], script)), "USB1"}});
    }
    return run_programmers(launches);
  }

 private:
  // "@" stands for the install's directory.
  static std::string with_paths(const ProgrammerInstall& install, const std::string& script) {
    std::string text;
    for (const char c : script) text += c == '@' ? install.dir.path().string() + "/" : std::string(1, c);
    return text;
  }

  std::vector<std::unique_ptr<ProgrammerInstall>> installs_;
  std::vector<std::string> benches_;
  std::vector<ProgrammerResult> results_;
};

// A SIGTERM or SIGHUP that the window's close takes before the erase starts ends the run there,
// as a close does: 1 and the signal's line, nothing erased.
void expect_cancel(const ProgrammerResult& result, const Point& point = {0, "int"}) {
  EXPECT_EQ(result.exit_code, 1) << result.output << result.errors;
  if (std::string(point.signal) == "int" || !contains(result.errors, "ended by a signal before the script completed.")) {
    EXPECT_TRUE(contains(result.output, "Canceled by user.\nERROR 1 during script!")) << result.output;
  }
  EXPECT_FALSE(contains(result.output, "SUCCESS")) << result.output;
  EXPECT_FALSE(contains(result.output, "Error during programming.")) << result.output;
  EXPECT_FALSE(contains(result.output, "could not be erased")) << result.output;
}

const std::string byte_module = "CM " + algorithm("SIM60_BYTE.S8P") + " 10B0\n";
const std::string word_module = "CM " + algorithm("SIM60_WORD.S8P") + " 10B0\n";
const std::string preserve_module = "CM " + algorithm("SIM60_PRESERVE.S8P") + " 10B0\n";

// Before the save, during the save, the erase, the write-back and after it: the preserved bytes
// are on the part afterwards and the run ends with the cancel; a signal that comes during the
// write-back waits for it.
TEST(CancelOutcome, AnErasePutsThePreservedBytesBackWhateverCancelsIt) {
  std::vector<Point> points = sweep(3130, 3330, 10, "int");
  for (const char* signal : {"term", "hup"}) {
    for (const std::uint32_t command : {3190u, 3240u, 3300u}) points.push_back({command, signal});
  }
  const SignalledRuns runs(byte_module + "PB FFB0 11 22 33 44\n" + preserve_module + "EM\n", points);
  const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM FFB0 FFB3\n");
  std::size_t during_erase = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(name(points[i]));
    const ProgrammerResult& result = runs.result(i);
    expect_cancel(result, points[i]);
    if (contains(result.output, "Canceling ... \nRe-programming preserved data range $0000FFB0-$0000FFBF ... Done.")) {
      ++during_erase;
    }
    EXPECT_EQ(checks[i].exit_code, 0) << checks[i].output;
    EXPECT_TRUE(contains(checks[i].output, "0000FFB0 11 22 33 44 \n")) << result.output << checks[i].output;
  }
  EXPECT_GE(during_erase, 3u);
}

// Without preserve ranges, and a range erase: the cancel is the cancel, not an erase that failed.
TEST(CancelOutcome, ACancelledEraseIsTheUsersCancel) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<Point> points;  // from the erase's start to its end
  };
  const Case cases[] = {
      {"EM", byte_module + "EM\n", sweep(1150, 1250, 10, "int")},
      {"EN", byte_module + "PB 9000 5A\nEN\n", sweep(1385, 1475, 15, "int")},
      {"EB", byte_module + "EB 8000 8FFF\n", sweep(1150, 1300, 25, "int")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignalledRuns runs(c.script, c.points);
    std::size_t during_erase = 0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      SCOPED_TRACE(name(c.points[i]));
      expect_cancel(runs.result(i));
      if (contains(runs.result(i).output, "Canceling ... \nCanceled by user.")) ++during_erase;
    }
    EXPECT_GE(during_erase, 3u);
  }
}

// SM takes a cancel, and so a signal, row by row: the dump stops with the cancel's line and 1 (the
// signal's close waits as the script's cancel), no later command starts, and a script whose last
// command it was does not end as a success.
TEST(CancelOutcome, ACancelOrSignalStopsALongDumpAndTheScript) {
  std::vector<Point> points;
  for (const char* signal : {"int", "term", "hup"}) {
    for (const std::uint32_t command : {5000u, 30000u}) points.push_back({command, signal});
  }
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "SM last" : "EM after SM");
    const SignalledRuns runs(byte_module + "PB 9000 5A\nSM 10B0 FFFF\n" + (last ? "" : "EM\n"), points);
    const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM 9000 9000\n");
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(name(points[i]));
      const ProgrammerResult& result = runs.result(i);
      EXPECT_EQ(result.exit_code, 1) << result.output << result.errors;
      EXPECT_TRUE(contains(result.output, "Canceled by user.\nERROR 1 during script!")) << result.output;
      EXPECT_FALSE(contains(result.output, "0000FFF0 FF")) << "SM ran to its end: " << result.output;
      EXPECT_FALSE(contains(result.output, "CMD>EM")) << result.output;
      EXPECT_TRUE(contains(checks[i].output, "00009000 5A \n")) << checks[i].output;
    }
  }
}

// A cancel or signal that comes after a command's last write, while the loop checks the target
// or before the next command's first write, is taken before that write: the next command writes
// nothing. (Points 1130-1144 end CM, 1145-1154 SM and the check after it, 1155-1159 PB before it
// programs.)
TEST(CancelOutcome, ACancelBetweenTwoCommandsReachesNoWriteOfTheNext) {
  std::vector<Point> points = sweep(1131, 1159, 2, "int");
  for (const char* signal : {"term", "hup"}) {
    const std::vector<Point> more = sweep(1130, 1159, 6, signal);
    points.insert(points.end(), more.begin(), more.end());
  }
  const SignalledRuns runs(byte_module + "SM 9000 9001\nPB 9100 77\n", points);
  const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM 9100 9100\n");
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(name(points[i]));
    EXPECT_EQ(runs.result(i).exit_code, 1) << runs.result(i).output << runs.result(i).errors;
    EXPECT_TRUE(contains(runs.result(i).output, "Canceled by user.\nERROR 1 during script!")) << runs.result(i).output;
    EXPECT_TRUE(contains(checks[i].output, "00009100 FF \n")) << runs.result(i).output << checks[i].output;
  }
}

// A secured part that holds data, cancelled or signalled anywhere from the interface's start to
// the moment CM would erase it to unsecure it (its first erase command is the 314th; the script
// starts at about the 255th): the run ends 1 and the part keeps its data.
TEST(CancelOutcome, ACancelAsCmStartsLeavesASecuredPartItsData) {
  const TempDir images;
  std::ofstream(images.file("image.bin"), std::ios::binary) << std::string(0x100, '\x5A');
  const std::string secured = "secured = yes\nimage = " + images.file("image.bin") + "\nimage_address = 0xC000\n";
  std::vector<Point> points = sweep(150, 313, 12, "int");
  for (const char* signal : {"term", "hup"}) {
    for (const std::uint32_t command : {200u, 262u, 290u, 313u}) points.push_back({command, signal});
  }
  points.push_back({313, "int"});
  const SignalledRuns runs(byte_module + "PB 9100 77\n", points, secured);
  const sim::DeviceConfig device = sim::default_device();
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(name(points[i]));
    EXPECT_EQ(runs.result(i).exit_code, 1) << runs.result(i).output << runs.result(i).errors;
    // The erase's line stands before the question that takes the cancel; the erase never ends.
    EXPECT_FALSE(contains(runs.result(i).output, "Erasing ... Done.")) << runs.result(i).output;
    const std::string state = runs.install(i).file("usb-interfaces.state");
    if (!std::filesystem::exists(state)) continue;
    std::array<std::uint8_t, 0x10000> memory{};
    ASSERT_EQ(sim::load_flash_state(state, device, memory), sim::StateFileResult::Ok);
    for (std::uint32_t address = 0xC000; address < 0xC100; ++address) {
      ASSERT_EQ(memory[address], 0x5A) << std::hex << address << "\n" << runs.result(i).output;
    }
  }
}

// During a value's programming, between values and at its read-back; during a block of PM.
TEST(CancelOutcome, ACancelDuringProgrammingEndsWithTheCancel) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"PB", byte_module + "PB 8000" + values(40, 2) + "\n", sweep(1180, 2040, 20, "int")},
      {"PW", word_module + "PW 8000" + values(20, 4) + "\n", sweep(1120, 1600, 20, "int")},
      {"PM", byte_module + "SS @app.s19\nPM\n", sweep(1200, 2200, 100, "int")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignalledRuns runs(c.script, c.points);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      SCOPED_TRACE(name(c.points[i]));
      expect_cancel(runs.result(i));
    }
  }
}

// During PS, from before its number is written to after it is read back: "Canceled by user."
// stands on a line of its own, never after the number's address, and a line says whether the
// board may carry the number. A board that cannot keeps its bytes blank and the file gives the
// number to the next board; one that may is never given it again.
TEST(CancelOutcome, ACancelDuringPsSaysWhetherTheNumberWasWritten) {
  const std::string number_009 = "030000FF80393030393030393930";
  const std::string number_010 = "030000FF80393030393130393030";
  const std::vector<Point> points = sweep(1150, 1180, 2, "int");
  const SignalledRuns runs(byte_module + "CS @board.ser\nPS\n", points, "", {{"board.ser", number_009}});
  const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM FF80 FF82\n");
  const std::string programming = "\nProgramming serial number 009 at address $0000FF80";
  const std::string not_written = "\nCanceled by user.\nSerial number 009 was not written to the board.\nERROR 1";
  const std::string may_carry =
      "\nCanceled by user.\nSerial number 009 may be on the board, whole or in part: its writing had begun. It is not "
      "given out again.\nERROR 1";
  std::size_t without_number = 0;
  std::size_t with_number = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ProgrammerResult& result = runs.result(i);
    SCOPED_TRACE(name(points[i]) + "\n" + result.output);
    EXPECT_EQ(result.exit_code, 1);
    const std::size_t cancel = result.output.find("Canceled by user.");
    ASSERT_NE(cancel, std::string::npos);
    EXPECT_EQ(result.output.at(cancel - 1), '\n');
    if (!contains(result.output, programming) || contains(result.output, programming + " Success.")) continue;
    const std::string file = read_text(runs.install(i).file("board.ser"));
    if (contains(result.output, programming + not_written)) {
      ++without_number;
      EXPECT_EQ(file, number_009);
      EXPECT_TRUE(contains(checks[i].output, "0000FF80 FF FF FF \n")) << checks[i].output;
    } else {
      EXPECT_TRUE(contains(result.output, programming + may_carry));
      ++with_number;
      EXPECT_EQ(file, number_010);
    }
  }
  EXPECT_GE(without_number, 2u);
  EXPECT_GE(with_number, 2u);
}

// Every signal whose default ends a process, besides SIGINT, SIGTERM and SIGHUP: each one a request to end.
const char* const requests_to_end[] = {"quit", "usr1", "usr2", "pwr", "xcpu", "vtalrm", "prof", "rtmin", "rtmin+7", "rtmax"};

// Each request to end at `command`, and pairs of signals in a row there.
std::vector<Point> every_request_at(std::uint32_t command) {
  std::vector<Point> points;
  for (const char* signal : requests_to_end) points.push_back({command, signal});
  for (const auto& [first, second] : {std::pair{"term", "term"}, {"hup", "hup"}, {"int", "int"}, {"quit", "usr1"}}) {
    points.push_back({command, first, second});
  }
  return points;
}

// During EM's write-back of its preserved range (its commands run from about 3280 to 3330), one
// request to end or two signals in a row wait for it: every preserved byte is back on the part.
TEST(CancelOutcome, EveryRequestToEndAndTwoInARowWaitForTheWriteBack) {
  const std::vector<Point> points = every_request_at(3300);
  const SignalledRuns runs(byte_module + "PB FFB0 11 22 33 44\n" + preserve_module + "EM\n", points);
  const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM FFB0 FFB3\n");
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(name(points[i]));
    const ProgrammerResult& result = runs.result(i);
    expect_ended_with_its_line(result, read_text(runs.install(i).file("run.log")));
    EXPECT_TRUE(contains(result.output, "Re-programming preserved data range $0000FFB0-$0000FFBF ... Done."))
        << result.output;
    EXPECT_EQ(checks[i].exit_code, 0) << checks[i].output;
    EXPECT_TRUE(contains(checks[i].output, "0000FFB0 11 22 33 44 \n")) << result.output << checks[i].output;
  }
}

// From the interface's start to the moment CM would erase a secured part to unsecure it, one
// request to end or two signals in a row end the run 1 and the part keeps its data.
TEST(CancelOutcome, EveryRequestToEndAndTwoInARowAsCmStartsLeaveASecuredPartItsData) {
  const TempDir images;
  std::ofstream(images.file("image.bin"), std::ios::binary) << std::string(0x100, '\x5A');
  const std::string secured = "secured = yes\nimage = " + images.file("image.bin") + "\nimage_address = 0xC000\n";
  std::vector<Point> points = every_request_at(262);
  const std::vector<Point> last = every_request_at(313);
  points.insert(points.end(), last.begin(), last.end());
  const SignalledRuns runs(byte_module + "PB 9100 77\n", points, secured);
  const sim::DeviceConfig device = sim::default_device();
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(name(points[i]));
    const ProgrammerResult& result = runs.result(i);
    expect_ended_with_its_line(result, read_text(runs.install(i).file("run.log")));
    EXPECT_FALSE(contains(result.output, "Erasing ... Done.")) << result.output;
    // A run ended before the simulated interface first saved the part leaves it as it was.
    const std::string state = runs.install(i).file("usb-interfaces.state");
    if (!std::filesystem::exists(state)) continue;
    std::array<std::uint8_t, 0x10000> memory{};
    ASSERT_EQ(sim::load_flash_state(state, device, memory), sim::StateFileResult::Ok);
    for (std::uint32_t address = 0xC000; address < 0xC100; ++address) {
      ASSERT_EQ(memory[address], 0x5A) << std::hex << address << "\n" << result.output;
    }
  }
}

// Two signals in a row during PS end the run at once, and still as one cancel would: a number
// whose writing had not begun goes back into the file (never one the board may carry), and the
// ending's line in the log stands on a line of its own, not after the number's address. (The
// status output's last lines may not reach stdout before an ending at once: the log has them.)
TEST(CancelOutcome, TwoSignalsInARowDuringPsGiveTheNumberBackAsACancelWould) {
  const std::string number_009 = "030000FF80393030393030393930";
  std::vector<Point> points;
  const char* const pairs[][2] = {{"term", "term"}, {"hup", "hup"}, {"int", "int"}, {"quit", "rtmin"}};
  for (std::uint32_t command = 1150; command <= 1180; command += 2) {
    const auto& pair = pairs[(command / 2) % std::size(pairs)];
    points.push_back({command, pair[0], pair[1]});
  }
  const SignalledRuns runs(byte_module + "CS @board.ser\nPS\n", points, "", {{"board.ser", number_009}});
  const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM FF80 FF82\n");
  std::size_t given_back = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ProgrammerResult& result = runs.result(i);
    SCOPED_TRACE(name(points[i]) + "\n" + result.output);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(contains(result.output, " Success.")) << result.output;
    const std::string log = read_text(runs.install(i).file("run.log"));
    const std::size_t line = log.find(programmer_signal_line);
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.at(line - 1), '\n') << log;
    if (read_text(runs.install(i).file("board.ser")) != number_009) continue;
    EXPECT_TRUE(contains(checks[i].output, "0000FF80 FF FF FF \n")) << checks[i].output;
    // Reserved, and its writing not begun (the block's address would follow): given back.
    if (contains(log, "Programming serial number 009 at address $0000FF80\r\n" + programmer_signal_line)) ++given_back;
  }
  EXPECT_GE(given_back, 2u);
}

}  // namespace
}  // namespace vx::test::cancel_outcome
