#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/kstring.h"
#include "foundation/script_results.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/script/configuration_commands.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/script/current_run.h"
#include "programmer_fixture.h"
#include "script_line.h"

// The reference shipped beside the programmer names everything a user can write or meet: a word
// the program learns, or a result it gives, without a line here fails.
namespace vx::programmer {
namespace {

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text under a heading, up to the next heading (a line of dashes under a title).
std::string section(const std::string& text, const std::string& heading) {
  const std::string marker = "\n" + heading + "\n" + std::string(heading.size(), '-') + "\n";
  const std::size_t start = text.find(marker);
  if (start == std::string::npos) return "";
  const std::size_t body = start + marker.size();
  const std::size_t next = text.find("\n---", body);
  const std::size_t end = next == std::string::npos ? text.size() : text.rfind('\n', next - 1);
  return text.substr(body, end - body);
}

bool starts_a_line(const std::string& text, const std::string& word) {
  return text.compare(0, word.size(), word) == 0 || text.find("\n" + word) != std::string::npos;
}

// Every first group of the pattern over the program's sources of `folders`.
std::set<std::string> found_in_sources(const std::vector<std::string>& files, const std::regex& pattern) {
  std::set<std::string> found;
  for (const std::string& file : files) {
    const std::string text = read_text(std::filesystem::path(VX_SOURCE_DIR) / file);
    EXPECT_FALSE(text.empty()) << file;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
      for (std::size_t group = 1; group < it->size(); ++group) {
        if ((*it)[group].matched) found.insert((*it)[group].str());
      }
    }
  }
  return found;
}

std::vector<std::string> sources_of(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VX_SOURCE_DIR) / folder)) {
      if (entry.path().extension() == ".cpp") files.push_back(folder + "/" + entry.path().filename().string());
    }
  }
  return files;
}

class CommandReference : public ::testing::Test {
 protected:
  std::string doc = read_text(VX_SHIPPED_REFERENCE);
};

TEST_F(CommandReference, ShipsBesideTheProgramWithItsSections) {
  ASSERT_FALSE(doc.empty()) << VX_SHIPPED_REFERENCE;
  for (const char* heading : {"COMMAND FILE", "COMMANDS", "COMMAND-LINE WORDS", "CONFIGURATION LINES",
                              "ALGORITHM FILE KEYWORDS", "MODULE RANGES AND THE BASE ADDRESS", "FILES",
                              "ENVIRONMENT", "RESULT CODES"}) {
    EXPECT_FALSE(section(doc, heading).empty()) << heading;
  }
  EXPECT_EQ(doc.find('\r'), std::string::npos);
  EXPECT_EQ(doc.find('\t'), std::string::npos);
}

TEST_F(CommandReference, EveryCatalogueCommandHasItsLine) {
  const std::string commands = section(doc, "COMMANDS");
  for (const CommandCatalogueEntry& entry : command_catalogue()) {
    if (entry.mnemonic == "uc" || entry.mnemonic == "!}") continue;
    EXPECT_TRUE(starts_a_line(commands, std::string(entry.mnemonic) + "  ")) << entry.mnemonic;
  }
}

// The reference, the catalogue and the commands' declarations name the same commands: a command
// the reference lists has its row, and each row gives a check or says that it refuses nothing.
TEST_F(CommandReference, TheReferenceTheCatalogueAndTheDeclarationsNameTheSameCommands) {
  const std::string commands = section(doc, "COMMANDS");
  std::set<std::string> listed;
  const std::regex entry_line("(^|\n)([A-Z]{2})  ");
  for (auto it = std::sregex_iterator(commands.begin(), commands.end(), entry_line); it != std::sregex_iterator(); ++it) {
    listed.insert((*it)[2].str());
  }
  std::set<std::string> declared;
  std::set<std::string> refusing_nothing;
  for (const CommandDeclaration& declaration : command_declarations()) {
    const CommandCatalogueEntry& entry = command_catalogue()[*declaration.number - 1];
    EXPECT_EQ(entry.mnemonic, declaration.catalogue->mnemonic) << *declaration.number;
    EXPECT_NE(declaration.steps.run(), nullptr) << entry.mnemonic;
    if (entry.mnemonic == "uc") continue;
    declared.insert(std::string(entry.mnemonic));
    if (declaration.steps.check() == nullptr) refusing_nothing.insert(std::string(entry.mnemonic));
  }
  EXPECT_EQ(listed, declared);
  EXPECT_EQ(refusing_nothing, (std::set<std::string>{"HE", "QU", "SA"}));
  for (std::size_t number = command_declarations().size() + 1; number <= command_count; ++number) {
    EXPECT_EQ(command_catalogue()[number - 1].mnemonic, "!}") << number;
  }
}

TEST_F(CommandReference, EveryConfigurationKeywordHasItsLine) {
  const std::string lines = section(doc, "CONFIGURATION LINES");
  LOAD_CONFIGURATION_COMMANDS();
  const ConstantArray& table = configuration_commands().table;
  ASSERT_FALSE(table.rows.empty());
  for (std::int32_t n = 1; n <= static_cast<std::int32_t>(table.rows.size()); ++n) {
    const std::string keyword = trim(constant_row_name(table, n)).str();
    EXPECT_TRUE(starts_a_line(lines, keyword + " ")) << keyword;
  }
  FREE_CONFIGURATION_COMMANDS();
}

