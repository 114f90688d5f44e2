/*
 * Holds the single view algorithm_source_view() returns, set by show_algorithm_source_in; null
 * means none.
 */
#include "programmer/engine/algorithm_source_view.h"

namespace vx::programmer {
namespace {

AlgorithmSourceView* source_view = nullptr;

}  // namespace

void show_algorithm_source_in(AlgorithmSourceView* view) { source_view = view; }

AlgorithmSourceView* algorithm_source_view() { return source_view; }

}  // namespace vx::programmer
