#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/crc8.h"
#include "programmer_run.h"
#include "support/srecord_bytes.h"
#include "support/text_contains.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// The part's algorithm files: byte routines, and word routines with a trim location and a user
// command.
const std::string byte_file = "SIM128_PAGED.S8P";
const std::string word_file = "SIM128_PAGED_WORD.S8P";

// The programmer on the bench of the simulated 128 KB part (examples/paged-part.ini), its
// algorithm files beside it.
class PagedBench {
 public:
  PagedBench() {
    fs::copy_file(fs::path(VX_EXAMPLE_SCENARIO).parent_path() / "paged-part.ini", install.file("bench.ini"),
                  fs::copy_options::overwrite_existing);
    for (const std::string& file : {byte_file, word_file}) fs::copy_file(fs::path(VX_ALGORITHMS) / file, install.file(file));
  }

  // Each "@" of the script stands for the program directory.
  ProgrammerLaunch launch(const std::string& script) {
    std::string text;
    for (const char c : script) text += c == '@' ? install.dir.path().string() + "/" : std::string(1, c);
    return {&install, {"NOSCAN", install.write("script.cfg", text), "USB1"}};
  }
  ProgrammerResult run(const std::string& script) { return run_programmer(install, launch(script).arguments); }

  ProgrammerInstall install;
};

// S2 records of the bytes, 16 to a record.
std::string s2_records(const AddressBytes& bytes) {
  std::ostringstream out;
  out << std::hex << std::uppercase;
  auto at = bytes.begin();
  while (at != bytes.end()) {
    std::vector<std::uint8_t> record{0, static_cast<std::uint8_t>(at->first >> 16), static_cast<std::uint8_t>(at->first >> 8),
                                     static_cast<std::uint8_t>(at->first)};
    for (std::uint32_t next = at->first; at != bytes.end() && at->first == next && record.size() < 20; ++at, ++next) {
      record.push_back(at->second);
    }
    record[0] = static_cast<std::uint8_t>(record.size());
    unsigned sum = 0;
    out << "S2";
    for (const std::uint8_t b : record) {
      sum += b;
      out << (b < 0x10 ? "0" : "") << unsigned{b};
    }
    const auto checksum = static_cast<std::uint8_t>(~sum);
    out << (checksum < 0x10 ? "0" : "") << unsigned{checksum} << "\r\n";
  }
  return out.str() + "S804000000FB\r\n";
}

// The start and end of page 4 and the start of page 5 in the window, and a stretch of the map
// outside it. Pages 4 and 5 hold different bytes at the same window offsets.
AddressBytes image() {
  AddressBytes bytes;
  for (const std::uint32_t first : {0x48000u, 0x4BF00u, 0x58000u, 0xC000u}) {
    for (std::uint32_t a = first; a < first + 0x100; ++a) bytes[a] = static_cast<std::uint8_t>((a ^ a >> 8 ^ a >> 16) & 0x7F);
  }
  return bytes;
}

TEST(PagedModule, AnImageOverTwoPagesIsProgrammedVerifiedUploadedAndErasedPageByPage) {
  PagedBench bench;
  const AddressBytes object = image();
  bench.install.write("paged.s19", s2_records(object));
  const ProgrammerResult result = bench.run(
      "CM @SIM128_PAGED.S8P 2080\nSS @paged.s19\nEM\nPM\nVM\nUM @module.s19\nSM 57FF0 58003\n"
      "EB 58000 581FF\nBR 58000 581FF\nVR 48000 480FF\nVR 4BF00 4BFFF\nVR C000 C0FF\nBR 4BF00 4BFFF\n");
  EXPECT_EQ(result.exit_code, 27) << result.output;
  EXPECT_FALSE(contains(result.output, "Verify error")) << result.output;
  // Page 5's bytes at 8000-80FF are gone; page 4's at the same offsets verify after it.
  EXPECT_TRUE(contains(result.output, "CMD>EB 58000 581FF\nErasing.  Memory range erase function complete.\n"
                                      "CMD>BR 58000 581FF\nBlank Checking ... Erased.\nCMD>VR 48000 480FF\n"))
      << result.output;
  std::ostringstream first_byte;
  first_byte << std::hex << std::uppercase << unsigned{object.at(0x4BF00)};
  EXPECT_TRUE(contains(result.output, "Module byte not erased at address $4BF00 byte is $" + first_byte.str() + "."))
      << result.output;

  // The dump goes on into the next page at the page boundary.
  std::ostringstream dump;
  dump << std::hex << std::uppercase << "\n00058000 ";
  for (std::uint32_t a = 0x58000; a <= 0x58003; ++a) dump << (object.at(a) < 0x10 ? "0" : "") << unsigned{object.at(a)} << " ";
  EXPECT_TRUE(contains(result.output, dump.str() + "\n")) << dump.str() << result.output;

  const AddressBytes uploaded = srecord_bytes(bench.install.file("module.s19"));
  for (const auto& [address, byte] : object) {
    ASSERT_EQ(uploaded.count(address), 1u) << std::hex << address;
    EXPECT_EQ(uploaded.at(address), byte) << std::hex << address;
  }
}

