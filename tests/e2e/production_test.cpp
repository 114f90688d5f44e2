#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "loaders/object_image.h"
#include "loaders/srecord_image.h"
#include "platform/clock.h"
#include "production_run.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/text_contains.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

using ObjectBytes = std::map<std::int32_t, std::uint8_t>;


ObjectBytes srecord_file_bytes(const std::string& path) {
  ObjectBytes bytes;
  EXPECT_TRUE(loaders::read_srecord_image(ShortText(path))) << path;
  loaders::rewind_object_image();
  std::int32_t address = 0;
  std::uint8_t byte = 0;
  while (loaders::next_image_byte(address, byte)) bytes[address] = byte;
  loaders::reset_object_image();
  return bytes;
}

// The value the status line "(Recommended Trim = $xx)" gave.
int recommended_trim(const std::string& output) {
  const std::string marker = "(Recommended Trim = $";
  const std::size_t at = output.find(marker);
  return at == std::string::npos ? -1 : std::stoi(output.substr(at + marker.size(), 2), nullptr, 16);
}

TEST(ProductionExample, OneBoardEndToEnd) {
  ProductionRun bench;
  const ProgrammerResult result = bench.run_example();
  ASSERT_EQ(result.exit_code, 0) << result.output << result.errors;
  const Flash flash = bench.flash();

  for (const auto& [address, byte] : srecord_file_bytes(bench.install.file("app.s19"))) {
    EXPECT_EQ(flash.at(static_cast<std::size_t>(address)), byte) << std::hex << address;
  }
  const int trim = recommended_trim(result.output);
  ASSERT_GT(trim, 0) << result.output;
  EXPECT_EQ(flash[0xFFAF], trim);
  EXPECT_TRUE(contains(result.output, "Programming serial number 000 at address $0000FF80 Success.\n")) << result.output;
  EXPECT_EQ(flash[0xFF80], '0');
  EXPECT_EQ(flash[0xFF81], '0');
  EXPECT_EQ(flash[0xFF82], '0');
  EXPECT_EQ(bench.text("board.ser"), "030000FF80393030393030393130");

  const ObjectBytes uploaded = srecord_file_bytes(bench.install.file("upload.s19"));
  ASSERT_FALSE(uploaded.empty());
  for (const auto& [address, byte] : uploaded) EXPECT_EQ(flash.at(static_cast<std::size_t>(address)), byte) << std::hex << address;
  EXPECT_EQ(uploaded.count(0xFFAF), 1u);

  EXPECT_TRUE(contains(result.output, "   Checksum Verification Successful. (Cumulative Checksum16+CRC8=$")) << result.output;
  EXPECT_TRUE(contains(result.output, "CMD>GO Frequency ~ ")) << result.output;
}

// A signal at any moment of a run, start-up included: the run ends within a second or so, and
// never with 0 unless its script ran to QU. (The whole example takes about half a second.)
TEST(ProductionExample, ASignalNeverEndsAnUnfinishedRunWithSuccess) {
  for (const int delay_ms : {0, 100, 250, 400}) {
    SCOPED_TRACE(delay_ms);
    ProductionRun bench;
    ChildProcess child(bench.install.program(), bench.arguments(bench.example_script()), bench.install.environment());
    platform::clock().sleep_microseconds(static_cast<std::uint64_t>(delay_ms) * 1000);
    child.signal(SIGTERM);
    const std::uint64_t signalled = platform::clock().monotonic_microseconds();
    const int code = child.wait_for_exit();
    EXPECT_LT(platform::clock().monotonic_microseconds() - signalled, 2'500'000u);
    if (code == 0) {
      EXPECT_TRUE(contains(child.output(), "CMD>QU")) << child.output();
    } else if (code != -1) {
      // The cancel result, or the cancelled command's own.
      EXPECT_TRUE(contains(child.errors(), "ended by a signal before the script completed")) << code << child.errors();
    }
  }
}

