#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "srecord_lines.h"
#include "support/srecord_bytes.h"
#include "support/text_contains.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// The programmer with the simulated part's algorithm files and the object files of the
// programming fixtures beside it.
class ProgrammingBench {
 public:
  ProgrammingBench() {
    for (const auto& entry : fs::directory_iterator(VX_ALGORITHMS)) {
      if (entry.path().extension() == ".S8P") fs::copy_file(entry.path(), install.dir.path() / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(VX_PROGRAMMING_FIXTURES)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".s19" || extension == ".elf") {
        fs::copy_file(entry.path(), install.dir.path() / entry.path().filename());
      }
    }
  }

  // Each "@" of the script stands for the program directory, so file names need no working folder.
  ProgrammerLaunch launch(const std::string& script, std::vector<std::string> switches = {}) {
    std::string text;
    for (const char c : script) text += c == '@' ? install.dir.path().string() + "/" : std::string(1, c);
    switches.insert(switches.begin(), "NOSCAN");
    switches.push_back(install.write("script.cfg", text));
    switches.push_back("USB1");
    return {&install, switches};
  }
  ProgrammerResult run(const std::string& script, std::vector<std::string> switches = {}) {
    return run_programmer(install, launch(script, std::move(switches)).arguments);
  }

  // The simulated part's flash as the state file keeps it after a run.
  AddressBytes flash() const {
    std::ifstream file(install.file("usb-interfaces.state"), std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), {}};
    const auto word = [&data](std::size_t at) {
      return static_cast<std::uint32_t>(data.at(at) | data.at(at + 1) << 8 | data.at(at + 2) << 16 |
                                        data.at(at + 3) << 24);
    };
    AddressBytes bytes;
    std::size_t at = 16;
    for (std::uint32_t range = word(12); range > 0; --range) {
      const std::uint32_t first = word(at);
      const std::uint32_t length = word(at + 4);
      at += 8;
      for (std::uint32_t i = 0; i < length; ++i) bytes[first + i] = data.at(at + i);
      at += length;
    }
    return bytes;
  }

  ProgrammerInstall install;
};

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
  return found;
}

std::string fixture(const std::string& name) { return std::string(VX_PROGRAMMING_FIXTURES) + "/" + name; }

void expect_flash_holds(const AddressBytes& flash, const AddressBytes& object) {
  for (const auto& [address, byte] : object) {
    ASSERT_EQ(flash.count(address), 1u) << std::hex << address;
    EXPECT_EQ(flash.at(address), byte) << std::hex << address;
  }
}

TEST(Programming, ObjectFilesOfEachFormatAreProgrammedAndVerified) {
  struct Case {
    const char* object;
    const char* algorithm;
    const char* bytes;
  };
  const Case cases[] = {{"plain.s19", "SIM60_BYTE.S8P", "plain.s19"},
                        {"plain.elf", "SIM60_BYTE.S8P", "plain.s19"},
                        {"pattern.s19", "SIM60_BUFFER256.S8P", "pattern.s19"},
                        {"plain.s19", "SIM60_WORD.S8P", "plain.s19"}};
  for (const Case& c : cases) {
    ProgrammingBench bench;
    const ProgrammerResult result =
        bench.run(std::string("CM @") + c.algorithm + " 10B0\nSS @" + c.object + "\nEM\nPM\nVM\n");
    EXPECT_EQ(result.exit_code, 0) << c.object << "\n" << result.output;
    EXPECT_TRUE(contains(result.output, "Module has been erased.\n")) << result.output;
    EXPECT_TRUE(contains(result.output, " Programmed.\n")) << result.output;
    EXPECT_TRUE(contains(result.output, ". Verified.\n")) << result.output;
    expect_flash_holds(bench.flash(), srecord_bytes(fixture(c.bytes)));
  }
}

TEST(Programming, UnsortedReadingSkipsHeaderLinesAndVerifies) {
  ProgrammingBench bench;
  const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @pattern.s19\nEM\nPM\nVM\n", {"NOSORT"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "Verifying Address $093E7. Verified.\n")) << result.output;
  expect_flash_holds(bench.flash(), srecord_bytes(fixture("pattern.s19")));
}

TEST(Programming, UploadWritesWhatTheOtherToolMakesOfTheDevice) {
  ProgrammingBench bench;
  const ProgrammerResult result =
      bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @plain.s19\nEM\nPM\nUR 8000 80FF @up.s19\nUM @module.s19\n");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "up.s19  Address $08100. Uploaded.\n")) << result.output;

  std::ifstream uploaded(bench.install.file("up.s19"), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(uploaded), {}};
  std::ifstream expected_file(fixture("upload_8000.s19"), std::ios::binary);
  std::string expected;
  for (std::string line; std::getline(expected_file, line);) expected += line + "\r\n";
  EXPECT_EQ(text, expected);

  // The whole module: every byte the device holds in its module ranges, nothing of the hole.
  const AddressBytes module = srecord_bytes(bench.install.file("module.s19"));
  const AddressBytes flash = bench.flash();
  EXPECT_EQ(module.size(), 0x0750u + 0xE6A0u);
  for (const auto& [address, byte] : module) EXPECT_EQ(flash.at(address), byte) << std::hex << address;
  EXPECT_EQ(module.count(0x1800), 0u);
}

