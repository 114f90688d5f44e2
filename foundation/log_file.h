#pragma once

#include <string>
#include <string_view>

#include "foundation/owned_file.h"

namespace vx {

// The run's log file. Every write is flushed at once, so a failing medium
// is seen at the write that failed and a crash loses nothing written; only a
// pipe or a device that takes nothing during a step that must end whole keeps
// its lines for the next write.
class LogFile {
 public:
  enum class Opening { created, recorded_by_another_run, failed };
  // Creates the file, truncating an existing one, and holds it for this run: a regular file that
  // another run records into is left as it is. The hold ends when the file is closed.
  Opening create(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  // False when the text did not reach the file.
  bool write(std::string_view text);
  bool write_line(std::string_view text);
  // Errors on closing are ignored: there is nobody left to tell.
  void close();

 private:
  OwnedFile file_;
  std::string kept_;
};

}  // namespace vx
