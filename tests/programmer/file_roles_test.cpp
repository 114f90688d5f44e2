/*
 * Tests how a run gives files roles and refuses a name that reaches a file already holding a role
 * that cannot share it. claim_file_role records a role in a FileRoles table or returns the refusal
 * line, comparing files as they are on disk, through links and relative paths, rather than by
 * name. other_role_of reports the conflicting role for a name, and claim_program_files marks the
 * programmer's own files so no written role can take them. The look-ahead files_named_by_script
 * lists the names each script command would claim, and ScriptFile drops opening byte-order marks
 * and notices NUL bytes.
 */
#include "programmer/engine/file_roles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programmer/engine/choose_module.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/current_run.h"
#include "programmer/script/files_named_by_script.h"
#include "programmer/script/script_file.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/serial_commands.h"
#include "programmer/engine/upload_commands.h"
#include "programmer_fixture.h"
#include "script_line.h"

namespace vx::programmer {
namespace {

namespace fs = std::filesystem;
using test::ProgrammerTest;

class FileRolesTest : public ProgrammerTest {
 protected:
  // Reads the whole file as bytes, so a test can see that a refused command left it unchanged.
  std::string read(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
};

// Each case gives "log.txt" (in the test's directory) the log's role and then names a file.
struct NameCase {
  const char* what;
  // Makes what the case needs after the log was given its role; returns the name to try.
  std::function<std::string(const test::TempDir&)> name;
  // True when the name must be refused as the log, false when it must be free.
  bool same;
};

TEST_F(FileRolesTest, EveryNameOfAFileReachesTheRoleItHas) {
  // The first seven cases reach the log by another name or are the file now standing at its name;
  // the rest reach a different file.
  const NameCase cases[] = {
      {"the same name", [](const test::TempDir& d) { return d.file("log.txt"); }, true},
      {"a path through another folder", [](const test::TempDir& d) {
         fs::create_directory(d.path() / "sub");
         return d.file("sub/../log.txt");
       }, true},
      {"a symbolic link", [](const test::TempDir& d) {
         fs::create_symlink(d.file("log.txt"), d.file("link"));
         return d.file("link");
       }, true},
      {"a hard link", [](const test::TempDir& d) {
         fs::create_hard_link(d.file("log.txt"), d.file("hard"));
         return d.file("hard");
       }, true},
      {"a link in another folder to a link", [](const test::TempDir& d) {
         fs::create_directory(d.path() / "other");
         fs::create_symlink(d.file("log.txt"), d.file("link"));
         fs::create_symlink("../link", d.file("other/again"));
         return d.file("other/again");
       }, true},
      {"the file after a rename put another in its place", [](const test::TempDir& d) {
         std::ofstream(d.file("new"), std::ios::binary) << "replaced";
         // A file renamed over log.txt still counts as the log, since the role stays with whatever
         // file is at the claimed place. A hard link to that newcomer is refused too.
         fs::rename(d.file("new"), d.file("log.txt"));
         return d.file("log.txt");
       }, true},
      {"a hard link to the file a rename put in its place", [](const test::TempDir& d) {
         std::ofstream(d.file("new"), std::ios::binary) << "replaced";
         fs::rename(d.file("new"), d.file("log.txt"));
         fs::create_hard_link(d.file("log.txt"), d.file("hard"));
         return d.file("hard");
       }, true},
      {"another file", [](const test::TempDir& d) {
         std::ofstream(d.file("other.txt"), std::ios::binary) << "other";
         return d.file("other.txt");
       }, false},
      // The inode a replaced file freed, taken by a file made later (as a new upload's can be).
      {"the file that was there before a rename replaced it", [](const test::TempDir& d) {
         // The claimed file moves to copy.s19 and a new file takes log.txt; copy.s19 is then free,
         // so the role does not follow the moved file.
         fs::rename(d.file("log.txt"), d.file("copy.s19"));
         std::ofstream(d.file("log.txt"), std::ios::binary) << "replaced";
         return d.file("copy.s19");
       }, false},
      {"the file that was there before it was removed", [](const test::TempDir& d) {
         // Moved away with nothing left at log.txt, the old file still takes no role.
         fs::rename(d.file("log.txt"), d.file("copy.s19"));
         return d.file("copy.s19");
       }, false},
      {"a file of the same name elsewhere", [](const test::TempDir& d) {
         fs::create_directory(d.path() / "sub");
         return d.file("sub/log.txt");
       }, false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty role table and a fresh directory, so claims from earlier
    // cases cannot reach it.
    reset_file_roles();
    test::TempDir d;
    std::ofstream(d.file("log.txt"), std::ios::binary) << "log";
    // The log claim is made before the case builds its links and renames, which the second claim
    // then has to see through.
    ASSERT_EQ(claim_file_role(d.file("log.txt"), FileRole::log_file, file_roles()), std::nullopt);
    const std::string name = c.name(d);
    const std::optional<ShortText> refusal = claim_file_role(name, FileRole::serial_number_file, file_roles());
    if (c.same) {
      // The refusal names the tried name and both roles, the held one first.
      EXPECT_EQ(refusal, role_refusal(name, FileRole::log_file, FileRole::serial_number_file));
    } else {
      EXPECT_EQ(refusal, std::nullopt);
    }
  }
}

// A run reads the program's own files; a file it writes may reach none, nor one an update would
// take for its own (a firmware file not made yet).
TEST_F(FileRolesTest, TheProgramsOwnFilesAreReadNeverWritten) {
  // The program sits in bin with the files it reads beside it. A symbolic link and a hard link
  // reach two of them from outside bin.
  fs::create_directories(dir.path() / "bin");
  for (const char* own : {"bin/prog", "bin/CQLLVIDM.DEF", "bin/CQLLSTD.DSK", "bin/quorvexens.410", "bin/prokernelen2.001", "bin/notes.txt"}) {
    std::ofstream(dir.file(own), std::ios::binary) << own;
  }
  fs::create_symlink(dir.file("bin/CQLLVIDM.DEF"), dir.file("index.lnk"));
  fs::create_hard_link(dir.file("bin/prog"), dir.file("prog.hard"));
  FileRoles roles;
  // Given the program's path, marks the program and the files beside it. As the owns list shows,
  // names with these stems and endings count even when no such file exists or the case differs,
  // and links to them count too.
  claim_program_files(dir.file("bin/prog"), roles);
  const std::string owns[] = {"bin/prog", "bin/CQLLVIDM.DEF", "bin/cqllvidm.def", "bin/CQLLSTD.DSK", "bin/new.dsk",
                              "bin/quorvexens.410", "bin/quorvexens.999", "bin/prokernelen2.002", "index.lnk", "prog.hard",
                              "bin/../bin/prog"};
  for (const std::string& own : owns) {
    SCOPED_TRACE(own);
    // Each written role listed is refused with program_file, while each of the four read roles
    // below is allowed.
    for (const FileRole written : {FileRole::upload_file, FileRole::log_file, FileRole::port_list, FileRole::serial_number_file,
                                   FileRole::registry_store}) {
      EXPECT_EQ(other_role_of(dir.file(own), written, roles), FileRole::program_file);
    }
    for (const FileRole read : {FileRole::command_file, FileRole::algorithm_file, FileRole::object_file, FileRole::settings_file}) {
      EXPECT_EQ(other_role_of(dir.file(own), read, roles), std::nullopt);
    }
  }
  // notes.txt beside the program, the index in a subfolder, and names like the program's outside
  // bin are not program files.
  for (const char* other : {"bin/notes.txt", "bin/sub/CQLLVIDM.DEF", "CQLLVIDM.DEF", "quorvexens.410"}) {
    EXPECT_EQ(other_role_of(dir.file(other), FileRole::upload_file, roles), std::nullopt) << other;
  }
  // The refusal names the link as given, not the file it reaches.
  EXPECT_EQ(claim_file_role(dir.file("index.lnk"), FileRole::log_file, roles),
            "Error - A file the programmer reads beside itself cannot also be this run's log file: " + dir.file("index.lnk"));
}

// A log named before it exists, and a link made to it before it exists, are one file.
TEST_F(FileRolesTest, AFileNotMadeYetIsThePlaceItsNameWouldMake) {
  // new.log does not exist yet; ahead is a link to where it will be, and the claim reaches it by a
  // path through sub.
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink(dir.file("new.log"), dir.file("ahead"));
  ASSERT_EQ(claim_file_role(dir.file("sub/../new.log"), FileRole::log_file, file_roles()), std::nullopt);
  // Both names resolve to the place the missing file would take, so they count as one file before
  // it exists.
  EXPECT_TRUE(same_file(dir.file("ahead"), dir.file("new.log")));
  EXPECT_EQ(claim_file_role(dir.file("ahead"), FileRole::upload_file, file_roles()),
            role_refusal(dir.file("ahead"), FileRole::log_file, FileRole::upload_file));
  // Each refusal carries the name that was tried, whichever path led to the file.
  EXPECT_EQ(claim_file_role(dir.file("new.log"), FileRole::upload_file, file_roles()),
            role_refusal(dir.file("new.log"), FileRole::log_file, FileRole::upload_file));
}

TEST_F(FileRolesTest, DevicesHaveNoRole) {
  // /dev/null and /dev/full take no role and are not even the same file as themselves. Any claim
  // on them therefore passes and nothing enters the table.
  for (const char* device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(claim_file_role(device, FileRole::log_file, file_roles()), std::nullopt);
    EXPECT_EQ(claim_file_role(device, FileRole::upload_file, file_roles()), std::nullopt);
    EXPECT_FALSE(same_file(device, device));
  }
  EXPECT_TRUE(file_roles().files.empty());
}

// An upload may be read back by SS and VM, and an object file uploaded over; neither may become
// a file of another role.
TEST_F(FileRolesTest, AnUploadAndAnObjectFileMayBeOneFile) {
  // Upload and object roles may share a file, and claiming a held role again passes. Any other
  // role is refused against the first role the file holds.
  const std::string upload = write("up.s19", "");
  EXPECT_EQ(claim_file_role(upload, FileRole::upload_file, file_roles()), std::nullopt);
  EXPECT_EQ(claim_file_role(upload, FileRole::object_file, file_roles()), std::nullopt);
  EXPECT_EQ(claim_file_role(upload, FileRole::upload_file, file_roles()), std::nullopt);
  EXPECT_EQ(claim_file_role(upload, FileRole::serial_number_file, file_roles()),
            role_refusal(upload, FileRole::upload_file, FileRole::serial_number_file));
  // The refusal text spells out both roles, then the name.
  EXPECT_EQ(role_refusal("ls.ser", FileRole::serial_number_file, FileRole::log_file),
            "Error - The serial-number file of this run cannot also be its log file: ls.ser");
}

// The commands that name a file refuse the run's log with their own result, before anything
// opens it; the log keeps its lines.
struct CommandCase {
  const char* mnemonic;
  // Halt code the command ends with when it refuses the log.
  std::int32_t result;
  // The role the command claims for the file it names.
  FileRole role;
};

class CommandRefusesTheLog : public FileRolesTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRefusesTheLog, WithItsResult) {
  const CommandCase& c = GetParam();
  // The log already holds a line; its bytes are compared at the end.
  const std::string log = write("run.log", "CMD>PM\r\n");
  // The command names the log through a link, so the refusal has to look past the name.
  fs::create_symlink(log, dir.file("link.log"));
  ASSERT_EQ(claim_file_role(log, FileRole::log_file, file_roles()), std::nullopt);
  const std::string line = std::string(c.mnemonic) + " " + dir.file("link.log");
  // run_line runs one script line; halt_of returns the code it halted with.
  EXPECT_EQ(halt_of([&line] { test::run_line(line); }), c.result);
  const std::vector<std::string> written = lines();
  // The refusal line, built with the link's name and the command's role, is among the lines
  // written.
  EXPECT_NE(std::find(written.begin(), written.end(),
                      role_refusal(dir.file("link.log"), FileRole::log_file, c.role).str()),
            written.end())
      << testing::PrintToString(written);
  // The log file keeps its bytes: the refusal was not appended to it.
  EXPECT_EQ(read(log), "CMD>PM\r\n");
}

// Instances are named by mnemonic; CS and SS end with 16, CM with 41 and UM with 8.
INSTANTIATE_TEST_SUITE_P(FileRoles, CommandRefusesTheLog,
                         ::testing::Values(CommandCase{"CS", 16, FileRole::serial_number_file},
                                           CommandCase{"SS", 16, FileRole::object_file},
                                           CommandCase{"CM", 41, FileRole::algorithm_file},
                                           CommandCase{"UM", 8, FileRole::upload_file}),
                         [](const ::testing::TestParamInfo<CommandCase>& instance) { return std::string(instance.param.mnemonic); });

// Lines after QU never run: their names claim no role.
TEST_F(FileRolesTest, AScriptsNamesAreReadAsItsCommandsTakeThem) {
  // The script mixes case, blanks, tabs, CR LF endings and trailing comments. A line opening with
  // ';' names nothing, and a base after the CM name is dropped while a name containing a blank
  // stays whole. A ';' right after CS leaves no name, PM and the ':' directive name nothing, and
  // the UM after QU is never read.
  const std::string script = write("run.cfg",
                                   "; CS remark.ser\n"
                                   "cm  algo.S8P 10B0  ; with its base\n"
                                   "CM with blanks.S8P\n"
                                   "SS\tapp.s19\t\n"
                                   "CS board.ser;the counter\n"
                                   "PM\n"
                                   "UM up.s19\r\n"
                                   "ur FF80 FF8F range.s19 ; the top\n"
                                   "CS;glued.ser\n"
                                   ":CPUTYPE HCS08\n"
                                   "QU\n"
                                   "UM never-written.s19\n");
  ScriptFile file;
  ASSERT_TRUE(file.open(script));
  // The look-ahead yields each name with the role its command gives, in script order.
  const std::vector<NamedFile> named = files_named_by_script(file);
  const std::vector<std::pair<FileRole, std::string>> expected{
      {FileRole::algorithm_file, "algo.S8P"},    {FileRole::algorithm_file, "with blanks.S8P"},
      {FileRole::object_file, "app.s19"},        {FileRole::serial_number_file, "board.ser"},
      {FileRole::upload_file, "up.s19"},         {FileRole::upload_file, "range.s19"},
  };
  ASSERT_EQ(named.size(), expected.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i].role, expected[i].first) << i;
    EXPECT_EQ(named[i].name, expected[i].second) << i;
  }
  // The command loop reads the file from its first line after the look-ahead.
  ShortText first;
  ASSERT_TRUE(file.read_line(first));
  EXPECT_EQ(first, "; CS remark.ser");
}

// Editors begin a text with the UTF-8 byte-order mark and files joined by cat carry one at each
// join: the look-ahead and the loop read every line's command without the marks that open it.
TEST_F(FileRolesTest, ByteOrderMarksThatOpenALineAreNoPartOfItsCommand) {
  ScriptFile file;
  // Lines end with \n, \r\n or a lone \r, and each form ends a line.
  ASSERT_TRUE(file.open(write("run.cfg",
                              "\xEF\xBB\xBF\xEF\xBB\xBF" "CS board.ser\n"
                              "\xEF\xBB\xBF" "UM up.s19\r\n"
                              "\xEF\xBB\xBF\xEF\xBB\xBF" "UR FF80 FF8F range.s19\r"
                              "\xEF\xBB" "SS half.s19\n"
                              "SS \xEF\xBB\xBF" "app.s19\n")));
  const std::vector<NamedFile> named = files_named_by_script(file);
  // A mark inside the line stays in the name. The line opened by only two mark bytes is not read
  // as SS and names nothing.
  const std::vector<std::string> expected_names{"board.ser", "up.s19", "range.s19", "\xEF\xBB\xBF" "app.s19"};
  ASSERT_EQ(named.size(), expected_names.size());
  for (std::size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i].name, expected_names[i]) << i;
  // Only whole marks, and only where the line opens.
  const std::vector<std::string> expected_lines{"CS board.ser", "UM up.s19", "UR FF80 FF8F range.s19", "\xEF\xBB" "SS half.s19",
                                                "SS \xEF\xBB\xBF" "app.s19"};
  // The loop sees the same lines: whole marks at the start are gone, while the partial mark and
  // the inner mark remain.
  for (const std::string& expected : expected_lines) {
    ShortText line;
    ASSERT_TRUE(file.read_line(line));
    EXPECT_EQ(line, expected);
  }
}

// A NUL is in no text: UTF-16 or a binary file named by mistake. Looking leaves the next line.
TEST_F(FileRolesTest, AFileWithANulIsKnownAndReadOnWhereItWas) {
  ScriptFile file;
  // A plain text file holds no NUL.
  ASSERT_TRUE(file.open(write("text.cfg", "CM a.S8P\nEM\n")));
  EXPECT_FALSE(file.holds_nul());
  // A second file opened on the same object; its NUL lies on the second line, after 5000
  // semicolons.
  ASSERT_TRUE(file.open(write("nul.cfg", "CM a.S8P\n" + std::string(5000, ';') + std::string(1, '\0') + "\nEM\n")));
  ShortText line;
  ASSERT_TRUE(file.read_line(line));
  // holds_nul is already true once the first line is read, though the NUL lies further on.
  EXPECT_TRUE(file.holds_nul());
  ASSERT_TRUE(file.read_line(line));
  // The next line read is the semicolon line, so finding the NUL did not move the reading
  // position.
  EXPECT_EQ(line.view().substr(0, 3), ";;;");
}

}  // namespace
}  // namespace vx::programmer
