/*
 * Checks that a script whose later line would be refused stops before it erases anything, whether
 * by EM, EN, EB or the erase CM makes to unsecure a secured part. It also checks that a script
 * with earlier writes stops before its first write, and that the part keeps the byte the fixture
 * holds at 0x8000. Each script runs after fresh_run, which resets the run, file-role and serial
 * state and records where this script's status lines begin. The helpers then search only those
 * lines. RefusalCase tables feed expect_refused_before_erase, and SecuredPartTest repeats the
 * checks with the part secured at start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "production_bench.h"
#include "programmer/script/current_run.h"
#include "tests/e2e/srecord_lines.h"
#include "programmer/startup/command_line.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/serial_commands.h"
#include "tests/loaders/elf_image_builder.h"
#include "tests/loaders/ieee695_writer.h"

namespace vx::programmer {
namespace {

using test::ProductionTest;

// A part that holds a program: a script whose later command will refuse what it is given must
// stop before its erase, and the part keeps what it held.
class CheckedBeforeEraseTest : public ProductionTest {
 protected:
  // A byte outside every file the tests program: if it still reads 0x12 after a script, no erase
  // reached the part. The cases that erase expect 0xFF there instead.
  static constexpr std::uint16_t held_at = 0x8000;
  static constexpr std::uint8_t held = 0x12;

  // SecuredPartTest passes options with secured set; every other test uses the defaults.
  explicit CheckedBeforeEraseTest(target_testing::BenchOptions options = {}) : ProductionTest(options) {
    bench.mcu.poke(held_at, held);
  }

  // No base address follows the file name, so this line fits only algorithms that do not need one.
  std::string choose() const { return "CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n"; }
  // The part stays unsecured after the erase.
  std::string good_file() const { return object_file("good.s19", {{0x9000, 0x34}, {0xFFBF, 0xFE}}); }
  // Binary mode keeps NUL bytes and CR LF pairs as they are. The damaged-file cases rely on that
  // when they append to or splice this text.
  static std::string read_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string good_text() const { return read_text(good_file()); }
  // A file nobody may write, root included.
  std::string read_only_file(const std::string& name) const {
    // Permissions are cut to owner_read after writing, so an upload that tries to open this path
    // for writing is refused.
    const std::string path = write(name, "S1058000123434\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    return path;
  }
  // A blank at the trim location: PT programs the trim there, where the file's byte stays a blank.
  std::string blank_trim_file() const {
    // The byte at 0xFFAF is 0xFF, the erased value, so PT still finds the location blank. VM and
    // VC then meet a file byte that differs from the trim PT programs.
    return object_file("blank-trim.s19", {{0x9000, 0x34}, {0xFFAF, 0xFF}, {0xFFBF, 0xFE}});
  }
  // The production algorithm whose entry table ends its module at FEFF, short of the trim location
  // its ranges hold.
  std::string module_ending_at_ff00() const {
    // Patches the first S1 record after the file's first line, so it relies on the file not
    // starting with an S1 record.
    std::string text = read_text(algorithm("SIM60_PRODUCTION.S8P"));
    const std::size_t record = text.find("\nS1") + 1;
    const std::size_t end = text.find("\r\n", record);
    std::vector<std::uint8_t> data;
    // Data pairs start eight characters into the line, after the record type, the two count digits
    // and the four address digits. Stopping while at + 2 < end leaves out the final pair, the
    // checksum.
    for (std::size_t at = record + 8; at + 2 < end; at += 2) {
      data.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    // The module size is the table's fifth long word.
    const std::uint32_t size = 0xFF00 - module_base;
    // The size is written most significant byte first, into data bytes 16 to 19.
    for (std::size_t byte = 0; byte < 4; ++byte) data[16 + byte] = static_cast<std::uint8_t>(size >> (24 - 8 * byte));
    // The replacement spans through the record's CR LF, and srecord_line rebuilds the line from
    // the record's original address and the patched data.
    text.replace(record, end + 2 - record,
                 test::srecord_line(static_cast<std::uint32_t>(std::stoul(text.substr(record + 4, 4), nullptr, 16)), data));
    return write("SIM60_SHORT_MODULE.S8P", text);
  }
  // Each script runs as a new program would: no object or serial file chosen before it.
  void fresh_run() {
    // Each reset clears state a previous script's CS, SS, UM or log role left behind. Without
    // them, the role-conflict and "not selected" cases would depend on the order they run in.
    reset_programmer_run();
    reset_serial_state();
    reset_file_roles();
    bench.mcu.poke(held_at, held);
    // An earlier script's erase left the part to be secured at its next reset.
    bench.mcu.poke(bench.mcu.config().nvopt, nvopt_at_start);
    // Taken last, so lines written by the resets themselves are not counted as this script's.
    first_line = lines().size();
  }
  // The status lines of the last script alone.
  std::vector<std::string> run_lines() const {
    const std::vector<std::string> all = lines();
    // std::min guards against first_line lying past the end of the current line list.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first_line, all.size())), all.end()};
  }
  std::string run_dump() const {
    std::string text;
    for (const std::string& line : run_lines()) text += line + "\n";
    return text;
  }
  bool said(const std::string& text) const {
    const std::vector<std::string> all = run_lines();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Every pre-erase refusal starts with this prefix, followed by the refused line's number.
  bool refused_before_erase() const {
    for (const std::string& line : run_lines()) {
      if (line.starts_with("Error - Nothing is erased: line ")) return true;
    }
    return false;
  }
  // The unsecuring erase is recognised by its status line, whatever else that line goes on to say.
  bool unsecuring_erase_began() const {
    for (const std::string& line : run_lines()) {
      if (line.find("Device is secured.") != std::string::npos) return true;
    }
    return false;
  }
  bool erasing_began() const {
    for (const std::string& line : run_lines()) {
      if (line.starts_with("Erasing.")) return true;
    }
    // An unsecuring erase counts as erasing too, so a secured-part refusal also proves CM did not
    // erase.
    return unsecuring_erase_began();
  }
  // result is the value run_script must return, which is the refused command's own code. line is
  // the status line that command writes.
  struct RefusalCase {
    const char* what;
    std::string script;
    int result;
    std::string line;
    // The CM line the script starts with: the production file's when empty.
    std::string chosen = {};
    // The command line's NOSORT and V.
    bool file_order = false;
    bool unchecked = false;
    // The run's log file, when it has one.
    std::string log = {};
  };
  // The script ends with a later command's refusal and result before any erase; the part keeps
  // what it held.
  void expect_refused_before_erase(const RefusalCase& c) {
    SCOPED_TRACE(c.what);
    fresh_run();
    // Claims the log path as this run's log file before the script runs, so a later CS, SS or UM
    // of the same name meets a role conflict.
    if (!c.log.empty()) claim_file_role(c.log, FileRole::log_file, file_roles());
    // NOSORT is modelled as sort_flag false, and V as skipping the S-record range check.
    programmer_run().options.sort_flag = !c.file_order;
    programmer_run().options.skip_srecord_range_check = c.unchecked;
    EXPECT_EQ(run_script((c.chosen.empty() ? choose() : c.chosen) + c.script), c.result) << run_dump();
    // Both options go back to their defaults, so the next case or test starts from a sorted,
    // range-checked run.
    programmer_run().options.sort_flag = true;
    programmer_run().options.skip_srecord_range_check = false;
    EXPECT_TRUE(refused_before_erase()) << run_dump();
    // The refusal line may end with a BEL character, so the check accepts either form.
    EXPECT_TRUE(said(c.line + "\x07") || said(c.line)) << run_dump();
    EXPECT_FALSE(erasing_began()) << run_dump();
    // A refusal that came too late would have erased the held byte to 0xFF.
    EXPECT_EQ(bench.mcu.peek(held_at), held) << "the part keeps what it held";
  }

  std::size_t first_line = 0;
  // Unsecured.
  std::uint8_t nvopt_at_start = 0xFE;
};

// The cases refuse in many ways: damaged or foreign object files, addresses outside the module,
// missing SS or CS, bad parameters, trim conflicts and file-role clashes. In each one the refusal
// must come before EM, EN or EB runs.
TEST_F(CheckedBeforeEraseTest, ACommandAfterTheEraseThatWillRefuseEndsTheRunBeforeIt) {
  using Case = RefusalCase;
  // An empty name is the folder the run is in: never the test's own.
  std::filesystem::create_directory(dir.file("here"));
  // Running inside an empty folder means a command given no name resolves to that folder, not to
  // the test's own directory.
  const test::ScopedCurrentPath here(dir.file("here"));
  const std::string good = good_text();
  // Each NUL variant puts the byte in a different place (after the end record, as padding, before
  // the first record, as a whole line). The line number in each expected message is where the NUL
  // falls.
  const std::string nul_after = write("nul-after.s19", good + std::string(1, '\0'));
  const std::string nul_padded = write("nul-padded.s19", good + std::string(64, '\0'));
  const std::string nul_led = write("nul-led.s19", std::string(1, '\0') + "S0030000FC\r\n" + good);
  const std::string nul_line = write("nul-line.s19", "S10490003437\r\n" + std::string(16, '\0') + "\r\nS9030000FC\r\n");
  const std::string junk = write("junk.s19", "S10490003437  ; x\r\nS9030000FC  ; x\r\n");
  const std::string outside = object_file("outside.s19", {{0x0080, 0x12}});
  const std::string conflicting = write("conflict.s19", "S10490003437\r\nS10490003536\r\nS9030000FC\r\n");
  const std::string bad_count = write("bad-count.s19", "S10A90003437\r\nS9030000FC\r\n");
  // An Intel hex file is refused as an unknown type, because the S-record reader does not take it.
  const std::string intel_hex = write("module.hex", ":01900000343B\r\n:00000001FF\r\n");
  // The object file gives the trim location 0xFFAF the non-blank byte 0x01, which PT must refuse.
  const std::string trim_byte = object_file("trim.s19", {{0x9000, 0x34}, {0xFFAF, 0x01}});
  const std::string serial_outside = write("outside.ser", "040000FFFEFF0000FF0000FF0000FF0000");
  const std::string serial_bad = write("bad.ser", "0Z0000FF80393030");
  const std::string preserved_only = object_file("preserved.s19", {{0xFFB4, 0x12}});
  const std::string with_preserve = "CM " + algorithm("SIM60_PRESERVE.S8P") + " 10B0\n";
  std::string production = read_text(algorithm("SIM60_PRODUCTION.S8P"));
  // Swaps the production file's 30-character trim keyword for a longer one that adds a second
  // location. The channel-26 case then uses this file to be refused at 0xFFAD.
  production.replace(production.find("HCS08_TRIM=004A/FFAF/007A1200/"), 30, "09QD4_TRIM=004A/004B/01/FFAF/FFAE/007A1200/");
  const std::string with_nine_bit_trim = "CM " + write("SIM60_QD4.S8P", production) + "\n";
  const std::string adc_byte = object_file("adc.s19", {{0x9000, 0x34}, {0xFFAD, 0x01}});
  const std::string with_word = "CM " + algorithm("SIM60_WORD.S8P") + " 10B0\n";
  const std::string with_user_command = "CM " + algorithm("SIM60_USER_PARAM.S8P") + " 10B0\n";
  // The ELF and IEEE-695 files each place the single byte 0x01 at 0xFFAF, to show PT's trim check
  // covers those loaders as well as S-records.
  const std::string elf_trim_byte = [&] {
    const std::vector<std::uint8_t> bytes = loaders::test_support::simple_elf(0xFFAF, {0x01}).build();
    return write("trim.elf", std::string(bytes.begin(), bytes.end()));
  }();
  const std::string ieee695_trim_byte = [&] {
    namespace ieee695 = loaders::test_support::ieee695_writer;
    using ieee695::operator+;
    ieee695::Module module;
    module.data = ieee695::asp(0xFFAF) + ieee695::ld({0x01});
    const std::vector<std::uint8_t> bytes = module.build();
    return write("trim.695", std::string(bytes.begin(), bytes.end()));
  }();
  const std::string bad_digit = write("bad-digit.s19", "S10490003437\r\nS1049001Q437\r\nS9030000FC\r\n");
  const std::string programming = "Error during programming.";
  // One byte at $FFAF, 00 of at most FF; one at $9000, 00 of at most 01.
  const std::string serial_at_trim = write("trim.ser", "010000FFAFFF0000");
  const std::string serial_last = write("last.ser", "0100009000010000");
  const std::string blank_trim = blank_trim_file();
  const std::string log = write("run.log", "CMD>EM\n");
  const std::string board_ser = write("board.ser", "0100009000010000");
  std::string byte_routines = read_text(algorithm("SIM60_BYTE.S8P"));
  // The blocking mask, inserted ahead of the address ranges, makes this module program in blocks
  // starting from 0x9000.
  byte_routines.insert(byte_routines.find("ADDR_RANGE="), "BLOCKING_MASK=0000003F/00009000/0000FFFF/\r\n");
  const std::string with_blocks_from_9000 = "CM " + write("BLOCKS_FROM_9000.S8P", byte_routines) + " 10B0\n";
  std::map<std::uint16_t, std::uint8_t> across_9000;
  // 752 bytes starting below 0x9000. The block that begins below the blocking range outgrows the
  // RAM buffer (see the case that uses it).
  for (std::uint32_t at = 0x8F10; at < 0x9200; ++at) across_9000[static_cast<std::uint16_t>(at)] = static_cast<std::uint8_t>(at);
  const std::string outgrowing = object_file("outgrowing.s19", across_9000);
  // Three upload targets that cannot be opened for writing: a read-only file, a folder, and a link
  // whose target folder does not exist.
  const std::string read_only_upload = read_only_file("read-only.s19");
  const std::string folder_upload = dir.file("folder.s19");
  std::filesystem::create_directory(folder_upload);
  const std::string link_into_missing = dir.file("dangling.s19");
  std::filesystem::create_symlink("none/up.s19", link_into_missing);
  // Builds the expected upload refusal. With an empty name, the message holds no name between
  // "file" and "for".
  const auto unopened = [](const std::string& name) { return "Unable to open file " + name + " for uploading."; };
  // Builds the refusal for one file claimed in two roles: taken is the role it already holds in
  // this run, wanted is the new one.
  const auto role_refusal = [](const std::string& taken, const std::string& wanted, const std::string& name) {
    return "Error - The " + taken + " of this run cannot also be its " + wanted + ": " + name;
  };
  // Fields in order: what, script, result, line, then optionally chosen (another CM line),
  // file_order (NOSORT), unchecked (V) and log. Scripts that start EN instead of EM show the check
  // covers that erase too.
  const Case cases[] = {
      {"NUL after the end record", "SS " + nul_after + "\nEM\nPM\n", 18, "Object file " + nul_after + " is not read as S-records: a NUL byte on line 4."},
      {"NUL padded", "SS " + nul_padded + "\nEM\nPM\n", 18, "Object file " + nul_padded + " is not read as S-records: a NUL byte on line 4."},
      {"NUL led", "SS " + nul_led + "\nEM\nPM\n", 18, "Object file " + nul_led + " is not read as S-records: a NUL byte on line 1."},
      {"a line of NULs", "SS " + nul_line + "\nEN\nPM\n", 18, "Object file " + nul_line + " is not read as S-records: a NUL byte on line 2."},
      {"junk after each record", "SS " + junk + "\nEM\nPM\n", 18,
       "Object file " + junk + " is not read as S-records: no line that holds an S-record alone (line 1 has more after its record)."},
      {"Intel hex, sorted", "SS " + intel_hex + "\nEM\nPM\n", 18, "Error (" + intel_hex + ") : File not found -or- Unknown file type."},
      {"a record outside the module", "SS " + outside + "\nEM\nPM\n", 53, "Invalid addresses in srecord block from $00000080 to $00000080."},
      {"two bytes for one address", "SS " + conflicting + "\nEM\nPM\n", 2, "Object file holds different data for address $00009000."},
      {"a record that does not read", "SS " + bad_count + "\nEM\nPM\n", 2, "Error reading S record file."},
      {"SS after the erase", "EM\nSS " + nul_after + "\nPM\n", 18, "Object file " + nul_after + " is not read as S-records: a NUL byte on line 4."},
      {"a file that does not exist", "EM\nSS " + dir.file("missing.s19") + "\nPM\n", 16, "Object file " + dir.file("missing.s19") + " not found."},
      {"PM without SS", "EM\nPM\n", 5, "Error - S record file is not selected."},
      {"PR outside the module", "SS " + good_file() + "\nEM\nPR 0080 0100\n", 6, "Starting address is not in module."},
      {"PB outside the module", "EM\nPB 0080 12\n", 19, "Start address does not point into module."},
      {"PB with a value too wide", "EM\nPB 9000 123\n", 39, "Error converting hexadecimal command number (Bad command parameter)."},
      {"EB before a refused PB", "EB 9000 90FF\nPB 0080 12\n", 19, "Start address does not point into module."},
      {"PT over a byte of the file", "SS " + trim_byte + "\nEM\nPM\nPT\n", 18, "Unable to program Trim Location $FFAF as it is not blank($01)."},
      {"PT over a byte of the file at the channel-26 location", "SS " + adc_byte + "\nEM\nPM\nPT\n", 18,
       "Unable to program ADC26L Location $FFAD as it is not blank($01).", with_nine_bit_trim},
      {"CS of a file that does not read", "EM\nCS " + serial_bad + "\nPS\n", 53, "Error reading Serial File " + serial_bad},
      {"PS past the module's end", "EM\nCS " + serial_outside + "\nPS\n", 65,
       "Error - Serial number bytes $0000FFFE-$00010001 do not all lie in the module."},
      {"PS without CS", "EM\nPS\n", 16, "Error - No serial number file chosen: PS needs a CS before it."},
      {"EB outside the module", "EM\nEB 0080 0100\n", 6, "Starting address is not in module."},
      {"EB over two module ranges", "EM\nEB 1700 1A00\n", 7, "Erase range is not contiguous memory."},
      {"EB without its end", "EM\nEB 9000\n", 39, "Error converting hexadecimal command number (Bad command parameter)."},
      {"EW from an odd address", "EM\nEW 9001 9010\n", 28, "Word erase starting address must be even.", with_word},
      {"EW to an odd address", "EN\nEW 9000 900F\n", 29, "Word erase ending address must be even.", with_word},
      {"VM without SS", "EM\nVM\n", 5, "Error - S record file is not selected."},
      {"VR without SS", "EM\nVR 9000 90FF\n", 5, "Error - S record file not selected."},
      {"VR outside the module", "SS " + good_file() + "\nEM\nPM\nVR 0080 0100\n", 6, "Starting address is not in module."},
      {"VR ending below its start", "SS " + good_file() + "\nEM\nPM\nVR 9000 8000\n", 7,
       "Ending address is not in module or is less than starting address."},
      {"VR over no byte of the file", "SS " + good_file() + "\nEM\nPM\nVR 9100 91FF\n", 50,
       "Error - no valid data in range of module."},
      {"VM of a file outside the module", "SS " + good_file() + "\nEM\nPM\nSS " + outside + "\nVM\n", 53,
       "Invalid addresses in srecord block from $00000080 to $00000080."},
      {"VC without SS", "EM\nVC\n", 5, "Error - S record file is not selected."},
      {"UR outside the module", "EM\nUR 0080 0100 " + dir.file("up.s19") + "\n", 6, "Starting address is not in module."},
      {"UM into a folder that does not exist", "EM\nUM " + dir.file("none/up.s19") + "\n", 8,
       "Unable to open file " + dir.file("none/up.s19") + " for uploading."},
      {"UM of a name with a control character", "EM\nUM " + dir.file("up\x01.s19") + "\n", 8,
       "Unable to open file " + dir.file("up\x01.s19") + " for uploading."},
      {"UM without a name", "EM\nUM\n", 8, unopened("")},
      {"UM onto a read-only file", "EM\nUM " + read_only_upload + "\n", 8, unopened(read_only_upload)},
      {"UR onto a read-only file", "EM\nUR 9000 90FF " + read_only_upload + "\n", 8, unopened(read_only_upload)},
      {"UM onto a folder", "EM\nUM " + folder_upload + "\n", 8, unopened(folder_upload)},
      {"UM through a link into a folder that does not exist", "EM\nUM " + link_into_missing + "\n", 8,
       unopened(link_into_missing)},
      {"a user command's parameter out of its range", "EM\nEP F000\n", 30,
       "User parameter is not in the range 00000000 to 0000EF4F.", with_user_command},
      {"a user command without its parameter", "EM\nEP\n", 39,
       "Error converting hexadecimal command number (Bad command parameter).", with_user_command},
      {"PM of bytes all preserved", "SS " + preserved_only + "\nEM\nPM\n", 18, "No data to program.", with_preserve},
      {"PR over no byte of the file", "SS " + good_file() + "\nEM\nPR 9100 91FF\n", 18, "No data to program."},
      // A block begun below the blocking range fills the RAM buffer and is padded on inside it.
      {"PM of a block the RAM buffer cannot take", "SS " + outgrowing + "\nEM\nPM\n", 18,
       "Program block does not fit the algorithm's RAM buffer.", with_blocks_from_9000},
      {"a command the module does not offer", "EM\nEW 9000 90FF\n", 33, "Command is inactive for this .S8P file."},
      {"a user command that erases, before a refused PB", "EP 0000\nPB 0080 12\n", 19,
       "Start address does not point into module.", with_user_command},
      {"a command line cut at its end", "EM\nPB 9000 12" + std::string(300, ' ') + "34\n", 39,
       "Error - The command line is longer than 255 characters: its end was not read."},
      {"BR outside the module", "EM\nBR 0080 0100\n", 6, "Starting address is not in module."},
      {"BR without its end", "EM\nBR 9000\n", 39, "Error converting hexadecimal command number (Bad command parameter)."},
      {"BR of odd bytes where the module checks words only", "EM\nBR 9001 9010\n", 26,
       "Selected .S8P file does not implement byte checking.", with_word},
      {"SM without its end", "EN\nSM 9000\n", 39, "Error converting hexadecimal command number (Bad command parameter)."},
      {"SM ending below its start", "EM\nSM 9100 9000\n", 7, "Ending address is not in module or is less than starting address."},
      {"DE without a delay", "EM\nDE 0\n", 44, "Error specifying decimal delay in milliseconds."},
      {"VV without its value", "EM\nVV\n", 39, "Error converting hexadecimal command number (Bad command parameter)."},
      {"PT over a byte PB wrote", "EM\nPB FFAF 12\nPT\n", 18, "Unable to program Trim Location $FFAF as it is not blank($12)."},
      {"PT over a byte of an ELF file", "SS " + elf_trim_byte + "\nEM\nPM\nPT\n", 18,
       "Unable to program Trim Location $FFAF as it is not blank($01)."},
      {"PT over a byte of an IEEE-695 file", "SS " + ieee695_trim_byte + "\nEM\nPM\nPT\n", 18,
       "Unable to program Trim Location $FFAF as it is not blank($01)."},
      {"a record that does not read, without the range check", "SS " + bad_digit + "\nEM\nPM\n", 18, programming, {}, false, true},
      {"a record that does not read, without the range check, in file order", "SS " + bad_digit + "\nEM\nPM\n", 18,
       programming, {}, true, true},
      {"PT over a serial number PS wrote", "EM\nCS " + serial_at_trim + "\nPS\nPT\n", 18,
       "Unable to program Trim Location $FFAF as it is not blank($00)."},
      {"a second PS after the file's last number", "EM\nCS " + serial_last + "\nPS\nPS\n", 55, "Error - Can NOT update Serial Number."},
      {"VC after PT of a file that gives the trim location a blank", "SS " + blank_trim + "\nEM\nPM\nPT\nVC\n", 51,
       "The object file gives Trim Location $FFAF a byte($FF), where PT programs the measured trim."},
      {"VM after PT of a file that gives the trim location a blank", "SS " + blank_trim + "\nEM\nPM\nPT\nVM\n", 3,
       "The object file gives Trim Location $FFAF a byte($FF), where PT programs the measured trim."},
      {"VC of the file after PT", "EM\nPT\nSS " + blank_trim + "\nVC\n", 51,
       "The object file gives Trim Location $FFAF a byte($FF), where PT programs the measured trim."},
      {"VC of a file the script writes later, in file order",
       "EM\nUM " + dir.file("later.s19") + "\nSS " + dir.file("later.s19") + "\nVC\n", 52,
       "Sorting must be enabled to verify checksum.", {}, true},
      {"VC after PT of a trim location past the module's end", "SS " + blank_trim + "\nEM\nPM\nPT\nVC\n", 51,
       "The object file gives Trim Location $FFAF a byte($FF), where PT programs the measured trim.",
       "CM " + module_ending_at_ff00() + "\n"},
      {"CS of the run's log", "EM\nCS " + log + "\nPS\n", 16, role_refusal("log file", "serial-number file", log), {}, false,
       false, log},
      {"SS of the run's log", "EM\nSS " + log + "\nPM\n", 16, role_refusal("log file", "object file", log), {}, false, false, log},
      {"UM onto the run's log", "EM\nUM " + log + "\n", 8, role_refusal("log file", "upload file", log), {}, false, false, log},
      {"UM onto the serial-number file CS named before the erase", "CS " + board_ser + "\nEM\nUM " + board_ser + "\n", 8,
       role_refusal("serial-number file", "upload file", board_ser)},
      {"UM onto the serial-number file CS names after the erase", "EM\nCS " + board_ser + "\nUM " + board_ser + "\n", 8,
       role_refusal("serial-number file", "upload file", board_ser)},
      {"UR onto the serial-number file CS names after the erase",
       "EM\nCS " + board_ser + "\nUR 9000 90FF " + board_ser + "\n", 8, role_refusal("serial-number file", "upload file", board_ser)},
      {"SS of the serial-number file", "EM\nCS " + board_ser + "\nSS " + board_ser + "\nPM\n", 16,
       role_refusal("serial-number file", "object file", board_ser)},
      {"CS of a file UM writes after the erase", "EM\nUM " + dir.file("up.s19") + "\nCS " + dir.file("up.s19") + "\nPS\n", 16,
       role_refusal("upload file", "serial-number file", dir.file("up.s19"))},
      {"CS of the object file SS names after the erase", "EM\nSS " + good_file() + "\nCS " + good_file() + "\n", 16,
       role_refusal("object file", "serial-number file", good_file())},
  };
  // Each case starts from fresh_run, so no object, serial or log choice carries over from the case
  // before.
  for (const Case& c : cases) expect_refused_before_erase(c);
}

// Bytes PB, PW or PS would program that do not reach the part end the run before the erase, with
// the command's own result and a line that names them: PB's and PW's typed addresses are the
// object file's (the CM base applies), the serial file's address is the device's.
TEST_F(CheckedBeforeEraseTest, BytesThatWouldNotReachThePartEndTheRunBeforeTheErase) {
  using Case = RefusalCase;
  // Copies the word algorithm and gives it a preserved range just ahead of its address ranges, so
  // PW has a preserved range to meet.
  std::string word_routines = read_text(algorithm("SIM60_WORD.S8P"));
  word_routines.insert(word_routines.find("ADDR_RANGE="), "PRESERVE_RANGE=0000EF00/0000EF0F/\r\n");
  const std::string word_preserve = write("SIM60_WORD_PRESERVE.S8P", word_routines);
  // Builds a CM line with an explicit base, because the preserve, byte and word algorithms take
  // one.
  const auto chosen = [](const std::string& file, const char* base) { return "CM " + file + " " + base + "\n"; };
  const std::string preserve = algorithm("SIM60_PRESERVE.S8P");
  const std::string byte = algorithm("SIM60_BYTE.S8P");
  const std::string word = algorithm("SIM60_WORD.S8P");
  // Writes the serial file, then builds a script that erases, chooses that file and runs PS.
  const auto serial = [this](const char* name, const char* text) { return "EM\nCS " + write(name, text) + "\nPS\n"; };
  const std::string kept_10b0 = " reach into the preserved range $0000FFB0-$0000FFBF.";
  // The same preserved range seen under base 8000 instead of 10B0: every address moves up by
  // 0x8000 - 0x10B0 = 0x6F50, so 0xFFB0 becomes 0x16F00 and 0xFFBF becomes 0x16F0F.
  const std::string kept_8000 = " reach into the preserved range $00016F00-$00016F0F.";
  // The first and last byte in each message bound all the bytes the command writes. PB FFAE 01 02
  // 03 covers 0xFFAE to 0xFFB0, so its last byte lands in the preserved range.
  const Case cases[] = {
      {"PB into a preserved range", "EM\nPB FFB0 11\n", 20, "Error - Bytes $0000FFB0-$0000FFB0" + kept_10b0, chosen(preserve, "10B0")},
      {"PB whose last value reaches a preserved range", "EM\nPB FFAE 01 02 03\n", 20, "Error - Bytes $0000FFAE-$0000FFB0" + kept_10b0,
       chosen(preserve, "10B0")},
      {"PB of the erased value into a preserved range", "EM\nPB FFBF FF\n", 20, "Error - Bytes $0000FFBF-$0000FFBF" + kept_10b0,
       chosen(preserve, "10B0")},
      {"PB into a preserved range under another base", "EM\nPB 16F00 11\n", 20, "Error - Bytes $00016F00-$00016F00" + kept_8000,
       chosen(preserve, "8000")},
      {"PW into a preserved range", "EM\nPW FFB0 1122\n", 23, "Error - Bytes $0000FFB0-$0000FFB1" + kept_10b0, chosen(word_preserve, "10B0")},
      {"PW whose second word reaches a preserved range", "EN\nPW FFAC 0102 0304 0506\n", 23,
       "Error - Bytes $0000FFAC-$0000FFB1" + kept_10b0, chosen(word_preserve, "10B0")},
      {"PB past the module's end", "EM\nPB FFFE 01 02 03\n", 19, "Error - Bytes $0000FFFE-$00010000 do not all lie in the module."},
      {"PB into the gap between the module's ranges", "EM\nPB 17FF 11 22\n", 19,
       "Error - Bytes $000017FF-$00001800 do not all lie in the module."},
      {"PW past the module's end", "EM\nPW FFFC 0102 0304 0506\n", 19, "Error - Bytes $0000FFFC-$00010001 do not all lie in the module.",
       chosen(word, "10B0")},
      {"PB past the module's end under another base", "EM\nPB 16F4F 01 02\n", 19,
       "Error - Bytes $00016F4F-$00016F50 do not all lie in the module.", chosen(byte, "8000")},
      // FFB4 is an object address inside the module under base 8000, and no preserved one.
      {"PS into a preserved range under another base", serial("kept.ser", "020000FFB4FF0000FF0000"), 65,
       "Error - Serial number bytes $0000FFB4-$0000FFB5 reach into a preserved range.", chosen(preserve, "8000")},
      // 12000 lies inside the object addresses under base 8000, past the part's last byte.
      {"PS past the part under another base", serial("past.ser", "0100012000FF0000"), 65,
       "Error - Serial number bytes $00012000-$00012000 do not all lie in the module.", chosen(byte, "8000")},
  };
  // Each case checks the same things as in the test above: refused before the erase, no erase
  // begun, the held byte kept.
  for (const Case& c : cases) expect_refused_before_erase(c);
}

// PS rewrites its file before it programs: one it cannot rewrite ends the run, as PS would, before
// the erase, with the file and the part as they were.
TEST_F(CheckedBeforeEraseTest, PSOfAFileItCannotRewriteEndsTheRunBeforeTheErase) {
  const std::string number = "0100009000010000";
  const std::string read_only = write("read-only.ser", number);
  // The file is read-only before any script runs, so PS's rewrite of it can only fail.
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read);
  // The CS comes after EM, before EM, and before an EN followed by PB. In all three placements the
  // failed rewrite must be found before the first erase.
  for (const std::string& script : {"EM\nCS " + read_only + "\nPS\n", "CS " + read_only + "\nEM\nPS\n",
                                    "CS " + read_only + "\nEN\nPB 9000 12\nPS\n"}) {
    SCOPED_TRACE(script);
    fresh_run();
    try {
      // This refusal surfaces as an exception rather than a return value, so any return means the
      // run went on.
      run_script(choose() + script);
      ADD_FAILURE() << "the run went on: " << run_dump();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot write serial file " + read_only);
    }
    EXPECT_TRUE(refused_before_erase()) << run_dump();
    EXPECT_FALSE(erasing_began()) << run_dump();
    EXPECT_EQ(bench.mcu.peek(held_at), held) << "the part keeps what it held";
    // Failing to rewrite must leave the file's contents as they were, byte for byte.
    EXPECT_EQ(read_text(read_only), number);
  }
}

// The refused line is named by its number in the file (remarks and configuration lines count) and
// as the file holds it, comment and all.
TEST_F(CheckedBeforeEraseTest, TheRefusedLineIsNamedAsTheFileHoldsIt) {
  fresh_run();
  EXPECT_EQ(run_script(choose() + "EM\n; the part's own bytes stay\n\nPB 9000 12\npb 0080 12 ; outside\n"), 19)
      << run_dump();
  EXPECT_TRUE(said("Error - Nothing is erased: line 6 of the command file would be refused after the erase: "
                   "pb 0080 12 ; outside"))
      << run_dump();
  EXPECT_EQ(bench.mcu.peek(held_at), held);
}

// Here the pre-erase check must not refuse. at_held is 0xFF when an erase ran and held when the
// script writes the part's own bytes back.
TEST_F(CheckedBeforeEraseTest, ScriptsThatWillNotRefuseRunAsBefore) {
  struct Case {
    const char* what;
    std::string script;
    std::uint8_t at_held;
  };
  const std::string good = good_file();
  const std::string trim_byte = object_file("trim.s19", {{0x9000, 0x34}, {0xFFAF, 0x01}});
  // A name as long as a folder takes, reached through a link: a command line holds at most 255 characters.
  const std::string longest = dir.file(std::string(255, 'u'));
  std::filesystem::create_symlink(longest, dir.file("longest.s19"));
  // In the saved-and-written-back case, UM copies the whole part, including the held byte, before
  // EM. PM then restores it, so at_held is held.
  const Case cases[] = {
      {"a good run", "SS " + good + "\nEM\nPM\nQU\n", 0xFF},
      {"a good run that verifies, uploads and erases a range", "SS " + good + "\nEM\nPM\nVM\nVR 9000 90FF\nVC\nUR 9000 90FF " +
                                                                  dir.file("range.s19") + "\nEB 8000 80FF\n", 0xFF},
      {"erase only", "EM\n", 0xFF},
      {"a board saved and written back", "UM " + dir.file("backup.s19") + "\nSS " + dir.file("backup.s19") + "\nEM\nPM\n", held},
      // The file is written after the erase: its PM checks it when it runs.
      {"a file the script writes after the erase", "EM\nPB 9000 34\nUM " + dir.file("later.s19") + "\nSS " +
                                                       dir.file("later.s19") + "\nEM\nPM\nVM\nVC\n", 0xFF},
      {"PB inside the module", "EM\nPB 9000 34\n", 0xFF},
      // PT finds the trim location blank: the range left the file's byte there out, or EB erased it.
      {"PR over a range without the file's byte at the trim location", "SS " + trim_byte + "\nEM\nPR 9000 90FF\nPT\n", 0xFF},
      {"EB over the file's byte at the trim location", "SS " + trim_byte + "\nEM\nPM\nEB FF00 FFAF\nPT\n", 0xFF},
      {"blank checks, a dump and a delay", "EM\nBM\nBR 9000 90FF\nSM 9000 900F\nDE 1\n", 0xFF},
      // The file gives the trim location the very trim PT accepts there.
      {"a trimmed board saved and written back", "EM\nPT\nUM " + dir.file("trimmed.s19") + "\nSS " + dir.file("trimmed.s19") +
                                                    "\nEM\nPM\nPT\nVM\nVC\n", 0xFF},
      {"a range erase before PT over the trim the part holds", "EM\nPB FFAF 8D\nEB 8000 80FF\nPT\n", 0xFF},
      // The bench's routine erases the whole 512-byte page FE00-FFFF.
      // Checked before EM, then before EB.
      {"a range erase whose page reaches the trim location", "EM\nPB FFAF 12\nEB FE00 FE0F\nPT\n", 0xFF},
      {"a verify after PT over a range without the trim location", "SS " + blank_trim_file() + "\nEM\nPM\nPT\nVR 9000 90FF\n", 0xFF},
      {"a serial number after the erase", "EM\nCS " + write("board.ser", "0100009000010000") + "\nPS\n", 0xFF},
      {"an upload to a name as long as a folder takes", "EM\nPB 9000 34\nUM " + dir.file("longest.s19") + "\nSS " +
                                                            dir.file("longest.s19") + "\nEM\nPM\n", 0xFF},
      {"an upload read back as the object file", "EM\nPB 9000 34\nUM " + dir.file("again.s19") + "\nSS " +
                                                     dir.file("again.s19") + "\nUM " + dir.file("again.s19") + "\nEM\nPM\n", 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_run();
    const std::int32_t result = run_script(choose() + c.script);
    EXPECT_FALSE(refused_before_erase()) << run_dump();
    // The held byte is compared before the result, so a failing case still shows whether an erase
    // happened.
    EXPECT_EQ(bench.mcu.peek(held_at), c.at_held) << run_dump();
    EXPECT_EQ(result, 0) << run_dump();
  }
}

// A secured part is erased by CM to unsecure it: a line CM will refuse must not cost its data.
// A range erase erases the pages its range touches, by a page size only its routine knows: a
// trim location outside the range is left to PT, which finds what the part holds.
TEST_F(CheckedBeforeEraseTest, WhatARangeErasesPagesReachIsLeftToTheCommandThatMeetsIt) {
  fresh_run();
  // PB's write of 0x55 to 0xFFAF is allowed, and EB 8000 80FF is let through. PT then refuses at
  // run time with 18, not before the erase.
  EXPECT_EQ(run_script(choose() + "PB FFAF 55\nEB 8000 80FF\nPT\n"), 18) << run_dump();
  EXPECT_FALSE(refused_before_erase()) << run_dump();
  EXPECT_TRUE(said("Unable to program Trim Location $FFAF as it is not blank($55).")) << run_dump();
}

// The check asked aloud writes the file's refusal as the command would; the refusal's own lines
// do not repeat it.
TEST_F(CheckedBeforeEraseTest, ADamagedFilesRefusalIsWrittenOnce) {
  fresh_run();
  // Appending one NUL after the good file's records gives the damaged file.
  const std::string nul_after = write("nul-after.s19", good_text() + std::string(1, '\0'));
  EXPECT_EQ(run_script(choose() + "SS " + nul_after + "\nEM\nPM\n"), 18) << run_dump();
  // Both the generic unknown-type line and the specific NUL line must each appear exactly once
  // among this script's lines.
  for (const std::string& line : {"Error (" + nul_after + ") : File not found -or- Unknown file type.",
                                  "Object file " + nul_after + " is not read as S-records: a NUL byte on line 4."}) {
    const std::vector<std::string> all = run_lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), line), 1) << line << "\n" << run_dump();
  }
}

// A file an upload writes before the line that reads it holds the upload's records, at the
// addresses the upload reads with the module of its line: what the command will refuse of those
// addresses ends the run before the erase, whatever the file holds now or whether it exists.
TEST_F(CheckedBeforeEraseTest, AFileAnEarlierUploadWritesIsCheckedByTheAddressesItWillHold) {
  using Case = RefusalCase;
  // Every case writes to this path. It is removed after each case, so no case sees the file the
  // previous one uploaded.
  const std::string up = dir.file("up.s19");
  // An earlier board's upload that the later line would take whole.
  const std::string earlier = object_file("earlier.s19", {{0xA000, 0x34}});
  // Moves the module to base A000, which no longer holds the upload's 0x9000 records. That makes
  // the later VM or PM refuse those addresses.
  const std::string moved = "CM " + algorithm("SIM60_BYTE.S8P") + " A000\n";
  const std::string with_preserve = "CM " + algorithm("SIM60_PRESERVE.S8P") + " 10B0\n";
  // The erase comes first: the upload is not the run's first write.
  const std::string upload_9000 = "EM\nUR 9000 90FF " + up + "\n";
  const std::string no_data = "No data to program.";
  const std::string no_data_in_range = "Error - no valid data in range of module.";
  const std::string outside_9000 = "Invalid addresses in srecord block from $00009000 to $0000900F.";
  const Case cases[] = {
      {"PR over no byte the upload writes", upload_9000 + "SS " + up + "\nEM\nPR A000 A0FF\n", 18, no_data},
      {"VR over no byte the upload writes", upload_9000 + "SS " + up + "\nEM\nPM\nVR A000 A0FF\n", 50, no_data_in_range},
      {"PR of a file SS named before the upload writes it again", "SS " + earlier + "\nEM\nUR 9000 90FF " + earlier +
                                                                      "\nPR A000 A0FF\n", 18, no_data},
      {"VM after a CM whose module does not hold the upload's addresses", upload_9000 + moved + "SS " + up + "\nEM\nVM\n",
       53, outside_9000},
      {"PM after a CM whose module does not hold the upload's addresses", upload_9000 + moved + "SS " + up + "\nEM\nPM\n",
       53, outside_9000},
      {"UM and a later module without its first address", "EM\nUM " + up + "\n" + moved + "SS " + up + "\nEM\nPM\n", 53,
       "Invalid addresses in srecord block from $000010B0 to $000010BF."},
      {"VC of an upload of a preserved range", "EM\nUR FFB0 FFBF " + up + "\nSS " + up + "\nEM\nVC\n", 50, no_data_in_range,
       with_preserve},
      {"PM of an upload of a preserved range", "EM\nUR FFB0 FFBF " + up + "\nSS " + up + "\nEM\nPM\n", 18, no_data, with_preserve},
      // A range between the module's ranges: the upload writes no record.
      {"PM of an upload that holds no record", "EM\nUR 1800 18FF " + up + "\nSS " + up + "\nEM\nPM\n", 18,
       "Error (" + up + ") : File not found -or- Unknown file type."},
      {"VC of an upload that holds no record", "EM\nUR 1800 18FF " + up + "\nSS " + up + "\nEM\nVC\n", 5,
       "Error while loading S-record file."},
  };
  for (const Case& c : cases) {
    expect_refused_before_erase(c);
    // No status line may show a /proc/ path, so refusals name the file as the script gave it.
    for (const std::string& line : run_lines()) EXPECT_EQ(line.find("/proc/"), std::string::npos) << line;
    // Removing the upload resets the only file these cases share.
    std::filesystem::remove(up);
  }
}

// A file the upload writes in place (a device, a pipe) does not hold its records afterwards: SS
// takes such a name as it takes it without the upload.
TEST_F(CheckedBeforeEraseTest, AnUploadWrittenInPlaceLeavesTheFileAsItIs) {
  // /dev/null exists before and after the upload, yet SS still reports it as not found, the same
  // answer it gives without the upload.
  expect_refused_before_erase({"SS of the device an upload writes", "EM\nUR 9000 90FF /dev/null\nSS /dev/null\nEM\nPM\n", 16,
                               "Object file /dev/null not found."});
}

// RE and GO leave the start-up enables and a later CM the module it chooses: a line they make
// refuse, and a later CM's own refusal, end the run before the erase.
TEST_F(CheckedBeforeEraseTest, TheCheckFollowsTheScriptAcrossResetsStartsAndNewModules) {
  using Case = RefusalCase;
  const std::string good = good_file();
  const std::string inactive = "Command is inactive for this .S8P file.";
  const std::string with_word = "CM " + algorithm("SIM60_WORD.S8P") + " 10B0\n";
  const std::string production = read_text(algorithm("SIM60_PRODUCTION.S8P"));
  // New keywords go in ahead of NO_BASE_ADDRESS=, which keeps them among the production file's
  // settings.
  const std::size_t keywords = production.find("NO_BASE_ADDRESS=");
  const auto with_keyword = [&](const std::string& name, const std::string& line) {
    std::string text = production;
    text.insert(keywords, line + "\r\n");
    return "CM " + write(name, text) + "\n";
  };
  // A keep-out range over the whole module leaves SC and VV no byte to work on.
  const std::string with_keepout = with_keyword("SIM60_KEEPOUT.S8P", "CRC_KEEPOUT_RANGE=00000000/0000EF4F/");
  // A preserved range over all 64 KB cannot lie inside the module: under base 10B0 it reaches
  // 0x110AF.
  const std::string with_wide_preserve = with_keyword("SIM60_WIDE.S8P", "PRESERVE_RANGE=00000000/0000FFFF/");
  // Keeps the text up to the first S1 record, so the file keeps its settings but loses every
  // routine record.
  const std::string cut_before_records = write("SIM60_CUT.S8P", production.substr(0, production.find("\nS1") + 1));
  // Each case's refusal depends on state an earlier line changed: RE or GO turning commands off,
  // or a later CM bringing another module or its own load failure.
  const Case cases[] = {
      {"SC of a module its keep-out range leaves no byte", "SS " + good + "\nEM\nPM\nSC\n", 50,
       "Error - no valid data in range of module.", with_keepout},
      {"VV of a module its keep-out range leaves no byte", "EM\nVV 1234\n", 50, "Error - no valid data in range of module.",
       with_keepout},
      {"EM after a range erase, of a preserved range the module cannot hold", "EB 8000 80FF\nEM\n", 64,
       "Preserved data range $000010B0-$000110AF does not lie in the module.", with_wide_preserve},
      {"PM after RE", "SS " + good + "\nEM\nRE\nPM\n", 33, inactive},
      {"PM after GO", "SS " + good + "\nEM\nGO\nPM\n", 33, inactive},
      {"a later CM of a file that does not exist", "SS " + good + "\nEM\nCM " + dir.file("MISSING.S8P") + "\nPM\n", 41,
       ".S8P file does not exist."},
      {"a later CM whose name holds a control character", "EM\nCM " + dir.file("A\x01.S8P") + "\nPM\n", 41,
       ".S8P file does not exist."},
      {"a later CM whose name is cut", "EM\nCM " + dir.file(std::string(300, 'A') + ".S8P") + "\nPM\n", 41,
       ".S8P file does not exist."},
      {"a later CM without the base its file needs", "EM\nCM " + algorithm("SIM60_PRESERVE.S8P") + "\nPM\n", 39,
       "Error - Choose Module command is missing the required Base Address parameter."},
      // The load would leave the entry table the part's RAM holds.
      {"a later CM of a file cut before its routine records", "SS " + good + "\nEM\nCM " + cut_before_records + "\nPM\n", 14,
       "Error loading .S8P file : " + cut_before_records + " (its routine's entry table is not loaded: it holds no routine record)"},
      {"PB outside the module after a new CM", "EM\nPB FFBF FE\n" + choose() + "PB 0080 12\n", 19,
       "Start address does not point into module."},
      {"a command the new CM's file does not enable", "EM\n" + choose() + "EW 9000 90FF\n", 33, inactive, with_word},
      {"a later CM of a file the script reads as its object file", "SS " + good + "\nEM\nCM " + good + "\n", 41,
       "Error - The object file of this run cannot also be its algorithm file: " + good},
  };
  // Each case runs from fresh_run, with its own CM line when chosen is set.
  for (const Case& c : cases) expect_refused_before_erase(c);
}

// A script that programs, spends a serial number or writes a file before any erase is checked
// whole before its first such step: nothing is written and no number is spent for a later refusal.
TEST_F(CheckedBeforeEraseTest, ARefusalAfterStepsThatWriteEndsTheRunBeforeTheFirstOfThem) {
  // Here PM, PS, PB, PT or an upload comes before any erase. The check then runs before that first
  // write and reports "Nothing is written" rather than "Nothing is erased".
  const std::string good = good_file();
  const std::string board_ser = write("board.ser", "0100009000010000");
  // The folder "none" is never created, so an upload to this path is refused.
  const std::string upload = dir.file("none/up.s19");
  const std::string refused_upload = "Unable to open file " + upload + " for uploading.";
  struct Case {
    const char* what;
    std::string script;
    int result;
    std::string line;
  };
  const Case cases[] = {
      {"PM, PS, then an upload into a folder that does not exist",
       "SS " + good + "\nPM\nCS " + board_ser + "\nPS\nUM " + upload + "\n", 8, refused_upload},
      {"PS first", "CS " + board_ser + "\nPS\nPB 0080 12\n", 19, "Start address does not point into module."},
      {"PB first", "PB 9000 34\nUR 9000 90FF " + upload + "\n", 8, refused_upload},
      {"PT first", "PT\nVM\n", 5, "Error - S record file is not selected."},
      {"an upload first", "UM " + dir.file("first.s19") + "\nSS " + good + "\nRE\nPM\n", 33,
       "Command is inactive for this .S8P file."},
      {"an upload first, read back over no byte it writes", "UR 9000 90FF " + dir.file("first.s19") + "\nSS " +
                                                                dir.file("first.s19") + "\nPR A000 A0FF\n", 18,
       "No data to program."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_run();
    EXPECT_EQ(run_script(choose() + c.script), c.result) << run_dump();
    bool nothing_written = false;
    // Scans this script's lines for the "Nothing is written" prefix.
    for (const std::string& line : run_lines()) nothing_written = nothing_written || line.starts_with("Error - Nothing is written: line ");
    EXPECT_TRUE(nothing_written) << run_dump();
    EXPECT_TRUE(said(c.line) || said(c.line + "\x07")) << run_dump();
    // 0x9000 is where both the good file and PB would write, so 0xFF there means nothing was
    // programmed.
    EXPECT_EQ(bench.mcu.peek(0x9000), 0xFF) << "nothing programmed";
    EXPECT_EQ(bench.mcu.peek(held_at), held);
    // PS advances the serial file when it spends a number, so unchanged text means none was spent.
    EXPECT_EQ(read_text(board_ser), "0100009000010000") << "no number spent";
    // The upload-first cases name first.s19, and its absence shows the upload never ran.
    EXPECT_FALSE(std::filesystem::exists(dir.file("first.s19"))) << "no file written";
  }
}

class SecuredPartTest : public CheckedBeforeEraseTest {
 protected:
  // The options make the bench start the part secured, and nvopt_at_start = 0xFF makes each
  // fresh_run restore that state.
  SecuredPartTest() : CheckedBeforeEraseTest(options()) { nvopt_at_start = 0xFF; }
  static target_testing::BenchOptions options() {
    target_testing::BenchOptions options;
    options.secured = true;
    return options;
  }
};

// CM erases a secured part to unsecure it: a later command that will refuse ends the run before
// that erase, checked against the module the CM leaves.
TEST_F(SecuredPartTest, ALaterCommandThatWillRefuseEndsTheRunBeforeTheUnsecuringErase) {
  using Case = RefusalCase;
  const std::string nul_after = write("nul-after.s19", good_text() + std::string(1, '\0'));
  const std::string outside = object_file("outside.s19", {{0x0080, 0x12}});
  const std::string with_user_command = "CM " + algorithm("SIM60_USER_PARAM.S8P") + " 10B0\n";
  const std::string with_preserve = "CM " + algorithm("SIM60_PRESERVE.S8P") + " 10B0\n";
  const std::string preserved_only = object_file("preserved.s19", {{0xFFB4, 0x12}});
  // Without EM, the only erase in these scripts is CM's unsecuring one. Each refusal must
  // therefore come before CM erases.
  const Case cases[] = {
      {"SS of a file PM refuses", "SS " + nul_after + "\nPM\n", 18,
       "Object file " + nul_after + " is not read as S-records: a NUL byte on line 4."},
      {"a record outside the module after EM", "SS " + outside + "\nEM\nPM\n", 53,
       "Invalid addresses in srecord block from $00000080 to $00000080."},
      {"PB outside the module", "PB 0080 12\n", 19, "Start address does not point into module."},
      {"PR outside the module", "SS " + good_file() + "\nPR 0080 0100\n", 6, "Starting address is not in module."},
      {"a command the module does not offer", "EW 9000 90FF\n", 33, "Command is inactive for this .S8P file."},
      {"a user command's parameter out of its range", "EP F000\n", 30,
       "User parameter is not in the range 00000000 to 0000EF4F.", with_user_command},
      {"PM of bytes all preserved", "SS " + preserved_only + "\nPM\n", 18, "No data to program.", with_preserve},
      {"PM after RE", "SS " + good_file() + "\nRE\nPM\n", 33, "Command is inactive for this .S8P file."},
      {"a later CM of a file that does not exist", "CM " + dir.file("MISSING.S8P") + "\n", 41, ".S8P file does not exist."},
      {"UM onto a read-only file", "UM " + read_only_file("read-only.s19") + "\n", 8,
       "Unable to open file " + dir.file("read-only.s19") + " for uploading."},
      {"PR over no byte an upload writes", "UR 9000 90FF " + dir.file("up.s19") + "\nSS " + dir.file("up.s19") +
                                               "\nPR A000 A0FF\n", 18, "No data to program."},
  };
  for (const Case& c : cases) expect_refused_before_erase(c);
}

TEST_F(SecuredPartTest, ScriptsThatWillNotRefuseUnsecureThePartAsBefore) {
  struct Case {
    const char* what;
    std::string script;
    std::uint16_t address;
    std::uint8_t value;
  };
  // Each case must pass through the unsecuring erase and leave value at address. In "CM alone"
  // that means the held byte erased to 0xFF.
  const Case cases[] = {
      {"a good run", "SS " + good_file() + "\nPM\nVM\n", 0x9000, 0x34},
      {"a good run that erases first", "SS " + good_file() + "\nEM\nPM\n", 0x9000, 0x34},
      {"CM alone", "", held_at, 0xFF},
      {"PB inside the module", "PB 9000 34\n", 0x9000, 0x34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_run();
    EXPECT_EQ(run_script(choose() + c.script), 0) << run_dump();
    EXPECT_TRUE(unsecuring_erase_began()) << run_dump();
    EXPECT_FALSE(refused_before_erase()) << run_dump();
    EXPECT_EQ(bench.mcu.peek(c.address), c.value) << run_dump();
  }
}

TEST_F(SecuredPartTest, ChooseModuleWithoutTheBaseAddressItsFileNeedsKeepsTheData) {
  // No fresh_run here: dump and has_line cover every line of the test. The unsecuring line must
  // still appear for neither file.
  for (const char* file : {"SIM60_PRESERVE.S8P", "SIM60_BYTE.S8P"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(run_script("CM " + algorithm(file) + "\n"), 39) << dump();
    EXPECT_TRUE(has_line("Error - Choose Module command is missing the required Base Address parameter.")) << dump();
    EXPECT_FALSE(has_line("Device is secured. Erasing ... Done.")) << dump();
    // 0x8000 holds 0x12, the byte the fixture's constructor wrote.
    EXPECT_EQ(bench.mcu.peek(0x8000), 0x12);
  }
}

TEST_F(SecuredPartTest, ChooseModuleWithRoutineRecordsItWouldRefuseKeepsTheData) {
  std::ifstream in(algorithm("SIM60_PRODUCTION.S8P"), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // first is the start of the first S1 record after the first line, and first_record runs through
  // its newline.
  const std::size_t first = good.find("\nS1") + 1;
  const std::string first_record = good.substr(first, good.find('\n', first) - first + 1);
  const std::string first_address = first_record.substr(4, 4);
  std::string bad_digit = good;
  // first + 8 is the record's first data digit, so + 4 puts the X inside the third data pair.
  bad_digit[first + 8 + 4] = 'X';
  // A later record gives the first record's first byte another value: the first does not read back.
  std::string overwritten = first_record;
  // Flipping the first data digit between '0' and '1' always gives a value different from the
  // original.
  overwritten[8] = overwritten[8] == '0' ? '1' : '0';
  std::string conflicting = good;
  // The changed copy of the first record goes just before the S9 line, so it is read after the
  // original.
  conflicting.insert(conflicting.rfind("\nS9") + 1, overwritten);
  // Blocks of $800 bytes do not fit the routine's $600-byte RAM buffer.
  std::string big_blocks = good;
  // The mask goes in before the first S1 record, among the settings.
  big_blocks.insert(first, "BLOCKING_MASK=000007FF/\r\n");
  struct Case {
    const char* what;
    std::string text;
    int result;
    std::string line;
  };
  const Case cases[] = {
      {"a file cut before its routine records", good.substr(0, first), 14,
       "Error loading .S8P file : {file} (its routine's entry table is not loaded: it holds no routine record)"},
      {"a data pair that does not read", bad_digit, 12, "Error reading .S8P file."},
      {"two records for one address", conflicting, 14,
       "Error loading .S8P file : {file} at address 0000" + first_address},
      {"a RAM buffer that holds no whole block", big_blocks, 36,
       "RAM buffer size $00000600 does not hold whole blocks of $00000800 bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each file is written immediately before its CM. Two cases that share a result code share a
    // name, but each run still reads its own text.
    const std::string file = write(std::string("DAMAGED") + std::to_string(c.result) + ".S8P", c.text);
    std::string line = c.line;
    // Only the first {file} in the message is replaced, with the path just written.
    if (const std::size_t at = line.find("{file}"); at != std::string::npos) line.replace(at, 6, file);
    EXPECT_EQ(run_script("CM " + file + "\n"), c.result) << dump();
    EXPECT_TRUE(has_line(line + "\x07") || has_line(line)) << dump();
    EXPECT_FALSE(has_line("Device is secured. Erasing ... Done.")) << dump();
    EXPECT_EQ(bench.mcu.peek(0x8000), 0x12) << "the part keeps its data";
  }
}

// The module the check expects after CM is the one CM's load makes: a section mask with which
// the load leaves the routine's entry table to what the part held is refused before the erase.
TEST_F(SecuredPartTest, TheModuleTheCheckExpectsIsTheOneTheLoadMakesForEverySectionMask) {
  const std::string production = read_text(algorithm("SIM60_PRODUCTION.S8P"));
  const std::size_t keywords = production.find("NO_BASE_ADDRESS=");
  // Only the all-zero mask makes the load leave the entry table to what the part held. That CM
  // must return 14 before the unsecuring erase. Every other mask must program 0x34 at 0x9000.
  for (const char* mask : {"00000000", "0000FFFF", "00000FFF", "000003FF", "FFFFFFFF"}) {
    SCOPED_TRACE(mask);
    fresh_run();
    std::string text = production;
    text.insert(keywords, "SRECORD_SECTION_MASK=" + std::string(mask) + "/\r\n");
    const std::string file = write("SIM60_MASK_" + std::string(mask) + ".S8P", text);
    const std::int32_t result = run_script("CM " + file + "\nSS " + good_file() + "\nPM\n");
    if (std::string(mask) == "00000000") {
      EXPECT_EQ(result, 14) << run_dump();
      EXPECT_FALSE(unsecuring_erase_began()) << run_dump();
      EXPECT_EQ(bench.mcu.peek(held_at), held) << "the part keeps its data";
    } else {
      EXPECT_EQ(result, 0) << run_dump();
      EXPECT_EQ(bench.mcu.peek(0x9000), 0x34) << run_dump();
    }
  }
}

}  // namespace
}  // namespace vx::programmer
