#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "production_run.h"
#include "support/pty_pair.h"
#include "support/text_contains.h"

// Stations that program boards from one serial-number file, each its own copy of the programmer
// with its own board, reaching the file by its name, a symbolic link or a hard link. Runs that
// fail, or end by a signal in the middle of PS, must never leave a number for the next board that
// a board already carries.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

const std::string one_board = "CM @SIM60_PRODUCTION.S8P\nCS @board.ser\nPS\nQU\n";
const std::string number_line = "Programming serial number ";

class Station {
 public:
  enum class Link { own, symbolic, hard };

  // Its board.ser is the file at `shared` (its own when empty).
  Station(const std::string& shared, Link link, const std::string& program = VX_PROGRAMMER_BINARY) : bench(program) {
    if (link == Link::own) return;
    fs::remove(bench.install.file("board.ser"));
    if (link == Link::symbolic) fs::create_symlink(shared, bench.install.file("board.ser"));
    if (link == Link::hard) fs::create_hard_link(shared, bench.install.file("board.ser"));
  }

  // A run on a new board, with `target_lines` in the bench's [target] section; `option` is a
  // switch of the command line, `input` its stdin.
  std::unique_ptr<ChildProcess> start(const std::string& target_lines = "",
                                      const std::vector<std::string>& extra_environment = {},
                                      const std::string& script = one_board, const std::string& option = "NOSCAN",
                                      const std::string& input = "/dev/null") {
    fs::remove(bench.install.file("production.state"));
    std::string text = bench.text("production.ini");
    text.insert(text.find("[target]\n") + 9, target_lines);
    bench.install.write("bench.ini", text);
    std::vector<std::string> environment = bench.install.environment();
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    return std::make_unique<ChildProcess>(bench.install.program(), bench.arguments(script, option), environment, input);
  }

  // The three serial-number bytes on the board of the last run, in hexadecimal.
  std::string board() const {
    Flash flash{};
    if (sim::load_flash_state(bench.install.file("production.state"), sim::default_device(), flash) !=
        sim::StateFileResult::Ok) {
      return blank_board;
    }
    std::string digits;
    for (std::size_t a = 0xFF80; a <= 0xFF82; ++a) digits += hex_pair(flash[a]);
    return digits;
  }

  static std::string hex_pair(std::uint8_t byte) {
    constexpr const char* digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xF]};
  }

  ProductionRun bench;
};

// The numbers a run's output reports programmed with success, as the bytes on the board.
std::vector<std::string> reported_numbers(const std::string& output) {
  std::vector<std::string> numbers;
  for (std::size_t at = output.find(number_line); at != std::string::npos; at = output.find(number_line, at + 1)) {
    const std::size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    if (!line.ends_with(" Success.")) continue;
    std::string bytes;
    for (const char digit : line.substr(number_line.size(), 3)) bytes += Station::hex_pair(static_cast<std::uint8_t>(digit));
    numbers.push_back(bytes);
  }
  return numbers;
}

// The serial-number file of the production example with three ASCII digits counting on from `next`.
std::string serial_file(int next) {
  std::string text = "030000FF80";
  for (const int digit : {next / 100, next / 10 % 10, next % 10}) {
    text += "39" + Station::hex_pair(static_cast<std::uint8_t>('0' + digit)) + "30";
  }
  return text;
}

// Every board that carries a whole number carries one no other board does, every number a run
// reported programmed is on exactly one board, and the file names a number no board carries.
void expect_numbers_used_once(const std::vector<std::string>& boards, const std::vector<std::string>& reported,
                              const std::string& file) {
  std::map<std::string, int> carried;
  for (const std::string& board : boards) {
    if (board.substr(0, 2) != "FF" && board.substr(2, 2) != "FF" && board.substr(4, 2) != "FF") ++carried[board];
  }
  for (const auto& [board, count] : carried) EXPECT_EQ(count, 1) << board << " is on " << count << " boards";
  for (const std::string& number : reported) EXPECT_EQ(carried[number], 1) << number << " reported programmed";
  std::string next;
  for (std::size_t digit = 0; digit < 3 && 10 + 6 * digit + 4 <= file.size(); ++digit) next += file.substr(12 + 6 * digit, 2);
  EXPECT_EQ(carried.count(next), 0u) << "the file names " << next << ", which a board carries";
}

