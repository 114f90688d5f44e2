// A run refused before it read its settings saves none: the settings file and the registry store
// keep their bytes, and the next run starts from what the last good run saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "production_run.h"
#include "support/text_contains.h"

namespace vx::test::refused_run_settings {
namespace {

struct Refusal {
  const char* name;
  // "CFG" stands for the production run's command file; "@" for the program directory.
  std::vector<std::string> arguments;
  int exit_code;
  const char* line;
};

const Refusal refusals[] = {
    {"two files to run", {"NOSCAN", "CFG", "@other.cfg", "USB1"}, 43, "Error - Two files are named to run, "},
    {"a command file holding a NUL", {"NOSCAN", "@nul.cfg", "USB1"}, 66, "holds a NUL byte"},
    {"a byte-order mark inside a line", {"NOSCAN", "@joined.cfg", "USB1"}, 66, "holds a byte-order mark after its start"},
    {"a word a port word skips", {"NOSCAN", "CFG", "USB1", "/NCL08"}, 43, "USB1 skips the word after it, which is not taken"},
    {"an upload onto the log", {"NOSCAN", "@upload_log.cfg", "/LOGFILE", "@run.log", "USB1"}, 8, ""},
    {"an object file that is the log", {"NOSCAN", "@object_log.cfg", "/LOGFILE", "@run.log", "USB1"}, 16, ""},
    {"a port list onto the log", {"NOSCAN", "CFG", "/LOGFILE", "@run.log", "SHOWPORTS=@run.log"}, 76, ""},
};

std::vector<std::string> spelled_out(const std::vector<std::string>& words, const std::string& script,
                                     const ProgrammerInstall& install) {
  std::vector<std::string> arguments;
  for (const std::string& word : words) {
    if (word == "CFG") {
      arguments.push_back(script);
    } else if (const std::size_t at = word.find('@'); at != std::string::npos) {
      arguments.push_back(word.substr(0, at) + install.file(word.substr(at + 1)));
    } else {
      arguments.push_back(word);
    }
  }
  return arguments;
}

// The command files the refusals name.
void write_refused_scripts(const ProgrammerInstall& install) {
  install.write("other.cfg", "QU\n");
  install.write("nul.cfg", std::string("QU\n\0\n", 5));
  install.write("joined.cfg", "EN\xEF\xBB\xBFQU\n");
  install.write("upload_log.cfg", "UM " + install.file("run.log") + "\nQU\n");
  install.write("object_log.cfg", "SS " + install.file("run.log") + "\nQU\n");
}

std::optional<std::string> bytes_of(const std::string& file) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  return read_file(file);
}

TEST(RefusedRunSettings, ARunRefusedBeforeItsSettingsAreReadLeavesThemAndTheRegistryStoreByteForByte) {
  ProductionRun production;
  const ProgrammerInstall& install = production.install;
  const std::vector<std::string> example = production.arguments(production.example_script());
  const std::string script = example[2];
  ASSERT_EQ(run_programmer(install, example).exit_code, 0);
  write_refused_scripts(install);
  const std::string settings = production.text("CQUILLHCS08.DSK");
  const std::string registry = production.text("registry.ini");
  ASSERT_TRUE(contains(settings, "PORT=21")) << settings;
  ASSERT_FALSE(registry.empty());

  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const ProgrammerResult result = run_programmer(install, spelled_out(refusal.arguments, script, install));
    EXPECT_EQ(result.exit_code, refusal.exit_code) << result.output;
    EXPECT_TRUE(contains(result.output + result.errors, refusal.line)) << result.output;
    EXPECT_EQ(production.text("CQUILLHCS08.DSK"), settings);
    EXPECT_EQ(production.text("registry.ini"), registry);
  }
  // With no port word the run reopens the port the last good run saved.
  const ProgrammerResult next = run_programmer(install, {"NOSCAN", script});
  EXPECT_EQ(next.exit_code, 0) << next.output;
}

// Before any good run saved settings, or over a settings file made for another screen, the
// default desktop is merged in; a refused run saves that merge nowhere: the file stays missing, or
// keeps its bytes. The next good run makes it.
TEST(RefusedRunSettings, ARunRefusedBeforeItsSettingsAreReadSavesNoDefaultDesktop) {
  const std::optional<std::string> settings_before[] = {std::nullopt, "[SETTINGS]\r\nPORT=21\r\n"};
  for (const std::optional<std::string>& before : settings_before) {
    SCOPED_TRACE(before ? "a settings file for another screen" : "no settings file");
    ProductionRun production;
    const ProgrammerInstall& install = production.install;
    const std::vector<std::string> example = production.arguments(production.example_script());
    write_refused_scripts(install);
    if (before) install.write("CQUILLHCS08.DSK", *before);
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(refusal.name);
      const ProgrammerResult result = run_programmer(install, spelled_out(refusal.arguments, example[2], install));
      EXPECT_EQ(result.exit_code, refusal.exit_code) << result.output;
      EXPECT_EQ(bytes_of(install.file("CQUILLHCS08.DSK")), before);
      EXPECT_FALSE(std::filesystem::exists(install.file("registry.ini")));
    }
    const ProgrammerResult next = run_programmer(install, example);
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_TRUE(contains(production.text("CQUILLHCS08.DSK"), "[SCREENTYPE]")) << production.text("CQUILLHCS08.DSK");
  }
}

}  // namespace
}  // namespace vx::test::refused_run_settings
