#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/text_contains.h"
#include "tools/s8p/s8p_pack.h"

namespace vx::test {
namespace {

constexpr std::uint32_t data_start = 0x9000;
constexpr std::size_t data_size = 0x40;
constexpr char end_of_text = '\x1A';

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// One S1, S2 or S3 record with its count and checksum, no line end.
std::string srecord(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  const std::size_t address_bytes = static_cast<std::size_t>(type - '1') + 2;
  std::vector<std::uint8_t> fields{static_cast<std::uint8_t>(data.size() + address_bytes + 1)};
  for (std::size_t i = address_bytes; i > 0; --i) fields.push_back(static_cast<std::uint8_t>(address >> (8 * (i - 1))));
  fields.insert(fields.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string line = std::string("S") + type;
  const auto hex = [&line](unsigned value) {
    constexpr char digits[] = "0123456789ABCDEF";
    line += digits[value >> 4 & 0xF];
    line += digits[value & 0xF];
  };
  for (const std::uint8_t field : fields) {
    hex(field);
    sum += field;
  }
  hex(~sum & 0xFF);
  return line;
}

std::uint8_t data_byte(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); }

// Every byte of the object programmed, and nothing after it.
std::vector<std::uint8_t> programmed_flash() {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < data_size; ++i) bytes.push_back(data_byte(i));
  bytes.push_back(0xFF);
  return bytes;
}

// A header, four records of 16 bytes from data_start, and the end record of the type.
std::vector<std::string> object_lines(char type) {
  std::vector<std::string> lines{"S0030000FC"};
  for (std::size_t first = 0; first < data_size; first += 16) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = first; i < first + 16; ++i) data.push_back(data_byte(i));
    lines.push_back(srecord(type, data_start + static_cast<std::uint32_t>(first), data));
  }
  lines.push_back(type == '1' ? "S9030000FC" : type == '2' ? "S804000000FB" : "S70500000000FA");
  return lines;
}

enum class Ends { lf, cr, mixed };

// Mixed: CR LF, CR and LF in turn, and the last line without an end.
std::string joined(const std::vector<std::string>& lines, Ends ends) {
  static const char* const mixed[] = {"\r\n", "\r", "\n"};
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (ends == Ends::lf) text += "\n";
    if (ends == Ends::cr) text += "\r";
    if (ends == Ends::mixed && i + 1 < lines.size()) text += mixed[i % 3];
  }
  return text;
}

