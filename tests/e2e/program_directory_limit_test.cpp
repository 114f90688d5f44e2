// The programmer and the updater copied into directories whose length is exactly at the limit
// (the directory, its separator and the longest name the program opens beside itself make 255
// characters) and one character over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fwupdate/updater_main_block.h"
#include "programmer/startup/main_block.h"
#include "support/child_process.h"
#include "support/long_directory.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

using test::LongDirectory;
using test::name_limit;

// The runtime directory and the registry store lie beside the program's directory, so that a
// refused start is seen to write neither.
std::vector<std::string> environment(const LongDirectory& place, const char* display_setting) {
  return {display_setting, "VX_SIM=" + place.file("bench.ini"), "VX_RUNTIME_DIR=" + place.root.file("run"),
          "VX_REGISTRY_FILE=" + place.root.file("registry.ini")};
}

TEST(ProgramDirectoryLimit, TheProgrammerRunsAtTheLimitAndRefusesToStartOverIt) {
  const std::size_t longest = programmer::longest_name_beside.size();
  const fs::path built(VX_PROGRAMMER_BINARY);
  for (const std::size_t length : {name_limit - 1 - longest, name_limit - longest}) {
    SCOPED_TRACE(length);
    const LongDirectory place(length);
    fs::copy_file(built, place.file("CQUILLHCS08"));
    for (const char* name : {"CQLLVIDM.DEF", "CQLLSTD.DSK"}) {
      fs::copy_file(built.parent_path() / name, place.file(name));
    }
    fs::copy_file(VX_EXAMPLE_SCENARIO, place.file("bench.ini"));
    fs::copy_file(std::string(VX_EXAMPLES) + "/remarks.cfg", place.file("remarks.cfg"));
    if (length + 1 + longest > name_limit) {
      test::expect_refused(place.root.path(), place.folder, "CQUILLHCS08", environment(place, "VX_HEADLESS=1"));
      continue;
    }
    test::ChildProcess child(place.file("CQUILLHCS08"), {"NOSCAN", place.file("remarks.cfg"), "USB1"},
                             environment(place, "VX_HEADLESS=1"));
    EXPECT_EQ(child.wait_for_exit(), 0) << child.output() << child.errors();
    EXPECT_NE(child.output().find("REM>Hello from the simulated bench.\n"), std::string::npos) << child.output();
    EXPECT_TRUE(fs::exists(place.file("CQUILLHCS08.DSK")));
  }
}

TEST(ProgramDirectoryLimit, TheUpdaterRunsAtTheLimitAndRefusesToStartOverIt) {
  const std::size_t longest = updater::longest_name_beside.size();
  const fs::path built(VX_UPDATER_BINARY);
  for (const std::size_t length : {name_limit - 1 - longest, name_limit - longest}) {
    SCOPED_TRACE(length);
    const LongDirectory place(length);
    fs::copy_file(built, place.file("VXFirmwareUpdater"));
    for (const char* file : {"usbqxfs20armens.620", "usbqxfx20armens.620", "osbdmens_s08.400"}) {
      fs::copy_file(built.parent_path() / file, place.file(file));
    }
    fs::copy_file(fs::path(VX_UPDATER_EXAMPLE) / "bench.ini", place.file("bench.ini"));
    if (length + 1 + longest > name_limit) {
      test::expect_refused(place.root.path(), place.folder, "VXFirmwareUpdater",
                           environment(place, "QT_QPA_PLATFORM=offscreen"));
      continue;
    }
    // The program itself starts (and ends at once for want of a desktop); a user at the window
    // in its place updates the interface.
    test::ChildProcess headless(place.file("VXFirmwareUpdater"), {}, environment(place, "VX_HEADLESS=1"));
    EXPECT_EQ(headless.wait_for_exit(), 3) << headless.errors();
    fs::copy_file(VX_UPDATER_USER_HOST, place.file("user"));
    test::ChildProcess user(place.file("user"), {}, environment(place, "QT_QPA_PLATFORM=offscreen"));
    EXPECT_EQ(user.wait_for_exit(), 0) << user.errors();
    EXPECT_NE(user.errors().find("user: result \"Last Result = Success\""), std::string::npos) << user.errors();
  }
}

}  // namespace
}  // namespace vx