// One board fails its read-back (a worn cell keeps the middle digit from it) and one run is ended by
// SIGTERM once its number is written; the stations' second boards are normal. Each station
// waits for the file while another one holds it.
TEST(SerialNumberStations, ThreeStationsOnOneFileThroughLinksNeverShareANumber) {
  Station own("", Station::Link::own);
  const std::string file = own.bench.install.file("board.ser");
  Station symbolic(file, Station::Link::symbolic);
  Station hard(file, Station::Link::hard);
  Station* stations[] = {&own, &symbolic, &hard};
  const char* first_boards[] = {"", "stuck_flash = 0xFF81\n", "signal_after_write = 3\nsignal = term\n"};

  std::vector<std::string> boards, reported;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (std::size_t i = 0; i < 3; ++i) runs.push_back(stations[i]->start(first_boards[i]));
  std::vector<int> codes;
  for (std::size_t i = 0; i < 3; ++i) {
    codes.push_back(runs[i]->wait_for_exit());
    boards.push_back(stations[i]->board());
    for (const std::string& number : reported_numbers(runs[i]->output())) reported.push_back(number);
  }
  EXPECT_EQ(codes[0], 0) << runs[0]->output();
  EXPECT_EQ(codes[1], 56) << runs[1]->output();
  EXPECT_TRUE(contains(runs[1]->output(), " Failed.\n")) << runs[1]->output();
  // Two of the three bytes took: the number is spent.
  EXPECT_EQ(boards[1].substr(2, 2), "FF");
  EXPECT_NE(boards[1].substr(0, 2), "FF");
  EXPECT_EQ(codes[2], 1) << runs[2]->output() << runs[2]->errors();
  EXPECT_TRUE(contains(runs[2]->output(), number_line)) << runs[2]->output();
  EXPECT_FALSE(contains(runs[2]->output(), " Success.")) << runs[2]->output();
  EXPECT_EQ(boards[2].find("FF"), std::string::npos) << "the cancelled board carries its number";

  runs.clear();
  for (Station* station : stations) runs.push_back(station->start());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i]->wait_for_exit(), 0) << runs[i]->output();
    boards.push_back(stations[i]->board());
    for (const std::string& number : reported_numbers(runs[i]->output())) reported.push_back(number);
  }
  EXPECT_EQ(reported.size(), 4u);
  expect_numbers_used_once(boards, reported, own.bench.text("board.ser"));
  // Six numbers used: the failed board's and the cancelled board's are spent.
  EXPECT_EQ(own.bench.text("board.ser"), serial_file(6));
  EXPECT_TRUE(fs::is_symlink(symbolic.bench.install.file("board.ser")));
  EXPECT_EQ(fs::hard_link_count(file), 2u);
}

// A station whose script has ended but stays open at its terminal until its operator presses
// Quit ("!" after a failure, "?" always) holds the file no longer; nor did it while its script
// ran between CS and PS. Another station programs its board at once, and no number repeats.
TEST(SerialNumberStations, AStationLeftOpenKeepsNoOtherStationWaiting) {
  struct Case {
    const char* what;
    std::string script;
    const char* option;
    const char* target_lines;
    const char* ended;
  };
  const Case cases[] = {
      {"a failure between CS and PS", "CM @SIM60_PRODUCTION.S8P\nCS @board.ser\nSS @missing.s19\nPS\nQU\n", "!", "",
       "ERROR 16 during script!"},
      {"a failure in PS", one_board, "!", "stuck_flash = 0xFF81\n", "ERROR 56 during script!"},
      {"a failure after PS", "CM @SIM60_PRODUCTION.S8P\nCS @board.ser\nPS\nSS @missing.s19\nQU\n", "!", "",
       "ERROR 16 during script!"},
      {"a success", "CM @SIM60_PRODUCTION.S8P\nCS @board.ser\nPS\n", "?", "", "SUCCESS - All programming steps completed."},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station open_station("", Station::Link::own);
    Station other(open_station.bench.install.file("board.ser"), Station::Link::symbolic);
    PtyPair terminal;
    ASSERT_TRUE(terminal.ok());
    const std::unique_ptr<ChildProcess> left_open =
        open_station.start(c.target_lines, {}, c.script, c.option, terminal.slave_path());
    ASSERT_TRUE(left_open->wait_for_errors(c.ended)) << left_open->output() << left_open->errors();
    // Its script's end lets go of the file on the way back to the loop.
    ASSERT_TRUE(answers_a_later_copy(open_station.bench.install, *left_open)) << left_open->errors();

    const std::unique_ptr<ChildProcess> next = other.start();
    EXPECT_EQ(next->wait_for_exit(), 0) << next->output();
    EXPECT_FALSE(contains(next->output(), "Waiting for serial file")) << next->output();
    EXPECT_EQ(left_open->wait_for_exit_within(0), std::nullopt) << "the first station is still open";
    left_open->signal(SIGTERM);
    left_open->wait_for_exit();

    const std::vector<std::string> boards{open_station.board(), other.board()};
    std::vector<std::string> reported = reported_numbers(left_open->output());
    for (const std::string& number : reported_numbers(next->output())) reported.push_back(number);
    EXPECT_EQ(reported_numbers(next->output()).size(), 1u) << next->output();
    expect_numbers_used_once(boards, reported, open_station.bench.text("board.ser"));
  }
}