// An upload that cannot be written whole is the run's input/output failure, never "Uploaded.",
// and the file it would have replaced keeps what it held; what was written is beside it only
// under the name the run's line gives.
TEST(Programming, AnUploadThatCannotBeWrittenFailsTheRun) {
  {
    ProgrammingBench bench;
    const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nUM /dev/full\n");
    EXPECT_EQ(result.exit_code, 62) << result.output;
    EXPECT_FALSE(contains(result.output, "Uploaded.")) << result.output;
  }
  {
    ProgrammingBench bench;
    const std::string earlier = "S1058000123434\r\n";
    bench.install.write("module.s19", earlier);
    // The module's S-records take about 150 KB; the simulated part's state file far less.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limited);
    const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nUM @module.s19\n");
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result.exit_code, 62) << result.output;
    EXPECT_TRUE(contains(result.output, "WARNING!!!! = Cannot write upload file " + bench.install.file("module.s19")))
        << result.output;
    EXPECT_FALSE(contains(result.output, "Uploaded.")) << result.output;
    EXPECT_EQ(read_file(bench.install.file("module.s19")), earlier);
    for (const auto& entry : fs::directory_iterator(bench.install.dir.path())) {
      if (!entry.path().filename().string().starts_with("module.s19.")) continue;
      EXPECT_TRUE(contains(result.output, "what was read is kept in " + entry.path().string() + ".\n")) << entry.path();
    }
  }
}

// A paged module is larger than a routine's size word: the module erase runs whole, and the blank
// check covers every page. (The simulated part has no page register: its pages show its linear
// flash, so the byte written in page 1 is found at its linear address.)
TEST(Programming, APagedModuleIsErasedAndBlankCheckedWhole) {
  ProgrammingBench bench;
  const ProgrammerResult result = bench.run(
      "CM @SIM60_PAGED.S8P 10B0\nEM\nBM\nPB 1BFFF 12\nPB 9000 34\nEN\nBM\nPB 1A000 56\nEM\nBM\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "CMD>EN\nBlank Checking ... \nModule byte not erased at address $09000 byte is $34.\n"
                                      "\nErasing.  Module has been erased.\nCMD>BM\nBlank Checking ... Erased.\n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, "CMD>EM\nErasing.  Module has been erased.\nCMD>BM\nBlank Checking ... Erased.\n"))
      << result.output;
  const AddressBytes flash = bench.flash();
  for (const std::uint32_t address : {0x9000u, 0xA000u, 0xBFFFu}) {
    ASSERT_TRUE(flash.contains(address)) << std::hex << address;
    EXPECT_EQ(flash.at(address), 0xFF) << std::hex << address;
  }
}

// The range check reads the file's lines itself: a file with neither S-record nor Intel hex lines
// ends it with the one line that says so. Without the check, the load of the programming or verify
// pass fails with the load driver's reason.
TEST(Programming, AnObjectFileNoFormatTakesEndsTheCommands) {
  struct Case {
    std::vector<std::string> switches;
    const char* command;
    int result;
    const char* line;
  };
  const char* const unknown = "notes.txt) : File not found -or- Unknown file type.\n";
  const Case cases[] = {
      {{}, "PM", 18, unknown},
      {{"NOSORT"}, "PM", 18, unknown},
      {{}, "VM", 18, unknown},
      {{"V"}, "VM", 5, "Error while loading S-record file.\n"},
      {{"V"}, "PM", 18, "Error during programming.\n"},
  };
  for (const Case& c : cases) {
    ProgrammingBench bench;
    bench.install.write("notes.txt", "nothing an object file holds\n");
    const ProgrammerResult result =
        bench.run(std::string("CM @SIM60_BYTE.S8P 10B0\nSS @notes.txt\n") + c.command + "\n", c.switches);
    EXPECT_EQ(result.exit_code, c.result) << c.command << result.output;
    EXPECT_TRUE(contains(result.output, c.line)) << c.command << result.output;
    EXPECT_FALSE(contains(result.output, "Checked.")) << c.command << result.output;
  }
}

// A refused ELF file says why once, and that ends the command.
TEST(Programming, ARefusedElfFileIsReportedOnce) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
    const char* refusal;
  };
  const Case cases[] = {
      {"little.elf", 5, 1, "ERROR - ELF file format is not Big Endian."},
      {"relocatable.elf", 17, 1, "ERROR - File is not an executable ELF file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgrammingBench bench;
    std::ifstream good(bench.install.file("plain.elf"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(good), {}};
    bytes.at(c.offset) = static_cast<char>(c.value);
    bench.install.write(c.name, bytes);
    const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @" + std::string(c.name) + "\nPM\n");
    EXPECT_EQ(result.exit_code, 2) << result.output;
    const std::size_t first = result.output.find(c.refusal);
    ASSERT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(c.refusal, first + 1), std::string::npos) << result.output;
    EXPECT_FALSE(contains(result.output, "Unknown file type")) << result.output;
    EXPECT_FALSE(contains(result.output, "Checked.")) << result.output;
  }
}

