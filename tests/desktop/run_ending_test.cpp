#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/main_window_acts.h"
#include "desktop/part_state.h"
#include "desktop/screen_rows.h"
#include "desktop/x_session.h"
#include "e2e/signal_ending.h"
#include "e2e/srecord_lines.h"

// Every way a user, a signal or the loss of the display ends the programmer's run on a real
// desktop, while an erase puts its preserved ranges back on the part: the write-back ends first,
// then the run, with the cancel's line and 1.
namespace vx::test::desktop {
namespace {

constexpr std::uint32_t preserved_first = 0xD0B0;
constexpr std::uint32_t preserved_last = 0xFFAF;
// Flash writes of the write-back: each preserved byte is one, and the erase is behind them.
constexpr std::uint32_t write_back_write = 5000, later_write_back_write = 9000;

std::uint8_t pattern_byte(std::uint32_t address) { return static_cast<std::uint8_t>(address * 7 + 3); }

// Finds the programmer's window, waits until the bench has frozen the program, acts on the frozen
// window and lets the program go on: the act is waiting at that point however busy the machine is.
void act_while_frozen(const XSession& x, ChildProcess& program, const std::function<void(XWindow)>& act) {
  const XWindow main = x.wait_for_window(program.pid(), "9S08JM60 Programmer");
  ASSERT_NE(main, 0u) << program.errors();
  ASSERT_TRUE(program.wait_for_stop_within(60'000)) << program.output() << program.errors();
  act(main);
  program.signal(SIGCONT);
}

// How a run ended: its result, status output and stderr, and its log's text.
using EndingLines = std::function<void(const ProgrammerResult&, const std::string& log)>;

// The cancel's line in the status output, and closing the log.
void expect_cancel_lines(const ProgrammerResult& result, const std::string& log) {
  EXPECT_NE(result.output.find("Canceled by user.\nERROR 1 during script!"), std::string::npos) << result.output;
  EXPECT_TRUE(log.ends_with("Canceled by user.\r\nERROR 1 during script!\r\n")) << log;
}

// The program ended 1 with `lines`, and its end reported no fault of its own.
void expect_ended_whole(ChildProcess& program, const std::string& log, const EndingLines& lines) {
  const std::optional<int> exit_code = program.wait_for_exit_within(exit_limit_ms);
  EXPECT_EQ(exit_code, std::optional<int>(1)) << program.output() << program.errors();
  lines({exit_code.value_or(-1), program.output(), program.errors()}, read_file(log));
  for (const char* fault : {"Sanitizer", "runtime error", "Segmentation"}) {
    EXPECT_EQ(program.errors().find(fault), std::string::npos) << program.errors();
  }
}

// A way to end a run while the bench holds the program frozen: what is done then, the lines the
// run ends with, and what is done at a second freeze further on, when there is one.
struct FrozenEnding {
  std::string name;
  std::function<void(ChildProcess&, XWindow)> act;
  EndingLines lines = expect_cancel_lines;
  std::function<void(ChildProcess&)> then_act = {};
};

// Requests to end sent to the frozen program and taken as it goes on: one signal, or two in a row.
// A standard signal sent twice to a stopped program arrives once, so a pair is two of them, a
// real-time signal twice (those are queued), or `later`, sent at a second freeze once the program
// has taken the first. One signal is the run's cancel, with the signal's line on stderr; two in a
// row may end the run at once, with that line closing the log.
FrozenEnding signal_ending(const std::vector<int>& numbers, int later = 0) {
  std::string name;
  for (const int number : numbers) name += (name.empty() ? "" : " and ") + std::string(strsignal(number));
  const auto send = [numbers](ChildProcess& program, XWindow) {
    for (const int number : numbers) program.signal(number);
  };
  if (later != 0) {
    return {name + ", then " + strsignal(later), send, expect_ended_with_its_line,
            [later](ChildProcess& program) { program.signal(later); }};
  }
  if (numbers.size() > 1) return {name, send, expect_ended_with_its_line};
  return {name, send, [](const ProgrammerResult& result, const std::string& log) {
            expect_cancel_lines(result, log);
            EXPECT_NE(result.errors.find(programmer_signal_line), std::string::npos) << result.errors;
          }};
}

// The display lost while the program is frozen: the window server ends as it does at a logout, or
// it closes the program's connection as when a user kills its window. Either way the program
// meets the closed connection when it goes on.
enum class Loss { window_killed, server_ended };

void lose_display(XSession& x, XWindow main, Loss loss) {
  if (loss == Loss::server_ended) {
    x.end_server();
    return;
  }
  x.kill_client(main);
}

const char* loss_name(Loss loss) { return loss == Loss::server_ended ? "server ended" : "window killed"; }

// The bench's time, as the example has it or as the clock on the wall.
enum class BenchTime { virtual_time, real_time };


// The part holds a pattern over the preserved range, and an algorithm file preserves that range.
class RunEndingOnTheDesktop : public ::testing::Test {
 protected:
  RunEndingOnTheDesktop() {
    std::string pattern;
    for (std::uint32_t address = preserved_first; address <= preserved_last; address += 32) {
      std::vector<std::uint8_t> data;
      for (std::uint32_t at = address; at < address + 32 && at <= preserved_last; ++at) {
        data.push_back(pattern_byte(at));
      }
      pattern += srecord_line(address, data);
    }
    install.write("pattern.s19", pattern);
    const std::string byte_routines = read_file(std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P");
    install.write("SIM60_BYTE.S8P", byte_routines);
    // Module addresses: the part's D0B0-FFAF with the module at 10B0.
    install.write("PRESERVING.S8P", "PRESERVE_RANGE=0000C000/0000EEFF/\r\n" + byte_routines);
  }

  ProgrammerResult run_script(const std::string& script) const {
    return run_programmer(install, {"NOSCAN", install.write("script.cfg", script), "USB1"});
  }

  // EM on the desktop; the bench freezes the program in the middle of the write-back (and later in
  // it again when the ending acts twice), the ending acts then, and the program goes on: the part
  // gets every preserved byte back and the run ends 1 with the ending's lines. In real time the rest
  // of the write-back outlasts the watchdog's second after a signal.
  void end_during_the_write_back(const FrozenEnding& ending, BenchTime time = BenchTime::real_time) {
    // An erase leaves the security byte erased: CM unsecures the part before the pattern goes on.
    const ProgrammerResult programmed =
        run_script("CM " + install.file("SIM60_BYTE.S8P") + " 10B0\nSS " + install.file("pattern.s19") + "\nPM\n");
    ASSERT_EQ(programmed.exit_code, 0) << programmed.output;
    const std::string bench = read_file(install.file("bench.ini"));
    if (time == BenchTime::real_time) use_real_time(install);
    const std::string frozen = frozen_at(read_file(install.file("bench.ini")), "signal_after_write", write_back_write);
    install.write("bench.ini", ending.then_act ? frozen_again_at_write(frozen, later_write_back_write) : frozen);
    struct KeepBench {
      const ProgrammerInstall& install;
      const std::string& bench;
      ~KeepBench() { install.write("bench.ini", bench); }
    } keep{install, bench};
    const std::string log = install.file("erase.log");
    std::filesystem::remove(log);
    ChildProcess program(install.program(),
                         {"/LOGFILE", log, "NOSCAN",
                          install.write("erase.cfg", "CM " + install.file("PRESERVING.S8P") + " 10B0\nEM\nPB 9100 77\n"), "USB1"},
                         desktop_environment(install));
    ASSERT_NO_FATAL_FAILURE(act_while_frozen(x, program, [&](XWindow main) { ending.act(program, main); }));
    if (ending.then_act) {
      ASSERT_TRUE(program.wait_for_stop_within(60'000)) << program.output() << program.errors();
      ending.then_act(program);
      program.signal(SIGCONT);
    }
    expect_ended_whole(program, log, ending.lines);
    const std::string output = program.output();
    EXPECT_EQ(output.find("CMD>PB"), std::string::npos) << output;
    // Read from the part's state, as this run left it.
    expect_part_holds(install.file("usb-interfaces.state"), preserved_first, preserved_last, pattern_byte, output);
  }

  // The Abort button, which reads "Quit" after a first click.
  void click_abort(XWindow main) const {
    const WindowPlace place = x.place(main);
    x.click(place.client_x + 45, place.client_y + 20);
  }

  XSession x;
  ProgrammerInstall install;
};

TEST_F(RunEndingOnTheDesktop, QuitWaitsForTheWriteBack) {
  end_during_the_write_back({"Quit", [this](ChildProcess&, XWindow main) {
                               click_abort(main);
                               click_abort(main);
                             }});
}

TEST_F(RunEndingOnTheDesktop, EnterOnQuitWaitsForTheWriteBack) {
  end_during_the_write_back({"Enter on Quit", [this](ChildProcess&, XWindow main) {
                               click_abort(main);
                               x.key("Return");
                             }});
}

TEST_F(RunEndingOnTheDesktop, TheCloseButtonWaitsForTheWriteBack) {
  end_during_the_write_back({"close", [this](ChildProcess&, XWindow main) {
                               const WindowPlace place = x.place(main);
                               x.click(place.frame_x() + place.frame_width() - 11, place.frame_y() + place.frame_top / 2);
                               x.wait_for_window_manager_to_catch_up();
                             }});
}

// Esc during the write-back: the run ends with the cancel's line once every preserved byte is back,
// and the next run's CM finds the part unsecured and EM keeps the ranges again. The erase had left
// the security byte erased, so that next CM erased the whole part.
TEST_F(RunEndingOnTheDesktop, EscDuringTheWriteBackLeavesAPartTheNextRunKeeps) {
  end_during_the_write_back(
      {"Esc", [this](ChildProcess&, XWindow main) { act_on_main_window(x, main, MainWindowAct::escape); }});
  const ProgrammerResult again = run_script("CM " + install.file("PRESERVING.S8P") + " 10B0\nEM\n");
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(again.output.find("Device is secured"), std::string::npos) << again.output;
  expect_part_holds(install.file("usb-interfaces.state"), preserved_first, preserved_last, pattern_byte, again.output);
}

// Every request to end, and two in a row, during the write-back: sent together, or the second at
// a later write once the first was taken (a closed terminal's two hang-ups, Ctrl-C twice).
// SIGINT, SIGTERM and SIGHUP in real time; the others in virtual time, where a row costs a third:
// one handler takes every signal, and what differs by number (whether it is taken at all,
// SIGINT's Esc) does not depend on the time. Three tests, so that each keeps well inside its limit.
TEST_F(RunEndingOnTheDesktop, EachSignalInRealTimeWaitsForTheWriteBack) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    const FrozenEnding ending = signal_ending({number});
    SCOPED_TRACE(ending.name);
    end_during_the_write_back(ending, BenchTime::real_time);
  }
}

TEST_F(RunEndingOnTheDesktop, EveryOtherRequestToEndWaitsForTheWriteBack) {
  for (const int number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGPWR, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
    const FrozenEnding ending = signal_ending({number});
    SCOPED_TRACE(ending.name);
    end_during_the_write_back(ending, BenchTime::virtual_time);
  }
}

TEST_F(RunEndingOnTheDesktop, TwoSignalsInARowWaitForTheWriteBack) {
  const FrozenEnding pairs[] = {
      signal_ending({SIGTERM, SIGHUP}), signal_ending({SIGQUIT, SIGUSR1}), signal_ending({SIGRTMIN, SIGRTMIN}),
      signal_ending({SIGHUP}, SIGHUP),  signal_ending({SIGINT}, SIGINT),
  };
  for (const FrozenEnding& ending : pairs) {
    SCOPED_TRACE(ending.name);
    end_during_the_write_back(ending, BenchTime::virtual_time);
  }
}

// Killed first: the server then still runs for the second.
TEST_F(RunEndingOnTheDesktop, ALostDisplayWaitsForTheWriteBack) {
  for (const Loss loss : {Loss::window_killed, Loss::server_ended}) {
    SCOPED_TRACE(loss_name(loss));
    end_during_the_write_back({loss_name(loss), [this, loss](ChildProcess&, XWindow main) { lose_display(x, main, loss); }});
  }
}

// A long dump (SM) in the middle of the script, frozen among its rows: the display lost there
// stops the dump at its next row with the cancel's line and 1, and no later command starts.
TEST_F(RunEndingOnTheDesktop, ALostDisplayStopsALongDump) {
  const std::string bench = read_file(install.file("bench.ini"));
  for (const Loss loss : {Loss::window_killed, Loss::server_ended}) {
    SCOPED_TRACE(loss_name(loss));
    install.write("bench.ini", frozen_at(bench, "signal_after_bdc_command", 30000));
    const std::string log = install.file("dump.log");
    const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nPB 9000 5A\nSM 10B0 FFFF\nEM\n";
    ChildProcess program(install.program(), {"/LOGFILE", log, "NOSCAN", install.write("dump.cfg", script), "USB1"},
                         desktop_environment(install));
    ASSERT_NO_FATAL_FAILURE(act_while_frozen(x, program, [&](XWindow main) { lose_display(x, main, loss); }));
    expect_ended_whole(program, log, expect_cancel_lines);
    const std::string output = program.output();
    EXPECT_EQ(output.find("0000FFF0 FF"), std::string::npos) << "SM ran to its end: " << output;
    EXPECT_EQ(output.find("CMD>EM"), std::string::npos) << output;
  }
  install.write("bench.ini", bench);
}

// A secured part that holds data, and a script of many remarks before CM: Esc, Abort or the close
// button during the remarks ends the run 1 before CM, and the part keeps its data.
class SecuredPartOnTheDesktop : public ::testing::Test {
 protected:
  SecuredPartOnTheDesktop() {
    install.write("image.bin", std::string(0x100, secured_data_byte));
    install.write("bench.ini", with_secured_part_holding_data(read_file(install.file("bench.ini"))));
    use_real_time(install);
    secured_bench = read_file(install.file("bench.ini"));
  }

  using Act = MainWindowAct;

  void act_on(XWindow main, Act act) const { act_on_main_window(x, main, act); }

  FrozenEnding window_ending(Act act) const {
    return {act_name(act), [this, act](ChildProcess&, XWindow main) { act_on(main, act); }, expect_cancel_lines};
  }

  // Ended 1 with `lines` before CM's erase; the part keeps its data.
  void expect_ended_before_cm_erased(ChildProcess& program, const std::string& log, const EndingLines& lines) const {
    expect_ended_whole(program, log, lines);
    const std::string output = program.output();
    // The erase's line may stand before the cancel (it is shown before the question), never its end.
    EXPECT_EQ(output.find("Erasing ... Done."), std::string::npos) << output;
    const std::string state = install.file("usb-interfaces.state");
    if (!std::filesystem::exists(state)) return;
    expect_secured_data_kept(state, output);
  }
  void cancel_during_the_remarks(Act act) {
    std::string script;
    // Far more remarks than stream while the user acts: the act lands while they stream.
    for (int i = 0; i < 100'000; ++i) script += "remark line " + std::to_string(i) + "\n";
    script += "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nPB 9100 77\n";
    const std::string log = install.file("remarks.log");
    ChildProcess program(install.program(), {"/LOGFILE", log, "NOSCAN", install.write("script.cfg", script), "USB1"},
                         desktop_environment(install));
    ASSERT_TRUE(program.wait_for_output("remark line 300\n", 60'000)) << program.output();
    const XWindow main = x.wait_for_window(program.pid(), "9S08JM60 Programmer");
    ASSERT_NE(main, 0u) << program.errors();
    act_on(main, act);
    expect_ended_before_cm_erased(program, log, expect_cancel_lines);
    EXPECT_EQ(program.output().find("remark line 99999"), std::string::npos) << "the remarks ran to their end";
    EXPECT_EQ(program.output().find("CMD>CM"), std::string::npos) << program.output();
  }

  // CM on the secured part, frozen at the part's `command`-th command, where `ending` acts; the run
  // goes on. In virtual time, so that the part's commands before the erase are as many as in a
  // headless run.
  void end_at_cms_start(std::uint32_t command, const FrozenEnding& ending) {
    std::string frozen = frozen_at(secured_bench, "signal_after_bdc_command", command);
    frozen.replace(frozen.find("mode = real"), 11, "mode = virtual");
    install.write("bench.ini", frozen);
    install.write("image.bin", std::string(0x100, secured_data_byte));
    std::filesystem::remove(install.file("usb-interfaces.state"));
    const std::string log = install.file("cm.log");
    std::filesystem::remove(log);
    ChildProcess program(install.program(),
                         {"/LOGFILE", log, "NOSCAN",
                          install.write("script.cfg", "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nPB 9100 77\n"), "USB1"},
                         desktop_environment(install));
    ASSERT_NO_FATAL_FAILURE(act_while_frozen(x, program, [&](XWindow main) { ending.act(program, main); }));
    expect_ended_before_cm_erased(program, log, ending.lines);
  }

  XSession x;
  ProgrammerInstall install;
  std::string secured_bench;
};

// From the interface's start (the "Running programming script ..." window) up to CM's unsecuring
// erase (the script starts at about the part's 255th command, the erase is its 314th), the bench
// freezes the program at the point, the user acts or signals come, the program goes on. It ends 1
// before the erase, and the part keeps its data. Esc, Abort and the close button at four points;
// signals at the interface's start and at the last command before the erase, whose line may then
// stand open: a user signal and a pair at the first, SIGQUIT, a user signal, a real-time signal
// and pairs at the last (every signal's number is taken alike by one handler, tested whole at EM's
// write-back).
TEST_F(SecuredPartOnTheDesktop, AnEndingAtEachPointOfCmsStartLeavesThePartItsData) {
  std::vector<std::pair<std::uint32_t, FrozenEnding>> rows;
  for (const std::uint32_t command : {200u, 262u, 290u, 313u}) {
    for (const Act act : {Act::escape, Act::abort, Act::close}) rows.emplace_back(command, window_ending(act));
  }
  for (const auto& [command, signals] : std::initializer_list<std::pair<std::uint32_t, std::vector<int>>>{
           {200, {SIGUSR2}},
           {200, {SIGHUP, SIGPWR}},
           {313, {SIGQUIT}},
           {313, {SIGUSR1}},
           {313, {SIGRTMIN + 7}},
           {313, {SIGTERM, SIGHUP}},
           {313, {SIGINT, SIGQUIT}},
           {313, {SIGRTMAX, SIGRTMAX}},
       }) {
    rows.emplace_back(command, signal_ending(signals));
  }
  for (const auto& [command, ending] : rows) {
    SCOPED_TRACE(ending.name + " at command " + std::to_string(command));
    end_at_cms_start(command, ending);
  }
}

// The lines a run printed so far, without the empty ones (which paint no band).
std::size_t printed_line_count(const std::string& output) {
  std::istringstream in(output);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line.empty() ? 0 : 1;
  return count;
}

// Frozen at the unsecuring erase's first command, the window shows, below every finished line, the
// open line that names the erase, and the part still holds its data: what the user sees is the
// step about to start. Before, the window still showed "Initializing." until the erase was done.
TEST_F(SecuredPartOnTheDesktop, TheUnsecuringErasesLineIsOnTheScreenBeforeTheEraseStarts) {
  std::string frozen = frozen_at(read_file(install.file("bench.ini")), "signal_after_bdc_command", 314);
  frozen.replace(frozen.find("mode = real"), 11, "mode = virtual");
  install.write("bench.ini", frozen);
  ChildProcess program(install.program(),
                       {"NOSCAN", install.write("script.cfg", "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nPB 9100 77\n"), "USB1"},
                       desktop_environment(install));
  ASSERT_NO_FATAL_FAILURE(act_while_frozen(x, program, [&](XWindow main) {
    const std::string output = program.output();
    ASSERT_EQ(output.find("Erasing"), std::string::npos) << "the erase's line is still open\n" << output;
    if (const std::string state = install.file("usb-interfaces.state"); std::filesystem::exists(state)) {
      expect_secured_data_kept(state, output);
    }
    const WindowPlace place = x.place(main);
    const ScreenImage image = x.screenshot("unsecuring-erase-line-before-the-erase");
    // Right of every line's text: a band of a text row's height for each finished line, then the
    // open one (the list's dotted focus frame makes thinner bands).
    const int right = place.client_x + place.client_width;
    const std::vector<Band> bands = bands_in_white_area(image, right - 12, place.client_y,
                                                        place.client_y + place.client_height, place.client_x + 4, right - 20);
    const auto rows = std::count_if(bands.begin(), bands.end(), [](const Band& band) { return band.bottom - band.top >= 6; });
    EXPECT_EQ(static_cast<std::size_t>(rows), printed_line_count(output) + 1) << output;
  }));
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(0)) << program.output() << program.errors();
  EXPECT_NE(program.output().find("Device is secured. Erasing ... Done."), std::string::npos) << program.output();
}

TEST_F(SecuredPartOnTheDesktop, EscAbortOrCloseDuringTheRemarksLeavesThePartItsData) {
  for (const Act act : {Act::escape, Act::abort, Act::close}) {
    SCOPED_TRACE(act_name(act));
    cancel_during_the_remarks(act);
  }
}

}  // namespace
}  // namespace vx::test::desktop
