#pragma once

#include <string_view>

// Where CM shows the lines of the algorithm file it reads: a window above the engine implements
// it and is the run's for its lifetime (programmer/script/current_run.h); without one the lines
// go nowhere.
namespace vx::programmer {

class AlgorithmSourceView {
 public:
  virtual void clear_source_lines() = 0;
  virtual void add_source_line(std::string_view line) = 0;

 protected:
  ~AlgorithmSourceView() = default;
};

}  // namespace vx::programmer