// A record whose checksum or count does not match is programmed as read; each command that reads
// the file says so once, naming the file and the line. Under NOSORT the Intel hex lines are
// programmed as read too, and warned of in the same way.
TEST(Programming, AChecksumThatDoesNotMatchIsProgrammedWithAWarning) {
  const struct {
    const char* format;
    const char* extension;
    std::vector<std::string> switches;
    // 0x9004 reads F1 where the checksum was made for 01.
    std::string damaged;
    const char* damaged_line;
    // Trailing blanks are no characters of the record; 00 after the checksum is.
    std::string counted;
  } cases[] = {
      {"S-record", ".s19", {}, "S00600004844521B\nS1079000010203045E\nS1079004F10203045A\n", "3",
       "S105900AAABBFB   \nS1059008AABBFD00\n"},
      {"Intel hex", ".hex", {"NOSORT"}, ":049000000102030462\n:04900400F10203045E\n:00000001FF\n", "2",
       ":02900A00AABBFF   \n:02900800AABB0100\n:00000001FF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ProgrammingBench bench;
    const std::string damaged = bench.install.write(std::string("damaged") + c.extension, c.damaged);
    const std::string counted = bench.install.write(std::string("counted") + c.extension, c.counted);
    const ProgrammerResult result =
        bench.run("CM @SIM60_BYTE.S8P 10B0\nEM\nSS " + damaged + "\nPM\nVM\nSS " + counted + "\nPM\n", c.switches);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const auto count = [&result](const std::string& text) { return occurrences(result.output, text); };
    const std::string warning = std::string("Warning - ") + c.format;
    EXPECT_EQ(count(warning + " checksum does not match on line " + c.damaged_line + " of " + damaged + "\n"), 2u)
        << "once for PM, once for VM\n"
        << result.output;
    EXPECT_EQ(count(warning + " count does not match the record on line 2 of " + counted + "\n"), 1u) << result.output;
    EXPECT_EQ(count("Warning - "), 3u) << result.output;
    const AddressBytes flash = bench.flash();
    EXPECT_EQ(flash.at(0x9004), 0xF1);
    EXPECT_EQ(flash.at(0x9008), 0xAA);
    EXPECT_EQ(flash.at(0x900A), 0xAA);
  }
}

// One S1 record with its checksum.
std::string s1_record(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> fields{static_cast<std::uint8_t>(data.size() + 3), static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address)};
  fields.insert(fields.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::ostringstream line;
  line << "S1" << std::hex << std::uppercase << std::setfill('0');
  for (const std::uint8_t field : fields) {
    line << std::setw(2) << unsigned{field};
    sum += field;
  }
  line << std::setw(2) << (~sum & 0xFF) << "\n";
  return line.str();
}

std::vector<std::uint8_t> counting_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

// Object files that must program exactly their bytes, or be refused before anything is programmed.
TEST(Programming, ObjectRecordsProgramExactlyOrAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> switches;
    int result;
    const char* line;
    AddressBytes expected;
  };
  const std::vector<std::uint8_t> long_data = counting_bytes(500);
  AddressBytes long_records;
  for (std::size_t i = 0; i < long_data.size(); ++i) long_records[0x9000 + static_cast<std::uint32_t>(i)] = long_data[i];
  const AddressBytes untouched{{0x9000, 0xFF}, {0x9001, 0xFF}, {0x9002, 0xFF}, {0x9003, 0xFF}};
  const AddressBytes four{{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9003, 4}};
  const std::string conflict = s1_record(0x9000, {1, 2, 3, 4}) + s1_record(0x9002, {3, 9});
  const std::string refused = "Object file holds different data for address $00009003.";
  const Case cases[] = {
      {"conflict.s19", conflict, {}, 2, refused.c_str(), untouched},
      {"conflict.s19", conflict, {"NOSORT"}, 2, refused.c_str(), untouched},
      {"twice.s19", s1_record(0x9000, {1, 2, 3, 4}) + s1_record(0x9002, {3, 4}), {}, 0, " Programmed.", four},
      {"long.s19",
       s1_record(0x9000, {long_data.begin(), long_data.begin() + 250}) +
           s1_record(0x90FA, {long_data.begin() + 250, long_data.end()}),
       {}, 0, " Programmed.", long_records},
      {"empty.s19", "S1030000FC\n" + s1_record(0x9000, {1, 2, 3, 4}), {}, 0, " Programmed.", four},
      {"app.hex", ":049000000102030462\n:00000001FF\n", {"NOSORT"}, 0, " Programmed.", four},
      // The range check reads the lines whatever the loaders make of the file.
      {"baddigit.s19", "S113ZZ000102030405060708090A0B0C0D0E0F00\n", {}, 2, "Error reading S record file.", untouched},
      {"baddigit.s19", "S113ZZ000102030405060708090A0B0C0D0E0F00\n", {"NOSORT"}, 2, "Error reading S record file.",
       untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgrammingBench bench;
    bench.install.write(c.name, c.text);
    const ProgrammerResult result =
        bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @" + std::string(c.name) + "\nPM\n", c.switches);
    EXPECT_EQ(result.exit_code, c.result) << result.output;
    EXPECT_TRUE(contains(result.output, c.line)) << result.output;
    const AddressBytes flash = bench.flash();
    for (const auto& [address, byte] : c.expected) EXPECT_EQ(flash.at(address), byte) << std::hex << address;
    EXPECT_EQ(flash.at(0x9000 + static_cast<std::uint32_t>(c.expected.size())), 0xFF) << "nothing more programmed";
  }
}

// A record with more after it on its line (" ; x") is read by every reader as the S-record module
// reads it. A file where no line holds a record alone is no S-record file: the sorted load refuses
// it whole, and under NOSORT none of its records is programmed either, nor a count warned of. Beside
// a line that holds its record alone, both read it as a record with the one count warning.
TEST(Programming, ARecordWithMoreAfterItIsReadAlikeSortedOrNot) {
  const auto commented = [](std::string record) { return record.insert(record.size() - 1, " ; x"); };
  const std::string first = s1_record(0x9000, {1, 2});
  const std::string second = s1_record(0x9002, {3, 4});
  const AddressBytes four{{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9003, 4}};
  const AddressBytes untouched{{0x9000, 0xFF}, {0x9001, 0xFF}, {0x9002, 0xFF}, {0x9003, 0xFF}};
  const struct {
    const char* name;
    std::string text;
    int result;
    bool warned;
    AddressBytes expected;
  } cases[] = {
      {"every line", commented(first) + commented(second), 18, false, untouched},
      {"the second line", first + commented(second), 0, true, four},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"NOSORT"}}) {
      SCOPED_TRACE(std::string(c.name) + (switches.empty() ? "" : ", NOSORT"));
      ProgrammingBench bench;
      bench.install.write("commented.s19", c.text);
      const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @commented.s19\nPM\n", switches);
      EXPECT_EQ(result.exit_code, c.result) << result.output;
      EXPECT_EQ(contains(result.output, "Warning - S-record count does not match the record on line 2 of "), c.warned)
          << result.output;
      const AddressBytes flash = bench.flash();
      for (const auto& [address, byte] : c.expected) EXPECT_EQ(flash.at(address), byte) << std::hex << address;
    }
  }
}

