/*
 * Tests the refusals with which command handlers end a script before the target is touched. Each
 * check puts a line in hand and runs it as the command loop does, or calls a handler directly.
 * halt_of catches the CommandException and gives the script result, and the status lines are then
 * searched for the message. The fixture gives every test a module window of $8000 bytes from
 * $8000, with its base at the same address. It resets the module state on both ends so that
 * entries a test changes do not reach the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "programmer/engine/chosen_module.h"
#include "programmer/engine/erase_commands.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/upload_commands.h"
#include "programmer/engine/utility_commands.h"
#include "programmer/engine/verify_commands.h"
#include "programmer/script/current_run.h"
#include "programmer_fixture.h"
#include "script_line.h"
#include "support/scoped_platform.h"

namespace vx::test {
namespace {

// The command handlers' checks that end a script before the target is touched.
class ProgramCommandHandlers : public ProgrammerTest {
 protected:
  // Base and module start are both $8000 with size $8000, so object addresses $8000 to $FFFF lie
  // inside the module, and no object-to-device offset applies.
  ProgramCommandHandlers() {
    // Cleared first so that entries left by another fixture or test cannot change which check a
    // command fails.
    programmer::reset_module_state();
    programmer::ModuleState& state = programmer::module_state();
    state.cm_base_address = 0x8000;
    state.entries[programmer::entry::module_start] = 0x8000;
    state.entries[programmer::entry::module_size] = 0x8000;
    state.entries[programmer::entry::program_byte] = 0x0140;
  }
  // Reset again so that entries a test set, such as a larger module size or a blank-check word
  // entry, do not reach the next test.
  ~ProgramCommandHandlers() override { programmer::reset_module_state(); }

  // The command line in hand; a script ended before does not keep the next one's lines from the
  // status window.
  static void line(const std::string& text) {
    // Cleared on every new line, so one test can run several commands one after another even
    // though each halt sets the program as ending.
    run_state().program_ending = false;
    line_in_hand() = text;
  }
  // This is a function-local static so that the static run_in_hand can reach the text without a
  // fixture object. Each call to line() overwrites it.
  static std::string& line_in_hand() {
    static std::string text;
    return text;
  }
  // The line's command, run as the loop runs it.
  static void run_in_hand() { test::run_line(line_in_hand()); }

  // Searches every recorded line and not only the last, because a refusal's message need not be
  // the last line shown.
  bool has_line(const std::string& text) const {
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
};

// Spaces before and after the name are dropped, so the stored name equals the written path. A name
// that does not exist halts with 16 and a message naming the file.
TEST_F(ProgramCommandHandlers, SpecifyObjectFileTakesTheNameBehindTheMnemonic) {
  // write returns the full path in the test's temporary folder. The file holds a single S1 record.
  const std::string object = write("code.s19", "S1048000AAD1\r\n");
  line("   SS   " + object + "  ");
  // nullopt: the step returned without ending the script.
  EXPECT_EQ(halt_of(run_in_hand), std::nullopt);
  EXPECT_EQ(programmer::programmer_run().object_file_name, object);
  EXPECT_TRUE(programmer::programmer_run().object_file_specified);

  line("SS " + dir.file("missing.s19"));
  EXPECT_EQ(halt_of(run_in_hand), 16);
  EXPECT_TRUE(has_line("Object file " + dir.file("missing.s19") + " not found."));
}

// A count marked with $ is hexadecimal: $10 is 16 ms, which is 16,000 µs, so the elapsed time must
// fall between 16,000 and 17,000 µs.
TEST_F(ProgramCommandHandlers, DelayReadsADecimalOrMarkedHexadecimalCount) {
  // Elapsed time is read from this scoped clock, so the bounds below do not depend on how busy the
  // machine is.
  ScopedVirtualClock clock;
  // The delay first: after a halt the program ends, and a delay looks for the end as a cancel.
  const std::uint64_t before = clock->monotonic_microseconds();
  line("DE $10");
  EXPECT_EQ(halt_of(run_in_hand), std::nullopt);
  EXPECT_GE(clock->monotonic_microseconds() - before, 16'000u);
  EXPECT_LT(clock->monotonic_microseconds() - before, 17'000u);
  EXPECT_EQ(lines().back(), "Delaying.  Done.");

  // Zero is refused like a count that is not a number; both give 44.
  line("DE 0");
  EXPECT_EQ(halt_of(run_in_hand), 44);
  EXPECT_TRUE(has_line("Error specifying decimal delay in milliseconds."));
  line("DE x");
  EXPECT_EQ(halt_of(run_in_hand), 44);
}

// PM and VM are called directly over $8000 to $FFFF, while VR goes through its line. All three
// halt with 5, and VR's message is worded slightly differently from PM's.
TEST_F(ProgramCommandHandlers, ProgrammingAndVerifyingNeedAnObjectFile) {
  // The line is set even though the handler is called directly, because line() is what clears the
  // ending flag left by the previous halt.
  line("PM");
  EXPECT_EQ(halt_of([] { programmer::program_module(programmer::current_run_context(), 0x8000, 0xFFFF); }), 5);
  EXPECT_TRUE(has_line("Error - S record file is not selected."));
  line("VM");
  EXPECT_EQ(halt_of([] { programmer::verify_module(programmer::current_run_context(), 0x8000, 0xFFFF); }), 5);
  line("VR 8000 8001");
  EXPECT_EQ(halt_of(run_in_hand), 5);
  EXPECT_TRUE(has_line("Error - S record file not selected."));
}

TEST_F(ProgramCommandHandlers, RangeParametersOfEachRangeCommand) {
  // Marked as specified so the range checks are reached instead of the missing-file halt with 5.
  programmer::programmer_run().object_file_specified = true;
  struct Case {
    std::string text;
    std::int32_t result;
  };
  // In the table, a start outside $8000 to $FFFF gives 6, as with PR 7FFF and UR 10000. An end
  // before the start or past $FFFF gives 7, as with PR 9000 8FFF, VR 8000 10000 and SM 8010 800F.
  // BR with one address gives 39, and so does EB 8000 $8001. EW refuses start 8101 with 28 and,
  // from start 8100, refuses end 8201 with 29.
  const std::vector<Case> cases{
      {"PR 7FFF 8000", 6}, {"PR 9000 8FFF", 7}, {"VR 8000 10000", 7}, {"UR 10000 10001 up.s19", 6}, {"BR 8000", 39},
      {"EB 8000 $8001", 39}, {"EW 8101 8200", 28}, {"EW 8100 8201", 29}, {"SM 8010 800F", 7},
  };
  for (const Case& c : cases) {
    line(c.text);
    // The command text is streamed into a failure so that the case that failed is named.
    EXPECT_EQ(halt_of(run_in_hand), c.result) << c.text;
  }
}

TEST_F(ProgramCommandHandlers, ProgramValuesRefuseStartsOutsideTheModuleAndTooWideValues) {
  // Starts at 7FFF and 10000 lie outside the module and give 19. PW at the odd 8001 gives 22. A
  // value of 100 for a byte, or 10000 for a word, is wider than its unit and gives 39.
  const std::vector<std::pair<std::string, std::int32_t>> cases{
      {"PB 7FFF 12", 19}, {"PW 10000 1234", 19}, {"PW 8001 1234", 22}, {"PB 8000 100", 39}, {"PW 8000 10000", 39}};
  for (const auto& [text, result] : cases) {
    line(text);
    EXPECT_EQ(halt_of(run_in_hand), result) << text;
  }
  EXPECT_TRUE(has_line("Start address is not on an aligned word boundary."));
}

// A range erase with its size cut to 16 bits would erase less than asked.
TEST_F(ProgramCommandHandlers, RangeErasesBeyondSixteenBitsAreRefusedBeforeAnyRoutine) {
  // A module of $20000 bytes keeps 18000 inside it, so the range check passes. EB 8000 18000
  // covers $10001 bytes, one more than 16 bits hold, and cut to 16 bits it would be a single byte.
  // That gives 63.
  programmer::module_state().entries[programmer::entry::module_size] = 0x20000;
  line("EB 8000 18000");
  EXPECT_EQ(halt_of(run_in_hand), 63);
  EXPECT_TRUE(has_line("Range of $00010001 bytes is larger than the algorithm routines can take."));
}

TEST_F(ProgramCommandHandlers, BlankCheckWithoutAByteRoutineWhereWordsDoNotFit) {
  // A word blank-check entry is set and no byte one. A module of $7FFF bytes is $3FFF words plus
  // one byte, so the last byte needs a byte routine, and the check gives 26.
  programmer::module_state().entries[programmer::entry::blank_check_word] = 0x0150;
  programmer::module_state().entries[programmer::entry::module_size] = 0x7FFF;
  EXPECT_EQ(halt_of([] { programmer::blank_check_module_command(programmer::current_run_context()); }), 26);
  EXPECT_TRUE(has_line("Selected .S8P file does not implement byte checking."));
}

// Refused before the part is read: no byte of it is asked for.
TEST_F(ProgramCommandHandlers, UploadToAFileThatCannotBeCreated) {
  // The file is made read-only after it is written. Its content is checked at the end to show that
  // the refusal did not write to it.
  const std::string read_only = write("read-only.s19", "S1058000123434\r\n");
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read);
  // A folder and a dangling link carry an upload file's name. The link points into a folder, none,
  // that does not exist.
  std::filesystem::create_directory(dir.file("folder.s19"));
  std::filesystem::create_symlink("none/up.s19", dir.file("dangling.s19"));
  // An empty name is the folder the program is in: never the test's own.
  std::filesystem::create_directory(dir.file("here"));
  // The working folder becomes the empty folder here for the loop, so anything written under an
  // empty name would show up in it.
  const ScopedCurrentPath here(dir.file("here"));
  // There are five names: a path through folders that do not exist, an empty name, the read-only
  // file, the folder and the dangling link. Each must halt with 8 and name itself in the message.
  for (const std::string& name :
       {dir.file("no/such/folder/up.s19"), std::string(), read_only, dir.file("folder.s19"), dir.file("dangling.s19")}) {
    SCOPED_TRACE(name);
    line("UM " + name);
    EXPECT_EQ(halt_of(run_in_hand), 8);
    EXPECT_TRUE(has_line("Unable to open file " + name + " for uploading."));
  }
  // No line starts with Uploading to, so none of the five got as far as reading the part.
  const std::vector<std::string> all = lines();
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const std::string& text) { return text.starts_with("Uploading to"); }));
  EXPECT_EQ(read_file(read_only), "S1058000123434\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder.s19")));
  // Following the dangling link did not create its target folder.
  EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("here")));
}

// UM's and UR's checks give the way their command writes the file: a device as it comes.
TEST_F(ProgramCommandHandlers, UploadChecksGiveTheWayTheFileIsWritten) {
  using platform::WriteWay;
  // The window comes from the fixture's module state: base and start $8000, size $8000.
  const programmer::ModuleWindow window = programmer::current_module_window(programmer::module_state());
  // A plain file in the test folder is expected as replaced, and the device /dev/null as written
  // in place.
  const std::pair<std::string, WriteWay> cases[] = {{dir.file("up.s19"), WriteWay::replaced},
                                                     {"/dev/null", WriteWay::written_in_place}};
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    // Preset to copied_over, which neither case expects, so a passing check shows that the check
    // itself set the way.
    WriteWay way = WriteWay::copied_over;
    // The padded name is accepted, and no value means no refusal.
    EXPECT_FALSE(programmer::upload_file_check(" " + name + " ", false, programmer::file_roles(), &way).has_value());
    EXPECT_EQ(way, expected);
    way = WriteWay::copied_over;
    ShortText taken;
    // The range check also hands back the name it took after the two addresses; it must equal the
    // name without the addresses.
    EXPECT_FALSE(
        programmer::upload_range_check("8000 80FF " + name, false, window, &taken, programmer::file_roles(), &way).has_value());
    EXPECT_EQ(way, expected);
    EXPECT_EQ(taken, name);
  }
  // The checks alone do not create the file they approve.
  EXPECT_FALSE(std::filesystem::exists(dir.file("up.s19")));
}

}  // namespace
}  // namespace vx::test
