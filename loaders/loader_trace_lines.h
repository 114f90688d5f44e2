#pragma once

#include <string_view>

#include "foundation/loader_trace.h"
#include "foundation/short_text.h"

// The loaders' lines in the loader trace.
namespace vx::loaders {

// A routine's entry and exit lines, however it is left.
class TracedRoutine {
 public:
  explicit TracedRoutine(std::string_view entry) { debugtext_enter(entry); }
  ~TracedRoutine() { debugtext_exit(); }
  TracedRoutine(const TracedRoutine&) = delete;
  TracedRoutine& operator=(const TracedRoutine&) = delete;
};

// A value line; its text is made only while the trace is on.
template <typename MakeText>
void trace_value(MakeText make_text) {
  if (loader_trace().on) debugtext_line(ShortText(make_text()).view());
}

}  // namespace vx::loaders
