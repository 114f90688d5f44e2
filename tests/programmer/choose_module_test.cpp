/*
 * Tests choosing an algorithm module on a simulated target bench. Each test calls the fixture's
 * choose with an algorithm file and an optional base address, then checks the routine bytes left
 * in target RAM, the module state's entries and clock values, the enabled command table, the
 * register writes sent to the target and the status lines shown. routine_records reparses the
 * file's S1 records apart from the engine, so the RAM check does not depend on the loader under
 * test. Failing cases compare the halt code that choose returns and, mostly, the status line just
 * before the last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/hex_digits.h"
#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "interface/current_target_access.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/script/command_loop.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/engine/algorithm_routines.h"
#include "platform/ws/application.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/command_line.h"
#include "programmer/script/command_lines.h"
#include "programmer/engine/flash_controller.h"
#include "programmer/script/script_check.h"
#include "programmer/engine/utility_commands.h"
#include "module_bench.h"

namespace vx::programmer {
namespace {

using target_testing::Bytes;
using test::ModuleBench;

// One S1 record: its 16-bit load address and its data bytes, without the count or checksum.
struct Record {
  std::uint32_t address;
  Bytes data;
};

// The S1 records of an algorithm file, read here independently of the engine.
std::vector<Record> routine_records(const std::string& path) {
  // Binary mode keeps any trailing '\r'. That is harmless, because data bytes are taken by the
  // record's count, not by the line's length.
  std::ifstream file(path, std::ios::binary);
  std::vector<Record> records;
  for (std::string line; std::getline(file, line);) {
    // Lines shorter than type, count, a four-digit address and a checksum (10 characters) are
    // skipped, as are lines that are not S1 records, such as keyword lines.
    if (line.size() < 10 || line[0] != 'S' || line[1] != '1') continue;
    // byte_at(index) takes the hex pair starting at that character index as one byte.
    const auto byte_at = [&](std::size_t index) { return static_cast<std::uint8_t>(hex_pair(line, index)); };
    // The address is the bytes at characters 4 and 6; for "S1058000..." that is 0x80 << 8 | 0x00 =
    // 0x8000.
    Record record{static_cast<std::uint32_t>(byte_at(4) << 8 | byte_at(6)), {}};
    // The count covers the two address bytes, the data and one checksum byte, so there are count −
    // 3 data bytes from character 8. A count of 5 gives two bytes, at characters 8 and 10.
    for (std::size_t i = 0; i + 3 < byte_at(2); ++i) record.data.push_back(byte_at(8 + 2 * i));
    records.push_back(record);
  }
  return records;
}

// Collects mnemonics in table order from entry 1 to command_count; entry 0 is not read. Tests
// compare the whole list, so both order and count matter.
std::vector<std::string> enabled_mnemonics() {
  std::vector<std::string> names;
  for (std::size_t n = 1; n <= command_count; ++n) {
    if (command_table().entries[n].enabled) names.push_back(command_table().entries[n].mnemonic.str());
  }
  return names;
}

TEST_F(ModuleBench, ChoosingTheModuleLeavesTheRoutineInRamAndEnablesWhatItOffers) {
  const std::string file = algorithm("SIM60_BYTE.S8P");
  // On failure the last status line is printed to show why choose halted.
  ASSERT_EQ(choose(file + " 8000"), std::nullopt) << status_output().lines.back();
  // Every routine record must sit in target RAM exactly as the file gives it.
  for (const Record& record : routine_records(file)) {
    EXPECT_EQ(bench.ram(static_cast<std::uint16_t>(record.address), record.data.size()), record.data)
        << std::hex << record.address;
  }
  const ModuleState& module = module_state();
  EXPECT_EQ(module.cm_base_address, 0x8000u);
  EXPECT_EQ(module.algorithm_base_address, 0x0100u);
  EXPECT_EQ(module_start(module_state()), 0x10B0u);
  // Device address 0x8000, the base given to CM, maps to the module start 0x10B0.
  EXPECT_EQ(device_address(module_state(), 0x8000), 0x10B0u);
  EXPECT_EQ(module.entries[entry::module_enable], 0u) << "the routine runs once per CM";
  EXPECT_TRUE(programmer_run().algorithm_loaded);
  EXPECT_EQ(enabled_mnemonics(), (std::vector<std::string>{"BM", "BR", "EB", "EM", "PB", "PM", "CM", "VM", "VR", "UM",
                                                           "UR", "SS", "SM", "HE", "QU", "RE", "DE", "VC", "SA", "CS",
                                                           "PS", "GO", "EN", "PR", "SC", "VV"}));
  EXPECT_EQ(module.module_ranges.count, 2u);
  EXPECT_FALSE(module.blocking) << "byte routines need no blocking";
}

TEST_F(ModuleBench, TheModuleEnableRoutineGetsTheTimingFactorAndTheDivider) {
  ASSERT_EQ(choose(algorithm("SIM60_BYTE.S8P") + " 8000"), std::nullopt);
  const ModuleState& module = module_state();
  const std::uint32_t frequency = sync_state().last_frequency;
  // The product is formed in 64 bits because frequency × 33 would overflow 32 bits above about 130
  // MHz.
  EXPECT_EQ(module.timing_factor, static_cast<std::int32_t>(frequency * 33ull / 8'000'000));
  EXPECT_EQ(module.fcdiv_value, static_cast<std::uint16_t>(flash_clock_divider(static_cast<std::int32_t>(frequency))));
  // The routine receives the timing factor in HX, high byte first, and the divider in A.
  EXPECT_EQ(last_register_write(bdc::WRITE_HX),
            (Bytes{bdc::WRITE_HX, hi(static_cast<std::uint16_t>(module.timing_factor)),
                   lo(static_cast<std::uint16_t>(module.timing_factor))}));
  EXPECT_EQ(last_register_write(bdc::WRITE_A), (Bytes{bdc::WRITE_A, static_cast<std::uint8_t>(module.fcdiv_value)}));
  // The done line must show the divider the simulated MCU actually holds in FCDIV, as a hex byte
  // after '$'.
  const std::string done = "Done.(FCDIV=$" + hex_byte(bench.mcu.peek(flash::FCDIV)).str() + ")";
  EXPECT_NE(status_output().lines.back().find(done), std::string::npos) << status_output().lines.back();
}

TEST_F(ModuleBench, WordRoutinesReadAShortTableAndBlockOnWords) {
  ASSERT_EQ(choose(algorithm("SIM60_NO_BYTE_WRITES.S8P") + " 8000"), std::nullopt);
  const ModuleState& module = module_state();
  EXPECT_TRUE(module.short_table);
  ASSERT_NE(module.entries[entry::program_word], 0u);
  // Table entries are big-endian 16-bit words, so entry n lies at algorithm base + 2n. The loaded
  // entry must match the bytes the MCU holds there.
  EXPECT_EQ(module.entries[entry::program_word],
            static_cast<std::uint32_t>(bench.mcu.peek(0x0100 + 22) << 8 | bench.mcu.peek(0x0100 + 23)))
      << "entry 11 lies at base + 22";
  EXPECT_TRUE(module.blocking);
  // A mask of 1 means 2-byte blocks, one word each (compare 0x3F and 64-byte blocks below).
  EXPECT_EQ(module.blocking_mask, 1u);
  EXPECT_TRUE(command_table().entries[command::PW].enabled);
  EXPECT_FALSE(command_table().entries[command::PB].enabled) << "NO_BYTE_WRITES";
}

TEST_F(ModuleBench, TheCallTableOnTheWire) {
  ASSERT_EQ(choose(algorithm("SIM60_USER_PARAM.S8P") + " 8000"), std::nullopt);
  const ModuleState& module = module_state();
  // Parameter block layout as checked below: +0 the RAM buffer, +2 an address, +4 a length or end
  // address.
  const auto block = static_cast<std::uint16_t>(module.entries[entry::parameter_block]);
  const auto pc_of = [&](std::size_t n) {
    return Bytes{bdc::WRITE_PC, hi(static_cast<std::uint16_t>(module.entries[n])),
                 lo(static_cast<std::uint16_t>(module.entries[n]))};
  };

  // Clears the bench's record of sent bytes so each check sees only the next call's writes.
  bench.forget_sent();
  const RoutineOutcome erase = call_erase_routine(current_run_context(), may_step_start(), entry::erase_module, 0x10B0, 0xEF50);
  EXPECT_EQ(written_word(block + 2), 0x10B0);
  EXPECT_EQ(written_word(block + 4), 0xEF50);
  EXPECT_EQ(last_register_write(bdc::WRITE_PC), pc_of(entry::erase_module));
  EXPECT_TRUE(bench.sent({bdc::WRITE_HX}).empty()) << "erase writes PC and SP only";
  EXPECT_FALSE(erase.failed());

  bench.forget_sent();
  std::uint32_t first_non_blank = 0;
  const RoutineOutcome blank = call_blank_check_routine(current_run_context(), false, 0x10B0, 0x100, first_non_blank);
  EXPECT_FALSE(blank.failed()) << "erased just now";
  EXPECT_EQ(last_register_write(bdc::WRITE_PC), pc_of(entry::blank_check_byte));

  bench.forget_sent();
  // The low 16 bits, 0x3456, go to block + 2. Bits 16–23, 0x12, go to HX as 0x00, 0x12. The length
  // 4 goes to block + 4.
  call_program_routine(current_run_context(), may_step_start(), 0x00123456, 4);
  EXPECT_EQ(written_word(block + 0), static_cast<std::uint16_t>(module.entries[entry::ram_buffer]));
  EXPECT_EQ(written_word(block + 2), 0x3456);
  EXPECT_EQ(written_word(block + 4), 4);
  EXPECT_EQ(last_register_write(bdc::WRITE_HX), (Bytes{bdc::WRITE_HX, 0x00, 0x12}));
  EXPECT_EQ(last_register_write(bdc::WRITE_PC), pc_of(entry::program_byte));

  bench.forget_sent();
  // The parameter 0x00ABCDEF is split: 0xAB goes in A and 0xCDEF in HX, while block + 2 gets the
  // module start.
  call_user_routine(current_run_context(), may_step_start(), 0, 0x00ABCDEF);
  EXPECT_EQ(written_word(block + 0), static_cast<std::uint16_t>(module.entries[entry::ram_buffer]));
  EXPECT_EQ(written_word(block + 2), static_cast<std::uint16_t>(module.entries[entry::module_start]));
  EXPECT_EQ(last_register_write(bdc::WRITE_A), (Bytes{bdc::WRITE_A, 0xAB}));
  EXPECT_EQ(last_register_write(bdc::WRITE_HX), (Bytes{bdc::WRITE_HX, 0xCD, 0xEF}));
  EXPECT_EQ(last_register_write(bdc::WRITE_PC), pc_of(entry::first_user_routine));
}

TEST_F(ModuleBench, UserCommandsTakeTheirMnemonicAndABadHexParameterEndsWith39) {
  ASSERT_EQ(choose(algorithm("SIM60_USER_PARAM.S8P") + " 8000"), std::nullopt);
  CommandEntry& user = command_table().entries[command::first_user];
  EXPECT_EQ(user.mnemonic, "EP");
  EXPECT_TRUE(user.enabled);
  // The user command's parameter limit comes from the algorithm file.
  EXPECT_EQ(module_state().user_commands[0].parameter_max, 0xEF4Fu);
  EXPECT_NE(module_state().user_commands[0].routine, 0u);

  // The line read by the loop and checked by the user command's row, its routine left unrun.
  static std::uint32_t parameter = 0;
  // Writes a one-line script, clears program_ending, resets the application and opens the script
  // as the command file. It then runs only the user-parameter check under halt_of and returns its
  // halt code, or nullopt.
  const auto check_line = [&](const std::string& line) {
    write("user.cfg", line + "\n");
    run_state().program_ending = false;
    ws::reset_application();
    command_loop().command_file.open(ShortText(dir.file("user.cfg")));
    // This lambda captures nothing, so it stores its result through the static parameter.
    return halt_of([] {
      const Checked<UserParameter> checked = user_parameter_line(get_next_command(), script_state_of_run());
      if (checked.refused()) halt_on_refusal(checked.refusal());
      parameter = checked.params().value;
    });
  };
  EXPECT_EQ(check_line("ep 1200"), std::nullopt);
  EXPECT_EQ(parameter, 0x1200u);
  // Only bare hex digits are accepted. A '$' or "0x" prefix, a non-hex digit or a missing
  // parameter each halts with 39.
  for (const char* bad : {"EP $1200", "EP 0x1200", "EP 12G0", "EP"}) {
    EXPECT_EQ(check_line(bad), 39) << bad;
    const auto& shown = status_output().lines;
    // The error is the second-to-last line: the "CMD>" prompt, byte 0x01, the echoed command and
    // then the message.
    EXPECT_EQ(shown[shown.size() - 2],
              "CMD>\x01" + std::string(bad) + "Error converting hexadecimal command number (Bad command parameter).");
  }
}

TEST_F(ModuleBench, ResetAfterChoosingKeepsOnlyTheStartCommands) {
  ASSERT_EQ(choose(algorithm("SIM60_BYTE.S8P") + " 8000"), std::nullopt);
  // RE disables the module's commands and returns the current address to 0.
  ASSERT_EQ(halt_of([] { test::run_line("RE"); }), std::nullopt);
  EXPECT_FALSE(programmer_run().algorithm_loaded);
  EXPECT_EQ(programmer_run().current_address, 0);
  EXPECT_EQ(enabled_mnemonics(), (std::vector<std::string>{"CM", "SS", "HE", "QU", "RE", "DE", "GO"}));
  // The message is 36 characters long, so finding it at size − 36 means the line ends with it.
  EXPECT_EQ(status_output().lines.back().find("Target has been RESET and is active."),
            status_output().lines.back().size() - 36);
}

TEST_F(ModuleBench, AFailedEnableClearsTheLoadedFlag) {
  // The file's enable routine fails, which halts with 15 and leaves the module commands off.
  EXPECT_EQ(choose(algorithm("SIM60_ENABLE_FAILS.S8P") + " 8000"), 15);
  EXPECT_FALSE(programmer_run().algorithm_loaded);
  EXPECT_FALSE(command_table().entries[command::PM].enabled);
}

TEST_F(ModuleBench, AMissingBaseAddressAfterTheEnablesLeavesNothingLoaded) {
  // No base address follows the file name, so choose halts with 39.
  EXPECT_EQ(choose(algorithm("SIM60_BYTE.S8P")), 39);
  EXPECT_FALSE(programmer_run().algorithm_loaded) << "the desktop keeps no failed algorithm";
}

TEST_F(ModuleBench, ABaseAddressAfterAFileNameWithBlanks) {
  // A byte-for-byte copy under a name containing a blank; write returns its path.
  const std::string copy = write("my algo.S8P", [&] {
    std::ifstream in(algorithm("SIM60_BYTE.S8P"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }());
  // The base address is the last word, so the file name keeps its blank.
  ASSERT_EQ(choose(copy + " 9000"), std::nullopt);
  EXPECT_EQ(programmer_run().algorithm_file_name, copy);
  EXPECT_EQ(module_state().cm_base_address, 0x9000u);
}

TEST_F(ModuleBench, AFailedTrimMeasurementIsReportedAndLeavesPtInactive) {
  ASSERT_EQ(choose(algorithm("SIM60_TRIM.S8P") + " 10B0"), std::nullopt) << status_output().lines.back();
  EXPECT_FALSE(module_state().trim.enabled);
  EXPECT_FALSE(command_table().entries[command::PT].enabled);
  bool reported = false;
  // The trim error may appear on any line, so all status lines are searched.
  for (const std::string& line : status_output().lines) {
    reported = reported || line.find("Error measuring trim values.") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(module_state().cm_base_address, 0x10B0u);
}

TEST_F(ModuleBench, TheDefaultDeviceFileMeasuresItsTrimForPt) {
  // No base address is given; the check on cm_base_address shows the file supplies 0x10B0 itself.
  ASSERT_EQ(choose(algorithm("9S08JM60.S8p")), std::nullopt) << status_output().lines.back();
  EXPECT_TRUE(module_state().trim.enabled);
  EXPECT_TRUE(command_table().entries[command::PT].enabled);
  EXPECT_EQ(module_state().cm_base_address, 0x10B0u) << "NO_BASE_ADDRESS with its value";
}

TEST_F(ModuleBench, KeywordsThatWriteTheTarget) {
  apply_keyword_line(current_run_context(), "WRITE_LONG=CAFEF00D/00000080/");
  apply_keyword_line(current_run_context(), "WRITE_WORD=1234/00000084/");
  apply_keyword_line(current_run_context(), "WRITE_BYTE=5A/00000086/");
  // Values are stored big-endian: the long at 0x80–0x83, the word at 0x84–0x85, the byte at 0x86.
  EXPECT_EQ(bench.ram(0x80, 7), (Bytes{0xCA, 0xFE, 0xF0, 0x0D, 0x12, 0x34, 0x5A}));
  // SET_SP both sends WRITE_SP and updates the bench's SP register.
  apply_keyword_line(current_run_context(), "SET_SP=000000F0/");
  EXPECT_EQ(last_register_write(bdc::WRITE_SP), (Bytes{bdc::WRITE_SP, 0x00, 0xF0}));
  EXPECT_EQ(mcu_registers().SP, 0x00F0);
  EXPECT_FALSE(module_state().invalid);
}

std::string file_text(const std::string& path) {
  // Reads the whole file as raw bytes.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ModuleBench, RoutineRecordsThatDoNotDecodeEndWith12) {
  std::string text = file_text(algorithm("SIM60_BYTE.S8P"));
  // +1 moves past the newline to the first S1 record, and +8 past its type, count and address to
  // its first data digit.
  const std::size_t data = text.find("\nS1") + 1 + 8;
  // data + 4 is the first digit of the third data byte; an 'X' there makes that pair non-hex.
  text[data + 4] = 'X';
  const std::string file = write("BADDATA.S8P", text);
  EXPECT_EQ(choose(file + " 8000"), 12);
  EXPECT_EQ(status_output().lines[status_output().lines.size() - 2], "Error reading .S8P file.");
}

TEST_F(ModuleBench, ARecordThatDoesNotReadBackEndsWith14) {
  std::string text = file_text(algorithm("SIM60_BYTE.S8P"));
  // Flash does not take background writes: the record cannot read back.
  text.insert(text.find("S9"), "S105F000A5A5B0\r\n");
  const std::string file = write("INFLASH.S8P", text);
  EXPECT_EQ(choose(file + " 8000"), 14);
  EXPECT_EQ(status_output().lines[status_output().lines.size() - 2],
            "Error loading .S8P file : " + file + " at address 0000F000");
}

TEST_F(ModuleBench, AFixedFrequencySetsTheClockValuesWithoutMeasuring) {
  programmer_run().options.fixed_bus_frequency_set = true;
  programmer_run().options.fixed_bus_frequency = 8'000'000;
  ASSERT_EQ(choose(algorithm("SIM60_BYTE.S8P") + " 8000"), std::nullopt);
  // With the frequency fixed, no measurement runs, and HX carries 16 as 0x00, 0x10.
  EXPECT_EQ(module_state().timing_factor, 16);
  EXPECT_EQ(module_state().fcdiv_value, 0x2C);
  EXPECT_EQ(last_register_write(bdc::WRITE_HX), (Bytes{bdc::WRITE_HX, 0x00, 0x10}));
  EXPECT_EQ(last_register_write(bdc::WRITE_A), (Bytes{bdc::WRITE_A, 0x2C}));
}

TEST_F(ModuleBench, ABusClockTooSlowForTheFlashEndsWith35) {
  programmer_run().options.fixed_bus_frequency_set = true;
  programmer_run().options.fixed_bus_frequency = 100'000;
  EXPECT_EQ(choose(algorithm("SIM60_BYTE.S8P") + " 8000"), 35);
  const auto& shown = status_output().lines;
  EXPECT_EQ(shown[shown.size() - 2], "Bus frequency of 100000 Hz is too low to set the flash clock.");
  EXPECT_FALSE(programmer_run().algorithm_loaded);
  // The halt comes before initialization, so "Initialized." never appears.
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Initialized."), shown.end());
}

// The fixed frequency is the command line's: CM's check refuses it, so CM ends before it resets
// the part (a secured part would be erased) and sends it nothing.
TEST_F(ModuleBench, AFixedBusClockTooSlowForTheFlashIsRefusedBeforeThePartIsReset) {
  programmer_run().options.fixed_bus_frequency_set = true;
  programmer_run().options.fixed_bus_frequency = 100'000;
  const std::string file = algorithm("SIM60_BYTE.S8P");
  // Runs CM's check alone with the file, the base address as a number and the same address as
  // text.
  const StepCheck refusal = choose_module_check(current_run_context(), {ShortText(file), 0x8000, ShortText("8000")});
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->result.code, 35);
  // The refusal holds an empty line, then the message ending in byte 0x07.
  EXPECT_EQ(refusal->lines,
            (std::vector<ShortText>{"", "Bus frequency of 100000 Hz is too low to set the flash clock.\x07"}));
  EXPECT_EQ(choose(file + " 8000"), 35);
  const auto& shown = status_output().lines;
  const auto initializing = [](const std::string& line) { return line.starts_with("Initializing"); };
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), initializing));
  // Nothing reached the target, not even a reset.
  EXPECT_TRUE(bench.sent().empty());
  // 175 kHz passes the check while 100 kHz is refused.
  programmer_run().options.fixed_bus_frequency = 175'000;
  EXPECT_FALSE(choose_module_check(current_run_context(), {ShortText(file), 0x8000, ShortText("8000")}).has_value());
}

TEST_F(ModuleBench, ARamBufferThatHoldsNoWholeBlockEndsWith36) {
  std::string text = file_text(algorithm("SIM60_BUFFER32.S8P"));
  // Inserted before the first S1 record. A mask of 0x3F means 64-byte blocks, which the 32-byte
  // RAM buffer cannot hold whole, so choose halts with 36.
  text.insert(text.find("\nS1") + 1, "BLOCKING_MASK=0000003F/\r\n");
  const std::string file = write("BLOCKS64.S8P", text);
  EXPECT_EQ(choose(file + " 8000"), 36);
  const auto& shown = status_output().lines;
  EXPECT_EQ(shown[shown.size() - 3], "RAM buffer size $00000020 does not hold whole blocks of $00000040 bytes.");
  EXPECT_EQ(shown[shown.size() - 2], "Invalid .S8P file : " + file);
  EXPECT_EQ(shown.back().find("Done."), std::string::npos) << "the module-enable routine did not run";
}

}  // namespace
}  // namespace vx::programmer