// The check value SC shows for a module that is erased but for `programmed`: the byte sum and the
// CRC-8 of every module byte, in address order. The erased part holds FE at FFBF (unsecured).
std::uint32_t module_check_value(AddressBytes programmed) {
  programmed.emplace(0xFFBF, 0xFE);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges{{0x2080, 0x7FFF}, {0xC000, 0xFFFF}, {0x28000, 0x2BFFF}};
  for (std::uint32_t page = 4; page <= 7; ++page) ranges.emplace_back(page << 16 | 0x8000, page << 16 | 0xBFFF);
  std::uint32_t value = 0;
  for (const auto& [first, last] : ranges) {
    for (std::uint32_t a = first; a <= last; ++a) {
      const std::uint8_t byte = programmed.contains(a) ? programmed.at(a) : 0xFF;
      auto crc = static_cast<std::uint8_t>(value);
      crc8_update(&byte, 1, crc);
      value = ((value & 0xFFFF00) + byte * 256u + crc) & 0xFFFFFF;
    }
  }
  return value;
}

std::string check_value_hex(std::uint32_t value) {
  std::ostringstream out;
  out << std::hex << std::uppercase << std::setw(6) << std::setfill('0') << value;
  return out.str();
}

struct PagedCase {
  std::string script;  // after CM
  int exit_code;
  std::vector<std::string> shown;
  std::map<std::string, AddressBytes> uploads = {};
  std::string serial_file_after = "";
  std::string algorithm = byte_file;
};

// The value the status line "(Recommended Trim = $xx)" gave, as SM shows it.
std::string trim_shown_by_cm(const std::string& output) {
  const std::string marker = "(Recommended Trim = $";
  const std::size_t at = output.find(marker);
  return at == std::string::npos ? "none" : output.substr(at + marker.size(), 2);
}

