/*
 * Tests for parse_scenario and load_scenario, which read the simulator's INI-style bench
 * description into a Scenario: time settings, one target, and lists of interfaces, programmers and
 * OSBDM boards. Each test feeds text straight to parse_scenario with a base directory for relative
 * paths, then checks either the parsed fields or the exact error text. Settings that are left out
 * are checked for their defaults. Errors found while reading a line carry a "line N: " prefix.
 * Errors found only after the whole file has been read, such as counts, clashes and missing
 * required settings, carry none.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>

namespace vx::sim {
namespace {

// Covers every key in each section kind. Section names and family names are matched whatever their
// case ("Interface two", "WinDriver"), and any word may follow "interface". Numbers may be hex or
// decimal.
TEST(Scenario, ReadsEverySetting) {
  const ScenarioResult result = parse_scenario(R"(
; comment
[time]
mode = real
usb_round_trip_us = 125
[target]
device = DEFAULT
state_file = flash.state
image = app.bin
image_address = 0xF000
secured = yes
kill_after_write = 5
kill_after_bdc_command = 11
failing_block_read = 0xE123
[interface one]
family = ftdi
serial = VX3000001
description = VLX USB BDM
updated_firmware = 3.30
original_firmware = 3.02
checksum = no
running = original
[Interface two]
family = WinDriver
information = VLX,USB-QX-12 : USB Quorvex,QX1
vendor = 0x15A2
product = 1
updated_starts = no
refuse_erase = 1
refuse_row = 2
refuse_key = 3
refuse_checksum = 4
refuse_protect = 5
stuck_byte = 0xF8123
power_cut_after = 6
kill_after_write = 7
[interface three]
family = parallel
protect_byte = 0x80
)",
                                               "/base");
  // The parser's message is streamed so that a failed parse shows why instead of only a null
  // scenario.
  ASSERT_TRUE(result.scenario) << result.error;
  const Scenario& scenario = *result.scenario;
  EXPECT_EQ(scenario.time_mode, SimClock::Mode::real_time);
  // The file gives microseconds and the scenario keeps nanoseconds: 125 × 1000 = 125'000.
  EXPECT_EQ(scenario.usb_round_trip_ns, 125'000u);
  // Relative paths are joined to the base directory passed as the second argument: "flash.state"
  // under "/base" becomes "/base/flash.state".
  EXPECT_EQ(scenario.target.state_file, "/base/flash.state");
  EXPECT_EQ(scenario.target.image, "/base/app.bin");
  EXPECT_EQ(scenario.target.image_address, 0xF000);
  EXPECT_TRUE(scenario.target.secured);
  EXPECT_EQ(scenario.target.kill_after_write, 5u);
  EXPECT_EQ(scenario.target.kill_after_bdc_command, 11u);
  EXPECT_EQ(scenario.target.failing_block_read, 0xE123);
  // All three interface sections are kept in file order, whatever word follows "interface".
  ASSERT_EQ(scenario.interfaces.size(), 3u);
  const ScenarioInterface& ftdi = scenario.interfaces[0];
  EXPECT_EQ(ftdi.family, ScenarioInterface::Family::ftdi);
  EXPECT_EQ(ftdi.serial, "VX3000001");
  EXPECT_EQ(ftdi.firmware.updated_firmware, "3.30");
  EXPECT_EQ(ftdi.firmware.original_firmware, "3.02");
  // "checksum = no" clears updated_checksum, and "running = original" clears run_updated.
  EXPECT_FALSE(ftdi.firmware.updated_checksum);
  EXPECT_FALSE(ftdi.firmware.run_updated);
  const ScenarioInterface& windriver = scenario.interfaces[1];
  EXPECT_EQ(windriver.family, ScenarioInterface::Family::windriver);
  EXPECT_EQ(windriver.information, "VLX,USB-QX-12 : USB Quorvex,QX1");
  EXPECT_EQ(windriver.vendor, 0x15A2);
  EXPECT_EQ(windriver.product, 1);
  EXPECT_FALSE(windriver.firmware.updated_starts);
  const PodFlashFaults& faults = windriver.firmware.flash_faults;
  // Compared as vectors, so one failure prints all six counters at once.
  EXPECT_EQ((std::vector<std::uint32_t>{faults.refuse_erase, faults.refuse_row, faults.refuse_key, faults.refuse_checksum,
                                        faults.refuse_protect, faults.power_cut_after}),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(faults.stuck_byte, 0xF8123u);
  EXPECT_EQ(windriver.firmware.kill_after_write, 7u);
  // These check the defaults of an interface that sets none of the keys: kill_after_write 0,
  // protect_byte 0xFF and no stuck byte.
  EXPECT_EQ(ftdi.firmware.kill_after_write, 0u);
  EXPECT_EQ(scenario.interfaces[2].firmware.protect_byte, 0x80);
  EXPECT_EQ(ftdi.firmware.protect_byte, 0xFF);
  EXPECT_EQ(ftdi.firmware.flash_faults.stuck_byte, std::nullopt);
}

// The target's signal timing keys, a signal name in upper case, and flash ranges written as "first
// - last" with or without blanks.
TEST(Scenario, TheTargetsSignalsAndWornCells) {
  const ScenarioResult result = parse_scenario(
      "[target]\nsignal_after_write = 3\nsignal_after_bdc_command = 9\nsignal_again_after_write = 7\nsignal = HUP\n"
      "stuck_flash = 0xFF80 - 0xFF82\n"
      "unreadable = 0x8300-0x8301\n",
      "");
  ASSERT_TRUE(result.scenario) << result.error;
  const ScenarioTarget& target = result.scenario->target;
  EXPECT_EQ(target.signal_after_write, 3u);
  EXPECT_EQ(target.signal_after_bdc_command, 9u);
  EXPECT_EQ(target.signal_again_after_write, 7u);
  EXPECT_EQ(target.signal, SIGHUP);
  EXPECT_EQ(target.stuck_flash, (std::pair<std::uint16_t, std::uint16_t>{0xFF80, 0xFF82}));
  EXPECT_EQ(target.unreadable, (std::pair<std::uint16_t, std::uint16_t>{0x8300, 0x8301}));
  // A single address, decimal or hex, becomes a one-address range: 65409 is 0xFF81, so the range
  // is {0xFF81, 0xFF81}.
  const ScenarioResult plain = parse_scenario("[target]\nstuck_flash = 65409\nunreadable = 0x8300\n", "");
  ASSERT_TRUE(plain.scenario) << plain.error;
  // With no signal key the signal is SIGTERM, and then_signal stays 0 when it is not set.
  EXPECT_EQ(plain.scenario->target.signal, SIGTERM);
  EXPECT_EQ(plain.scenario->target.stuck_flash, (std::pair<std::uint16_t, std::uint16_t>{0xFF81, 0xFF81}));
  EXPECT_EQ(plain.scenario->target.unreadable, (std::pair<std::uint16_t, std::uint16_t>{0x8300, 0x8300}));
  EXPECT_EQ(plain.scenario->target.then_signal, 0);
}

// Each name is accepted in any case for both signal and then_signal. "rtmin+n" adds n to SIGRTMIN.
TEST(Scenario, EverySignalThatEndsAProcessByDefaultIsNamedAndOneMayFollowAnother) {
  const std::pair<const char*, int> names[] = {{"quit", SIGQUIT},  {"USR1", SIGUSR1},       {"usr2", SIGUSR2},
                                               {"pwr", SIGPWR},    {"xcpu", SIGXCPU},       {"vtalrm", SIGVTALRM},
                                               {"prof", SIGPROF},  {"rtmin", SIGRTMIN},     {"rtmin+3", SIGRTMIN + 3},
                                               {"rtmax", SIGRTMAX}};
  for (const auto& [name, number] : names) {
    SCOPED_TRACE(name);
    const ScenarioResult result =
        parse_scenario(std::string("[target]\nsignal = ") + name + "\nthen_signal = " + name + "\n", "");
    ASSERT_TRUE(result.scenario) << result.error;
    EXPECT_EQ(result.scenario->target.signal, number);
    EXPECT_EQ(result.scenario->target.then_signal, number);
  }
  // An offset that goes past rtmax, a negative offset and an offset with no digits are all
  // refused.
  for (const char* beyond : {"rtmin+99", "rtmin-1", "rtmin+"}) {
    EXPECT_FALSE(parse_scenario(std::string("[target]\nsignal = ") + beyond + "\n", "").scenario) << beyond;
  }
}

// An interface section with only a serial still parses and takes virtual time, a 1 ms round trip
// (1'000'000 ns), the placeholder vendor and firmware "5.12".
TEST(Scenario, DefaultsToVirtualTimeAndTheVendorPlaceholder) {
  const ScenarioResult result = parse_scenario("[interface]\nserial = VX3000001\n", "");
  ASSERT_TRUE(result.scenario);
  EXPECT_EQ(result.scenario->time_mode, SimClock::Mode::virtual_time);
  EXPECT_EQ(result.scenario->usb_round_trip_ns, 1'000'000u);
  EXPECT_EQ(result.scenario->interfaces[0].vendor, scenario_default_vendor);
  EXPECT_EQ(result.scenario->interfaces[0].firmware.updated_firmware, "5.12");
}

// A missing device key and "default" both give the unpaged part. "Paged128", matched in any case,
// gives the paged one.
TEST(Scenario, TheDeviceIsTheDefaultPartOrThePagedOne) {
  for (const auto& [text, paged] : {std::pair{"", false}, std::pair{"device = default\n", false},
                                    std::pair{"device = Paged128\n", true}}) {
    const ScenarioResult result = parse_scenario(std::string("[target]\n") + text, "/bench");
    ASSERT_TRUE(result.scenario) << result.error;
    EXPECT_EQ(result.scenario->target.paged, paged) << text;
  }
}

// A parallel cable with no base gets 0x378, and "PCI" is matched in any case.
TEST(Scenario, ParallelCablesAndPciCards) {
  const ScenarioResult result = parse_scenario(R"([interface 1]
family = parallel
base = 0x278
updated_firmware = 4.02
[interface 2]
family = PCI
[interface 3]
family = parallel
)",
                                               "");
  ASSERT_TRUE(result.scenario) << result.error;
  const std::vector<ScenarioInterface>& interfaces = result.scenario->interfaces;
  ASSERT_EQ(interfaces.size(), 3u);
  EXPECT_EQ(interfaces[0].family, ScenarioInterface::Family::parallel);
  EXPECT_EQ(interfaces[0].base_address, 0x278);
  EXPECT_EQ(interfaces[0].firmware.updated_firmware, "4.02");
  EXPECT_EQ(interfaces[1].family, ScenarioInterface::Family::pci);
  EXPECT_EQ(interfaces[2].base_address, 0x378);

  std::string cables;
  // The bases 0x300, 0x304 up to 0x314 all differ, so the duplicate-base check cannot fire first
  // and the count limit of five is what is reported.
  for (int i = 0; i < 6; ++i) cables += "[interface]\nfamily = parallel\nbase = " + std::to_string(0x300 + 4 * i) + "\n";
  // The count errors have no line prefix because they are checked after the whole file has been
  // read.
  EXPECT_EQ(parse_scenario(cables, "").error, "more than 5 parallel cables");
  std::string cards;
  for (int i = 0; i < 7; ++i) cards += "[interface]\nfamily = pci\n";
  EXPECT_EQ(parse_scenario(cards, "").error, "more than 6 PCI cards");
}

// Programmer sections with a medium matched in any case. kill_after_write goes into the
// programmer's config.
TEST(Scenario, ProgrammersOnSerialLines) {
  const ScenarioResult result =
      parse_scenario("[programmer 1]\nmedium = serial\ncom = 3\nkill_after_write = 8\n"
                     "[programmer 2]\nmedium = SERIAL\n",
                     "");
  ASSERT_TRUE(result.scenario) << result.error;
  ASSERT_EQ(result.scenario->programmers.size(), 2u);
  EXPECT_EQ(result.scenario->programmers[0].medium, ScenarioProgrammer::Medium::serial);
  EXPECT_EQ(result.scenario->programmers[0].com, 3);
  // Two serial programmers without a com key would clash on COM1, so only the first one sets com.
  EXPECT_EQ(result.scenario->programmers[1].com, 1) << "COM1 unless told";
  EXPECT_EQ(result.scenario->programmers[0].config.kill_after_write, 8u);
}

// OSBDM boards: an eight-byte version that mixes decimal and hex, fault switches, and the
// bootloader mode.
TEST(Scenario, OsbdmBoards) {
  const ScenarioResult result = parse_scenario(R"(
[osbdm 1]
version = 1, 1, 31, 2, 0, 2, 0x10, 6
exchange_status = 3
refuse_open = yes
[osbdm 2]
mode = bootloader
refuse_erase = yes
refuse_program = yes
verify_mismatch = yes
refuse_version = yes
plugged_in_after = 2
kill_after_write = 9
user_removes_jumper = yes
)",
                                               "");
  ASSERT_TRUE(result.scenario) << result.error;
  const std::vector<OsbdmBoardConfig>& boards = result.scenario->osbdm_boards;
  ASSERT_EQ(boards.size(), 2u);
  // A board with no mode key is in debug mode, not the bootloader.
  EXPECT_FALSE(boards[0].bootloader);
  EXPECT_EQ(boards[0].version, (std::array<std::uint8_t, 8>{1, 1, 31, 2, 0, 2, 0x10, 6}));
  EXPECT_EQ(boards[0].faults.exchange_status, 3);
  EXPECT_TRUE(boards[0].faults.refuse_open);
  EXPECT_TRUE(boards[1].bootloader);
  EXPECT_TRUE(boards[1].faults.refuse_erase && boards[1].faults.refuse_program && boards[1].faults.verify_mismatch &&
              boards[1].faults.refuse_version);
  EXPECT_EQ(boards[0].plugged_in_after, 0u) << "plugged in from the start";
  EXPECT_EQ(boards[1].plugged_in_after, 2u);
  EXPECT_EQ(boards[1].kill_after_write, 9u);
  EXPECT_FALSE(boards[0].user_removes_jumper) << "the jumper stays unless told";
  EXPECT_TRUE(boards[1].user_removes_jumper);
}

// Each case must fail with exactly this text. The cases without a line prefix are checks made on
// the whole file.
TEST(Scenario, RefusesWhatItCannotUseAndSaysWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  // "com = 20" and "base = 0xFFFE" fail as bad numbers, not with the range messages, so their
  // limits are enforced while the number is read. 888 is 0x378, the default base the first cable
  // took.
  const Case cases[] = {
      {"mode = virtual", "line 1: setting outside a section"},
      {"[time]\nmode = slow", "line 2: time mode is virtual or real"},
      {"[time]\nusb_round_trip_us = 2000000", "line 2: bad round trip"},
      {"[weather]", "line 1: unknown section [weather]"},
      {"[target\n", "line 1: unclosed section name"},
      {"[target]\ndevice = hcs12", "line 2: unknown device model"},
      {"[target]\ndevice = paged128\nstate_file = flash.state", "the paged128 device keeps no state file"},
      {"[target]\nimage_address = 0x10000", "line 2: bad number 0x10000"},
      {"[target]\nkill_after_bdc_command = -1", "line 2: bad number -1"},
      {"[target]\nsecured = maybe", "line 2: expected yes or no"},
      {"[target]\nsignal = kill", "line 2: signal is term, hup, int, stop, quit, usr1, usr2, pwr, xcpu, vtalrm, prof, rtmin, rtmin+n or rtmax"},
      {"[target]\nstuck_flash = 0xFF82-0xFF80", "line 2: stuck_flash is an address or a range first-last"},
      {"[target]\nstuck_flash = 0x10000", "line 2: stuck_flash is an address or a range first-last"},
      {"[target]\nunreadable = 0x8301-0x8300", "line 2: unreadable is an address or a range first-last"},
      {"[interface]\nfamily = serial", "line 2: family is ftdi, windriver, parallel or pci"},
      {"[interface]\nfamily = parallel\nbase = 0x40", "line 3: a parallel port's base lies above 0x40"},
      {"[interface]\nfamily = parallel\nbase = 0xFFFE", "line 3: bad number 0xFFFE"},
      {"[interface]\nfamily = parallel\n[interface]\nfamily = parallel\nbase = 888", "two parallel cables at one base address"},
      {"[interface]\nupdated_firmware = 512", "line 2: a firmware version reads like 5.12"},
      {"[interface]\nprotect_byte = 0x100", "line 2: bad number 0x100"},
      {"[interface]\nstuck_byte = 0x100000", "line 2: bad number 0x100000"},
      {"[interface]\nrefuse_row = -1", "line 2: bad number -1"},
      {"[interface]\nupdated_starts = sometimes", "line 2: expected yes or no"},
      {"[interface]\nserial = VX30000000000000001", "line 2: longer than 15 characters"},
      {"[interface]\ncolour = red", "line 2: unknown interface setting colour"},
      {"[interface]\nnothing here", "line 2: expected key = value"},
      {"[interface]\nfamily = ftdi", "an FTDI interface needs a serial"},
      {"[interface]\nfamily = windriver", "a WinDriver interface needs information"},
      {"[programmer 1]\nmedium = radio", "line 2: medium is udp, usb or serial"},
      {"[programmer 1]\ncom = 0", "line 2: com is 1 to 19"},
      {"[programmer 1]\ncom = 20", "line 2: bad number 20"},
      {"[programmer 1]\nmedium = serial\n[programmer 2]\nmedium = serial", "two programmers on one COM port"},
      {"[osbdm 1]\nmode = asleep", "line 2: mode is debug or bootloader"},
      {"[osbdm 1]\nversion = 1,2,3", "line 2: a version is eight bytes"},
      {"[osbdm 1]\nversion = 1,2,3,4,5,6,7,8,9", "line 2: a version is eight bytes"},
      {"[osbdm 1]\nversion = 1,2,3,4,5,6,7,256", "line 2: bad version byte"},
      {"[osbdm 1]\nrefuse_erase = often", "line 2: expected yes or no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ScenarioResult result = parse_scenario(c.text, "");
    EXPECT_FALSE(result.scenario);
    EXPECT_EQ(result.error, c.error);
  }
  std::string many;
  for (int i = 0; i < 39; ++i) many += "[interface]\nserial = VX3\n";
  EXPECT_EQ(parse_scenario(many, "").error, "line 77: too many interfaces");
  // load_scenario reports a file it cannot open with its path and no line number.
  EXPECT_EQ(load_scenario("/nonexistent/scenario.ini").error, "cannot open /nonexistent/scenario.ini");
}

}  // namespace
}  // namespace vx::sim
