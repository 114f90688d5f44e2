#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "interface/clock_trim.h"
#include "programmer/engine/utility_commands.h"
#include "production_bench.h"
#include "programmer/script/current_run.h"
#include "script_line.h"
#include "support/scoped_platform.h"

// What the reference beside the programmer says of DE, :CUSTOMTRIMREF and the base address of
// CM, read from the reference and done by the program: a change to either that the other does
// not follow fails here.
namespace vx::test {
namespace {

std::string read_text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text under a heading, its lines joined by single blanks: a sentence wrapped over lines reads whole.
std::string section(const std::string& heading) {
  const std::string text = read_text(VX_SHIPPED_REFERENCE);
  const std::string marker = "\n" + heading + "\n" + std::string(heading.size(), '-') + "\n";
  const std::size_t start = text.find(marker);
  if (start == std::string::npos) return "";
  const std::size_t body = start + marker.size();
  const std::size_t next = text.find("\n---", body);
  return text.substr(body, next == std::string::npos ? std::string::npos : text.rfind('\n', next - 1) - body);
}

std::string joined(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

// The text of a row that starts a line with `key`, up to the next row (a line that starts at the margin).
std::string row(const std::string& text, const std::string& key) {
  const std::size_t start = text.find("\n" + key);
  if (start == std::string::npos) return "";
  std::size_t end = start + 1;
  do {
    end = text.find('\n', end + 1);
  } while (end != std::string::npos && end + 1 < text.size() && text[end + 1] == ' ');
  return joined(text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
}

// Every text the row puts in double quotes.
std::vector<std::string> quoted(const std::string& text) {
  std::vector<std::string> found;
  const std::regex quote(R"re("([^"]+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), quote); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

class ReferenceClaims : public ProductionTest {
 protected:
  // The command line in hand; as in a new program, an earlier example's halt has not ended this one.
  static void command(const std::string& text) {
    run_state().program_ending = false;
    ws::reset_application();
    line_in_hand() = text;
  }
  static std::string& line_in_hand() {
    static std::string text;
    return text;
  }
  // The line's command, run as the loop runs it.
  static void run_in_hand() { test::run_line(line_in_hand()); }
};

TEST_F(ReferenceClaims, EveryDelayExampleWaitsOrEndsAsTheReferenceSays) {
  const std::string commands = section("COMMANDS");
  const std::string de = commands.substr(commands.find("\nDE  "));
  const std::regex example(R"(DE(?: (\S+))? +(?:waits (\d+) ms|ends with (\d+)))");
  std::size_t examples = 0;
  for (auto it = std::sregex_iterator(de.begin(), de.end(), example); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string line = "DE " + m[1].str();
    SCOPED_TRACE(line);
    ++examples;
    ScopedVirtualClock clock;
    command(line);
    const std::uint64_t before = clock->monotonic_microseconds();
    const std::optional<std::int32_t> ended = halt_of(run_in_hand);
    const std::uint64_t waited_ms = (clock->monotonic_microseconds() - before) / 1000;
    if (m[2].matched) {
      EXPECT_EQ(ended, std::nullopt);
      EXPECT_EQ(waited_ms, std::stoull(m[2].str()));
      EXPECT_EQ(lines().back(), "Delaying.  Done.");
    } else {
      EXPECT_EQ(ended, std::stoi(m[3].str()));
      EXPECT_EQ(waited_ms, 0u);
      EXPECT_EQ(lines().back(), "ERROR " + m[3].str() + " during script!");
    }
  }
  EXPECT_GE(examples, 8u) << de;
}

TEST_F(ReferenceClaims, ACustomTrimReferenceReplacesTheAlgorithmsForItsRunOnly) {
  const std::string custom = row(section("CONFIGURATION LINES"), ":CUSTOMTRIMREF");
  EXPECT_NE(custom.find("for its run only"), std::string::npos) << custom;
  EXPECT_NE(custom.find("replaces the reference of the algorithm file's trim line"), std::string::npos) << custom;
  const std::vector<std::string> said = quoted(custom);
  ASSERT_FALSE(said.empty()) << custom;
  const std::string refusal = said.back();

  programmer::preprocess_command_file(ShortText(write("trim.cfg", ":CUSTOMTRIMREF 32768\nCM part.S8P 10B0\n")));
  std::int32_t reference = 31250;
  adjust_trim_reference(reference);
  EXPECT_EQ(reference, 32768) << "the file's reference is replaced";

  // The next run reads the settings this one kept.
  programmer::save_connection_settings();
  reset_engine_settings();
  programmer::load_connection_settings();
  reference = 31250;
  adjust_trim_reference(reference);
  EXPECT_EQ(reference, 31250) << "a later run measures against the algorithm's reference";

  programmer::preprocess_command_file(ShortText(write("outside.cfg", ":CUSTOMTRIMREF 50000\n")));
  EXPECT_EQ(halt_of([] {
              std::int32_t outside = 31250;
              adjust_trim_reference(outside);
            }),
            43);
  EXPECT_TRUE(has_line(refusal)) << refusal;
  EXPECT_NE(custom.find("ends CM with 43"), std::string::npos) << custom;
}

TEST_F(ReferenceClaims, TheModuleRangesAndTheBaseAddressAreWhereTheReferenceSays) {
  const std::string text = joined(section("MODULE RANGES AND THE BASE ADDRESS"));
  ASSERT_FALSE(text.empty());

  // The example's lines are those of an algorithm file we ship.
  std::vector<std::string> example_lines, file_lines;
  const std::regex range_line(R"(ADDR_RANGE=[0-9A-F]{8}/[0-9A-F]{8}/)");
  const std::string file = read_text(algorithm("SIM60_BYTE.S8P"));
  for (auto it = std::sregex_iterator(text.begin(), text.end(), range_line); it != std::sregex_iterator(); ++it) {
    example_lines.push_back(it->str());
  }
  for (auto it = std::sregex_iterator(file.begin(), file.end(), range_line); it != std::sregex_iterator(); ++it) {
    file_lines.push_back(it->str());
  }
  EXPECT_EQ(example_lines, file_lines);

  std::smatch made;
  ASSERT_TRUE(std::regex_search(text, made,
                                std::regex(R"(with the base address ([0-9A-F]+) make the module )"
                                           R"(\$([0-9A-F]+)-\$([0-9A-F]+) and \$([0-9A-F]+)-\$([0-9A-F]+)\.)")))
      << text;
  const std::string base = made[1].str();
  ASSERT_EQ(run_script("CM " + algorithm("SIM60_BYTE.S8P") + " " + base + "\n"), 0);
  const programmer::ModuleState& module = programmer::module_state();
  EXPECT_EQ(module.cm_base_address, std::stoul(base, nullptr, 16));
  std::vector<std::uint32_t> object_ranges;
  for (const programmer::AddressRange& range : module.module_ranges) {
    object_ranges.push_back(module.cm_base_address + range.start);
    object_ranges.push_back(module.cm_base_address + range.end);
  }
  std::vector<std::uint32_t> said;
  for (std::size_t group = 2; group <= 5; ++group) said.push_back(static_cast<std::uint32_t>(std::stoul(made[group].str(), nullptr, 16)));
  EXPECT_EQ(object_ranges, said);

  // "SM 10B0 10BF" shows the module's first 16 bytes on one line.
  std::smatch shown;
  ASSERT_TRUE(std::regex_search(text, shown, std::regex(R"re("SM ([0-9A-F]+) ([0-9A-F]+)" shows the module's first 16 bytes)re")));
  ASSERT_EQ(run_script("CM " + algorithm("SIM60_BYTE.S8P") + " " + base + "\nSM " + shown[1].str() + " " + shown[2].str() + "\n"), 0);
  const std::vector<std::string> dump = lines();
  const std::regex first_row("0000" + shown[1].str() + "( [0-9A-F]{2}){16} ?");
  EXPECT_TRUE(std::any_of(dump.begin(), dump.end(), [&](const std::string& line) { return std::regex_match(line, first_row); }));

  // Without the base its file needs, CM ends with 39 and the reference's line.
  std::smatch refused;
  ASSERT_TRUE(std::regex_search(text, refused, std::regex(R"re(ends with (\d+) \("([^"]+)"\))re"))) << text;
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_BYTE.S8P") + "\n"), std::stoi(refused[1].str()));
  const std::vector<std::string> shown_lines = lines();
  EXPECT_TRUE(std::any_of(shown_lines.begin(), shown_lines.end(),
                          [&](const std::string& line) { return line.ends_with(refused[2].str()); }))
      << refused[2].str();

  // A NO_BASE_ADDRESS line with its value takes no base word.
  std::smatch fixed;
  ASSERT_TRUE(std::regex_search(text, fixed, std::regex(R"(NO_BASE_ADDRESS=([0-9A-F]{8})/)"))) << text;
  EXPECT_NE(read_text(algorithm("SIM60_PRODUCTION.S8P")).find(fixed.str()), std::string::npos);
  ASSERT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n"), 0);
  EXPECT_EQ(module.cm_base_address, std::stoul(fixed[1].str(), nullptr, 16));
}

}  // namespace
}  // namespace vx::test