// The text of an algorithm file before its mark, as lines.
std::vector<std::string> algorithm_lines(const std::string& name) {
  const std::string file = read_text(std::string(VX_ALGORITHMS) + "/" + name);
  const std::string text = file.substr(0, file.find(end_of_text));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The text, its mark and its CRC: a file the programmer takes as unmodified.
std::string with_crc(const std::string& text) {
  const std::uint16_t crc = tools::s8p_crc16(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return text + end_of_text + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

struct FileRun {
  std::string name;
  std::string algorithm;
  std::string object;
  std::vector<std::string> switches;
  std::string script = "EM\nPM\nVM\nUR 9000 903F @up.s19\n";
};

// Each run in a program directory of its own, with the algorithm as ALG.S8P and the object as app.s19.
class Runs {
 public:
  explicit Runs(const std::vector<FileRun>& runs) {
    std::vector<ProgrammerLaunch> launches;
    for (const FileRun& run : runs) {
      installs_.push_back(std::make_unique<ProgrammerInstall>());
      const ProgrammerInstall& install = *installs_.back();
      install.write("ALG.S8P", run.algorithm);
      install.write("app.s19", run.object);
      std::string script = "CM @ALG.S8P 10B0\nSS @app.s19\n" + run.script;
      for (std::size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at)) {
        script.replace(at, 1, install.file(""));
      }
      std::vector<std::string> arguments = run.switches;
      arguments.insert(arguments.begin(), "NOSCAN");
      arguments.push_back(install.write("script.cfg", script));
      arguments.push_back("USB1");
      launches.push_back({&install, arguments});
    }
    results_ = run_programmers(launches);
  }

  const ProgrammerResult& result(std::size_t i) const { return results_[i]; }
  std::string upload(std::size_t i) const { return read_text(installs_[i]->file("up.s19")); }
  // The flash from data_start, one byte past the object's data.
  std::vector<std::uint8_t> flash(std::size_t i) const {
    std::array<std::uint8_t, 0x10000> memory{};
    EXPECT_EQ(sim::load_flash_state(installs_[i]->file("usb-interfaces.state"), sim::default_device(), memory),
              sim::StateFileResult::Ok);
    return {memory.begin() + data_start, memory.begin() + data_start + data_size + 1};
  }

 private:
  std::vector<std::unique_ptr<ProgrammerInstall>> installs_;
  std::vector<ProgrammerResult> results_;
};

// The run ended 0 with every byte of the object programmed and verified, the file taken as unmodified.
void expect_programmed(const Runs& done, std::size_t i) {
  const ProgrammerResult& result = done.result(i);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(contains(result.output, "Verifying Address $0903F. Verified.\n")) << result.output;
  EXPECT_FALSE(contains(result.output, "WARNING")) << result.output;
  EXPECT_EQ(done.flash(i), programmed_flash());
}

// Every byte of the object programmed and the upload the same as from LF ends.
TEST(LineEnds, CarriageReturnsAloneOrMixedEndLinesOfObjectAndAlgorithmFiles) {
  const std::string crlf_algorithm = read_text(std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P");
  std::vector<FileRun> cases{{"LF", crlf_algorithm, joined(object_lines('1'), Ends::lf), {}}};
  for (const char type : {'1', '2', '3'}) {
    for (const Ends ends : {Ends::cr, Ends::mixed}) {
      const std::string name = std::string("S") + type + (ends == Ends::cr ? " CR" : " mixed");
      cases.push_back({name, crlf_algorithm, joined(object_lines(type), ends), {}});
      cases.push_back({name + " NOSORT", crlf_algorithm, joined(object_lines(type), ends), {"NOSORT"}});
    }
  }
  for (const Ends ends : {Ends::cr, Ends::mixed}) {
    const std::string algorithm = with_crc(joined(algorithm_lines("SIM60_BYTE.S8P"), ends));
    cases.push_back({ends == Ends::cr ? "algorithm CR" : "algorithm mixed", algorithm,
                     joined(object_lines('1'), Ends::lf), {}});
  }
  const Runs done(cases);
  const std::string reference = done.upload(0);
  ASSERT_NE(reference, "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expect_programmed(done, i);
    EXPECT_TRUE(contains(done.result(i).output, "Simulated 60 KB HCS08 part - byte routines\n")) << "the title line";
    EXPECT_EQ(done.upload(i), reference);
  }
}

// The text ends at its mark in every pass: a keyword after it does not switch VC off, and an
// S1 line after it, which would clear the routine's entry table in RAM, is not downloaded.
TEST(LineEnds, NothingAfterTheEndOfTextMarkIsRead) {
  const std::string crlf_algorithm = read_text(std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P");
  const std::string text = crlf_algorithm.substr(0, crlf_algorithm.find(end_of_text));
  const std::string tail = "NO_CRC\r\n" + srecord('1', 0x0100, std::vector<std::uint8_t>(72, 0)) + "\r\n";
  const std::string object = joined(object_lines('1'), Ends::lf);
  const std::string script = "EM\nPM\nVM\nVC\n";
  const std::vector<FileRun> cases{{"mark at a line start", with_crc(text) + "\r\n" + tail, object, {}, script},
                                   {"mark after text", with_crc(text + "End of text") + tail, object, {}, script}};
  const Runs done(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expect_programmed(done, i);
    EXPECT_FALSE(contains(done.result(i).output, "Command is inactive")) << "VC is enabled";
  }
}

}  // namespace
}  // namespace vx::test