// A reader of stdout that goes away (here at the first "CMD>PM", as `| head` or a closed CI log
// pipe would) ends nothing: the script completes, the log holds every line and the exit code is
// the script's.
TEST(ProductionExample, AReaderOfStdoutThatGoesAwayEndsNothing) {
  ProductionRun bench;
  const std::string log = bench.install.file("run.log");
  const std::string code_file = bench.install.file("exit code");
  std::vector<std::string> arguments{"-c", "{ \"$@\"; echo $? > \"$0\"; } | grep -q -m1 '^CMD>PM'", code_file,
                                     bench.install.program(), "/LOGFILE", log};
  for (const std::string& word : bench.arguments(bench.example_script())) arguments.push_back(word);
  ChildProcess shell("/bin/sh", arguments, bench.install.environment());
  EXPECT_EQ(shell.wait_for_exit(), 0) << shell.errors();
  EXPECT_EQ(read_file(code_file), "0\n") << shell.errors();
  EXPECT_EQ(shell.output(), "");

  const std::string logged = read_file(log);
  for (const char* line : {"\r\nCMD>PM", "\r\nCMD>VM", "\r\nProgramming serial number 000 at address $0000FF80",
                           "\r\nCMD>GO Frequency ~ ", "\r\nCMD>QU"}) {
    EXPECT_TRUE(contains(logged, line)) << line << "\n" << logged;
  }
  EXPECT_EQ(bench.text("board.ser"), "030000FF80393030393030393130");
}

// Files that are no regular files are refused before anything reads them, instead of blocking.
TEST(ProductionExample, FilesThatAreNoRegularFilesAreRefused) {
  ProductionRun bench;
  const std::string fifo = bench.install.file("algorithm.S8P");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/zero")}) {
    const ProgrammerResult result = bench.run("CM " + name + "\n");
    EXPECT_NE(result.exit_code, 0) << name << result.output;
  }
  fs::create_directory(bench.install.file("folder.cfg"));
  EXPECT_EQ(run_programmer(bench.install, {"NOSCAN", bench.install.file("folder.cfg"), "USB1"}).exit_code, 43);
}

TEST(ProductionExample, TheNextBoardGetsTheNextNumber) {
  ProductionRun bench;
  ASSERT_EQ(bench.run_example().exit_code, 0);
  const ProgrammerResult second = bench.run_example();
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_TRUE(contains(second.output, "Programming serial number 001 at address $0000FF80 Success.\n")) << second.output;
  // EN erased the module, the trim location with it.
  EXPECT_TRUE(contains(second.output, "Programming Trim value $")) << second.output;
  EXPECT_EQ(bench.text("board.ser"), "030000FF80393030393030393230");
}

// Two installed copies program boards at once from one serial-number file (here through a
// symbolic link): each board gets its own number and the file counts on by two.
TEST(ProductionExample, TwoCopiesAtOnceNeverShareASerialNumber) {
  ProductionRun first;
  ProductionRun second;
  fs::remove(second.install.file("board.ser"));
  fs::create_symlink(first.install.file("board.ser"), second.install.file("board.ser"));
  // The delay keeps each run between its read and its rewrite while the other one starts.
  const std::string script = "CM @SIM60_PRODUCTION.S8P\nCS @board.ser\nDE 300\nPS\n";
  ChildProcess one(first.install.program(), first.arguments(script), first.install.environment());
  ChildProcess two(second.install.program(), second.arguments(script), second.install.environment());
  ASSERT_EQ(one.wait_for_exit(), 0) << one.output();
  ASSERT_EQ(two.wait_for_exit(), 0) << two.output();
  const std::string numbers = one.output() + two.output();
  EXPECT_TRUE(contains(numbers, "Programming serial number 000 at address")) << numbers;
  EXPECT_TRUE(contains(numbers, "Programming serial number 001 at address")) << numbers;
  EXPECT_TRUE(fs::is_symlink(second.install.file("board.ser")));
  EXPECT_EQ(first.text("board.ser"), "030000FF80393030393030393230");
}

