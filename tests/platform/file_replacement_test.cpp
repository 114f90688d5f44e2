#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/atomic_file.h"
#include "platform/undo_at_once.h"
#include "support/temp_dir.h"
#include "support/test_wait_key.h"
#include "support/test_writer_key.h"
#include "support/unprivileged_child.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

void put_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

mode_t mode_of(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The names in the folder besides `file`'s own.
std::string others_beside(const std::string& file) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
    if (entry.path() != file) names += entry.path().filename().string() + " ";
  }
  return names;
}

// The file may take at most `bytes` while it lives; a write past them fails instead of killing
// the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  rlimit saved_{};
  void (*handler_)(int);
};

// A file "up.s19" that an earlier upload left.
class FileReplacementTest : public testing::Test {
 protected:
  void SetUp() override { put_file(path, "old"); }

  test::TempDir dir;
  const std::string path = dir.file("up.s19");
};

// However the writing ends before its commit, the file keeps its bytes and permissions and
// nothing is left beside it.
TEST(FileReplacement, AReplacementThatDoesNotCompleteLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void(FileReplacement&)> ending;
  };
  const std::string half(40'000, 'h');
  const Case cases[] = {
      {"never committed", [&](FileReplacement& file) { file.stream() << half; }},
      {"a write past the disk's room", [&](FileReplacement& file) {
         const FileSizeLimit limit(10'000);
         for (int i = 0; i < 4; ++i) file.stream() << half;
         EXPECT_TRUE(file.stream().fail());
         EXPECT_FALSE(file.commit(TestWaitKey::key()));
       }},
      {"an exception while writing", [&](FileReplacement& file) {
         try {
           file.stream() << half;
           throw std::runtime_error("link lost");
         } catch (const std::runtime_error&) {
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.file("backup.s19");
    put_file(path, "S1058000123434\r\n");
    chmod(path.c_str(), 0640);
    {
      FileReplacement file(TestWriterKey::key(), path);
      ASSERT_TRUE(file.is_open());
      c.ending(file);
    }
    EXPECT_EQ(test::read_file(path), "S1058000123434\r\n");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(others_beside(path), "");
  }
}

// A writing kept beside instead of committed leaves the file as it was and its bytes so far, the
// unflushed ones too, under a name of its own beside it; a second one kept never overwrites the first.
TEST(FileReplacement, AWritingKeptBesideLeavesTheFileAsItWasAndItsBytesBesideIt) {
  for (const WriteWay way : {WriteWay::replaced, WriteWay::copied_over}) {
    test::TempDir dir;
    const std::string path = dir.file("backup.s19");
    put_file(path, "S1058000123434\r\n");
    std::optional<std::string> kept[2];
    for (std::optional<std::string>& name : kept) {
      FileReplacement file(TestWriterKey::key(), path, way);
      file.stream() << std::string(70'000, 'k') << "end";
      name = file.keep_beside();
      ASSERT_TRUE(name.has_value());
    }
    EXPECT_EQ(test::read_file(path), "S1058000123434\r\n");
    // One copy a file: the newer replaced the older.
    EXPECT_EQ(fs::path(*kept[1]).parent_path(), dir.path());
    EXPECT_TRUE(fs::path(*kept[1]).filename().string().starts_with("backup.s19.failed-")) << *kept[1];
    EXPECT_TRUE(test::read_file(*kept[1]) == std::string(70'000, 'k') + "end");
    EXPECT_EQ(others_beside(path), fs::path(*kept[1]).filename().string() + " ");
  }
}

// A copy is kept only when what was written reached the disk whole; one that did not is removed,
// and the copy an earlier failure kept stays.
TEST_F(FileReplacementTest, AWritingThatFailedIsNotKeptBeside) {
  std::optional<std::string> earlier;
  {
    FileReplacement file(TestWriterKey::key(), path);
    file.stream() << "earlier";
    earlier = file.keep_beside();
  }
  ASSERT_TRUE(earlier.has_value());
  {
    const FileSizeLimit limit(1000);
    FileReplacement file(TestWriterKey::key(), path);
    file.stream() << std::string(100'000, 'k');
    EXPECT_EQ(file.keep_beside(), std::nullopt);
  }
  EXPECT_EQ(test::read_file(path), "old");
  EXPECT_EQ(others_beside(path), fs::path(*earlier).filename().string() + " ");
}

// A free name is taken only while it is still free: a file another writer put there meanwhile
// stays, and the new file waits to be kept beside it. Without that condition the last whole file
// takes the name, and the writer learns it replaced another's.
TEST(FileReplacement, TheCommitItselfDecidesWhetherTheNameWasStillFree) {
  test::TempDir dir;
  const std::string path = dir.file("up.s19");
  FileReplacement failed(TestWriterKey::key(), path);
  FileReplacement good(TestWriterKey::key(), path);
  FileReplacement last(TestWriterKey::key(), path);
  failed.stream() << "failed";
  good.stream() << "good";
  last.stream() << "last";
  EXPECT_TRUE(good.commit(TestWaitKey::key(), FileReplacement::Taking::only_where_free));
  EXPECT_FALSE(good.replaced_another_file());
  EXPECT_FALSE(failed.commit(TestWaitKey::key(), FileReplacement::Taking::only_where_free));
  EXPECT_EQ(test::read_file(path), "good");
  const std::optional<std::string> kept = failed.keep_beside();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(test::read_file(*kept), "failed");
  EXPECT_TRUE(last.commit(TestWaitKey::key()));
  EXPECT_TRUE(last.replaced_another_file());
  EXPECT_EQ(test::read_file(path), "last");
  EXPECT_EQ(others_beside(path), fs::path(*kept).filename().string() + " ");
}

// A replacement that finds the file it opened on replaces it without a word.
TEST_F(FileReplacementTest, AReplacementOfTheFileItFoundSaysNothingOfAnother) {
  FileReplacement file(TestWriterKey::key(), path);
  file.stream() << "new";
  EXPECT_TRUE(file.commit(TestWaitKey::key()));
  EXPECT_FALSE(file.replaced_another_file());
  EXPECT_EQ(test::read_file(path), "new");
  EXPECT_EQ(others_beside(path), "");
}

// Links are followed to the file they finally lead to, which is replaced in its own folder and
// keeps its permissions; the links stay links. A link that leads to no file yet makes that file.
TEST(FileReplacement, TheFileBehindTheLinksIsReplacedInItsOwnFolder) {
  test::TempDir dir;
  for (const char* folder : {"stations", "shared", "archive"}) fs::create_directory(dir.file(folder));
  const std::string real = dir.file("archive/up.s19");
  put_file(real, "old");
  chmod(real.c_str(), 0604);
  fs::create_symlink("../archive/up.s19", dir.file("shared/up.s19"));
  fs::create_symlink(dir.file("shared/up.s19"), dir.file("stations/up.s19"));
  fs::create_symlink("../archive/new.s19", dir.file("stations/new.s19"));

  for (const char* name : {"stations/up.s19", "stations/new.s19"}) {
    FileReplacement file(TestWriterKey::key(), dir.file(name));
    file.stream() << "new";
    ASSERT_TRUE(file.commit(TestWaitKey::key())) << name;
  }
  EXPECT_EQ(test::read_file(real), "new");
  EXPECT_EQ(mode_of(real), 0604u);
  EXPECT_EQ(test::read_file(dir.file("archive/new.s19")), "new");
  for (const char* link : {"shared/up.s19", "stations/up.s19", "stations/new.s19"}) EXPECT_TRUE(fs::is_symlink(dir.file(link)));
  EXPECT_EQ(others_beside(dir.file("shared/up.s19")), "");
  EXPECT_EQ(others_beside(real), "new.s19 ");
}

// A name may be as long as its folder takes: the new file beside it gets a name that fits too (cut
// between characters), is gone after the commit, and once a killed writer left it, the next
// replacement of the file removes it.
TEST(FileReplacement, NamesAsLongAsAFolderTakesAreReplaced) {
  const std::string two_byte_letter = "\xC3\xA9";
  std::string letters;
  while (letters.size() + two_byte_letter.size() <= 255) letters += two_byte_letter;
  for (const std::string& name : {std::string(242, 'a'), std::string(243, 'b'), std::string(255, 'c'), "d" + letters}) {
    SCOPED_TRACE(name.size());
    test::TempDir dir;
    const std::string path = dir.file(name);
    for (const char* contents : {"new", "newer"}) {
      FileReplacement file(TestWriterKey::key(), path);
      ASSERT_TRUE(file.is_open());
      file.stream() << contents;
      // The new file's name: the file's own, cut between two characters where needed.
      const std::string beside = others_beside(path);
      EXPECT_LE(beside.size(), 256u) << beside;
      const std::string kept = beside.substr(0, beside.find(".vxtmp-"));
      EXPECT_TRUE(name.starts_with(kept)) << beside;
      EXPECT_TRUE(kept.size() == name.size() || (static_cast<unsigned char>(name[kept.size()]) & 0xC0) != 0x80) << beside;
      ASSERT_TRUE(file.commit(TestWaitKey::key()));
      EXPECT_EQ(test::read_file(path), contents);
    }
    EXPECT_EQ(others_beside(path), "");

    // A writer killed before its commit leaves its new file, unheld.
    const pid_t writer = fork();
    if (writer == 0) {
      FileReplacement* left = new FileReplacement(TestWriterKey::key(), path);
      left->stream() << "half" << std::flush;
      _exit(left->is_open() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string left = others_beside(path);
    ASSERT_NE(left, "");
    const std::time_t long_ago = std::time(nullptr) - 3600;
    const utimbuf times{long_ago, long_ago};
    ASSERT_EQ(utime(dir.file(left.substr(0, left.size() - 1)).c_str(), &times), 0);
    ASSERT_TRUE(replace_file_atomically(TestWriterKey::key(), path, "newest"));
    EXPECT_EQ(others_beside(path), "");
  }
}

// Two writers of one file at once, their writes interleaved: each commit puts one writer's whole
// contents in place, never a mixture.
TEST_F(FileReplacementTest, TwoWritersAtOnceEachLeaveTheirWholeFile) {
  FileReplacement first(TestWriterKey::key(), path);
  FileReplacement second(TestWriterKey::key(), path);
  for (int i = 0; i < 20'000; ++i) {
    first.stream() << "first line\r\n";
    second.stream() << "second\r\n";
  }
  ASSERT_TRUE(first.commit(TestWaitKey::key()));
  EXPECT_EQ(fs::file_size(path), 20'000u * 12u);
  ASSERT_TRUE(second.commit(TestWaitKey::key()));
  EXPECT_EQ(fs::file_size(path), 20'000u * 8u);
  EXPECT_EQ(test::read_file(path).find("first"), std::string::npos);
  EXPECT_EQ(others_beside(path), "");
}

// A slow writer's file is not a killed one's, however long it has not been written: another
// replacement of the same file leaves it alone.
TEST_F(FileReplacementTest, AWriterStillAtWorkKeepsItsNewFileWhateverItsAge) {
  FileReplacement slow(TestWriterKey::key(), path);
  slow.stream() << "slow" << std::flush;
  const std::time_t long_ago = std::time(nullptr) - 3600;
  const utimbuf times{long_ago, long_ago};
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path() == path) continue;
    ASSERT_EQ(utime(entry.path().c_str(), &times), 0);
  }
  ASSERT_TRUE(replace_file_atomically(TestWriterKey::key(), path, "quick"));
  EXPECT_EQ(test::read_file(path), "quick");
  ASSERT_TRUE(slow.commit(TestWaitKey::key()));
  EXPECT_EQ(test::read_file(path), "slow");
}

// A pipe is no file to replace: it is written in place, as a plain write writes it, and stays a
// pipe. Its opening never waits: with no reader, the writing is refused at once.
TEST(FileReplacement, APipeIsWrittenInPlace) {
  test::TempDir dir;
  const std::string path = dir.file("to-printer");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(FileReplacement(TestWriterKey::key(), path, WriteWay::written_in_place).is_open());
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    FileReplacement file(TestWriterKey::key(), path, WriteWay::written_in_place);
    file.stream() << "S1058000123434\r\n";
    EXPECT_TRUE(file.commit(TestWaitKey::key()));
  }
  std::string received(64, '\0');
  received.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(reader, received.data(), received.size()))));
  close(reader);
  EXPECT_EQ(received, "S1058000123434\r\n");
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(others_beside(path), "");
}

// The names in a folder and their contents, recursively: what looking must leave as it is.
std::string folder_snapshot(const std::string& folder) {
  std::string listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    listing += entry.path().string() + " ";
    if (entry.is_regular_file()) listing += test::read_file(entry.path().string()) + "\n";
  }
  return listing;
}

std::string way_text(const std::optional<WriteWay>& way) {
  if (!way) return "none";
  switch (*way) {
    case WriteWay::replaced: return "replaced";
    case WriteWay::copied_over: return "copied over";
    case WriteWay::written_in_place: return "written in place";
  }
  return "?";
}

// How a file can be written whole is found by looking only: nothing is made, opened or changed.
TEST(WholeWriteWay, IsFoundByLookingOnly) {
  test::TempDir dir;
  fs::create_directory(dir.file("folder"));
  put_file(dir.file("file"), "old");
  put_file(dir.file("read-only"), "old");
  chmod(dir.file("read-only").c_str(), 0444);
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_symlink("none/up.s19", dir.file("into-missing"));
  fs::create_symlink("made.s19", dir.file("into-here"));
  fs::create_symlink("into-here", dir.file("to-a-link"));
  const std::string before = folder_snapshot(dir.path().string());
  struct Case {
    std::string name;
    SpecialTarget special;
    std::optional<WriteWay> way;
  };
  const Case cases[] = {
      {dir.file("file"), SpecialTarget::replaced, WriteWay::replaced},
      {dir.file("new.s19"), SpecialTarget::replaced, WriteWay::replaced},
      {dir.file(std::string(255, 'n')), SpecialTarget::replaced, WriteWay::replaced},
      {dir.file(std::string(256, 'n')), SpecialTarget::replaced, std::nullopt},
      {"", SpecialTarget::replaced, std::nullopt},
      {dir.file("folder"), SpecialTarget::written_in_place, std::nullopt},
      {dir.file("read-only"), SpecialTarget::replaced, std::nullopt},
      {dir.file("none/up.s19"), SpecialTarget::replaced, std::nullopt},
      {dir.file("file/up.s19"), SpecialTarget::replaced, std::nullopt},
      {dir.file("into-missing"), SpecialTarget::replaced, std::nullopt},
      {dir.file("into-here"), SpecialTarget::replaced, WriteWay::replaced},
      {dir.file("to-a-link"), SpecialTarget::replaced, WriteWay::replaced},
      {dir.file("pipe"), SpecialTarget::written_in_place, WriteWay::written_in_place},
      {dir.file("pipe"), SpecialTarget::replaced, WriteWay::replaced},
      {"/dev/null", SpecialTarget::written_in_place, WriteWay::written_in_place},
  };
  for (const Case& c : cases) EXPECT_EQ(way_text(whole_write_way(c.name, c.special)), way_text(c.way)) << c.name;
  EXPECT_EQ(folder_snapshot(dir.path().string()), before);
}

// A folder the test's user (root) owns, readable by all, with `mode`.
std::string roots_folder(const test::TempDir& dir, const std::string& name, mode_t mode) {
  fs::create_directory(dir.file(name));
  chmod(dir.file(name).c_str(), mode);
  return dir.file(name);
}

// A file of root's that everyone may write.
std::string roots_shared_file(const std::string& path, const std::string& text) {
  put_file(path, text);
  chmod(path.c_str(), 0666);
  return path;
}

// For a normal user the folder decides: one the user cannot write in refuses the file, a shared
// one with the sticky bit lets another user's file be written but not replaced.
TEST(WholeWriteWay, ForANormalUserTheFolderDecides) {
  test::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string locked = roots_folder(dir, "locked", 0755);
  const std::string shared = roots_folder(dir, "shared", 01777);
  const std::string own = roots_folder(dir, "own", 0755);
  ASSERT_EQ(chown(own.c_str(), test::unprivileged_id, test::unprivileged_id), 0);
  roots_shared_file(locked + "/up.s19", "old");
  roots_shared_file(shared + "/root.s19", "old");
  roots_shared_file(own + "/root.s19", "old");
  put_file(shared + "/own.s19", "old");
  ASSERT_EQ(chown((shared + "/own.s19").c_str(), test::unprivileged_id, test::unprivileged_id), 0);
  const std::pair<std::string, const char*> cases[] = {
      {locked + "/up.s19", "none"},          {locked + "/new.s19", "none"},      {shared + "/root.s19", "copied over"},
      {shared + "/own.s19", "replaced"},     {shared + "/new.s19", "replaced"}, {own + "/root.s19", "replaced"},
  };
  std::string expected;
  for (const auto& [name, way] : cases) expected += name + ": " + way + "\n";
  EXPECT_EQ(test::in_unprivileged_child([&] {
              std::string found;
              for (const auto& [name, way] : cases) found += name + ": " + way_text(whole_write_way(name)) + "\n";
              return found;
            }),
            expected);
}

// A file a user may write but not replace gets the new file's bytes copied over its own once the
// new file is whole: it keeps its owner, permissions and other links; a writing that ends early
// leaves it as it was; no new file stays beside it either way.
TEST(FileReplacement, ACopyOverTheFileTouchesItOnlyWhenTheNewFileIsWhole) {
  test::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string path = roots_shared_file(roots_folder(dir, "shared", 01777) + "/up.s19", "an older and longer upload");
  fs::create_hard_link(path, dir.file("other name.s19"));
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::string seen = test::in_unprivileged_child([&] {
    std::string report;
    {
      FileReplacement ended_early(TestWriterKey::key(), path, WriteWay::copied_over);
      ended_early.stream() << "half" << std::flush;
    }
    report += "ended early: " + test::read_file(path) + "\n";
    FileReplacement renamed(TestWriterKey::key(), path, WriteWay::replaced);
    renamed.stream() << "renamed";
    report += std::string("renamed over: ") + (renamed.commit(TestWaitKey::key()) ? "yes" : "no") + "\n";
    // Longer than one write, then shorter than the file.
    for (const std::string& contents : {std::string(100'000, 'x') + "new", std::string("newest")}) {
      const std::string held = test::read_file(path);
      FileReplacement copied(TestWriterKey::key(), path, WriteWay::copied_over);
      copied.stream() << contents << std::flush;
      report += std::string("kept until the commit: ") + (test::read_file(path) == held ? "yes" : "no") + "\n";
      report += std::string("committed: ") + (copied.commit(TestWaitKey::key()) && test::read_file(path) == contents ? "yes" : "no") + "\n";
    }
    return report;
  });
  EXPECT_EQ(seen,
            "ended early: an older and longer upload\nrenamed over: no\n"
            "kept until the commit: yes\ncommitted: yes\nkept until the commit: yes\ncommitted: yes\n");
  EXPECT_EQ(test::read_file(path), "newest");
  EXPECT_EQ(test::read_file(dir.file("other name.s19")), test::read_file(path));
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(others_beside(path), "");
}

// An ending at once, as a second signal's handler ends the run: what the run made is undone first.
void end_at_once_mid_copy(int) {
  undo_at_once();
  _exit(3);
}

// The copy over the old file stops halfway, at a write past the file size limit: a copy that fails
// there, and an ending at once there, each leave the old file whole, and nothing beside it. Before,
// both left the old file half overwritten.
TEST_F(FileReplacementTest, ACopyOverThatStopsHalfwayLeavesTheOldFileWhole) {
  const std::string old(20'000, 'o');
  const std::pair<const char*, void (*)(int)> endings[] = {{"the copy fails", SIG_IGN},
                                                           {"an ending at once", end_at_once_mid_copy}};
  for (const auto& [what, ending] : endings) {
    SCOPED_TRACE(what);
    put_file(path, old);
    const pid_t writer = fork();
    if (writer == 0) {
      std::signal(SIGXFSZ, ending);
      FileReplacement copied(TestWriterKey::key(), path, WriteWay::copied_over);
      copied.stream() << std::string(100'000, 'n') << std::flush;
      rlimit limited{};
      getrlimit(RLIMIT_FSIZE, &limited);
      limited.rlim_cur = 50'000;
      setrlimit(RLIMIT_FSIZE, &limited);
      _exit(copied.commit(TestWaitKey::key()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ending == SIG_IGN ? 0 : 3) << "the commit failed, or the run ended at once";
    const std::string left = test::read_file(path);
    EXPECT_TRUE(left == old) << left.size() << " bytes, " << std::count(left.begin(), left.end(), 'n') << " new";
    EXPECT_EQ(others_beside(path), "");
  }
}

// Another writer copying over the same file holds its lock: the copy pauses between looks at it,
// and a pause that ends the run (a cancel) leaves the file as it was and nothing beside it; once
// the lock is free the copy goes on.
TEST_F(FileReplacementTest, ACopyOverWaitsForAnotherWritersLockInPausesThatMayEndIt) {
  const int other_writer = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other_writer, 0);
  ASSERT_EQ(flock(other_writer, LOCK_EX), 0);
  int pauses = 0;
  const auto cancel_at_the_third_pause = [&pauses](std::uint32_t) {
    if (++pauses == 3) throw std::runtime_error("canceled");
  };
  {
    FileReplacement copied(TestWriterKey::key(), path, WriteWay::copied_over);
    copied.stream() << "new" << std::flush;
    EXPECT_THROW(copied.commit(TestWaitKey::key(), FileReplacement::Taking::any_file, cancel_at_the_third_pause),
                 std::runtime_error);
  }
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(test::read_file(path), "old");
  EXPECT_EQ(others_beside(path), "");
  close(other_writer);
  FileReplacement copied(TestWriterKey::key(), path, WriteWay::copied_over);
  copied.stream() << "new";
  EXPECT_TRUE(copied.commit(TestWaitKey::key(), FileReplacement::Taking::any_file, cancel_at_the_third_pause));
  EXPECT_EQ(test::read_file(path), "new");
  EXPECT_EQ(pauses, 3);
}

}  // namespace
}  // namespace vx::platform
