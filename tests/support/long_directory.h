#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

// A program's directory of an exact length, for the limit on the names beside a program: the
// directory, its separator and the longest name beside it may have 255 characters.
namespace vx::test {

inline constexpr std::size_t name_limit = 255;

class LongDirectory {
 public:
  explicit LongDirectory(std::size_t length) : folder(root.file(padded_folder(root.path().string().size(), length))) {
    std::filesystem::create_directories(folder);
    EXPECT_EQ(folder.size(), length);
  }
  std::string file(const std::string& name) const { return folder + "/" + name; }

  TempDir root;
  std::string folder;
};

inline std::set<std::string> entries_below(const std::filesystem::path& root) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) names.insert(entry.path().string());
  return names;
}

// The program in `folder` refuses to start: one line on stderr naming the limit, nothing on
// stdout, and nothing written anywhere below `root`.
inline void expect_refused(const std::filesystem::path& root, const std::string& folder, const std::string& program,
                           const std::vector<std::string>& environment) {
  const std::set<std::string> before = entries_below(root);
  ChildProcess child(folder + "/" + program, {}, environment);
  EXPECT_EQ(child.wait_for_exit(), 95) << child.errors();
  const std::string errors = child.errors();
  EXPECT_TRUE(errors.starts_with(program + " cannot start: its directory has " + std::to_string(folder.size()) +
                                 " characters"))
      << errors;
  EXPECT_NE(errors.find(" 255 characters, the limit"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  EXPECT_EQ(child.output(), "");
  EXPECT_EQ(entries_below(root), before);
}

}  // namespace vx::test