TEST(ProductionExample, TheLastSerialNumberEndsWith55AndLeavesTheFile) {
  ProductionRun bench;
  const std::string last = "030000FF80393930393930393930";
  bench.install.write("board.ser", last);
  const ProgrammerResult result = bench.run_example();
  EXPECT_EQ(result.exit_code, 55) << result.output;
  EXPECT_TRUE(contains(result.output, "Error - Can NOT update Serial Number.\nERROR 55 during script!\n")) << result.output;
  EXPECT_EQ(bench.text("board.ser"), last);
}

// A user writes a serial-number file from cquill.doc alone: its worked example is what PS does.
TEST(ProductionExample, TheReferencesSerialNumberExampleIsWhatPsDoes) {
  std::ifstream reference(VX_SHIPPED_REFERENCE);
  std::vector<std::string> files;
  std::string said;
  bool in_section = false;
  for (std::string line; std::getline(reference, line);) {
    if (line == "SERIAL-NUMBER FILE") in_section = true;
    if (in_section && line == "CONFIGURATION LINES") break;
    if (!in_section || line.rfind("  ", 0) != 0) continue;
    const std::string text = line.substr(2);
    if (text.rfind("Programming serial number ", 0) == 0) said = text;
    if (text.size() > 10 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos) files.push_back(text);
  }
  ASSERT_EQ(files.size(), 2u) << "the file before and after PS";
  ASSERT_FALSE(said.empty());

  ProductionRun bench;
  bench.install.write("board.ser", files[0]);
  const ProgrammerResult result = bench.run("CM @SIM60_PRODUCTION.S8P\nCS @board.ser\nPS\n");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, said + "\n")) << said << "\n" << result.output;
  EXPECT_EQ(bench.text("board.ser"), files[1]);
  const Flash flash = bench.flash();
  EXPECT_EQ(std::string({static_cast<char>(flash[0xFF80]), static_cast<char>(flash[0xFF81]), static_cast<char>(flash[0xFF82])}),
            said.substr(std::string("Programming serial number ").size(), 3));
}

