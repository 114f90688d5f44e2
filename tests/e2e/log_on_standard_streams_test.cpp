// A log is never the file the run's stdout or stderr goes to, by any name or link: two writers
// over one file would write their lines over each other. The run is refused before it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::log_on_standard_streams {
namespace {

struct Case {
  const char* name;
  const char* redirection;  // to same.log
  const char* log;          // the name /LOGFILE gives
  const char* stream;
};

const Case cases[] = {
    {"stdout by its name", ">", "same.log", "output"},
    {"stdout through a link", ">", "link.log", "output"},
    {"stderr by its name", "2>", "same.log", "error output"},
};

TEST(LogOnStandardStreams, ALogThatIsTheRunsStdoutOrStderrFileIsRefused) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgrammerInstall install;
    const std::string same = install.write("same.log", "");
    std::filesystem::create_symlink(same, install.file("link.log"));
    const std::string log = install.file(c.log);
    const std::string script = install.write("qu.cfg", "QU\n");
    ChildProcess run("/bin/sh",
                     {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirection + " " + same, install.program(), "NOSCAN",
                      script, "/LOGFILE", log, "USB1"},
                     install.environment(), "/dev/null");
    EXPECT_EQ(run.wait_for_exit(), 43);
    const std::string text = read_file(same) + run.output() + run.errors();
    EXPECT_TRUE(contains(text, "Error - The log file of this run cannot also be its standard " + std::string(c.stream) +
                                   ": " + log + "\n"))
        << text;
    EXPECT_FALSE(contains(text, "CMD>")) << text;
  }
}

}  // namespace
}  // namespace vx::test::log_on_standard_streams
