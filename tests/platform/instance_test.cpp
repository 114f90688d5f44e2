#include "platform/instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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
  setenv("VX_RUNTIME_DIR", (base_ / "plain-file").c_str(), 1);
  InstanceLock lock;
  EXPECT_FALSE(lock.probe("copy"));
  EXPECT_FALSE(lock.held());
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