// Each command on addresses of the banked pages, with the same window offsets of another page
// holding other bytes (or none): it must read, write or erase the page of its address only.
TEST(PagedModule, EveryCommandReachesThePageOfItsAddress) {
  const std::uint32_t page5_value = module_check_value({{0x58010, 0x12}});
  const std::uint32_t page4_value = module_check_value({{0x48010, 0x12}});
  ASSERT_NE(page5_value, page4_value) << "the VV refusal below would prove nothing";
  const std::string programmed = "SS @paged.s19\nPM\n";
  const std::vector<PagedCase> cases = {
      {"PB 48010 12 34\nPB 58010 56 78\nSM 48010 48011\nSM 58010 58011\nSM 28010 28011\n",
       0,
       {"\n00048010 12 34 \n", "\n00058010 56 78 \n", "\n00028010 FF FF \n"}},
      // PR of page 4 leaves page 5 blank.
      {"SS @paged.s19\nPR 48000 480FF\nVR 48000 480FF\nBR 58000 580FF\n", 0, {"CMD>BR 58000 580FF\nBlank Checking ... Erased.\n"}},
      {"PB 48010 12 34\nPB 58010 56 78\nUR 48010 48011 @page4.s19\nUR 58010 58011 @page5.s19\n",
       0,
       {},
       {{"page4.s19", {{0x48010, 0x12}, {0x48011, 0x34}}}, {"page5.s19", {{0x58010, 0x56}, {0x58011, 0x78}}}}},
      {"CS @board.ser\nPS\nSM 4A000 4A002\nSM 5A000 5A002\n",
       0,
       {"Programming serial number 123 at address $0004A000 Success.\n", "\n0004A000 31 32 33 \n",
        "\n0005A000 FF FF FF \n"},
       {},
       "030004A000393130393230393430"},
      // Erases of one page leave the other's bytes at the same offsets.
      {programmed + "EB 48000 481FF\nBR 48000 481FF\nVR 58000 580FF\n", 0, {"CMD>BR 48000 481FF\nBlank Checking ... Erased.\n"}},
      {programmed + "EB 58000 581FF\nBR 58000 581FF\nVR 48000 480FF\n", 0, {"CMD>BR 58000 581FF\nBlank Checking ... Erased.\n"}},
      // EM first: the part comes with FE at FFBF, which the blank check would find before any
      // banked page. A blank check that missed page 5 would leave its byte.
      {"EM\nPB 58000 12\nEN\nBM\n",
       0,
       {"CMD>EN\nBlank Checking ... \nModule byte not erased at address $58000 byte is $12.\n", "Module has been erased.\n",
        "CMD>BM\nBlank Checking ... Erased.\n"}},
      {"EM\nPB 6BFFF 12\nBM\n", 27, {"Module byte not erased at address $6BFFF byte is $12.\n"}},
      {programmed + "VC\n", 0, {"block 00048000-000480FF ... Ok.\n", "block 00058000-000580FF ... Ok.\n", "Checksum Verification Successful"}},
      // Page 5 left erased: its block alone differs.
      {"SS @paged.s19\nPR C000 C0FF\nPR 48000 4BFFF\nVC\n",
       51,
       {"block 00048000-000480FF ... Ok.\n   block 0004BF00-0004BFFF ... Ok.\n   block 00058000-000580FF ... Checksum16+CRC8 Error in block."}},
      {"PB 58010 12\nSC\n", 0, {"Checksum16+CRC8=$" + check_value_hex(page5_value) + "\n"}},
      {"PB 58010 12\nVV " + check_value_hex(page5_value) + "\n", 0, {"Success!"}},
      {"PB 58010 12\nVV " + check_value_hex(page4_value) + "\n", 61, {"Error! Checksum16+CRC8 does not match."}},
      // The byte routines have no word erase.
      {"EW 58000 581FE\n", 33, {"Command is inactive for this .S8P file."}},
      // The word routines.
      {"PW 58020 1234\nSM 48020 48021\nSM 58020 58021\n",
       0,
       {"\n00048020 FF FF \n", "\n00058020 12 34 \n"},
       {},
       "",
       word_file},
      {programmed + "EW 58000 581FE\nBR 58000 581FF\nVR 48000 480FF\n",
       0,
       {"CMD>EW 58000 581FE\nErasing.  Memory range erase function complete.\n",
        "CMD>BR 58000 581FF\nBlank Checking ... Erased.\n"},
       {},
       "",
       word_file},
      // The trim location lies in the map (page 3 at C000-FFFF); SM must show the measured value.
      {"PT\nSM FFAF FFAF\n", 0, {"Programming Trim value $", " Success.\n"}, {}, "", word_file},
      // The user command erases the page at its offset from the module start (2080).
      {"PW 2280 1234\nEP 200\nSM 2280 2281\n", 0, {"CMD>EP 200\nStarted.", "\n00002280 FF FF \n"}, {}, "", word_file},
      {"EP 5F80\n", 30, {"User parameter is not in the range 00000000 to 00005F7F."}, {}, "", word_file},
  };
  std::vector<std::unique_ptr<PagedBench>> benches;
  std::vector<ProgrammerLaunch> launches;
  for (const PagedCase& c : cases) {
    benches.push_back(std::make_unique<PagedBench>());
    benches.back()->install.write("paged.s19", s2_records(image()));
    // Serial number "123" at 4A000; the file then names "124".
    benches.back()->install.write("board.ser", "030004A000393130393230393330");
    launches.push_back(benches.back()->launch("CM @" + c.algorithm + " 2080\n" + c.script));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PagedCase& c = cases[i];
    const ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, c.exit_code) << c.script << result.output;
    EXPECT_FALSE(contains(result.output, "Verify error")) << c.script << result.output;
    for (const std::string& line : c.shown) EXPECT_TRUE(contains(result.output, line)) << line << "\n" << c.script << result.output;
    if (contains(c.script, "PT\n")) {
      EXPECT_TRUE(contains(result.output, "\n0000FFAF " + trim_shown_by_cm(result.output) + " \n")) << result.output;
    }
    for (const auto& [name, bytes] : c.uploads) EXPECT_EQ(srecord_bytes(benches[i]->install.file(name)), bytes) << name << result.output;
    if (!c.serial_file_after.empty()) {
      std::ifstream serial(benches[i]->install.file("board.ser"));
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(serial), {}), c.serial_file_after) << result.output;
    }
  }
}

