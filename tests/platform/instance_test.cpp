#include "platform/instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace vx::platform {
namespace {

class InstanceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vx-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    runtime_ = base_ / "run";
    setenv("VX_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VX_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::filesystem::path base_;
  std::filesystem::path runtime_;
};

TEST_F(InstanceLockTest, SecondHolderSeesTheFirstUntilItLetsGo) {
  InstanceLock first;
  InstanceLock second;
  EXPECT_FALSE(first.probe("/opt/vx/CQUILLHCS08.RUN"));
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(second.probe("/opt/vx/CQUILLHCS08.RUN"));
  EXPECT_FALSE(second.held());
  EXPECT_FALSE(second.probe("/opt/vx/other.RUN")) << "another name is another lock";
  first.release();
  EXPECT_FALSE(second.probe("/opt/vx/CQUILLHCS08.RUN"));
  EXPECT_EQ(second.path().rfind(runtime_.string(), 0), 0u);
}

TEST_F(InstanceLockTest, ProbingAgainKeepsOwnLock) {
  InstanceLock lock;
  EXPECT_FALSE(lock.probe("copy"));
  EXPECT_FALSE(lock.probe("copy")) << "the lock this object held is given up before the probe";
  EXPECT_TRUE(lock.held());
}

TEST_F(InstanceLockTest, NoUsableDirectoryMeansNoOtherCopy) {
  std::ofstream(base_ / "plain-file") << "x";
  InstanceLock lock;
  EXPECT_FALSE(lock.probe_in("copy", {{(base_ / "plain-file").string(), false}, {(base_ / "missing/private").string(), true}}));
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.passed_over(), (base_ / "plain-file").string());
}

// A runtime folder that cannot hold a lock (its parent missing, a folder of the kernel's) passes
// the lock on to the private one, where a second copy looking the same way finds it.
TEST_F(InstanceLockTest, AFolderThatCannotHoldTheLockPassesItToThePrivateOne) {
  const std::string private_folder = (base_ / "private").string();
  for (const std::string& unusable : {(base_ / "missing/run").string(), std::string("/proc"), (base_ / "plain-file").string()}) {
    SCOPED_TRACE(unusable);
    std::ofstream(base_ / "plain-file") << "x";
    const std::vector<LockFolder> folders{{unusable, false}, {private_folder, true}};
    InstanceLock first;
    InstanceLock second;
    EXPECT_FALSE(first.probe_in("copy", folders));
    EXPECT_TRUE(first.held());
    EXPECT_EQ(first.passed_over(), unusable);
    EXPECT_EQ(first.path().rfind(private_folder + "/", 0), 0u) << first.path();
    EXPECT_TRUE(second.probe_in("copy", folders));
  }
  struct stat info {};
  ASSERT_EQ(lstat(private_folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Anyone may make a name in a shared /tmp first: a private folder that is a link, or open to
// others, holds no lock.
TEST_F(InstanceLockTest, APrivateFolderThatIsALinkOrOpenToOthersHoldsNoLock) {
  std::filesystem::create_directory(base_ / "target");
  std::filesystem::permissions(base_ / "target", std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(base_ / "target", base_ / "link");
  std::filesystem::create_directory(base_ / "open");
  std::filesystem::permissions(base_ / "open", std::filesystem::perms::all);
  for (const char* folder : {"link", "open"}) {
    SCOPED_TRACE(folder);
    InstanceLock lock;
    EXPECT_FALSE(lock.probe_in("copy", {{(base_ / folder).string(), true}}));
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(std::filesystem::is_empty(base_ / "target"));
    EXPECT_TRUE(std::filesystem::is_empty(base_ / "open"));
  }
}

// Every copy of one user looks in the same folders: the runtime folder it is given, then its
// private one in /tmp.
TEST_F(InstanceLockTest, TheFoldersEndInThePrivateOneOfTheUser) {
  const std::vector<LockFolder> folders = lock_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].path, runtime_.string());
  EXPECT_FALSE(folders[0].must_be_private);
  EXPECT_EQ(folders[1].path, "/tmp/velmorix-" + std::to_string(getuid()));
  EXPECT_TRUE(folders[1].must_be_private);
}

TEST(RuntimeFileName, IsSafeAndShortAndKeepsLongNamesApart) {
  EXPECT_EQ(runtime_file_name("/opt/vx/CQUILLHCS08.RUN"), "_2Fopt_2Fvx_2FCQUILLHCS08.RUN");
  EXPECT_EQ(runtime_file_name(".."), "_2E.");
  EXPECT_EQ(runtime_file_name(""), "_");
  const std::string stem(300, 'a');
  const std::string one = runtime_file_name(stem + "1");
  const std::string two = runtime_file_name(stem + "2");
  EXPECT_LE(one.size(), 96u);
  EXPECT_NE(one, two);
}

// Names that a mapping of every other character to one would join: two programs in different
// folders, a long name and the short one that looks like its shortened form.
TEST(RuntimeFileName, NeverGivesTwoNamesOneFile) {
  const std::string long_name = "/x/" + std::string(200, 'a') + "/CQUILLHCS08.RUN";
  const std::string names[] = {"/x/a b/CQUILLHCS08.RUN", "/x/a_b/CQUILLHCS08.RUN", "/x/a-b/CQUILLHCS08.RUN",
                               "/x/a.b/CQUILLHCS08.RUN", "/x/a\tb/CQUILLHCS08.RUN", "/x/a\xE9" "b/CQUILLHCS08.RUN",
                               "_2Fx", "/x", ".x", "_2Ex", "_", "", long_name, runtime_file_name(long_name)};
  std::set<std::string> files;
  for (const std::string& name : names) {
    const std::string file = runtime_file_name(name);
    EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_"),
              std::string::npos)
        << file;
    EXPECT_NE(file.front(), '.') << file;
    EXPECT_LE(file.size(), 96u) << file;
    EXPECT_TRUE(files.insert(file).second) << name << " shares " << file;
  }
}

}  // namespace
}  // namespace vx::platform