// Unsorted, VM compares the lines PM programs, Intel hex as S-records: a board programmed from
// one file and verified against another stops at the first byte that differs.
TEST(ProductionExample, UnsortedVerifyComparesIntelHexAsPmProgramsIt) {
  struct Case {
    const char* programmed;
    const char* verified;
    const char* option;
    int result;
    const char* lines;
  };
  const char* differs = "Verifying Address $08000. Verify error at address $08000.\nByte in module is $00 and should be $99.\n";
  const Case cases[] = {
      {"a.hex", "b.hex", "NOSORT", 3, differs},
      {"a.s19", "b.s19", "NOSORT", 3, differs},
      {"a.s19", "b.s19", "NOSCAN", 3, differs},
      {"a.hex", "a.hex", "NOSORT", 0, "Verifying Address $0800F. Verified.\n"},
      {"a.hex", "a.s19", "NOSORT", 0, "Verifying Address $0800F. Verified.\n"},
      // The range check reads the Intel hex lines as it reads S-records.
      {"a.hex", "broken.hex", "NOSORT", 2, "Error reading S record file."},
  };
  const std::pair<const char*, const char*> files[] = {
      {"a.hex", ":10800000000102030405060708090A0B0C0D0E0FF8\n:00000001FF\n"},
      {"b.hex", ":1080000099999999999999999999999999999999E0\n:00000001FF\n"},
      {"a.s19", "S1138000000102030405060708090A0B0C0D0E0FF4\nS9030000FC\n"},
      {"b.s19", "S113800099999999999999999999999999999999DC\nS9030000FC\n"},
      // The first line matches the board; the second does not read.
      {"broken.hex", ":10800000000102030405060708090A0B0C0D0E0FF8\n:02801000ZZ01FF\n:00000001FF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.programmed) + " " + c.verified + " " + c.option);
    ProductionRun bench;
    for (const auto& [name, text] : files) bench.install.write(name, text);
    const ProgrammerResult result = bench.run(
        "CM @SIM60_PRODUCTION.S8P\nSS @" + std::string(c.programmed) + "\nEN\nPM\nSS @" + c.verified + "\nVM\n", c.option);
    EXPECT_EQ(result.exit_code, c.result) << result.output;
    EXPECT_TRUE(contains(result.output, c.lines)) << result.output;
  }
}

// Every result a command file can end with: the exit code is the result and the last status
// line says so.
TEST(ProductionExample, FailuresEndWithTheirResultAsExitCodeAndLastLine) {
  struct Case {
    int result;
    const char* script;
    const char* option = "NOSCAN";
  };
  const Case cases[] = {
      {2, "CM @SIM60_PRODUCTION.S8P\nSS @broken.s19\nPM\n"},
      {3, "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nEN\nPM\nSS @other.s19\nVM\n"},
      {5, "CM @SIM60_PRODUCTION.S8P\nVC\n"},
      {5, "CM @SIM60_PRODUCTION.S8P\nPM\n"},
      {14, "CM @SIM60_NEWER_VERSION.S8P 10B0\n"},
      {15, "CM @SIM60_ENABLE_FAILS.S8P 10B0\n"},
      {16, "CM @SIM60_PRODUCTION.S8P\nCS @none.ser\n"},
      {18, "CM @SIM60_PRODUCTION.S8P\nSS @trim.s19\nEN\nPM\nPT\n"},
      {19, "CM @SIM60_PRODUCTION.S8P\nPB 0100 12\n"},
      {22, "CM @SIM60_WORD.S8P 10B0\nPW 8001 1234\n"},
      {33, "PM\n"},
      {33, "CM @SIM60_NO_CRC.S8P 10B0\nVC\n"},
      {33, "CM @SIM60_NO_SERIALIZE.S8P 10B0\nCS @board.ser\n"},
      {33, "CM @SIM60_BYTE.S8P 10B0\nPT\n"},
      {36, "CM @INVALID.S8P 10B0\n"},
      {39, "CM @SIM60_PRODUCTION.S8P\nVV 0x12\n"},
      {39, "CM @SIM60_BYTE.S8P\n"},
      {41, "CM @NONE.S8P 10B0\n"},
      {44, "DE 0\n"},
      {47, ":FOO 1\n"},
      {50, "CM @SIM60_PRODUCTION.S8P\nSS @outside.s19\nVC\n"},
      {51, "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nEN\nPM\nSS @other.s19\nVC\n"},
      {52, "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nVC\n", "NOSORT"},
      {53, "CM @SIM60_PRODUCTION.S8P\nCS @bad.ser\n"},
      {56, "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nEN\nPM\nCS @board.ser\nPS\nPS\n"},
      {61, "CM @SIM60_PRODUCTION.S8P\nVV 1000000\n"},
      {62, "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nEN\nPM\nCS @locked.ser\nPS\n"},
  };
  std::vector<std::unique_ptr<ProductionRun>> benches;
  std::vector<ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    ProductionRun& bench = *benches.emplace_back(std::make_unique<ProductionRun>());
    bench.install.write("outside.s19", "S1050100AABB94\nS9030000FC\n");
    bench.install.write("other.s19", "S105FFFE80017C\nS9030000FC\n");
    bench.install.write("bad.ser", "000000FF80");
    // Another value in the trim location.
    bench.install.write("trim.s19", "S104FFAF123B\nS9030000FC\n");
    bench.install.write("broken.s19", "S1078000343434\nS9030000FC\n");
    bench.install.write("INVALID.S8P", "PRESERVE_RANGE=0000XX00/0000EF0F/\r\n" + bench.text("SIM60_BYTE.S8P"));
    // A serial-number file that cannot be rewritten: an input/output failure of the run.
    fs::permissions(bench.install.write("locked.ser", "010000FF80393030"), fs::perms::owner_read);
    launches.push_back({&bench.install, bench.arguments(c.script, c.option)});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, c.result) << c.script << "\n" << result.output;
    const std::string last_line = "ERROR " + std::to_string(c.result) + " during script!\n";
    EXPECT_TRUE(result.output.ends_with(last_line)) << c.script << "\n" << result.output;
  }
}


