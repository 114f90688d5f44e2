// The production example with an upload file it cannot write: the upload is refused before the
// part is erased or written and before a serial number is spent, so the board and board.ser stay
// byte for byte as they were. A file it can write but not replace is still uploaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmed_board.h"
#include "support/text_contains.h"

namespace vx::test::unwritable_upload {
namespace {

namespace fs = std::filesystem;

// The example's upload line, as ProductionRun's script holds it.
const std::string example_upload = "UM @upload.s19";
// What an earlier upload left in a file of root's.
const std::string earlier_upload = "S1058000123434\r\n";

std::string with_line_replaced(std::string script, const std::string& line, const std::string& by) {
  script.replace(script.find(line), line.size(), by);
  return script;
}

// The run ended 8 on the upload's own line before anything was erased, written or spent.
void expect_refused_before_the_erase(const ProgrammerResult& result, const ProgrammedBoard& board, const std::string& name) {
  EXPECT_EQ(result.exit_code, 8) << result.output << result.errors;
  EXPECT_TRUE(contains(result.output, "Error - Nothing is erased: line ")) << result.output;
  EXPECT_TRUE(contains(result.output, "\nUnable to open file " + name + " for uploading.\n")) << result.output;
  EXPECT_TRUE(result.output.ends_with("ERROR 8 during script!\n")) << result.output;
  for (const char* began : {"Erasing.", "Device is secured", "Programming", "Module has been erased"}) {
    EXPECT_FALSE(contains(result.output, began)) << began << "\n" << result.output;
  }
  EXPECT_TRUE(board.bench.text("production.state") == board.state) << "the part changed";
  EXPECT_EQ(board.bench.text("board.ser"), board.serial);
}

TEST(UnwritableUpload, AFileTheRunCannotWriteIsRefusedBeforeAnythingIsErasedWrittenOrSpent) {
  struct Case {
    const char* what;
    // Makes the upload unwritable; gives the script's upload line and the name it refuses.
    std::function<void(ProgrammedBoard&, std::string& line, std::string& name)> prepare;
    // What the unwritable file still is afterwards.
    std::function<void(const ProgrammedBoard&)> kept;
  };
  const auto make_read_only = [](ProgrammedBoard& board, std::string&, std::string&) {
    fs::permissions(board.bench.install.file("upload.s19"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  const auto kept_upload = [](const ProgrammedBoard& board) {
    EXPECT_TRUE(contains(board.bench.text("upload.s19"), "S113FFF0")) << "the earlier upload";
  };
  const Case cases[] = {
      {"a read-only file", make_read_only, kept_upload},
      {"a folder",
       [](ProgrammedBoard& board, std::string&, std::string&) {
         fs::remove(board.bench.install.file("upload.s19"));
         fs::create_directory(board.bench.install.file("upload.s19"));
       },
       [](const ProgrammedBoard& board) { EXPECT_TRUE(fs::is_empty(board.bench.install.file("upload.s19"))); }},
      {"a link into a missing folder",
       [](ProgrammedBoard& board, std::string&, std::string&) {
         fs::remove(board.bench.install.file("upload.s19"));
         fs::create_symlink("missing/upload.s19", board.bench.install.file("upload.s19"));
       },
       [](const ProgrammedBoard& board) { EXPECT_FALSE(fs::exists(board.bench.install.file("missing"))); }},
      {"UR of a read-only file",
       [&](ProgrammedBoard& board, std::string& line, std::string& name) {
         make_read_only(board, line, name);
         line = "UR 8000 80FF " + name;
       },
       kept_upload},
      {"an empty name",
       [](ProgrammedBoard&, std::string& line, std::string& name) {
         line = "UM";
         name = "";
       },
       kept_upload},
      // CM erases a secured part to unsecure it.
      {"a read-only file on a secured part",
       [&](ProgrammedBoard& board, std::string& line, std::string& name) {
         board.secure();
         make_read_only(board, line, name);
       },
       kept_upload},
  };
  const std::vector<std::unique_ptr<ProgrammedBoard>> boards = programmed_boards(std::size(cases));
  std::vector<std::string> names;
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ProgrammedBoard& board = *boards[i];
    std::string name = board.bench.install.file("upload.s19");
    std::string line = "UM " + name;
    cases[i].prepare(board, line, name);
    board.keep();
    names.push_back(name);
    // An empty name is the folder the run starts in.
    launches.push_back({&board.bench.install,
                        board.bench.arguments(with_line_replaced(board.bench.example_script(), example_upload, line)),
                        board.bench.install.dir.path().string()});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    expect_refused_before_the_erase(results[i], *boards[i], names[i]);
    cases[i].kept(*boards[i]);
  }
}

// A folder of root's with `mode`, holding the upload file of root's of mode 666 when `with_file`.
std::string folder_of_roots(const ProductionRun& bench, const std::string& folder, fs::perms mode, bool with_file) {
  fs::create_directory(bench.install.file(folder));
  fs::permissions(bench.install.file(folder), mode);
  const std::string name = bench.install.file(folder + "/upload.s19");
  if (with_file) {
    bench.install.write(folder + "/upload.s19", earlier_upload);
    fs::permissions(name, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  }
  return name;
}

TEST(UnwritableUpload, AFolderANormalUserCannotWriteIsRefusedBeforeAnythingIsErasedWrittenOrSpent) {
  for (const bool with_file : {false, true}) {
    SCOPED_TRACE(with_file ? "a file the user may write" : "no file yet");
    const std::vector<std::unique_ptr<ProgrammedBoard>> boards = programmed_boards(1);
    ProgrammedBoard& board = *boards[0];
    hand_to_normal_user(board.bench);
    const std::string name = folder_of_roots(board.bench, "locked", fs::perms::owner_all | fs::perms::group_read |
                                                                        fs::perms::group_exec | fs::perms::others_read |
                                                                        fs::perms::others_exec,
                                             with_file);
    board.keep();
    const ProgrammerResult result = run_as_normal_user(
        board.bench, with_line_replaced(board.bench.example_script(), example_upload, "UM " + name));
    expect_refused_before_the_erase(result, board, name);
    EXPECT_EQ(with_file ? read_file(name) : "none", with_file ? earlier_upload : "none");
  }
}

// A shared folder with the sticky bit lets the user write another user's file of mode 666 but not
// replace it: the upload is copied over the file's bytes once whole, and the file stays that user's.
TEST(UnwritableUpload, AFileTheUserMayWriteButNotReplaceIsUploadedInPlace) {
  const std::vector<std::unique_ptr<ProgrammedBoard>> boards = programmed_boards(1);
  ProgrammedBoard& board = *boards[0];
  hand_to_normal_user(board.bench);
  const std::string name = folder_of_roots(board.bench, "shared", fs::perms::all | fs::perms::sticky_bit, true);
  struct stat before {};
  ASSERT_EQ(stat(name.c_str(), &before), 0);
  const ProgrammerResult result =
      run_as_normal_user(board.bench, with_line_replaced(board.bench.example_script(), example_upload,
                                                         example_upload + "\nUM " + name));
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(read_file(name), board.bench.text("upload.s19"));
  struct stat after {};
  ASSERT_EQ(stat(name.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  std::vector<std::string> beside;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(name).parent_path())) {
    beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"upload.s19"});
}

// The new file beside `name` holds the whole upload of `size` bytes: the run is at its copy.
bool whole_new_file_beside(const std::string& name, std::uintmax_t size) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(name).parent_path(), error)) {
    if (entry.path().filename().string().find(".vxtmp-") != std::string::npos && entry.file_size(error) == size) return true;
  }
  return false;
}

// Another writer copying over the same file holds its lock: the upload's copy waits for it, and a
// cancel during that wait ends the run with its line, the file left as it was. Before, the wait
// took no cancel: the signal's watchdog ended the run.
TEST(UnwritableUpload, ACancelWhileAnotherWriterCopiesOverTheFileLeavesItAsItWas) {
  const std::vector<std::unique_ptr<ProgrammedBoard>> boards = programmed_boards(1);
  ProgrammedBoard& board = *boards[0];
  hand_to_normal_user(board.bench);
  const std::string name = folder_of_roots(board.bench, "shared", fs::perms::all | fs::perms::sticky_bit, true);
  // The earlier run's upload of the same range: as long as this run's.
  const std::uintmax_t upload_size = fs::file_size(board.bench.install.file("upload.s19"));
  const int other_writer = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other_writer, 0);
  ASSERT_EQ(flock(other_writer, LOCK_EX), 0);
  const std::vector<std::string> arguments =
      board.bench.arguments(with_line_replaced(board.bench.example_script(), example_upload, "UM " + name));
  const std::string answer = in_unprivileged_child([&] {
    ChildProcess run(board.bench.install.program(), arguments, board.bench.install.environment());
    constexpr int polls = 12'000;
    for (int poll = 0; !whole_new_file_beside(name, upload_size); ++poll) {
      if (poll == polls || run.wait_for_exit_within(5)) return "never waited for the lock\n" + run.output();
    }
    run.signal(SIGINT);
    const std::optional<int> ended = run.wait_for_exit_within(30'000);
    if (!ended) run.signal(SIGKILL);
    return (ended ? std::to_string(*ended) : "still waiting") + "\n" + run.output();
  });
  close(other_writer);
  // SIGINT is the user's cancel, the upload's own; as any upload that ends early, what was read
  // is kept beside the file.
  EXPECT_TRUE(answer.starts_with("10\n")) << answer;
  EXPECT_TRUE(contains(answer, " - Upload canceled by user.\nThe file " + name + " is left as it was; what was read is kept in ")) << answer;
  EXPECT_TRUE(answer.ends_with("\nERROR 10 during script!\n")) << answer;
  EXPECT_EQ(read_file(name), earlier_upload);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(name).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp-"), std::string::npos) << entry.path();
  }
}

// A file name may be as long as its folder takes (255 characters here): the upload's new file
// beside it has a name of its own that fits too. Names reach 252 characters on a command line,
// 255 through a link.
TEST(UnwritableUpload, NamesAsLongAsAFolderTakesAreUploaded) {
  ProductionRun bench;
  const std::string longest(255, 'u');
  fs::create_symlink(longest, bench.install.file("link.s19"));
  bench.install.write(std::string(252, 'e'), "S1058000123434\r\n");
  const std::vector<std::string> uploads{std::string(243, 'n'), std::string(252, 'e'), "link.s19"};
  std::string lines = example_upload;
  for (const std::string& name : uploads) lines += "\nUM " + name;
  const std::string script = with_line_replaced(bench.example_script(), example_upload, lines);
  // The relative names are the program directory's.
  const ProgrammerResult result =
      run_programmers({{&bench.install, bench.arguments(script), bench.install.dir.path().string()}})[0];
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string uploaded = bench.text("upload.s19");
  ASSERT_TRUE(contains(uploaded, "S113FFF0"));
  for (const std::string& name : {uploads[0], uploads[1], longest}) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(bench.text(name), uploaded);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(bench.install.dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".vxtmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace vx::test::unwritable_upload