// Unsorted records that step back to an address whose block is open or queued already, with an
// algorithm that blocks its writes: the file programs as it reads, each unit in one block.
TEST(Programming, UnsortedRecordsThatStepBackProgramIntoTheirBlock) {
  struct Case {
    const char* name;
    const char* algorithm;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> records;
    AddressBytes expected;
  };
  const Case cases[] = {
      {"back inside the open block", "SIM60_BLOCKING.S8P", {{0x9004, {5, 6}}, {0x9000, {1, 2}}},
       {{0x9000, 1}, {0x9001, 2}, {0x9002, 0xFF}, {0x9003, 0xFF}, {0x9004, 5}, {0x9005, 6}}},
      {"back inside one word", "SIM60_WORD.S8P", {{0x9000, {1, 2, 3}}, {0x9002, {3, 4}}},
       {{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9003, 4}}},
      {"back into a queued block", "SIM60_BLOCKING.S8P", {{0x9000, {1, 2}}, {0x9010, {7}}, {0x9002, {3, 4}}},
       {{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9003, 4}, {0x9004, 0xFF}, {0x9010, 7}}},
  };
  for (const Case& c : cases) {
    for (const bool intel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (intel ? " (Intel hex)" : " (S-records)"));
      std::string text;
      for (const auto& [address, data] : c.records) {
        text += intel ? intel_hex_line(address, data) : s1_record(address, data);
      }
      text += intel ? ":00000001FF\n" : "S9030000FC\n";
      ProgrammingBench bench;
      const std::string name = intel ? "app.hex" : "app.s19";
      bench.install.write(name, text);
      const ProgrammerResult result =
          bench.run("CM @" + std::string(c.algorithm) + " 10B0\nSS @" + name + "\nEM\nPM\n", {"NOSORT"});
      EXPECT_EQ(result.exit_code, 0) << result.output;
      EXPECT_TRUE(contains(result.output, " Programmed.")) << result.output;
      const AddressBytes flash = bench.flash();
      for (const auto& [address, byte] : c.expected) EXPECT_EQ(flash.at(address), byte) << std::hex << address;
    }
  }
}

