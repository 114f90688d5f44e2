#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

// USBn, PCIn and PORT=PCIn pass over the word after them. A word that would have changed the run
// ends it with 43 before any file is made or written; any other is named in a warning.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

// A skipping word passes over the next word only for the tests before its own (the word is tested
// for every option in turn): after PCIn, for instance, SHOWPORTS and USBn are still taken.
struct Skipper {
  std::string word;
  // Taken, each would have changed the run.
  std::vector<std::string> refused;
  // NOSCAN acts wherever it stands, the file that runs anyway, the port already chosen, any other.
  std::vector<std::string> named;
  // The run's end without a word after it: the bench has no PCI card.
  int exit_code;
};

TEST(SkippedWords, AWordThatWouldChangeTheRunEndsItAndAnyOtherIsNamed) {
  const Skipper skippers[] = {
      {"USB1",
       {"/LOGFILE", "/logfile", "?", "!", "V", "SHOWPORTS", "SHOWPORTS=list.txt", "USB2", "PCI2", "3", "LPT1", "other.cfg",
        "/NCL08", "/ncl08sync", "LPTADDR"},
       {"NOSCAN", "run.cfg", "./run.cfg", "NOSORT", "missing.cfg", "9", "USB1"},
       0},
      {"PCI1", {"/LOGFILE", "?", "!", "v", "PCI2", "3", "LPT1", "other.cfg", "/NCL08SYNC"}, {"NOSCAN", "run.cfg", "NOSORT", "missing.cfg", "PCI1"}, 32},
      {"PORT=PCI1", {"/LOGFILE", "?", "V", "PCI2", "LPT2", "other.cfg"}, {"NOSCAN", "run.cfg", "missing.cfg", "PCI1"}, 32},
  };
  struct Case {
    std::string skipper;
    std::string word;
    bool matters;
    int exit_code;
  };
  std::vector<Case> cases;
  for (const Skipper& skipper : skippers) {
    for (const std::string& word : skipper.refused) cases.push_back({skipper.word, word, true, 43});
    for (const std::string& word : skipper.named) cases.push_back({skipper.word, word, false, skipper.exit_code});
  }
  std::vector<ProgrammerInstall> installs(cases.size());
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    installs[i].write("run.cfg", "Hello from the bench.\n");
    installs[i].write("other.cfg", "Not this one.\n");
    launches.push_back({&installs[i], {"NOSCAN", "run.cfg", cases[i].skipper, cases[i].word, "/LOGFILE", "run.log"}, installs[i].dir.path().string()});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const ProgrammerResult& result = results[i];
    SCOPED_TRACE(c.skipper + " " + c.word);
    if (c.matters) {
      EXPECT_EQ(result.exit_code, 43) << result.output;
      EXPECT_TRUE(contains(result.output, "Error - " + c.skipper + " skips the word after it, which is not taken: " + c.word + "\n"))
          << result.output;
      EXPECT_FALSE(fs::exists(installs[i].file("run.log"))) << "no log made";
      EXPECT_FALSE(fs::exists(installs[i].file("list.txt"))) << "no port list written";
    } else {
      EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
      EXPECT_TRUE(contains(result.output, "Warning - " + c.skipper + " skips the word after it: " + c.word + "\n")) << result.output;
      EXPECT_TRUE(fs::exists(installs[i].file("run.log"))) << "the run went on";
    }
  }
}

// The rest of the run is as before: a file named after the skipped word runs, quill.cfg runs when
// no file is left, and words the skipping word's own pass takes are no skipped words.
TEST(SkippedWords, CommandLinesThatMeanWhatTheyDoStillRun) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exit_code;
    const char* shown;
  };
  const Case cases[] = {
      {"the port last", {"NOSCAN", "run.cfg", "USB1"}, 0, "REM>Hello from the bench.\n"},
      {"the port first", {"USB1", "NOSCAN", "run.cfg"}, 0, "REM>Hello from the bench.\n"},
      {"quill.cfg after a skipped word", {"NOSCAN", "USB1", "NOSCAN"}, 0, "REM>From quill.cfg.\n"},
      {"an interface the port's pass takes", {"NOSCAN", "run.cfg", "USB1", "INTERFACE=USBQUORVEX"}, 0, "REM>Hello from the bench.\n"},
      {"the file USB1 skips, with no other file", {"NOSCAN", "USB1", "run.cfg"}, 43,
       "Error - USB1 skips the word after it, which is not taken: run.cfg\n"},
  };
  std::vector<ProgrammerInstall> installs(std::size(cases));
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    installs[i].write("run.cfg", "Hello from the bench.\n");
    installs[i].write("quill.cfg", "From quill.cfg.\n");
    launches.push_back({&installs[i], cases[i].arguments, installs[i].dir.path().string()});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(results[i].exit_code, cases[i].exit_code) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, cases[i].shown)) << results[i].output;
  }
}

// SHOWPORTS ends the run: the words after it are named, and the list is still written.
TEST(SkippedWords, TheWordsAfterShowportsAreNamed) {
  ProgrammerInstall install;
  install.write("run.cfg", "Hello from the bench.\n");
  const ProgrammerResult result =
      run_programmer(install, {"NOSCAN", "SHOWPORTS=list.txt", "run.cfg", "USB1", "HIDEAPP"}, install.dir.path().string());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  for (const char* word : {"run.cfg", "USB1", "HIDEAPP"}) {
    EXPECT_TRUE(contains(result.output, std::string("Warning - The words after SHOWPORTS are not acted on: ") + word + "\n")) << result.output;
  }
  EXPECT_TRUE(fs::exists(install.file("list.txt")));
}

}  // namespace
}  // namespace vx::test
