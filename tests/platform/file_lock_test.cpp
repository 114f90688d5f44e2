#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_wait_key.h"
#include "support/test_writer_key.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

// One shared file, reached by its own name, a symbolic link and a hard link.
class SharedFile : public ::testing::Test {
 protected:
  SharedFile() {
    std::ofstream(file, std::ios::binary) << "030000FF80393030393030393030\r\n";
    fs::create_symlink(file, symbolic);
    fs::create_hard_link(file, hard);
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test::TempDir dir;
  const std::string file = dir.file("board.ser");
  const std::string symbolic = dir.file("symbolic.ser");
  const std::string hard = dir.file("hard.ser");
};

TEST_F(SharedFile, EveryLinkMeetsTheLockHeldThroughAnyOtherEvenAfterARewrite) {
  const std::string names[] = {file, symbolic, hard};
  for (const std::string& held_through : names) {
    FileLock holder = test_file_lock();
    ASSERT_TRUE(holder.acquire(TestWaitKey::key(), held_through, 0, nullptr));
    ASSERT_TRUE(holder.rewrite("030000FF80393030393030393130"));
    for (const std::string& other : names) {
      SCOPED_TRACE(held_through + " then " + other);
      int waits = 0;
      FileLock second = test_file_lock();
      EXPECT_FALSE(second.acquire(TestWaitKey::key(), other, 50, [&waits] { ++waits; }));
      EXPECT_EQ(waits, 1);
      EXPECT_EQ(read(other), "030000FF80393030393030393130");
      EXPECT_TRUE(holder.holds(other));
    }
    holder.release();
    FileLock after = test_file_lock();
    EXPECT_TRUE(after.acquire(TestWaitKey::key(), held_through, 0, nullptr));
  }
  EXPECT_TRUE(fs::is_symlink(symbolic));
  EXPECT_EQ(fs::hard_link_count(file), 2u);
}

// A wait that its caller stops (a cancel) ends between two tries, long before its patience; the
// stop is asked only while another holder makes it wait.
TEST_F(SharedFile, AStoppedWaitEndsAtTheNextTry) {
  FileLock holder = test_file_lock();
  ASSERT_TRUE(holder.acquire(TestWaitKey::key(), file, 0, nullptr));
  int asked = 0;
  FileLock second = test_file_lock();
  EXPECT_FALSE(second.acquire(TestWaitKey::key(), file, 60'000, nullptr, [&asked] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(second.held());
  holder.release();
  EXPECT_TRUE(second.acquire(TestWaitKey::key(), file, 0, nullptr, [] { return true; }));
}

// The caller's pause waits between tries in place of the lock's own sleep, and may end the wait
// itself (a cancel taken in the pause): nothing is held after it.
TEST_F(SharedFile, TheCallersPauseWaitsBetweenTriesAndMayEndTheWait) {
  FileLock holder = test_file_lock();
  ASSERT_TRUE(holder.acquire(TestWaitKey::key(), file, 0, nullptr));
  std::vector<std::uint32_t> pauses;
  FileLock second = test_file_lock();
  EXPECT_FALSE(second.acquire(TestWaitKey::key(), file, 150, nullptr, {}, [&pauses](std::uint32_t ms) { pauses.push_back(ms); }));
  EXPECT_EQ(pauses, (std::vector<std::uint32_t>{50, 50, 50}));
  const auto cancelled = [](std::uint32_t) { throw std::runtime_error("cancelled"); };
  EXPECT_THROW(second.acquire(TestWaitKey::key(), file, 60'000, nullptr, {}, cancelled), std::runtime_error);
  EXPECT_FALSE(second.held());
  holder.release();
  EXPECT_TRUE(second.acquire(TestWaitKey::key(), file, 0, nullptr, {}, cancelled));
}

TEST_F(SharedFile, ARewriteReplacesTheWholeTextInPlace) {
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  FileLock lock = test_file_lock();
  ASSERT_TRUE(lock.acquire(TestWaitKey::key(), hard, 0, nullptr));
  ASSERT_TRUE(lock.writable());
  EXPECT_EQ(lock.text(256), "030000FF80393030393030393030\r\n");
  EXPECT_EQ(lock.text(4), "0300");
  ASSERT_TRUE(lock.rewrite("010000FF80393130"));
  EXPECT_EQ(lock.text(256), "010000FF80393130");
  EXPECT_EQ(read(file), "010000FF80393130");
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(lock.rewrite(std::string(FileLock::whole_rewrite_limit + 1, '0')));
  EXPECT_EQ(read(file), "010000FF80393130");
}

TEST_F(SharedFile, AReadOnlyFileIsLockedAndReadButNeverRewritten) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  FileLock lock = test_file_lock();
  ASSERT_TRUE(lock.acquire(TestWaitKey::key(), symbolic, 0, nullptr));
  EXPECT_FALSE(lock.writable());
  EXPECT_EQ(lock.text(10), "030000FF80");
  EXPECT_FALSE(lock.rewrite("0"));
  EXPECT_EQ(read(file), "030000FF80393030393030393030\r\n");
}

// A FIFO or a directory put where the file was would hold every read of it: neither is locked.
TEST_F(SharedFile, NothingIsLockedWhereNoRegularFileIs) {
  ASSERT_EQ(mkfifo(dir.file("fifo.ser").c_str(), 0644), 0);
  fs::create_directory(dir.file("folder.ser"));
  for (const char* name : {"none.ser", "fifo.ser", "folder.ser"}) {
    SCOPED_TRACE(name);
    FileLock lock = test_file_lock();
    // A FIFO's read would never end.
    ASSERT_FALSE(lock.acquire(TestWaitKey::key(), dir.file(name), 0, nullptr));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.text(10));
    EXPECT_FALSE(lock.rewrite("0"));
  }
}

}  // namespace
}  // namespace vx::platform
