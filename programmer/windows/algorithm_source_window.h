#pragma once

#include <memory>

#include "platform/ws/form.h"
#include "platform/ws/lists.h"
#include "programmer/engine/algorithm_source_view.h"

namespace vx::programmer {

// The lines of the last algorithm file chosen; filled by CM, never shown by this program.
class TAlgorithm_Source_window final : public ws::Form, public AlgorithmSourceView {
 public:
  TAlgorithm_Source_window();
  ~TAlgorithm_Source_window() override;
  TAlgorithm_Source_window(const TAlgorithm_Source_window&) = delete;
  TAlgorithm_Source_window& operator=(const TAlgorithm_Source_window&) = delete;
  ws::ListBox& ListBox1() { return *list_; }
  void clear_source_lines() override { list_->clear_items(); }
  void add_source_line(std::string_view line) override { list_->add_item(line); }

 private:
  std::unique_ptr<ws::ListBox> list_;
};

}  // namespace vx::programmer
