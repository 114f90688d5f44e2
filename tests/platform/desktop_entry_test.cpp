/*
 * Tests how desktop entries are found and turned into a command line. exec_command splits an Exec
 * value into arguments and expands its field codes, and application_folders lists the XDG data
 * folders to search. find_desktop_entry reads the first matching file, and application_command
 * picks the first usable entry from a list of ids. The fixture points XDG_DATA_HOME and
 * XDG_DATA_DIRS into a temporary folder, so every lookup sees only the files the test writes.
 */
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;
using Command = std::optional<std::vector<std::string>>;

constexpr const char* opened_file = "/opt/x y/cquill.doc";

// Exec as a desktop reads it: quoting, the field codes, the file appended when none names it.
TEST(DesktopEntryExec, ArgumentsAndFieldCodes) {
  struct Case {
    const char* exec;
    const char* icon;
    Command command;
  };
  const std::string file = opened_file;
  // %c gives the name, %k the entry's path, and %i gives --icon and the icon only when one is set.
  // %% gives one percent sign, and %d %D %n %N %v %m are dropped. Inside double quotes backslash
  // escapes are undone, and an empty quoted pair stays an empty argument. An unclosed quote, an
  // empty Exec, or one left with no program gives no command.
  const Case cases[] = {
      {"view %f", "", Command{{"view", file}}},
      {"\"/opt/a b/view\"   --new %U", "", Command{{"/opt/a b/view", "--new", file}}},
      {"view", "", Command{{"view", file}}},
      {"view --title=%c %k", "", Command{{"view", "--title=Text Viewer", "/e/v.desktop", file}}},
      {"view %i %u", "text", Command{{"view", "--icon", "text", file}}},
      {"view %i %u", "", Command{{"view", file}}},
      {"view 100%% %d %D %n %N %v %m %F", "", Command{{"view", "100%", file}}},
      {R"(sh -c "exec view \"\$0\" \`x\` \\" %f)", "", Command{{"sh", "-c", "exec view \"$0\" `x` \\", file}}},
      {"view \"\" %f", "", Command{{"view", "", file}}},
      {"\"view %f", "", std::nullopt},
      {"", "", std::nullopt},
      {"  %d ", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const DesktopEntry entry{
        .path = "/e/v.desktop", .exec = c.exec, .name = "Text Viewer", .icon = c.icon, .terminal = false};
    EXPECT_EQ(exec_command(entry, file), c.command) << c.exec;
  }
  const DesktopEntry in_terminal{.path = "/e/v.desktop", .exec = "view %f", .name = {}, .icon = {}, .terminal = true};
  EXPECT_EQ(exec_command(in_terminal, file), std::nullopt) << "no terminal is opened for it";
}

class DesktopEntries : public ::testing::Test {
 protected:
  // XDG_DATA_DIRS gets an empty part between its two folders ("first::second"), which the folder
  // list must skip.
  DesktopEntries()
      : home_("XDG_DATA_HOME", (dir_.path() / "home").c_str()),
        dirs_("XDG_DATA_DIRS", ((dir_.path() / "first").string() + "::" + (dir_.path() / "second").string()).c_str()) {}

  // The name may hold a slash, so the entry can land in a subfolder of applications.
  void write_entry(const std::string& folder, const std::string& name, const std::string& lines) const {
    const fs::path path = dir_.path() / folder / "applications" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << lines;
  }
  std::string folder(const std::string& name) const { return (dir_.path() / name / "applications").string(); }

  // dir_ is declared before the environment guards, so it exists when their initializers use its
  // path. It is removed only after they restore the variables.
  test::TempDir dir_;
  test::ScopedEnvironment home_, dirs_;
};

TEST_F(DesktopEntries, TheUsersFolderComesFirstAndAnEmptyPartOfThePathIsSkipped) {
  EXPECT_EQ(application_folders(), (std::vector<fs::path>{folder("home"), folder("first"), folder("second")}));
}

TEST(DesktopEntryFolders, WithoutTheVariablesTheUsersFolderIsInHomeAndTheSystemsAreTheUsual) {
  const test::ScopedEnvironment home("HOME", "/home/someone"), data_home("XDG_DATA_HOME", nullptr),
      data_dirs("XDG_DATA_DIRS", nullptr);
  EXPECT_EQ(application_folders(),
            (std::vector<fs::path>{"/home/someone/.local/share/applications", "/usr/local/share/applications",
                                   "/usr/share/applications"}));
}

// The first folder that holds an id wins; "a-b.desktop" may lie in a subfolder "a"; only the
// [Desktop Entry] group counts, and its values' escapes are undone.
TEST_F(DesktopEntries, AnEntryIsFoundByItsIdAndRead) {
  write_entry("second", "viewer.desktop", "[Desktop Entry]\nExec=second %f\n");
  write_entry("first", "viewer.desktop",
              "# a comment\n[Desktop Entry]\nName = Viewer\nIcon=text\nExec=\"/opt/a\\sb/view\" --x=\\\\ %f\n"
              "Terminal=false\n[Desktop Action New]\nExec=other\n");
  write_entry("home", "vendor/tool.desktop", "[Desktop Entry]\nExec=tool\nTerminal=true\n");

  const std::optional<DesktopEntry> viewer = find_desktop_entry("viewer.desktop");
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->path, fs::path(folder("first")) / "viewer.desktop");
  EXPECT_EQ(viewer->exec, "\"/opt/a b/view\" --x=\\ %f");
  EXPECT_EQ(viewer->name, "Viewer");
  EXPECT_EQ(viewer->icon, "text");
  EXPECT_FALSE(viewer->terminal);
  // The quotes survive the value's unescaping and are removed only when exec_command splits the
  // line. The lone backslash outside quotes stays as it is.
  EXPECT_EQ(exec_command(*viewer, opened_file), (Command{{"/opt/a b/view", "--x=\\", opened_file}}));

  // The dash in the id stands for the subfolder vendor under the user's folder.
  const std::optional<DesktopEntry> tool = find_desktop_entry("vendor-tool.desktop");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->path, fs::path(folder("home")) / "vendor" / "tool.desktop");
  EXPECT_TRUE(tool->terminal);

  // An empty id, a missing file and an id written with a slash all find nothing.
  for (const char* id : {"", "missing.desktop", "vendor/tool.desktop", "vendor-missing.desktop"}) {
    EXPECT_FALSE(find_desktop_entry(id)) << id;
  }
}

// The query's answer may name several entries, and may end with a line end: the first found that
// opens a file without a terminal is taken.
TEST_F(DesktopEntries, TheFirstUsableEntryOfTheAnswerOpensTheFile) {
  write_entry("first", "in-terminal.desktop", "[Desktop Entry]\nExec=vi %f\nTerminal=true\n");
  write_entry("second", "viewer.desktop", "[Desktop Entry]\nExec=view %f\n");
  struct Case {
    const char* ids;
    Command command;
  };
  // Ids may be split by semicolons or end with a newline, and missing and terminal entries are
  // skipped. An answer with no usable id gives no command.
  const Case cases[] = {
      {"viewer.desktop\n", Command{{"view", opened_file}}},
      {"missing.desktop;in-terminal.desktop;viewer.desktop;", Command{{"view", opened_file}}},
      {"in-terminal.desktop\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(application_command(c.ids, opened_file), c.command) << c.ids;
}

}  // namespace
}  // namespace vx::platform