// The range check and the programming pass share one load: the file's warnings come once per command.
TEST(Programming, AnElfFilesWarningsComeOncePerCommand) {
  ProgrammingBench bench;
  fs::copy_file(fs::path(VX_TEST_FIXTURES) / "elf/ppc_dwarf4.elf", bench.install.dir.path() / "later_dwarf.elf");
  const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @later_dwarf.elf\nEM\nPM\nVM\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto count = [&result](const std::string& text) { return occurrences(result.output, text); };
  EXPECT_EQ(count("Unknown value specified for target architecture"), 2u) << "once for PM, once for VM\n" << result.output;
  EXPECT_EQ(count("Debug information will not be loaded"), 2u) << result.output;
}

TEST(Programming, RangeCommandsKeepToTheirRange) {
  ProgrammingBench bench;
  const ProgrammerResult result =
      bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @pattern.s19\nEM\nPR 9000 90FF\nVR 9000 90FF\nSM 90F0 9103\nVR 9000 9100\n");
  EXPECT_EQ(result.exit_code, 3) << result.output;
  EXPECT_TRUE(contains(result.output, "Verifying Address $093E7. Verified.\n")) << result.output;
  EXPECT_TRUE(contains(result.output, "000090F0 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 \n"
                                      "00009100 FF FF FF FF \n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, "Verify error at address $09100.\nByte in module is $FF and should be $22.\n"))
      << result.output;
  const AddressBytes flash = bench.flash();
  EXPECT_EQ(flash.at(0x90FF), 0x21);
  EXPECT_EQ(flash.at(0x9100), 0xFF);
}

TEST(Programming, AChangedByteEndsVerifyWithBothLines) {
  ProgrammingBench bench;
  const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @plain.s19\nEM\nPM\nPB 8000 00\nVM\n");
  EXPECT_EQ(result.exit_code, 3) << result.output;
  EXPECT_TRUE(contains(result.output, "Verifying Address $08000. Verify error at address $08000.\n"
                                      "Byte in module is $00 and should be $45.\n"))
      << result.output;
}

TEST(Programming, PreservedRangesSurviveEraseAndAreNotVerified) {
  ProgrammingBench bench;
  // The first algorithm writes a value into the range the second one preserves; FFBF keeps the
  // part unsecured across the second CM's reset.
  const ProgrammerResult result = bench.run(
      "CM @SIM60_BYTE.S8P 10B0\nSS @preserved.s19\nEM\nPB FFBF FE\nPB FFB0 5A\n"
      "CM @SIM60_PRESERVE.S8P 10B0\nPM\nVM\nEM\nSM FFB0 FFB3\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "Verifying Address $0FFB3. Verified.\n")) << result.output;
  EXPECT_TRUE(contains(result.output, "Preserving data range $0000FFB0-$0000FFBF before erase ... Done.\n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, "Erasing.  Module has been erased.\n"
                                      "Re-programming preserved data range $0000FFB0-$0000FFBF ... Done.\n"))
      << result.output;
  EXPECT_TRUE(contains(result.output, "0000FFB0 5A FF FF FF \n")) << result.output;
  const AddressBytes flash = bench.flash();
  EXPECT_EQ(flash.at(0xFFB0), 0x5A);
  EXPECT_EQ(flash.at(0x9000), 0xFF);
}

// The preserved bytes live only in memory between the erase and their rewrite: a run killed
// there loses them from the part, but the terminal and the log hold their addresses and bytes,
// written before the erase.
TEST(Programming, PreservedBytesAreWrittenOutBeforeTheErase) {
  ProgrammingBench bench;
  ASSERT_EQ(bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @preserved.s19\nEM\nPB FFBF FE\nPB FFB0 5A\nPB FFB1 A5\n").exit_code, 0);
  std::string scenario = read_file(bench.install.file("bench.ini"));
  scenario.insert(scenario.find("[target]\n") + 9, "kill_after_write = 1\n");
  bench.install.write("bench.ini", scenario);
  const std::string log = bench.install.file("run.log");
  const ProgrammerResult killed = bench.run("CM @SIM60_PRESERVE.S8P 10B0\nEM\n", {"/LOGFILE", log});
  EXPECT_EQ(killed.exit_code, -1) << killed.output;
  const std::string bytes = "Preserved data at $0000FFB0: 5A A5 FF FF FF FF FF FF FF FF FF FF FF FF FF FE";
  const std::string logged = read_file(log);
  EXPECT_TRUE(contains(killed.output, bytes + "\n")) << killed.output;
  EXPECT_TRUE(contains(logged, bytes + "\r\n")) << logged;
  EXPECT_LT(logged.find(bytes), logged.find("Erasing.")) << logged;
  EXPECT_FALSE(contains(logged, "Re-programming preserved data range")) << logged;
  const AddressBytes flash = bench.flash();
  EXPECT_EQ(flash.at(0xFFB0), 0xFF) << "the kill came between the erase and the rewrite";
}

TEST(Programming, ScriptEndsOfTheEraseBlankCheckAndRangeCommands) {
  struct Case {
    const char* script;
    int result;
    const char* line;
  };
  const Case cases[] = {
      {"CM @SIM60_BYTE.S8P 10B0\nSS @plain.s19\nEM\nBM\nPM\nBM\n", 27,
       "Blank Checking ... \nModule byte not erased at address $08000 byte is $45.\n"},
      {"CM @SIM60_WORD.S8P 10B0\nSS @plain.s19\nEM\nPM\nBM\n", 25,
       "Blank Checking ... \nModule word not erased at address $08000 word is $4580.\n"},
      {"CM @SIM60_BYTE.S8P 10B0\nEB 1700 1A00\n", 7, "Erase range is not contiguous memory.\n"},
      {"CM @SIM60_WORD.S8P 10B0\nEW 10B1 10C0\n", 28, "Word erase starting address must be even.\n"},
      {"CM @SIM60_BYTE.S8P 10B0\nSS @ramvars.elf\nEM\nPM\n", 53,
       "Invalid addresses in srecord block from $00000080 to $00000080.\n"},
      {"CM @SIM60_BYTE.S8P 10B0\nSS @outside.s19\nPM\n", 53,
       " Invalid address detected.\nInvalid addresses in srecord block from $00001800 to $0000180F.\n"},
      {"CM @SIM60_BYTE.S8P 10B0\nEM\nPB FFBF FE\nPB FFBD 7E\nRE\nCM @SIM60_BYTE.S8P 10B0\nEM\n", 24,
       "Erasing.  Module could not be erased.\n"},
  };
  for (const Case& c : cases) {
    ProgrammingBench bench;
    const ProgrammerResult result = bench.run(c.script);
    EXPECT_EQ(result.exit_code, c.result) << c.script << result.output;
    EXPECT_TRUE(contains(result.output, c.line)) << c.script << result.output;
  }
}

TEST(Programming, EraseIfNotBlankErasesOnlyWhatHoldsData) {
  ProgrammingBench bench;
  const ProgrammerResult result =
      bench.run("CM @SIM60_BYTE.S8P 10B0\nSS @plain.s19\nEM\nEN\nPM\nEN\nBM\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "CMD>EN\nBlank Checking ... Erased.\nCMD>PM\n")) << result.output;
  EXPECT_TRUE(contains(result.output, "CMD>EN\nBlank Checking ... \nModule byte not erased at address $08000 byte is $45."
                                      "\n\nErasing.  Module has been erased.\nCMD>BM\nBlank Checking ... Erased.\n"))
      << result.output;
}

TEST(Programming, ValuesFromTheCommandLineAreReadBack) {
  struct Case {
    const char* algorithm;
    const char* commands;
    int result;
    const char* line;
  };
  const Case cases[] = {
      {"SIM60_BYTE", "PB 9000 12 34\nSM 9000 9001\n", 0, "00009000 12 34 \n"},
      {"SIM60_WORD", "PW 9000 1234 5678\nSM 9000 9003\n", 0, "00009000 12 34 56 78 \n"},
      {"SIM60_BYTE", "PB FFFF 12\n", 0, "CMD>PB FFFF 12\nProgramming address no longer in module.\n"},
      {"SIM60_BYTE", "PB 9000 12\nPB 9000 21\n", 20, "Error during last byte programming.\n"},
      {"SIM60_WORD", "PW 9000 1234\nPW 9000 4321\n", 23, "Error during last word programming.\n"},
      // Past the end of one module range but inside the module: a quiet end.
      {"RANGES", "PB 80FF 12\nSM 80FF 80FF\n", 0, "CMD>PB 80FF 12\nCMD>SM 80FF 80FF\n"},
      // Unless values are left: they would be lost, and the line is refused whole (ranges 0000-074F
      // and 08B0-EF4F).
      {"SIM60_BYTE", "PB 17FF 11 22 33\nSM 17FF 17FF\n", 19,
       "CMD>PB 17FF 11 22 33\nError - Bytes $000017FF-$00001801 do not all lie in the module.\n"},
      {"SIM60_BYTE", "PB 1800 11\n", 19, "CMD>PB 1800 11\nStart address does not point into module.\n"},
      // Words end at a gap as bytes do.
      {"SIM60_WORD", "PW 17FC 0A0B 0C0D 0E0F\nSM 17FC 17FF\n", 19,
       "CMD>PW 17FC 0A0B 0C0D 0E0F\nError - Bytes $000017FC-$00001801 do not all lie in the module.\n"},
      {"SIM60_WORD", "PW 17FC 0A0B 0C0D\nSM 17FC 17FF\n", 0, "CMD>PW 17FC 0A0B 0C0D\nCMD>SM 17FC 17FF\n000017FC 0A 0B 0C 0D \n"},
      {"SIM60_WORD", "PW 1800 0102\n", 19, "CMD>PW 1800 0102\nStart address does not point into module.\n"},
      {"SIM60_WORD", "PW 195E 0102\n", 19, "CMD>PW 195E 0102\nStart address does not point into module.\n"},
      {"SIM60_WORD", "PW 1960 0102\nSM 1960 1961\n", 0, "CMD>PW 1960 0102\nCMD>SM 1960 1961\n00001960 01 02 \n"},
      // A word whose second byte lies in the gap.
      {"WORD_RANGES", "PW 80FC 0102 0304\nSM 80FC 80FD\n", 19,
       "CMD>PW 80FC 0102 0304\nError - Bytes $000080FC-$000080FF do not all lie in the module.\n"},
      {"WORD_RANGES", "PW 80FE 0102\n", 19, "CMD>PW 80FE 0102\nStart address does not point into module.\n"},
      {"WORD_RANGES", "PW 80FD 0102\n", 22, "CMD>PW 80FD 0102\nStart address is not on an aligned word boundary.\n"},
      // A preserved address takes no byte, whatever the value: the line is refused whole.
      {"SIM60_PRESERVE", "PB FFB0 5A\n", 20,
       "Error - Bytes $0000FFB0-$0000FFB0 reach into the preserved range $0000FFB0-$0000FFBF.\n"},
      {"SIM60_PRESERVE", "PB FFB0 FF\n", 20,
       "Error - Bytes $0000FFB0-$0000FFB0 reach into the preserved range $0000FFB0-$0000FFBF.\n"},
  };
  for (const Case& c : cases) {
    ProgrammingBench bench;
    std::ifstream source(bench.install.file("SIM60_BYTE.S8P"), std::ios::binary);
    // Two module ranges with a gap: 8000-80FF and 9000-90FF.
    bench.install.write("RANGES.S8P", "ADDR_RANGE=00006F50/0000704F/\r\nADDR_RANGE=00007F50/0000804F/\r\n" +
                                          std::string{std::istreambuf_iterator<char>(source), {}});
    // The word routines over two module ranges alone: 8000-80FE and 9000-90FF.
    std::ifstream word_source(bench.install.file("SIM60_WORD.S8P"), std::ios::binary);
    std::string word_ranges{std::istreambuf_iterator<char>(word_source), {}};
    for (const auto& [from, to] : {std::pair{"00000000/0000074F", "00006F50/0000704E"}, std::pair{"000008B0/0000EF4F", "00007F50/0000804F"}}) {
      word_ranges.replace(word_ranges.find(from), std::string_view(from).size(), to);
    }
    bench.install.write("WORD_RANGES.S8P", word_ranges);
    // A command that will refuse ends a run before an erase it follows: one that fails is run on
    // the blank part, where it refuses on its own.
    const std::string choose = std::string("CM @") + c.algorithm + ".S8P 10B0\n";
    const ProgrammerResult result = bench.run(choose + (c.result == 0 ? "EM\n" : "") + c.commands);
    EXPECT_EQ(result.exit_code, c.result) << c.commands << result.output;
    EXPECT_TRUE(contains(result.output, c.line)) << c.commands << result.output;
  }
}

TEST(Programming, APreservedRangeBeyondTheModuleStopsTheEraseBeforeItRuns) {
  ProgrammingBench bench;
  std::ifstream source(bench.install.file("SIM60_BYTE.S8P"), std::ios::binary);
  const std::string algorithm{std::istreambuf_iterator<char>(source), {}};
  bench.install.write("WIDE.S8P", "PRESERVE_RANGE=0000EF00/FFFFFFFF/\r\n" + algorithm);
  const ProgrammerResult result = bench.run("CM @WIDE.S8P 10B0\nEM\n");
  EXPECT_EQ(result.exit_code, 64) << result.output;
  EXPECT_TRUE(contains(result.output, "Preserved data range $0000FFB0-$000010AF does not lie in the module.\n"))
      << result.output;
}

TEST(Programming, UserCommandErasesExactlyItsPage) {
  ProgrammingBench bench;
  const ProgrammerResult result = bench.run("CM @SIM60_USER_PARAM.S8P 10B0\nSS @pattern.s19\nEM\nPM\nEP 8150\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const AddressBytes pattern = srecord_bytes(fixture("pattern.s19"));
  const AddressBytes flash = bench.flash();
  for (const auto& [address, byte] : pattern) {
    EXPECT_EQ(flash.at(address), address >= 0x9200 ? 0xFF : byte) << std::hex << address;
  }
}

TEST(Programming, EraseModuleRunsAfterACmThatUnsecuredThePart) {
  ProgrammingBench bench;
  // The first EM leaves NVOPT erased, so the second CM finds the part secured and resets it
  // after the unsecure; the mass erase outlasts the watchdog the reset switched back on.
  const ProgrammerResult result = bench.run("CM @SIM60_BYTE.S8P 10B0\nEM\nCM @SIM60_BYTE.S8P 10B0\nEM\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "Device is secured. Erasing ... Done.")) << result.output;
  const std::size_t second_erase = result.output.rfind("CMD>EM");
  ASSERT_NE(second_erase, std::string::npos) << result.output;
  EXPECT_TRUE(contains(result.output.substr(second_erase), "Module has been erased.")) << result.output;
}

// Every value of PB and PW is read before the first is programmed: a line with one that is not
// hexadecimal, or too wide, programs nothing and ends as a bad parameter does; so does a line whose
// values would run past the module's end. Values that end at its last byte say so.
TEST(Programming, ValuesAreAllReadBeforeAnyIsProgrammedAndWordsStopAtTheModuleEnd) {
  struct Case {
    std::string algorithm;
    std::string command;
    int result;
    std::string line;
    AddressBytes flash;  // at 8000-8003 and FFFC-FFFF, FF where not named
  };
  const std::string bad_parameter = "Error converting hexadecimal command number (Bad command parameter).\n";
  const std::string word_warning = "Warning - Programming address no longer in module.\n";
  const std::vector<Case> cases = {
      {"SIM60_BYTE", "PB 8000 01 0G 03", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 01 02, 03", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 01 -2 03", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 01 123 03", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 01 02 $03", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 0G", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB FFFE 01 02 03 G", 39, bad_parameter, {}},
      // No value at all ends as no address does.
      {"SIM60_BYTE", "PB 8000", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 ; no value", 39, bad_parameter, {}},
      {"SIM60_WORD", "PW 8000", 39, bad_parameter, {}},
      {"SIM60_WORD", "PW 8000;0102", 39, bad_parameter, {}},
      {"SIM60_WORD", "PW 8000 0102 0G04", 39, bad_parameter, {}},
      {"SIM60_WORD", "PW 8000 0102 12345", 39, bad_parameter, {}},
      {"SIM60_WORD", "PW FFFC 0A0B 0C0D 0E0F 1G", 39, bad_parameter, {}},
      {"SIM60_BYTE", "PB 8000 01 02 0FF", 0, "CMD>PB 8000 01 02 0FF\nCMD>SM", {{0x8000, 0x01}, {0x8001, 0x02}}},
      {"SIM60_WORD", "PW 8000 0102 0304", 0, "CMD>PW 8000 0102 0304\nCMD>SM",
       {{0x8000, 0x01}, {0x8001, 0x02}, {0x8002, 0x03}, {0x8003, 0x04}}},
      {"SIM60_WORD", "PW FFFC 0A0B 0C0D 0E0F", 19, "Error - Bytes $0000FFFC-$00010001 do not all lie in the module.\n", {}},
      {"SIM60_WORD", "PW FFFE 0C0D 0E0F 1011", 19, "Error - Bytes $0000FFFE-$00010003 do not all lie in the module.\n", {}},
      {"SIM60_WORD", "PW FFFC 0A0B 0C0D", 0, word_warning, {{0xFFFC, 0x0A}, {0xFFFD, 0x0B}, {0xFFFE, 0x0C}, {0xFFFF, 0x0D}}},
      {"SIM60_BYTE", "PB FFFE 01 02 03", 19, "Error - Bytes $0000FFFE-$00010000 do not all lie in the module.\n", {}},
      {"SIM60_BYTE", "PB FFFE 01 02", 0, "Programming address no longer in module.\n", {{0xFFFE, 0x01}, {0xFFFF, 0x02}}},
  };
  std::vector<std::unique_ptr<ProgrammingBench>> benches;
  std::vector<ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    benches.push_back(std::make_unique<ProgrammingBench>());
    // A command that will refuse ends a run before an erase it follows: one that fails is run on
    // the blank part, where it refuses on its own.
    const std::string choose = "CM @" + c.algorithm + ".S8P 10B0\n";
    launches.push_back(benches.back()->launch(choose + (c.result == 0 ? "EM\n" : "") + c.command + "\nSM 8000 8003\n"));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.command);
    EXPECT_EQ(results[i].exit_code, c.result) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, "CMD>" + c.command + "\n" + (c.result == 0 ? "" : c.line))) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, c.line)) << results[i].output;
    EXPECT_FALSE(contains(results[i].output, "Error during last")) << results[i].output;
    const AddressBytes flash = benches[i]->flash();
    for (const std::uint32_t first : {0x8000u, 0xFFFCu}) {
      for (std::uint32_t a = first; a < first + 4; ++a) {
        EXPECT_EQ(flash.at(a), c.flash.contains(a) ? c.flash.at(a) : 0xFF) << std::hex << a;
      }
    }
  }
}

}  // namespace
}  // namespace vx::test