TEST_F(CommandReference, EveryCommandLineWordIsNamed) {
  const std::string words = section(doc, "COMMAND-LINE WORDS");
  const std::set<std::string> known = found_in_sources(
      {"programmer/startup/command_line.cpp"}, std::regex(R"re(\b(?:is|starts)\("([^"]+)"\)|\{"(INTERFACE=[^"]+)", \d\})re"));
  EXPECT_GT(known.size(), 30u);
  for (const std::string& word : known) EXPECT_NE(words.find(word), std::string::npos) << word;
}

TEST_F(CommandReference, EveryAlgorithmKeywordIsNamed) {
  const std::string keywords = section(doc, "ALGORITHM FILE KEYWORDS");
  const std::set<std::string> known = found_in_sources(
      {"programmer/engine/algorithm_file.cpp"}, std::regex(R"re(line\.is\("([^"]+)"\)|== "([A-Z0-9_]+=)")re"));
  EXPECT_GT(known.size(), 30u);
  for (const std::string& keyword : known) EXPECT_NE(keywords.find(keyword), std::string::npos) << keyword;
}

TEST_F(CommandReference, EveryEnvironmentVariableTheProgramReadsHasItsLine) {
  const std::string environment = section(doc, "ENVIRONMENT");
  const std::set<std::string> read = found_in_sources(
      sources_of({"platform", "platform/ws", "foundation", "interface", "interface/drivers", "programmer", "sim",
                  "apps/simulation_start"}),
      std::regex(R"re((?:getenv|env_text|environment)\("(VX_[A-Z_]+)"\))re"));
  EXPECT_GE(read.size(), 5u);
  for (const std::string& name : read) EXPECT_TRUE(starts_a_line(environment, name + "=")) << name;
}

// The results of the reference: each number with its text, a wrapped line joined by one blank.
std::map<std::int32_t, std::string> listed_results(const std::string& section_text) {
  std::map<std::int32_t, std::string> listed;
  std::int32_t code = -1;
  std::istringstream lines(section_text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch entry;
    if (std::regex_match(line, entry, std::regex(R"((\d+) +(.*))"))) {
      code = std::stoi(entry[1].str());
      EXPECT_EQ(listed.count(code), 0u) << "result " << code << " is listed twice";
      listed[code] = entry[2].str();
    } else if (code >= 0 && line.starts_with("    ")) {
      listed[code] += " " + line.substr(line.find_first_not_of(' '));
    } else {
      code = -1;
    }
  }
  return listed;
}

TEST_F(CommandReference, EveryResultOfTheTableIsListedWithItsTextAndNoOther) {
  const std::map<std::int32_t, std::string> listed = listed_results(section(doc, "RESULT CODES"));
  std::set<std::int32_t> codes;
  for (const ScriptResult& result : script_results) {
    codes.insert(result.code);
    const auto entry = listed.find(result.code);
    ASSERT_NE(entry, listed.end()) << "result " << result.code;
    EXPECT_TRUE(entry->second.starts_with(result.text)) << result.code << ": " << entry->second;
  }
  for (const auto& [code, text] : listed) EXPECT_EQ(codes.count(code), 1u) << "listed, never given: " << code;
}

// A script ends with a result of the table: no halt names a number of its own.
TEST_F(CommandReference, NoHaltGivesANumberOutsideTheTable) {
  const std::regex given(
      R"re(internal_prog_halt\((\d+)\)|internal_prog_halt\(\w+ \? (\d+) : (\d+)\)|ParameterFailure\{(\d+),)re"
      R"re(|command_line_error\((\d+),|halt_with\((\d+),|return \{(\d+), )re"
      R"re(|terminate_program\((\d+)\)|(?:fail_cm|fail_after_load)\([^;]*?,\s*(\d+)\);)re"
      R"re(|constexpr (?:std::int32_t|int) \w*(?:result|failed|failure|not_run|exit_code) = (\d+);)re"
      R"re(|(?:exit_code|last_script_result) = (\d+);)re");
  const std::set<std::string> numbers =
      found_in_sources(sources_of({"programmer", "foundation", "interface", "loaders"}), given);
  for (const std::string& number : numbers) ADD_FAILURE() << "a halt gives " << number << " of its own";
}

// Each command's entry under COMMANDS: its line and the lines indented under it.
std::map<std::string, std::string> command_entries(const std::string& commands) {
  std::map<std::string, std::string> entries;
  std::string* entry = nullptr;
  std::istringstream lines(commands);
  for (std::string line; std::getline(lines, line);) {
    std::smatch start;
    if (std::regex_search(line, start, std::regex(R"(^([A-Z]{2})  )"))) {
      entry = &entries[start[1].str()];
      *entry = line.substr(4);
    } else if (entry != nullptr && line.starts_with("    ")) {
      *entry += " " + line.substr(4);
    } else {
      entry = nullptr;
    }
  }
  return entries;
}

// The number `pattern` names in the text (its first group); -1 when it names none.
std::int32_t named_result(const std::string& text, const std::string& pattern) {
  std::smatch found;
  return std::regex_search(text, found, std::regex(pattern)) ? std::stoi(found[1].str()) : -1;
}

// The command handlers against a module of 8000-FFFF, with no target: what they refuse ends the
// script before the target is touched.
class ResultsInTheReference : public test::ProgrammerTest {
 protected:
  ResultsInTheReference() {
    reset_module_state();
    ModuleState& state = module_state();
    state.cm_base_address = 0x8000;
    state.entries[entry::module_start] = 0x8000;
    state.entries[entry::module_size] = 0x8000;
    state.entries[entry::program_byte] = 0x0140;
    programmer_run().object_file_specified = true;
  }
  ~ResultsInTheReference() override { reset_module_state(); }

  // The script result of the command line, run by its command's row: its check, then its handler.
  std::int32_t result_of(const std::string& text) {
    run_state().program_ending = false;
    const ScriptCommand command = test::script_line(text, catalogue_code);
    if (command.code == 0) {
      ADD_FAILURE() << "no command " << text;
      return -1;
    }
    return halt_of([&command] { run_command(current_run_context(), command); }).value_or(0);
  }

  // The command the catalogue names by a line's first word as written.
  static std::uint16_t catalogue_code(const ShortText& word) {
    const auto& catalogue = command_catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
      if (catalogue[i].mnemonic == word.view()) return static_cast<std::uint16_t>(i + 1);
    }
    return 0;
  }

  std::string doc = read_text(VX_SHIPPED_REFERENCE);
};

// A user who checks the exit code must not have to guess: every command that takes an address
// says in its entry what an address outside the module ends the script with, the number is the
// one the command gives, and that result's entry names the command.
TEST_F(ResultsInTheReference, EachAddressCommandNamesWhatAnAddressOutsideTheModuleGives) {
  const std::map<std::string, std::string> entries = command_entries(section(doc, "COMMANDS"));
  const std::map<std::int32_t, std::string> results = listed_results(section(doc, "RESULT CODES"));
  std::set<std::string> taking_an_address;
  for (const auto& [mnemonic, entry] : entries) {
    std::smatch syntax;
    if (!std::regex_search(entry, syntax, std::regex(": " + mnemonic + R"( (start end|address)\b)"))) continue;
    taking_an_address.insert(mnemonic);
    SCOPED_TRACE(entry);
    const bool range = syntax[1].str() == "start end";
    const std::int32_t outside = named_result(
        entry, (range ? "A start" : "An address") + std::string(R"( (?:outside the module|past the module's end)[^.]*? with (\d+))"));
    ASSERT_GE(outside, 0) << mnemonic << " does not say what an address outside the module gives";
    EXPECT_EQ(result_of(mnemonic + " 10000 10001 12"), outside) << mnemonic;
    ASSERT_EQ(results.count(outside), 1u);
    EXPECT_NE(results.at(outside).find(mnemonic), std::string::npos) << "result " << outside << " names " << mnemonic;
    if (!range) continue;
    const std::int32_t end_outside = named_result(entry, R"(an end (?:outside|past) it[^.]*? with (\d+))");
    ASSERT_GE(end_outside, 0) << mnemonic << " does not say what an end outside the module gives";
    EXPECT_EQ(result_of(mnemonic + " 8000 10000 12"), end_outside) << mnemonic;
  }
  EXPECT_EQ(taking_an_address, (std::set<std::string>{"BR", "EB", "EW", "PB", "PR", "PW", "SM", "UR", "VR"}));
}

// Result 8 names every cause an upload is refused for, and each of them is refused with 8.
TEST_F(ResultsInTheReference, EveryCauseOfAnUnopenedUploadIsNamedUnderItsResult) {
  const std::string entry = listed_results(section(doc, "RESULT CODES")).at(result::upload_not_opened.code);
  const std::string read_only = write("read-only.s19", "");
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read);
  const std::string script = write("script.cfg", "");
  ASSERT_FALSE(claim_file_role(ShortText(script), FileRole::command_file, file_roles()));
  const struct {
    const char* named;
    std::string name;
  } causes[] = {
      {"read-only", read_only},
      {"is a folder", dir.path().string()},
      {"does not exist", dir.file("no/such/folder/up.s19")},
      // Nobody, root neither, makes a file there.
      {"cannot be written in", "/proc/up.s19"},
      {"longer than 255 characters", dir.file(std::string(300, 'u'))},
      {"control character", dir.file("up\x01.s19")},
      {"another file of this run", script},
  };
  for (const auto& cause : causes) {
    SCOPED_TRACE(cause.named);
    EXPECT_NE(entry.find(cause.named), std::string::npos) << entry;
    for (const std::string command : {"UM ", "UR 8000 8001 "}) {
      EXPECT_EQ(result_of(command + cause.name), result::upload_not_opened.code) << command;
    }
  }
}

}  // namespace
}  // namespace vx::programmer
