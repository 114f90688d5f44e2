/*
 * Holds the algorithm source lines in a hidden window whose list fills the client area; the window
 * is the registered source view while it lives.
 */
#include "programmer/windows/algorithm_source_window.h"

#include "programmer/script/current_run.h"

namespace vx::programmer {

TAlgorithm_Source_window::TAlgorithm_Source_window() : list_(std::make_unique<ws::ListBox>(this)) {
  hide();
  list_->set_align(ws::Align::client);
  show_algorithm_source_in(this);
}

TAlgorithm_Source_window::~TAlgorithm_Source_window() {
  // Clears the registration only if this window is still the view, so a view registered later is
  // left in place.
  if (algorithm_source_view() == this) show_algorithm_source_in(nullptr);
}

}  // namespace vx::programmer