// The module's ranges end at every page boundary, so a range erase across one is already not
// contiguous memory.
TEST(PagedModule, ARangeOverAPageBoundaryIsRefused) {
  struct Refusal {
    std::string command;
    std::string message;
    std::string algorithm = byte_file;
  };
  const std::vector<Refusal> refusals = {
      {"BR 4BF00 58100", "Range crosses a page boundary."},
      {"BR 2080 FFFF", "Range crosses a page boundary."},
      {"BR 7F00 80FF", "Range crosses a page boundary."},
      {"EB 4BF00 58100", "Erase range is not contiguous memory."},
      {"EB 7F00 C0FF", "Erase range is not contiguous memory."},
      {"EW 4BF00 58100", "Erase range is not contiguous memory.", word_file},
      {"EW 7F00 C0FE", "Erase range is not contiguous memory.", word_file}};
  std::vector<std::unique_ptr<PagedBench>> benches;
  std::vector<ProgrammerLaunch> launches;
  for (const Refusal& refusal : refusals) {
    benches.push_back(std::make_unique<PagedBench>());
    launches.push_back(benches.back()->launch("CM @" + refusal.algorithm + " 2080\n" + refusal.command + "\n"));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    const auto& [command, message, algorithm] = refusals[i];
    EXPECT_EQ(results[i].exit_code, 7) << command << results[i].output;
    EXPECT_TRUE(contains(results[i].output, "CMD>" + command + "\n" + message)) << command << results[i].output;
  }
}

// The bytes of the dumps of one SM, by their address.
AddressBytes shown_by_sm(const std::string& output, const std::string& command) {
  AddressBytes bytes;
  const std::size_t start = output.find("CMD>" + command + "\n");
  if (start == std::string::npos) return bytes;
  std::istringstream lines(output.substr(start + command.size() + 5));
  for (std::string line; std::getline(lines, line) && !line.starts_with("CMD>");) {
    std::istringstream fields(line);
    std::string address;
    if (!(fields >> address) || address.size() != 8) continue;
    std::uint32_t at = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
    for (std::string byte; fields >> byte;) bytes[at++] = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
  }
  return bytes;
}