// The production example killed at points spread over a run, each kill followed by a normal run
// on the same board and serial-number file. The kills at the target's flash writes (the
// simulator's kill_after_write) land in EN, PM, PT and PS; VM and VC write nothing, so kills at the
// target's background debug commands (kill_after_bdc_command) land in them. Signals sent from
// outside once PM's last byte is in the state file, after a drawn delay, land wherever the run
// has got to by then. Every normal run must end 0 with the application, the trim and serial
// number N on the board and N + 1 in the file; no run may end 0 without the right flash.
namespace production_kills {

constexpr unsigned seed = 50;
// The target's flash writes in a run on a programmed board: EN's mass erase, PM's 77 bytes
// (8000-8049, FFBF, FFFE-FFFF), PT's trim byte and PS's three digits.
constexpr std::uint32_t erase_write = 1, last_program_write = 78, trim_write = 79, last_write = 82;
// The target's background debug commands in that run: VM's from its first byte read to the status
// reads that end it, VC's from the first after them to the last before PT.
constexpr std::uint32_t first_verify_command = 1922, first_checksum_command = 2007, last_checksum_command = 2164;
constexpr std::size_t drawn_program_writes = 11, drawn_commands_per_phase = 2, signal_points = 2;
// Boards side by side (a run spends much of its time waiting); a signal point first in each wave,
// whose wait for its moment is then its own.
constexpr std::size_t boards = 12;

struct KillPoint {
  std::uint32_t write = 0;     // by kill_after_write
  std::uint32_t command = 0;   // by kill_after_bdc_command; neither: by signal
  std::uint32_t delay_ms = 0;  // a signal's, after PM's last byte reached the state file

  bool by_signal() const { return write == 0 && command == 0; }
};

std::string phase(const KillPoint& point) {
  if (point.by_signal()) return "signal";
  if (point.command != 0) return point.command < first_checksum_command ? "VM" : "VC";
  if (point.write == erase_write) return "EN";
  if (point.write <= last_program_write) return "PM";
  return point.write == trim_write ? "PT" : "PS";
}

std::string describe(const KillPoint& point) {
  return phase(point) + " write " + std::to_string(point.write) + " command " + std::to_string(point.command) +
         " delay " + std::to_string(point.delay_ms);
}

// Every write outside PM's middle, drawn ones in it, drawn commands in VM and in VC, and the signals.
std::vector<KillPoint> kill_points() {
  std::mt19937 random(seed);
  const auto draw = [&random](std::uint32_t first, std::uint32_t last) {
    return std::uniform_int_distribution<std::uint32_t>(first, last)(random);
  };
  std::set<std::uint32_t> writes{erase_write, erase_write + 1, last_program_write};
  for (std::uint32_t w = trim_write; w <= last_write; ++w) writes.insert(w);
  const std::size_t fixed = writes.size();
  while (writes.size() < fixed + drawn_program_writes) writes.insert(draw(erase_write + 2, last_program_write - 1));
  std::vector<KillPoint> signals, placed;
  for (std::size_t k = 0; k < signal_points; ++k) signals.push_back({0, 0, draw(0, 30)});
  for (const std::uint32_t w : writes) placed.push_back({w, 0, 0});
  for (const auto& [first, last] : {std::pair{first_verify_command, first_checksum_command - 1},
                                    std::pair{first_checksum_command, last_checksum_command}}) {
    std::set<std::uint32_t> commands;
    while (commands.size() < drawn_commands_per_phase) commands.insert(draw(first, last));
    for (const std::uint32_t c : commands) placed.push_back({0, c, 0});
  }
  std::vector<KillPoint> points;
  auto next = placed.begin();
  for (const KillPoint& signal : signals) {
    points.push_back(signal);
    for (std::size_t i = 1; i < boards && next != placed.end(); ++i) points.push_back(*next++);
  }
  points.insert(points.end(), next, placed.end());
  return points;
}

// One board on the example's bench, and the example's serial-number file.
class Board {
 public:
  explicit Board(const std::string& example_bench) : bench_text_(example_bench) {}