// SIGTERM, SIGHUP and SIGINT (Esc while a command runs) at drawn points of PS, sent by the
// simulator at the target's flash writes and background debug commands; after each wave of
// signalled runs, a wave of normal runs on new boards. All stations share one file.
TEST(SerialNumberStations, SignalsDuringPsNeverLeaveTheNextBoardANumberABoardCarries) {
  constexpr unsigned seed = 55;
  constexpr std::size_t write_points = 3, command_points = 21, stations_at_once = 8;
  SCOPED_TRACE("seed " + std::to_string(seed));

  // Where PS runs, in the target's background debug commands, as the test host (built like the
  // programmer) counts them on the same bench and command file.
  Station measured("", Station::Link::own, VX_SERIAL_KILL_HOST);
  const std::unique_ptr<ChildProcess> measuring = measured.start("", {"VX_TEST_KILL_AT="});
  ASSERT_EQ(measuring->wait_for_exit(), 0) << measuring->output();
  const auto step_count = [&measuring](const std::string& step) {
    const std::string errors = measuring->errors();
    const std::size_t at = errors.find("step " + step + " ");
    EXPECT_NE(at, std::string::npos) << errors;
    return at == std::string::npos ? 0u : static_cast<std::uint32_t>(std::stoul(errors.substr(at + step.size() + 6)));
  };
  const std::uint32_t first_command = step_count("read") + 1, last_command = step_count("finished") + 5;
  ASSERT_LT(first_command, last_command);

  std::mt19937 random(seed);
  const char* signals[] = {"term", "hup", "int"};
  const auto signal_line = [&] { return std::string("signal = ") + signals[std::uniform_int_distribution<int>(0, 2)(random)] + "\n"; };
  std::vector<std::string> points;
  for (std::uint32_t write = 1; write <= write_points; ++write) {
    points.push_back("signal_after_write = " + std::to_string(write) + "\n" + signal_line());
  }
  for (std::size_t k = 0; k < command_points; ++k) {
    const std::uint32_t command = std::uniform_int_distribution<std::uint32_t>(first_command, last_command)(random);
    points.push_back("signal_after_bdc_command = " + std::to_string(command) + "\n" + signal_line());
  }

  std::vector<std::unique_ptr<Station>> stations;
  stations.push_back(std::make_unique<Station>("", Station::Link::own));
  const std::string file = stations[0]->bench.install.file("board.ser");
  while (stations.size() < stations_at_once) stations.push_back(std::make_unique<Station>(file, Station::Link::symbolic));

  std::vector<std::string> boards, reported;
  std::size_t ended_in_ps = 0;
  for (std::size_t wave = 0; wave < points.size(); wave += stations_at_once) {
    const std::size_t count = std::min(stations_at_once, points.size() - wave);
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (std::size_t i = 0; i < count; ++i) runs.push_back(stations[i]->start(points[wave + i]));
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(points[wave + i]);
      const int code = runs[i]->wait_for_exit();
      const std::string output = runs[i]->output();
      EXPECT_TRUE(contains(output, "CMD>PS")) << output;
      if (code != 0 && !contains(output, " Success.")) ++ended_in_ps;
      boards.push_back(stations[i]->board());
      for (const std::string& number : reported_numbers(output)) reported.push_back(number);
    }
    runs.clear();
    for (std::size_t i = 0; i < count; ++i) runs.push_back(stations[i]->start());
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(runs[i]->wait_for_exit(), 0) << runs[i]->output();
      boards.push_back(stations[i]->board());
      const std::vector<std::string> numbers = reported_numbers(runs[i]->output());
      EXPECT_EQ(numbers, std::vector<std::string>{boards.back()}) << runs[i]->output();
      for (const std::string& number : numbers) reported.push_back(number);
    }
  }
  expect_numbers_used_once(boards, reported, stations[0]->bench.text("board.ser"));
  std::cout << "signal points (seed " << seed << "): " << points.size() << " in commands " << first_command << "-"
            << last_command << "; runs that a signal ended inside PS: " << ended_in_ps << "\n";
  EXPECT_GE(ended_in_ps, points.size() / 2);
}

}  // namespace
}  // namespace vx::test
