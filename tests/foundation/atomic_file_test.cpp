/*
 * Tests replace_run_file on two cases, each in a fresh temporary directory. Rewriting through a
 * symbolic link puts the new text in the link's target and leaves the link in place. A rewrite
 * also removes aged "<name>.vxtmp-" files of the same file. It leaves a fresh one of that file,
 * other suffixes, and other files' temporaries alone.
 */
#include "foundation/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Binary mode writes the text's bytes unchanged. The temporary stream is flushed and closed at the
// end of the statement, before the rewrite looks at the file.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(AtomicFile, ASymbolicLinkKeepsPointingToItsRewrittenTarget) {
  test::TempDir dir;
  fs::create_directory(dir.file("shared"));
  write(dir.file("shared/board.ser"), "old");
  // The link stands in the directory top level and points into "shared", so the test can tell the
  // two paths apart afterwards.
  fs::create_symlink(dir.file("shared/board.ser"), dir.file("board.ser"));
  ASSERT_TRUE(replace_run_file(dir.file("board.ser"), FileRole::settings_file, "new"));
  EXPECT_TRUE(fs::is_symlink(dir.file("board.ser")));
  EXPECT_EQ(test::read_file(dir.file("shared/board.ser")), "new");
}

// Only the leftovers of a killed rewrite of the same file go; a rewrite still running elsewhere
// and the user's own files stay.
TEST(AtomicFile, TemporaryFilesOfAKilledRewriteAreRemovedAtTheNext) {
  test::TempDir dir;
  write(dir.file("board.ser"), "old");
  for (const char* name : {"board.ser.vxtmp-Ab12Cd", "board.ser.vxtmp-fresh1", "board.ser.backup", "other.ser.vxtmp-Ab12Cd"}) {
    write(dir.file(name), "x");
  }
  // One hour back. "fresh1" keeps its current time, so it looks like a rewrite still running. Only
  // the aged temporary of board.ser is expected to go.
  const std::time_t long_ago = std::time(nullptr) - 3600;
  const utimbuf times{long_ago, long_ago};
  for (const char* name : {"board.ser.vxtmp-Ab12Cd", "board.ser.backup", "other.ser.vxtmp-Ab12Cd"}) {
    ASSERT_EQ(utime(dir.file(name).c_str(), &times), 0);
  }
  ASSERT_TRUE(replace_run_file(dir.file("board.ser"), FileRole::settings_file, "new"));
  EXPECT_FALSE(fs::exists(dir.file("board.ser.vxtmp-Ab12Cd")));
  EXPECT_TRUE(fs::exists(dir.file("board.ser.vxtmp-fresh1")));
  EXPECT_TRUE(fs::exists(dir.file("board.ser.backup")));
  EXPECT_TRUE(fs::exists(dir.file("other.ser.vxtmp-Ab12Cd")));
  EXPECT_EQ(test::read_file(dir.file("board.ser")), "new");
}

}  // namespace
}  // namespace vx
