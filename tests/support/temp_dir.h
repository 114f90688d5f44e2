#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include <stdlib.h>

namespace vx::test {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A folder name, relative to a directory whose path has `base_length` characters, that makes the
// whole path exactly `length` characters long; folders of at most 200 characters each.
inline std::string padded_folder(std::size_t base_length, std::size_t length) {
  std::string folder;
  std::size_t reached = base_length;
  while (length - reached > 201) {
    folder += std::string(199, 'd') + "/";
    reached += 200;
  }
  return folder + std::string(length - reached - 1, 'd');
}

// Runs the scope with `directory` as the working directory, so that relative names cannot find
// files wherever the test happens to be started from.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& directory) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~ScopedCurrentPath() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  std::filesystem::path previous_;
};

// Whole, in blocks: a string built a character at a time took seconds for a sanitized program's
// copy, which tests read before and after a run to see that it was left alone.
inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace vx::test
