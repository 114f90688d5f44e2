#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/child_process.h"
#include "support/long_directory.h"
#include "support/temp_dir.h"
#include "support/text_contains.h"
#include "tests/fwupdate/damaged_firmware.h"
#include "tests/utilities/desktop_refusal.h"
#include "tests/utilities/outside_records.h"
#include "tests/utilities/refused_after_erase.h"
#include "tests/utilities/rescue_command_file.h"
#include "tests/utilities/rescue_install.h"
#include "utilities/rescue_main_block.h"

// fwrescue from a program directory of its own, as the build lays it out,
// with someone at its window on Qt's offscreen display, restoring a board
// on the simulated bench through the programmer copy beside it.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

// The data bytes of an S1 file, by address.
std::vector<std::pair<std::uint16_t, std::uint8_t>> s1_bytes(const std::string& path) {
  std::vector<std::pair<std::uint16_t, std::uint8_t>> bytes;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("S1", 0) != 0) continue;
    const unsigned count = std::stoul(line.substr(2, 2), nullptr, 16);
    const unsigned address = std::stoul(line.substr(4, 4), nullptr, 16);
    for (unsigned i = 0; i + 3 < count; ++i) {
      bytes.emplace_back(static_cast<std::uint16_t>(address + i),
                         static_cast<std::uint8_t>(std::stoul(line.substr(8 + 2 * i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

// The examples' board firmware on the example bench.
TEST(RescueRun, RestoresTheBoardsFirmwareFromAFolderWithBlanks) {
  const RescueInstall install("rescue kit");
  install.use_example_bench();
  const RescueRun run = install.run("success");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::string& said = run.errors;
  EXPECT_TRUE(contains(said, "user: FirmwareNameLabel reads \"osbdm firmware.s19\"; \"Update Firmware\" is enabled")) << said;
  EXPECT_TRUE(contains(said, "user: Label6 reads \"Running...\" while the programmer runs; \"Update Firmware\" is disabled")) << said;
  EXPECT_TRUE(contains(said, "user: Label5 reads \"Success.\" on 008000; Label6 reads \"Not Running.\"")) << said;
  EXPECT_TRUE(contains(said, "user: clicked \"Show Logfile ...\"")) << said;
  EXPECT_TRUE(contains(said, "user: closed the window")) << said;
  for (const char* shot : {"idle", "running", "success"}) {
    EXPECT_TRUE(contains(said, std::string("user: saved the window ") + shot)) << said;
  }

  const std::string d = install.program_dir;
  EXPECT_EQ(read_file(d + "OSBDMUPDATECMDLINE.CFG"),
            test::rescue_command_file(d, install.firmware));

  const std::array<std::uint8_t, 0x10000> flash = install.target_flash();
  const auto bytes = s1_bytes(install.firmware);
  ASSERT_FALSE(bytes.empty());
  for (const auto& [address, value] : bytes) ASSERT_EQ(flash[address], value) << std::hex << address;
  const std::string log = read_file(d + "firmwareupdate.log");
  const std::string trim_line = "Programming Trim value $";
  const std::size_t trim_at = log.find(trim_line);
  ASSERT_NE(trim_at, std::string::npos) << log;
  EXPECT_EQ(flash[0xFFAF], std::stoul(log.substr(trim_at + trim_line.size(), 2), nullptr, 16))
      << "the measured trim is programmed";
  for (const char* command : {"CMD>CM", "CMD>PT", "CMD>VC", "CMD>QU"}) EXPECT_TRUE(contains(log, command)) << log;
  EXPECT_EQ(read_file(d + "opened"), d + "firmwareupdate.log\n") << "the viewer got the log's full name";
  const std::string settings = read_file(d + "Settings.Ini");
  EXPECT_TRUE(contains(settings, "FIRMWAREFILENAME=" + install.firmware)) << settings;
}

// The restored board is left unsecured: the next connection finds its firmware and erases nothing.
TEST(RescueRun, TheNextConnectionFindsTheRestoredFirmware) {
  const RescueInstall install("rescue");
  install.use_example_bench();
  const RescueRun rescue = install.run("success");
  ASSERT_EQ(rescue.exit_code, 0) << rescue.errors;
  const std::array<std::uint8_t, 0x10000> restored = install.target_flash();

  const RescueRun next = install.connect("CM " + install.program_dir + "9S08JM60.S8p\nSS " + install.firmware +
                                         "\nVM\nQU\n");
  EXPECT_EQ(next.exit_code, 0) << next.output << next.errors;
  EXPECT_FALSE(contains(next.output, "Device is secured")) << next.output;
  EXPECT_EQ(install.target_flash(), restored);
  for (const auto& [address, value] : s1_bytes(install.firmware)) ASSERT_EQ(restored[address], value) << std::hex << address;
}

TEST(RescueRun, FailuresShowTheirNumberOnMaroon) {
  struct Case {
    const char* what;
    const char* shot;
    bool interface, programmer;
    const char* result;
  };
  const Case cases[] = {
      {"no interface on the bench", "failure", false, true, "Error 32 occured."},
      {"no programmer beside fwrescue", "no-programmer", true, false, "Error 2 occured."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RescueInstall install("rescue");
    install.set_bench(c.interface ? windriver_interface : "");
    if (!c.programmer) fs::remove(install.program_dir + "OSBDMCQUILLJM60.EXE");
    const RescueRun run = install.run(c.shot);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(contains(run.errors, std::string("user: Label5 reads \"") + c.result + "\" on 000080")) << run.errors;
  }
}

// A firmware file with one digit changed is refused by its first bad line before the programmer
// starts: the board keeps its firmware and no log or command file is written.
TEST(RescueRun, ACorruptedFileIsRefusedBeforeTheProgrammerStarts) {
  const RescueInstall install("rescue kit");
  install.use_example_bench();
  const std::string good = read_file(install.firmware);
  std::ofstream(install.firmware, std::ios::binary) << data_digit_changed(good);
  const RescueRun run = install.run("refused");
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::string refusal = "File error - checksum does not match on line " +
                              std::to_string(middle_line_number(text_lines(good))) + " of " + install.firmware + ".";
  EXPECT_TRUE(contains(run.errors, "user: the dialog \"" + refusal + "\" was answered")) << run.errors;
  EXPECT_FALSE(contains(run.errors, "Running...")) << run.errors;
  EXPECT_TRUE(contains(run.errors, "user: Label5 reads \"None.\"")) << run.errors;
  const std::string d = install.program_dir;
  EXPECT_FALSE(fs::exists(d + "OSBDMUPDATECMDLINE.CFG"));
  EXPECT_FALSE(fs::exists(d + "firmwareupdate.log"));
  EXPECT_FALSE(fs::exists(d + "bench.state")) << "the programmer never reached the board";
}

// The board's firmware written in lower case with blanks and tabs before its records is taken as
// the programmer takes it. A file with one record outside the board's flash is then refused
// before anything starts, and the board keeps its firmware byte for byte: the programmer would
// have erased it before its range check refused the file.
TEST(RescueRun, AFileWithARecordOutsideTheBoardsFlashLeavesTheBoardAsItWas) {
  const RescueInstall install("rescue kit");
  install.use_example_bench();
  const std::string board_firmware = read_file(install.firmware);
  std::string written_otherwise;
  for (const std::string& line : text_lines(board_firmware)) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    written_otherwise += " \t" + lower;
  }
  std::ofstream(install.firmware, std::ios::binary | std::ios::trunc) << written_otherwise;
  const RescueRun first = install.run("success");
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  ASSERT_TRUE(contains(first.errors, "user: Label5 reads \"Success.\"")) << first.errors;
  const std::array<std::uint8_t, 0x10000> programmed = install.target_flash();
  for (const auto& [address, value] : s1_bytes(VX_EXAMPLE_BOARD_FIRMWARE)) {
    ASSERT_EQ(programmed[address], value) << std::hex << address;
  }
  const std::string d = install.program_dir;
  fs::remove(d + "OSBDMUPDATECMDLINE.CFG");
  fs::remove(d + "firmwareupdate.log");

  struct Case {
    std::string what, text, refusal;
  };
  std::vector<Case> cases;
  const std::string outside = " outside the flash of 9S08JM60.S8p on line ";
  for (const OutsideRecord& record : records_outside_the_flash()) {
    const TextWithLine file = with_line_before_end(board_firmware, record.line);
    cases.push_back({record.what, file.text,
                     "addresses " + std::string(record.addresses) + outside + std::to_string(file.line)});
  }
  cases.push_back({"another interface's image",
                   read_file((fs::path(VX_EXAMPLE_BOARD_FIRMWARE).parent_path() / "universal.s19").string()),
                   "addresses $000F8000 to $000F801F" + outside + "2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(install.firmware, std::ios::binary | std::ios::trunc) << c.text;
    const RescueRun run = install.run("refused");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    const std::string refusal = "File error - " + c.refusal + " of " + install.firmware + ".";
    EXPECT_TRUE(contains(run.errors, "user: the dialog \"" + refusal + "\" was answered")) << run.errors;
    EXPECT_FALSE(contains(run.errors, "Running...")) << run.errors;
    EXPECT_FALSE(fs::exists(d + "OSBDMUPDATECMDLINE.CFG"));
    EXPECT_FALSE(fs::exists(d + "firmwareupdate.log"));
    EXPECT_TRUE(install.target_flash() == programmed) << "the board keeps its firmware";
  }
}

// Files the programmer's loader or PT would refuse after the erase are refused before anything
// starts, and the board keeps its firmware byte for byte.
TEST(RescueRun, AFileALaterCommandWouldRefuseLeavesTheBoardAsItWas) {
  const RescueInstall install("rescue kit");
  install.use_example_bench();
  const std::string board_firmware = read_file(install.firmware);
  const RescueRun first = install.run("success");
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  const std::array<std::uint8_t, 0x10000> programmed = install.target_flash();
  const std::string d = install.program_dir;
  fs::remove(d + "OSBDMUPDATECMDLINE.CFG");
  fs::remove(d + "firmwareupdate.log");
  for (const RefusedAfterErase& file : files_refused_after_erase(board_firmware, install.firmware)) {
    SCOPED_TRACE(file.what);
    std::ofstream(install.firmware, std::ios::binary | std::ios::trunc) << file.text;
    const RescueRun run = install.run("refused");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(contains(run.errors, "user: the dialog \"File error - " + file.refusal + ".\" was answered")) << run.errors;
    EXPECT_FALSE(contains(run.errors, "Running...")) << run.errors;
    EXPECT_FALSE(fs::exists(d + "OSBDMUPDATECMDLINE.CFG"));
    EXPECT_FALSE(fs::exists(d + "firmwareupdate.log"));
    EXPECT_TRUE(install.target_flash() == programmed) << "the board keeps its firmware";
  }
}

TEST(RescueRun, WithoutADesktopItSaysSoAndEnds) {
  const RescueInstall install("rescue");
  fs::copy_file(VX_FWRESCUE_BINARY, install.program_dir + "fwrescue", fs::copy_options::overwrite_existing);
  expect_refused_without_desktop(install.program_dir + "fwrescue", "fwrescue", {});
  EXPECT_FALSE(fs::exists(install.program_dir + "Settings.Ini"));
}

// A signal from outside whose default would end the process (Ctrl-\, kill -USR1, or a fault's
// signal sent by another process) closes the idle window as its close box does: the run ends 1
// and says why.
TEST(RescueRun, ASignalFromOutsideClosesTheWindowAndTheRunEndsWithItsLine) {
  for (const int number : {SIGQUIT, SIGUSR1, SIGIO, SIGSTKFLT, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(number);
    const RescueInstall install("rescue");
    fs::copy_file(VX_FWRESCUE_BINARY, install.program_dir + "fwrescue", fs::copy_options::overwrite_existing);
    ChildProcess rescue(install.program_dir + "fwrescue", {},
                        {"QT_QPA_PLATFORM=offscreen", "VX_SIM=" + install.program_dir + "bench.ini"});
    ASSERT_TRUE(rescue.wait_for_caught(number)) << rescue.errors();
    rescue.signal(number);
    EXPECT_EQ(rescue.wait_for_exit(), 1) << "ended by signal " << rescue.ending_signal();
    EXPECT_TRUE(contains(rescue.errors(), "fwrescue: ended by a signal; its window was closed.\n")) << rescue.errors();
  }
}

// A signal while the programmer restores the board (frozen at a write of PM): fwrescue waits for it
// on purpose, so neither the watchdog's second nor a second signal ends it meanwhile (they did, at
// once, and the programmer ran on alone). Once the programmer has ended, the held close ends the run.
TEST(RescueRun, ASignalWhileTheProgrammerRunsWaitsForItsEnd) {
  const std::pair<const char*, std::vector<int>> cases[] = {{"one signal, then the watchdog's second", {SIGTERM}},
                                                            {"two signals in a row", {SIGTERM, SIGHUP}}};
  for (const auto& [what, signals] : cases) {
    SCOPED_TRACE(what);
    const RescueInstall install("rescue");
    install.use_example_bench();
    std::string bench = read_file(install.program_dir + "bench.ini");
    bench.replace(bench.find("[target]\n"), 9, "[target]\nsignal_after_write = 100\nsignal = stop\n");
    std::ofstream(install.program_dir + "bench.ini") << bench;
    ChildProcess rescue = install.start("signalled");
    const std::optional<pid_t> programmer = wait_for_stopped_child_of(rescue.pid(), 60'000);
    ASSERT_TRUE(programmer) << "the programmer stopped at a write of PM\n" << rescue.errors();
    for (const int number : signals) rescue.signal(number);
    // The watchdog's second is real time: three of them pass with fwrescue still waiting.
    const std::optional<int> early = rescue.wait_for_exit_within(3'000);
    kill(*programmer, SIGCONT);
    ASSERT_FALSE(early) << "ended under its programmer\n" << rescue.errors();
    EXPECT_EQ(rescue.wait_for_exit(), 1) << rescue.errors();
    EXPECT_TRUE(contains(rescue.errors(), "fwrescue: ended by a signal; its window was closed.\n")) << rescue.errors();
    const std::string log = read_file(install.program_dir + "firmwareupdate.log");
    EXPECT_TRUE(contains(log, "CMD>QU")) << "the programmer's whole run\n" << log;
    const std::array<std::uint8_t, 0x10000> flash = install.target_flash();
    for (const auto& [address, value] : s1_bytes(install.firmware)) ASSERT_EQ(flash[address], value) << std::hex << address;
  }
}

TEST(RescueRun, ItRunsAtTheDirectoryLimitAndRefusesToStartOverIt) {
  const std::size_t longest = utilities::rescue_longest_name_beside.size();
  for (const std::size_t length : {name_limit - 1 - longest, name_limit - longest}) {
    SCOPED_TRACE(length);
    // Every temporary directory's path has the same length.
    RescueInstall install(padded_folder(TempDir().path().string().size(), length));
    const std::string folder = install.program_dir.substr(0, install.program_dir.size() - 1);
    ASSERT_EQ(folder.size(), length);
    if (length + 1 + longest > name_limit) {
      fs::copy_file(VX_FWRESCUE_BINARY, install.program_dir + "fwrescue", fs::copy_options::overwrite_existing);
      expect_refused(install.dir.path(), folder, "fwrescue", {"QT_QPA_PLATFORM=offscreen"});
      continue;
    }
    // The firmware file has a name of its own outside the long directory.
    install.firmware = install.dir.file("firmware.s19");
    fs::copy_file(fs::path(VX_TEST_FIXTURES) / "utilities" / "osbdm_firmware.s19", install.firmware);
    const RescueRun run = install.run("at-the-limit");
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(contains(run.errors, "user: Label5 reads \"Success.\"")) << run.errors;
  }
}

}  // namespace
}  // namespace vx::test
