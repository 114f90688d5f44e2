// The production example run by a normal user on a shared station, where a file the script names
// belongs to another operator who lets no one read it: the run ends with that file's command's
// result before anything is erased, written or spent, whichever line names the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programmed_board.h"
#include "support/text_contains.h"

namespace vx::test::unreadable_files {
namespace {

namespace fs = std::filesystem;

// Root's file that no one else may open.
void keep_from_normal_user(const std::string& path) {
  ASSERT_EQ(lchown(path.c_str(), 0, 0), 0);
  fs::permissions(path, fs::perms::none);
}

TEST(UnreadableFiles, AFileTheUserCannotReadEndsTheRunBeforeAnythingIsErasedWrittenOrSpent) {
  struct Case {
    const char* what;
    // The file that is kept from the user.
    std::string file;
    int result;
    std::string line;
    bool secured = false;
    // A line the script gains after its upload.
    std::string later_line = {};
  };
  const std::string cannot_open = " cannot be opened, or stays in use by another run";
  const Case cases[] = {
      {"the serial-number file", "board.ser", 62, "WARNING!!!! = Serial file @board.ser" + cannot_open},
      {"the serial-number file of a secured part", "board.ser", 62, "WARNING!!!! = Serial file @board.ser" + cannot_open, true},
      {"the object file", "app.s19", 16, "Object file @app.s19 cannot be read."},
      {"the upload file", "upload.s19", 8, "Unable to open file @upload.s19 for uploading."},
      {"a later algorithm file", "SIM60_LATER.S8P", 11, "Error opening file: @SIM60_LATER.S8P", false,
       "CM @SIM60_LATER.S8P\nPM\n"},
      {"a later algorithm file, on a secured part", "SIM60_LATER.S8P", 11, "Error opening file: @SIM60_LATER.S8P", true,
       "CM @SIM60_LATER.S8P\nPM\n"},
  };
  const std::vector<std::unique_ptr<ProgrammedBoard>> boards = programmed_boards(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ProgrammedBoard& board = *boards[i];
    fs::copy_file(board.bench.install.file("SIM60_PRODUCTION.S8P"), board.bench.install.file("SIM60_LATER.S8P"));
    if (c.secured) board.secure();
    hand_to_normal_user(board.bench);
    keep_from_normal_user(board.bench.install.file(c.file));
    board.keep();
    const std::string upload = board.bench.text("upload.s19");
    std::string script = board.bench.example_script();
    const std::string upload_line = "UM @upload.s19\n";
    script.insert(script.find(upload_line) + upload_line.size(), c.later_line);
    const ProgrammerResult result = run_as_normal_user(board.bench, script);

    std::string line = c.line;
    line.replace(line.find('@'), 1, board.bench.install.dir.path().string() + "/");
    EXPECT_EQ(result.exit_code, c.result) << result.output;
    EXPECT_TRUE(contains(result.output, "\n" + line + "\n")) << line << "\n" << result.output;
    EXPECT_TRUE(result.output.ends_with("ERROR " + std::to_string(c.result) + " during script!\n")) << result.output;
    for (const char* began : {"Erasing.", "Device is secured", "Programming", "Module has been erased", "Uploading"}) {
      EXPECT_FALSE(contains(result.output, began)) << began << "\n" << result.output;
    }
    EXPECT_TRUE(board.bench.text("production.state") == board.state) << "the part changed";
    EXPECT_EQ(board.bench.text("board.ser"), board.serial) << "a number was spent";
    EXPECT_TRUE(board.bench.text("upload.s19") == upload) << "the upload was written";
  }
}

}  // namespace
}  // namespace vx::test::unreadable_files
