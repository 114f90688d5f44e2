#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "srecord_lines.h"
#include "support/srecord_bytes.h"
#include "tests/loaders/elf_image_builder.h"
#include "tests/loaders/ieee695_writer.h"
#include "tests/loaders/imagecraft_writer.h"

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
  const char* what;
  // Object files by name; the first is selected.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> switches;
  // Commands after CM and SS.
  std::string commands;
  int result;
  std::vector<std::string> lines;
  const char* algorithm = "SIM60_BYTE.S8P";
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
  prepared.arguments.push_back(install.write(
      "script.cfg", "CM " + dir + run.algorithm + " 10B0\nSS " + dir + run.files.front().first + "\n" + run.commands));
  prepared.arguments.push_back("USB1");
  return prepared;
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
  // Without the range check the sorted load and the file-order pass refuse the same line.
  const std::string no_checksum = upper + "S105C030AABB\r\n";
  runs.push_back({"a line without its checksum, unchecked", {{"app.s19", no_checksum}}, {"V"}, "EM\nPM\n", 18,
                  {"Error during programming."}});
  runs.push_back({"a line without its checksum, unchecked in file order", {{"app.s19", no_checksum}}, {"V", "NOSORT"},
                  "EM\nPM\n", 18, {"Error during programming."}});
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

TEST(ObjectReaders, AnIeee695FileWithoutItsModuleEndSaysSo) {
  const std::string missing = "ERROR - 695 file ends without its Module End record.";
  expect_reader_runs({
      {"the module end left off", {{"app.695", ieee695_cut_file(1)}}, {}, "EM\nPM\n", 2, {missing}},
      {"cut inside the data record", {{"app.695", ieee695_cut_file(3)}}, {}, "EM\nPM\n", 2, {missing}},
      {"the module end left off, unchecked", {{"app.695", ieee695_cut_file(1)}}, {"V"}, "EM\nPM\n", 18, {missing}},
      {"whole", {{"app.695", ieee695_module_file(ieee695_four_bytes)}}, {}, "EM\nPM\nVM\n", 0, {"Programmed.", "Verified."}},
  });
}

}  // namespace
}  // namespace vx::test