// An algorithm file's paging window of any shape, ADDRESS_PAGING= or S08_FLASH_PAGING= (whose first
// line is the one taken): the uploads and the verifies read each address as SM reads it, byte by
// byte through the window, whether the window is smaller than the read cache's kilobyte, larger,
// no run of low address bits, or with edges on no kilobyte boundary, inside the paged window of
// the part (a page selected around each read) or outside it.
TEST(PagedModule, UploadsAndVerifiesReadEveryAddressAsTheShowCommandDoesThroughAnyPagingWindow) {
  struct Window {
    std::string paging;  // the algorithm file's paging line
    std::string range;
  };
  const Window windows[] = {
      {"ADDRESS_PAGING=FFFFFF00/00004000/", "5000 57FF"},  {"ADDRESS_PAGING=FFFFFF00/00008000/", "49000 497FF"},
      {"ADDRESS_PAGING=FFFFFFC0/00004040/", "5000 57FF"},  {"ADDRESS_PAGING=FFFFFFC0/00008040/", "49000 497FF"},
      {"ADDRESS_PAGING=FFFF00FF/FFFFF000/", "5000 57FF"},  {"ADDRESS_PAGING=FFFF00FF/0000F000/", "49000 497FF"},
      {"ADDRESS_PAGING=FFFFF800/00004000/", "5000 57FF"},  {"ADDRESS_PAGING=FFFFF800/00008000/", "49000 497FF"},
      {"S08_FLASH_PAGING=00/8000/BEFF/0078/", "4B800 4BFFF"}, {"S08_FLASH_PAGING=00/8000/BEFF/0078/", "5B800 5BFFF"},
      {"S08_FLASH_PAGING=00/8010/BFFF/0078/", "48000 487FF"}, {"S08_FLASH_PAGING=00/8001/BFFE/0078/", "4B800 4BFFF"},
      {"S08_FLASH_PAGING=00/8200/A1FF/0078/", "49E00 4A5FF"}, {"S08_FLASH_PAGING=00/8001/BFFE/0078/", "48000 487FF"},
  };
  // Bytes where the windows lie: the map's page 1 at 4000, and pages 4 and 5 about the edges.
  AddressBytes object;
  for (const std::uint32_t first : {0x4000u, 0x48000u, 0x49E00u, 0x4B800u, 0x5B800u}) {
    for (std::uint32_t a = first; a < first + 0x800; ++a) object[a] = static_cast<std::uint8_t>((a * 2654435761u) >> 24);
  }
  const auto script = [](const std::string& reads) {
    return "CM @WINDOW.S8P 2080\nSS @image.s19\nEM\nPM\n" + reads;
  };
  std::vector<std::unique_ptr<PagedBench>> benches;
  std::vector<ProgrammerLaunch> launches;
  for (const Window& window : windows) {
    benches.push_back(std::make_unique<PagedBench>());
    const ProgrammerInstall& install = benches.back()->install;
    std::ifstream source(install.file(byte_file), std::ios::binary);
    install.write("WINDOW.S8P", window.paging + "\r\n" + std::string(std::istreambuf_iterator<char>(source), {}));
    install.write("image.s19", s2_records(object));
    launches.push_back(benches.back()->launch(script("SM " + window.range + "\nUR " + window.range + " @up.s19\n")));
  }
  const std::vector<ProgrammerResult> uploads = run_programmers(launches);

  launches.clear();
  std::vector<AddressBytes> shown;
  for (std::size_t i = 0; i < std::size(windows); ++i) {
    SCOPED_TRACE(windows[i].paging + " " + windows[i].range);
    EXPECT_EQ(uploads[i].exit_code, 0) << uploads[i].output;
    shown.push_back(shown_by_sm(uploads[i].output, "SM " + windows[i].range));
    ASSERT_EQ(shown.back().size(), 0x800u) << uploads[i].output;
    EXPECT_GT(std::count_if(shown.back().begin(), shown.back().end(), [](const auto& byte) { return byte.second != 0xFF; }), 0x100)
        << "the window shows the image";
    EXPECT_EQ(srecord_bytes(benches[i]->install.file("up.s19")), shown.back());
    benches[i]->install.write("shown.s19", s2_records(shown.back()));
    launches.push_back(benches[i]->launch(script("SS @shown.s19\nVR " + windows[i].range + "\n")));
  }
  const std::vector<ProgrammerResult> verifies = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(windows); ++i) {
    SCOPED_TRACE(windows[i].paging + " " + windows[i].range);
    EXPECT_EQ(verifies[i].exit_code, 0) << verifies[i].output;
    EXPECT_TRUE(contains(verifies[i].output, "Verified.")) << verifies[i].output;
  }
}

}  // namespace
}  // namespace vx::test
