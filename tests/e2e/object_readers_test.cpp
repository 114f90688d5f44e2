#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "srecord_lines.h"
#include "support/srecord_bytes.h"
#include "tests/loaders/elf_image_builder.h"
#include "tests/loaders/ieee695_writer.h"
#include "tests/loaders/imagecraft_writer.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"

// Every reader of an object file (the range check, the sorted load, the file-order passes of
// NOSORT) takes the same records, and a command that found nothing to do says so.
namespace vx::test {
namespace {

namespace fs = std::filesystem;
using FileBytes = std::vector<std::uint8_t>;

std::string file_text(const FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string lower_case_text(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string small_elf() {
  return file_text(loaders::test_support::simple_elf(0xC000, {0x11, 0x22, 0x33, 0x44}).build());
}

// The data part is the module's last part: the module end follows it.
std::string ieee695_module_file(const FileBytes& data) {
  loaders::test_support::ieee695_writer::Module module;
  module.data = data;
  return file_text(module.build());
}

const FileBytes ieee695_no_data = loaders::test_support::ieee695_writer::module_end();
const FileBytes ieee695_four_bytes = [] {
  using namespace loaders::test_support::ieee695_writer;
  return asp(0xC000) + ld({0x11, 0x22, 0x33, 0x44});
}();

const FileBytes ieee695_ram_byte = [] {
  using namespace loaders::test_support::ieee695_writer;
  return asp(0x0800) + ld({0x0A});
}();

// A data part that runs to the end of the file: the module end, and more, cut off.
std::string ieee695_cut_file(std::size_t cut) {
  std::string file = ieee695_module_file(ieee695_four_bytes);
  file.resize(file.size() - cut);
  return file;
}

std::string imagecraft_without_data() {
  return loaders::test_support::ImageCraftWriter().file("main.c").func("main", 0xC000).line(3, 0xC000).text();
}

// The byte algorithm with the NOSORT keyword on the line after its title.
std::string algorithm_with_nosort() {
  std::ifstream file(fs::path(VX_ALGORITHMS) / "SIM60_BYTE.S8P", std::ios::binary);
  std::string algorithm{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return algorithm.insert(algorithm.find('\n') + 1, "NOSORT\r\n");
}

struct ReaderRun {
  std::string what;
  // Object files by name; the first is selected.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> switches;
  // Commands after CM and SS; "@" stands for the program directory.
  std::string commands;
  int result;
  std::vector<std::string> lines;
  const char* algorithm = "SIM60_BYTE.S8P";
  // The part's flash after the run: these bytes, and erased everywhere else.
  std::optional<AddressBytes> flash = std::nullopt;
};

struct ReaderInstall {
  std::unique_ptr<ProgrammerInstall> install = std::make_unique<ProgrammerInstall>();
  std::vector<std::string> arguments;
};

ReaderInstall prepare_reader_run(const ReaderRun& run) {
  ReaderInstall prepared;
  ProgrammerInstall& install = *prepared.install;
  const std::string dir = install.dir.path().string() + "/";
  if (std::string(run.algorithm) == "NOSORT.S8P") {
    install.write(run.algorithm, algorithm_with_nosort());
  } else {
    fs::copy_file(fs::path(VX_ALGORITHMS) / run.algorithm, install.dir.path() / run.algorithm);
  }
  for (const auto& [name, content] : run.files) install.write(name, content);
  prepared.arguments = {"NOSCAN"};
  prepared.arguments.insert(prepared.arguments.end(), run.switches.begin(), run.switches.end());
  std::string commands = run.commands;
  for (std::size_t at = commands.find('@'); at != std::string::npos; at = commands.find('@', at)) commands.replace(at, 1, dir);
  prepared.arguments.push_back(install.write(
      "script.cfg", "CM " + dir + run.algorithm + " 10B0\nSS " + dir + run.files.front().first + "\n" + commands));
  prepared.arguments.push_back("USB1");
  return prepared;
}

// The part's flash as the run left it: the file the bench keeps it in, erased where there is none.
std::array<std::uint8_t, 0x10000> part_flash(const ProgrammerInstall& install) {
  std::array<std::uint8_t, 0x10000> memory{};
  memory.fill(0xFF);
  const sim::StateFileResult read = sim::load_flash_state(install.file("usb-interfaces.state"), sim::default_device(), memory);
  EXPECT_TRUE(read == sim::StateFileResult::Ok || read == sim::StateFileResult::CannotOpen);
  return memory;
}

void expect_flash(const ProgrammerInstall& install, const AddressBytes& programmed) {
  std::array<std::uint8_t, 0x10000> expected{};
  expected.fill(0xFF);
  for (const auto& [address, byte] : programmed) expected.at(address) = byte;
  const std::array<std::uint8_t, 0x10000> flash = part_flash(install);
  for (std::uint32_t address = 0; address < flash.size(); ++address) {
    ASSERT_EQ(flash[address], expected[address]) << std::hex << address;
  }
}

void expect_reader_runs(const std::vector<ReaderRun>& runs) {
  std::vector<ReaderInstall> installs;
  std::vector<ProgrammerLaunch> launches;
  for (const ReaderRun& run : runs) installs.push_back(prepare_reader_run(run));
  for (const ReaderInstall& install : installs) launches.push_back({install.install.get(), install.arguments});
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].what);
    EXPECT_EQ(results[i].exit_code, runs[i].result) << results[i].output;
    for (const std::string& line : runs[i].lines) EXPECT_NE(results[i].output.find(line), std::string::npos) << line << "\n" << results[i].output;
    if (runs[i].result != 0) {
      EXPECT_EQ(results[i].output.find("SUCCESS"), std::string::npos) << results[i].output;
    }
    if (runs[i].flash) expect_flash(*installs[i].install, *runs[i].flash);
  }
}

const std::string no_data_line = "Error - no valid data in range of module.";

TEST(ObjectReaders, AVerifyThatComparedNothingEndsAsTheChecksumVerifyDoes) {
  const std::string s19 = srecord_line(0xC000, {0xFF, 0xFF});
  expect_reader_runs({
      {"ELF with NOSORT", {{"app.elf", small_elf()}}, {"NOSORT"}, "VM\n", 50, {no_data_line}},
      {"ELF with the algorithm's NOSORT", {{"app.elf", small_elf()}}, {}, "VM\n", 50, {no_data_line}, "NOSORT.S8P"},
      {"IEEE-695 with NOSORT", {{"app.695", ieee695_module_file(ieee695_four_bytes)}}, {"NOSORT"}, "VM\n", 50, {no_data_line}},
      {"IEEE-695 without data", {{"app.695", ieee695_module_file(ieee695_no_data)}}, {}, "VM\n", 50, {no_data_line}},
      {"ImageCraft debug file", {{"app.dbg", imagecraft_without_data()}}, {}, "VM\n", 50, {no_data_line}},
      {"VR over a range the file holds nothing of", {{"app.s19", s19}}, {}, "VR D000 D0FF\n", 50, {no_data_line}},
      {"VR with NOSORT over a range the file holds nothing of", {{"app.s19", s19}}, {"NOSORT"}, "VR D000 D0FF\n", 50,
       {no_data_line}},
      // What stays: the erased device verifies the bytes it holds, PM and VC refuse empty files.
      {"VR over the file's bytes", {{"app.s19", s19}}, {}, "EM\nVR C000 C0FF\n", 0, {"Verified."}},
      {"ELF verified after programming", {{"app.elf", small_elf()}}, {}, "EM\nPM\nVM\n", 0, {"Verified."}},
      {"PM on ELF with NOSORT", {{"app.elf", small_elf()}}, {"NOSORT"}, "PM\n", 18, {"No data to program."}},
      {"PM on IEEE-695 without data", {{"app.695", ieee695_module_file(ieee695_no_data)}}, {}, "PM\n", 18, {"No data to program."}},
      {"VC on IEEE-695 without data", {{"app.695", ieee695_module_file(ieee695_no_data)}}, {}, "VC\n", 50, {no_data_line}},
      {"VC on ELF with NOSORT", {{"app.elf", small_elf()}}, {"NOSORT"}, "VC\n", 52,
       {"Sorting must be enabled to verify checksum."}},
  });
}

// Records in any letter case are taken by every reader alike: programmed and verified sorted and
// in file order, or refused by all before anything is programmed.
TEST(ObjectReaders, SrecordsInAnyCaseAreTakenByEveryReader) {
  const std::string s1 = srecord_line(0xC000, {0xAB, 0xCD, 0xEF});
  const std::string s2 = srecord_line(0xC010, {0x5A}, "\r\n", '2');
  const std::string s3 = srecord_line(0xC020, {0xA5, 0x0F}, "\r\n", '3');
  const std::string upper = s1 + s2 + s3;
  const struct {
    const char* what;
    std::string text;
    int result;
  } files[] = {
      {"lower case", lower_case_text(upper), 0},
      {"lower-case types with upper-case digits", "s" + s1.substr(1) + "s" + s2.substr(1) + "s" + s3.substr(1), 0},
      {"mixed case digits", "S106C000aBcDeF" + s1.substr(14) + "S" + lower_case_text(s2.substr(1)) + s3, 0},
      {"lower case with a header and an end record", "s00600004844521b\r\n" + lower_case_text(upper) + "s9030000fc\r\n", 0},
      {"a lower-case line without its checksum", lower_case_text(upper) + "s105c030aabb\r\n", 2},
  };
  std::vector<ReaderRun> runs;
  for (const auto& f : files) {
    const int pm_result = f.result;
    const std::vector<std::string> lines = f.result == 0 ? std::vector<std::string>{"Programmed.", "Verified."}
                                                         : std::vector<std::string>{"Error reading S record file."};
    runs.push_back({f.what, {{"app.s19", f.text}}, {}, "EM\nPM\nVM\n", pm_result, lines});
    runs.push_back({f.what, {{"app.s19", f.text}}, {"NOSORT"}, "EM\nPM\nVM\n", pm_result, lines});
  }
  // Without the range check the sorted load and the file-order pass refuse the same line, before
  // the erase: the part keeps what it held, its unsecured option byte alone.
  const std::string no_checksum = upper + "S105C030AABB\r\n";
  runs.push_back({"a line without its checksum, unchecked", {{"app.s19", no_checksum}}, {"V"}, "EM\nPM\n", 18,
                  {"Error during programming."}, "SIM60_BYTE.S8P", AddressBytes{{0xFFBF, 0xFE}}});
  runs.push_back({"a line without its checksum, unchecked in file order", {{"app.s19", no_checksum}}, {"V", "NOSORT"},
                  "EM\nPM\n", 18, {"Error during programming."}, "SIM60_BYTE.S8P", AddressBytes{{0xFFBF, 0xFE}}});
  expect_reader_runs(runs);
}

// A map file names the S-record file beside it: the range check, the load and the file-order
// passes all read that file's records.
TEST(ObjectReaders, AMapFileIsCheckedAndProgrammedThroughItsSrecordFile) {
  std::string map = "Velmorixelectrons Map File";
  map += std::string{0x1A, 0x00, 0x01, 0x00};
  const std::string s19 = srecord_line(0xC000, {0x12, 0x34, 0x56});
  const std::vector<std::pair<std::string, std::string>> both{{"app.MAP", map}, {"app.s19", s19}};
  const std::string outside = srecord_line(0x0800, {0x12});
  expect_reader_runs({
      {"sorted", both, {}, "EM\nPM\nVM\n", 0, {"Checked.", "Programmed.", "Verified."}},
      {"without the range check", both, {"V"}, "EM\nPM\nVM\n", 0, {"Programmed.", "Verified."}},
      {"in file order", both, {"NOSORT"}, "EM\nPM\nVM\n", 0, {"Checked.", "Programmed.", "Verified."}},
      {"a record outside the module", {{"app.MAP", map}, {"app.s19", outside}}, {}, "EM\nPM\n", 53,
       {"Invalid addresses in srecord block from $00000800 to $00000800."}},
      {"a map file alone", {{"app.MAP", map}}, {}, "EM\nPM\n", 18, {"No data to program."}},
  });
}

// Blanks and tabs before a record are passed over as those after it are, by every reader of
// every text format: the kind of file, the range check, the sorted load, the file-order passes,
// the checksum verify and the checksum warning all read the record.
TEST(ObjectReaders, RecordsAfterBlanksOrTabsAreReadByEveryReader) {
  const std::string first = srecord_line(0xC000, {0x01, 0x02, 0x03, 0x04});
  const std::string second = srecord_line(0xC010, {0x05, 0x06, 0x07, 0x08});
  const AddressBytes both{{0xC000, 0x01}, {0xC001, 0x02}, {0xC002, 0x03}, {0xC003, 0x04},
                          {0xC010, 0x05}, {0xC011, 0x06}, {0xC012, 0x07}, {0xC013, 0x08}};
  std::string map = "Velmorixelectrons Map File";
  map += std::string{0x1A, 0x00, 0x01, 0x00};
  const std::string indented = first + "  " + second + "S9030000FC\r\n";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  } files[] = {
      {"a record after blanks", {{"app.s19", indented}}},
      {"a record after a tab", {{"app.s19", first + "\t" + second}}},
      {"the file's first record after blanks", {{"app.s19", "  " + second + first}}},
      {"every line after blanks and tabs", {{"app.s19", " \tS00600004844521B\r\n  " + first + "\t" + second + " S9030000FC\r\n"}}},
      {"a lower-case record after blanks", {{"app.s19", first + "   " + lower_case_text(second)}}},
      {"a map file's S-record file", {{"app.MAP", map}, {"app.s19", indented}}},
  };
  std::vector<ReaderRun> runs;
  for (const auto& f : files) {
    runs.push_back({std::string(f.what) + ", sorted", f.files, {}, "EM\nPM\nVM\nVC\n", 0,
                    {"Programmed.", "Verified.", "Checksum Verification Successful."}, "SIM60_BYTE.S8P", both});
    runs.push_back({std::string(f.what) + ", NOSORT", f.files, {"NOSORT"}, "EM\nPM\nVM\n", 0,
                    {"Programmed.", "Verified."}, "SIM60_BYTE.S8P", both});
  }
  const std::string intel_first = intel_hex_line(0xC000, {0x01, 0x02, 0x03, 0x04});
  const std::string intel_second = intel_hex_line(0xC010, {0x05, 0x06, 0x07, 0x08});
  runs.push_back({"Intel hex after blanks and tabs", {{"app.hex", "  " + intel_first + "\t" + intel_second + " :00000001FF\n"}},
                  {"NOSORT"}, "EM\nPM\nVM\n", 0, {"Programmed.", "Verified."}, "SIM60_BYTE.S8P", both});
  // The checksum warning names the indented record whose checksum does not match.
  std::string changed = second;
  changed[changed.find("\r\n") - 1] ^= 1;
  runs.push_back({"a changed checksum after blanks", {{"app.s19", first + "  " + changed}}, {}, "EM\nPM\nVM\n", 0,
                  {"Warning - S-record checksum does not match on line 2", "Programmed.", "Verified."}, "SIM60_BYTE.S8P",
                  both});
  // Lines that hold no record after their blanks stay remarks; a record that does not read stops the run.
  runs.push_back({"a remark after blanks", {{"app.s19", first + "   a remark\r\n\tS9030000FC\r\n"}}, {}, "EM\nPM\nVM\n", 0,
                  {"Programmed.", "Verified."}, "SIM60_BYTE.S8P",
                  AddressBytes{{0xC000, 0x01}, {0xC001, 0x02}, {0xC002, 0x03}, {0xC003, 0x04}}});
  for (const char* sort : {"", "NOSORT"}) {
    const std::vector<std::string> switches = *sort == 0 ? std::vector<std::string>{} : std::vector<std::string>{sort};
    runs.push_back({std::string("a bad record after blanks ") + sort, {{"app.s19", first + "  S107C0Q0050607080E\r\n"}},
                    switches, "EM\nPM\n", 2, {"Error reading S record file."}});
  }
  expect_reader_runs(runs);
}

// Bytes outside the module are refused with 53 before anything is programmed, whatever the
// file's format and whether it is read sorted or line by line: the part keeps what it held.
TEST(ObjectReaders, RecordsOutsideTheModuleEndWith53BeforeAnythingIsProgrammed) {
  const std::vector<std::uint8_t> data{0x01, 0x02, 0x03, 0x04};
  const std::string ram_byte_line = "Invalid addresses in srecord block from $00000800 to $00000800.";
  const std::string srecords = srecord_line(0xC000, data) + srecord_line(0x0800, {0x0A}) + "S9030000FC\r\n";
  const std::string intel_hex = intel_hex_line(0xC000, data) + intel_hex_line(0x0800, {0x0A}) + ":00000001FF\n";
  // Meant for 0x1C000: the part has no such address.
  const std::string intel_hex_upper = intel_hex_line(0, {0x00, 0x01}, 4) + intel_hex_line(0xC000, data) + ":00000001FF\n";
  const std::string upper_line = "Invalid addresses in srecord block from $0001C000 to $0001C003.";
  std::string map = "Velmorixelectrons Map File";
  map += std::string{0x1A, 0x00, 0x01, 0x00};
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string line;
  } files[] = {
      {"S-records", {{"app.s19", srecords}}, ram_byte_line},
      {"Intel hex", {{"app.hex", intel_hex}}, ram_byte_line},
      {"Intel hex past 64 KB", {{"app.hex", intel_hex_upper}}, upper_line},
      {"ELF", {{"app.elf", file_text(loaders::test_support::simple_elf(0x0800, {0x0A}).build())}}, ram_byte_line},
      {"IEEE-695", {{"app.695", ieee695_module_file(ieee695_ram_byte)}}, ram_byte_line},
      {"a map file", {{"app.MAP", map}, {"app.s19", srecords}}, ram_byte_line},
  };
  // The script programs a first file before it selects the refused one.
  const std::pair<std::string, std::string> first{"first.s19", srecord_line(0x9000, {0x5A, 0xA5})};
  std::vector<ReaderRun> runs;
  for (const auto& f : files) {
    std::vector<std::pair<std::string, std::string>> installed{first};
    installed.insert(installed.end(), f.files.begin(), f.files.end());
    for (const char* command : {"PM", "VM"}) {
      const std::string commands = "EM\nPM\nSS @" + f.files.front().first + "\n" + command + "\n";
      for (const bool sorted : {true, false}) {
        const std::vector<std::string> switches = sorted ? std::vector<std::string>{} : std::vector<std::string>{"NOSORT"};
        // PM's and VM's refusals are found before the erase: the part keeps what it held, its
        // unsecured option byte alone.
        runs.push_back({std::string(f.what) + ", " + command + (sorted ? "" : ", NOSORT"), installed, switches, commands, 53,
                        {f.line}, "SIM60_BYTE.S8P", AddressBytes{{0xFFBF, 0xFE}}});
      }
    }
  }
  // Sorted, a ":" line of an S-record file is no record: the load passes over it.
  runs.push_back({"a colon line in an S-record file", {{"app.s19", srecord_line(0xC000, data) + ":: 0800 is RAM ::\r\n"}}, {},
                  "EM\nPM\nVM\n", 0, {"Programmed.", "Verified."}, "SIM60_BYTE.S8P",
                  AddressBytes{{0xC000, 0x01}, {0xC001, 0x02}, {0xC002, 0x03}, {0xC003, 0x04}}});
  // Where the check is left out, the bytes outside are dropped as before.
  runs.push_back({"Intel hex without the range check", {{"app.hex", intel_hex}}, {"V", "NOSORT"}, "EM\nPM\nVM\n", 0,
                  {"Programmed.", "Verified."}, "SIM60_BYTE.S8P",
                  AddressBytes{{0xC000, 0x01}, {0xC001, 0x02}, {0xC002, 0x03}, {0xC003, 0x04}}});
  expect_reader_runs(runs);
}

TEST(ObjectReaders, AnIeee695FileWithoutItsModuleEndSaysSo) {
  const std::string missing = "ERROR - 695 file ends without its Module End record.";
  expect_reader_runs({
      {"the module end left off", {{"app.695", ieee695_cut_file(1)}}, {}, "EM\nPM\n", 2, {missing}},
      {"cut inside the data record", {{"app.695", ieee695_cut_file(3)}}, {}, "EM\nPM\n", 2, {missing}},
      {"the module end left off, unchecked", {{"app.695", ieee695_cut_file(1)}}, {"V"}, "EM\nPM\n", 18, {missing},
       "SIM60_BYTE.S8P", AddressBytes{{0xFFBF, 0xFE}}},
      {"whole", {{"app.695", ieee695_module_file(ieee695_four_bytes)}}, {}, "EM\nPM\nVM\n", 0, {"Programmed.", "Verified."}},
  });
}

}  // namespace
}  // namespace vx::test