  std::unique_ptr<ChildProcess> start(const KillPoint* point) {
    std::string text = bench_text_;
    const std::size_t target = text.find("[target]\n") + 9;
    if (point != nullptr && point->write != 0) {
      text.insert(target, "kill_after_write = " + std::to_string(point->write) + "\n");
    }
    if (point != nullptr && point->command != 0) {
      text.insert(target, "kill_after_bdc_command = " + std::to_string(point->command) + "\n");
    }
    bench.install.write("bench.ini", text);
    return std::make_unique<ChildProcess>(bench.install.program(), bench.arguments(bench.example_script()),
                                          bench.install.environment());
  }
  // The state file as it is now: none when it cannot be read.
  std::optional<Flash> flash() const {
    Flash memory{};
    if (sim::load_flash_state(bench.install.file("production.state"), sim::default_device(), memory) !=
        sim::StateFileResult::Ok) {
      return std::nullopt;
    }
    return memory;
  }

  ProductionRun bench;

 private:
  std::string bench_text_;
};

// The serial-number file's next number: after the count and the address, three digits, each kept
// as its highest character, its own and its lowest in hexadecimal.
int file_number(const std::string& text) {
  int number = 0;
  for (std::size_t digit = 0; digit < 3 && 10 + 6 * digit + 6 <= text.size(); ++digit) {
    number = number * 10 + std::stoi(text.substr(10 + 6 * digit + 2, 2), nullptr, 16) - '0';
  }
  return number;
}

struct Expected {
  ObjectBytes application;
  int trim = -1;
};

// Empty when the board holds the application, the trim and a serial number one below the file's.
std::string board_fault(const Board& board, const Expected& expected) {
  const std::optional<Flash> flash = board.flash();
  if (!flash) return "no state file";
  for (const auto& [address, byte] : expected.application) {
    if ((*flash)[static_cast<std::size_t>(address)] != byte) return "application byte at " + std::to_string(address);
  }
  if ((*flash)[0xFFAF] != expected.trim) return "trim";
  const std::string digits{static_cast<char>((*flash)[0xFF80]), static_cast<char>((*flash)[0xFF81]),
                           static_cast<char>((*flash)[0xFF82])};
  if (digits.find_first_not_of("0123456789") != std::string::npos) return "serial number";
  const int next = file_number(board.bench.text("board.ser"));
  if (next != std::stoi(digits) + 1) return "board " + digits + ", file " + std::to_string(next);
  return "";
}

// Sends SIGKILL once PM's last byte is in the state file and the delay has passed.
void kill_after_program(ChildProcess& child, const Board& board, const Expected& expected, std::uint32_t delay_ms) {
  const auto programmed = [&] {
    const std::optional<Flash> flash = board.flash();
    return flash && (*flash)[0xFFFF] == expected.application.at(0xFFFF) && (*flash)[0xFFAF] == 0xFF;
  };
  for (int polls = 0; polls < 20'000 && !programmed(); ++polls) {
    platform::clock().sleep_microseconds(500);
  }
  platform::clock().sleep_microseconds(std::uint64_t{delay_ms} * 1000);
  child.signal(SIGKILL);
}

}  // namespace production_kills

TEST(ProductionExample, KilledAnywhereTheNextRunLeavesTheRightBoardAndNumber) {
  using namespace production_kills;
  const std::string example_bench = read_file(std::string(VX_PRODUCTION_EXAMPLE) + "/production.ini");
  std::vector<std::unique_ptr<Board>> benches;
  for (std::size_t i = 0; i < boards; ++i) benches.push_back(std::make_unique<Board>(example_bench));
  Expected expected{srecord_file_bytes(benches[0]->bench.install.file("app.s19")), -1};
  std::size_t runs = 0, killed_runs = 0, killed = 0, killed_ended_0 = 0, killed_ended_other = 0,
              signals_before_trim = 0, wrong_after_0 = 0;

  // One board programmed first, and each board a copy of it, so that EN erases it in the killed runs.
  const std::unique_ptr<ChildProcess> first = benches[0]->start(nullptr);
  ASSERT_EQ(first->wait_for_exit(), 0) << first->output();
  ++runs;
  expected.trim = recommended_trim(first->output());
  ASSERT_GT(expected.trim, 0);
  for (std::size_t i = 1; i < boards; ++i) {
    for (const char* name : {"production.state", "board.ser"}) {
      fs::copy_file(benches[0]->bench.install.file(name), benches[i]->bench.install.file(name),
                    fs::copy_options::overwrite_existing);
    }
  }

  const std::vector<KillPoint> points = kill_points();
  ASSERT_GE(points.size(), 20u);
  std::map<std::string, std::size_t> phases;
  for (std::size_t wave = 0; wave < points.size(); wave += boards) {
    const std::size_t count = std::min(boards, points.size() - wave);
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (std::size_t i = 0; i < count; ++i) children.push_back(benches[i]->start(&points[wave + i]));
    for (std::size_t i = 0; i < count; ++i) {
      const KillPoint& point = points[wave + i];
      if (point.by_signal()) kill_after_program(*children[i], *benches[i], expected, point.delay_ms);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const KillPoint& point = points[wave + i];
      SCOPED_TRACE(describe(point));
      const int code = children[i]->wait_for_exit();
      ++runs;
      ++killed_runs;
      ++phases[phase(point)];
      if (children[i]->ending_signal() == SIGKILL) {
        ++killed;
        // A kill between PM and PT (in VM or VC) leaves the application without its trim.
        const std::optional<Flash> flash = benches[i]->flash();
        const bool before_trim =
            flash && (*flash)[0xFFFF] == expected.application.at(0xFFFF) && (*flash)[0xFFAF] == 0xFF;
        if (point.by_signal() && before_trim) ++signals_before_trim;
        if (point.command != 0) {
          EXPECT_TRUE(before_trim);
        }
      } else if (code == 0) {
        ++killed_ended_0;
        if (!board_fault(*benches[i], expected).empty()) ++wrong_after_0;
      } else {
        ++killed_ended_other;
      }
      if (!point.by_signal()) {
        EXPECT_EQ(children[i]->ending_signal(), SIGKILL) << children[i]->output();
      }
    }
    for (std::size_t i = 0; i < count; ++i) children[i] = benches[i]->start(nullptr);
    for (std::size_t i = 0; i < count; ++i) {
      const KillPoint& point = points[wave + i];
      SCOPED_TRACE(describe(point));
      const int code = children[i]->wait_for_exit();
      ++runs;
      const std::string fault = board_fault(*benches[i], expected);
      if (code == 0 && !fault.empty()) ++wrong_after_0;
      EXPECT_EQ(code, 0) << children[i]->output() << children[i]->errors();
      EXPECT_EQ(fault, "") << children[i]->output();
    }
  }
  EXPECT_EQ(wrong_after_0, 0u);
  std::cout << "kill points (seed " << seed << "): " << points.size() << " (";
  for (const auto& [name, n] : phases) std::cout << name << " " << n << ", ";
  std::cout << "signals landing before PT " << signals_before_trim << "); runs " << runs << "; killed runs "
            << killed_runs << ": killed " << killed << ", ended 0 " << killed_ended_0 << ", ended otherwise "
            << killed_ended_other << "; runs ending 0 without the right flash " << wrong_after_0 << "\n";
}

}  // namespace
}  // namespace vx::test
